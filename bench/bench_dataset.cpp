// Opening the whole plan by the contract's statement (qryPlaneringHela) on a
// large generated database, against the sqlite3 shell running the same
// statement; the resident memory per fetched row of the program's plan set;
// and opening the plan of the three weeks shown as the program reads it
// (qryPlaneringPeriod), against the contract's statement with the plain
// range condition added, through the same data set.
//
//   bench_dataset [--db <file>] [google benchmark flags]
//
// Without --db the database (100 000 planning rows, 1 000 000 order rows) is
// generated into a temporary folder and removed at the end.

#include "bench/BenchSupport.h"
#include "core/funclib.h"
#include "data/Connection.h"
#include "data/Datamodule.h"
#include "data/DataSet.h"
#include "data/SqlTexts.h"
#include "db/DemoDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace {

QString g_db;
Tdm *g_dm = nullptr;

void BM_OpenPlanering(benchmark::State &state)
{
    const bool visaAlla = state.range(0) != 0;
    std::unique_ptr<DataSet> q(g_dm->createPlaneringHela(nullptr));
    q->setParam(QStringLiteral("VisaAlla"), visaAlla);
    int rows = 0;
    for (auto _ : state) {
        q->close();
        q->open();
        rows = q->recordCount();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_OpenPlanering)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Opens set again and again for the three weeks the boards show from
// dataDay()'s week on, "Visa även avslutade" as the benchmark's argument.
void openThreeWeeks(benchmark::State &state, DataSet &q)
{
    const QDate monday = BenchSupport::dataDay().addDays(1 - BenchSupport::dataDay().dayOfWeek());
    q.setParam(QStringLiteral("VisaAlla"), state.range(0) != 0);
    q.setParam(QStringLiteral("Fran"), wallClock(monday));
    q.setParam(QStringLiteral("Till"), wallClock(monday.addDays(21)));
    int rows = 0;
    for (auto _ : state) {
        q.close();
        q.open();
        rows = q.recordCount();
    }
    state.counters["rows"] = rows;
}

// The plan of those weeks as the program reads it.
void BM_OpenPlaneringPeriod(benchmark::State &state)
{
    std::unique_ptr<DataSet> q(g_dm->createPlaneringPeriod(nullptr));
    openThreeWeeks(state, *q);
}
BENCHMARK(BM_OpenPlaneringPeriod)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The same weeks by the contract's statement with the range as a plain
// condition: what the rows cost at least, the jobs with odd time texts aside.
void BM_OpenPlainRange(benchmark::State &state)
{
    DataSetSource src;
    src.sqliteText = QStringLiteral("SELECT * FROM (%1) WHERE Sluttid >= :Fran AND Starttid < :Till")
                         .arg(SqlTexts::qryPlaneringSqlite());
    DataSet q(g_dm->FDConnection1, QStringLiteral("plainRange"), src, g_dm->qryPlanering->fieldDefs(),
              {{QStringLiteral("VISAALLA"), FieldType::Boolean},
               {QStringLiteral("FRAN"), FieldType::DateTime},
               {QStringLiteral("TILL"), FieldType::DateTime}});
    openThreeWeeks(state, q);
}
BENCHMARK(BM_OpenPlainRange)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Sqlite3Shell(benchmark::State &state)
{
    const bool visaAlla = state.range(0) != 0;
    QTemporaryFile sqlFile;
    sqlFile.open();
    sqlFile.write(BenchSupport::shellStatement(visaAlla).toUtf8());
    sqlFile.flush();
    for (auto _ : state) {
        if (!BenchSupport::runShell(g_db, sqlFile.fileName()))
            state.SkipWithError("sqlite3 shell failed");
    }
}
BENCHMARK(BM_Sqlite3Shell)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    g_db = BenchSupport::largeDatabase(argc, argv);
    Tdm dm(QStringList(), QDir::tempPath());
    dm.FDConnection1->Params = {QStringLiteral("DriverID=SQLite"), QStringLiteral("Database=") + g_db};
    dm.FDConnection1->open();
    g_dm = &dm;

    // Memory first, in a fresh process: what one open keeps per fetched row,
    // the whole plan with finished orders (the most rows a set can hold).
    {
        std::unique_ptr<DataSet> q(dm.createPlaneringHela(nullptr));
        q->setParam(QStringLiteral("VisaAlla"), true);
        const long before = BenchSupport::residentBytes();
        q->open();
        const long after = BenchSupport::residentBytes();
        std::printf("qryPlaneringHela VisaAlla=1: %d rows, resident +%ld bytes, %.0f bytes per row\n",
                    q->recordCount(), after - before, q->recordCount() ? double(after - before) / q->recordCount() : 0.0);
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
