// End-to-end refresh of the plan window with all three boards active, on the
// large generated database, against the sqlite3 shell running the same
// planning statement; and resident memory after 10 and after 100 refreshes.
//
//   QT_QPA_PLATFORM=offscreen bench_refresh [--db <file>] [google benchmark flags]
//
// Without --db the database is generated into a temporary folder and removed
// at the end.

#include "BackgroundFetch.h"
#include "BenchSupport.h"
#include "Clock.h"
#include "Connection.h"
#include "Datamodule.h"
#include "fPlanner.h"
#include "funclib.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryFile>

#include <benchmark/benchmark.h>

namespace {

QString g_db;
TfrmPlanner *g_window = nullptr;

// A refresh ends when its rows, fetched in the background, have been taken
// on this thread: the figure is the whole refresh, not the request.
void refreshAndWait(TfrmPlanner *window)
{
    window->Refreshdata();
    const BackgroundFetch *f = window->backgroundFetch();
    while (f && (f->running() || f->waiting()))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

void BM_Refreshdata(benchmark::State &state)
{
    for (auto _ : state)
        refreshAndWait(g_window);
}
BENCHMARK(BM_Refreshdata)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_Sqlite3Shell(benchmark::State &state)
{
    QTemporaryFile sqlFile;
    sqlFile.open();
    sqlFile.write(BenchSupport::shellStatement(false).toUtf8());
    sqlFile.flush();
    for (auto _ : state) {
        if (!BenchSupport::runShell(g_db, sqlFile.fileName()))
            state.SkipWithError("sqlite3 shell failed");
    }
}
BENCHMARK(BM_Sqlite3Shell)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication app(argc, argv);
    g_db = BenchSupport::largeDatabase(argc, argv);
    Clock::setFixed(wallClock(BenchSupport::dataDay().addDays(2), QTime(10, 0)));

    Tdm dm(QStringList(), QDir::tempPath());
    dm.FDConnection1->Params = {QStringLiteral("DriverID=SQLite"), QStringLiteral("Database=") + g_db};
    dm.FDConnection1->open();
    TfrmPlanner window;
    g_window = &window;
    window.resize(1600, 1000);
    window.show();
    window.RadioButton3Click();
    QCoreApplication::processEvents();

    // Memory: no growth from 10 to 100 refreshes.
    for (int i = 0; i < 10; ++i)
        refreshAndWait(&window);
    QCoreApplication::processEvents();
    const long after10 = BenchSupport::residentBytes();
    for (int i = 10; i < 100; ++i)
        refreshAndWait(&window);
    QCoreApplication::processEvents();
    const long after100 = BenchSupport::residentBytes();
    std::printf("resident after 10 refreshes: %ld KiB, after 100: %ld KiB\n", after10 / 1024, after100 / 1024);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
