// Start-up of the plan window on the demo database, against a bare Qt
// window: from starting a process to its window's first paint (the
// connection opened, the boards read and painted), and the same within a
// running process, from creating the window to its first paint. As
// processes also on the workshop of 1 000 000 planning rows (bench_refresh
// --workshop).
//
//   QT_QPA_PLATFORM=offscreen bench_startup [--db <file>] [google benchmark flags]
//
// The demo database is generated into a temporary folder and removed at the
// end. --db names the workshop database, generated there first when
// missing; without it the workshop is generated into a temporary folder
// when its benchmark runs, and removed at the end. The bare window is
// bench_bare_window, a program that links Qt only.

#include "bench/BenchSupport.h"
#include "bench/FirstPaint.h"
#include "board/Planner.h"
#include "core/Clock.h"
#include "core/funclib.h"
#include "data/BackgroundFetch.h"
#include "data/Connection.h"
#include "data/Datamodule.h"
#include "planner/fPlanner.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

QString g_db;
int g_argc = 0;
char **g_argv = nullptr;

// The plan window on the demo database, created, shown and painted once;
// filled: until the first read is in and board 1 has painted it.
void showPlanWindowOnce(const QString &db, bool filled = false)
{
    Tdm dm(QStringList(), QDir::tempPath());
    dm.FDConnection1->Params = {QStringLiteral("DriverID=SQLite"), QStringLiteral("Database=") + db};
    dm.FDConnection1->open();
    TfrmPlanner window;
    window.resize(1600, 1000);
    FirstPaint paint(&window);
    window.show();
    paint.wait();
    if (!filled)
        return;
    while (!window.backgroundFetch() || !window.backgroundFetch()->idle())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    FirstPaint board(window.PL1);
    window.PL1->update();
    board.wait();
}

void BM_BareWindow(benchmark::State &state)
{
    for (auto _ : state)
        showBareWindowOnce();
}
BENCHMARK(BM_BareWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_PlanWindow(benchmark::State &state)
{
    for (auto _ : state)
        showPlanWindowOnce(g_db);
}
BENCHMARK(BM_PlanWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Whole processes: started, shown, painted once, ended. Beside the mean,
// the median and the slowest of them.
void runProcess(benchmark::State &state, const QString &program, const QStringList &args)
{
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QProcess p;
        p.start(program, args);
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            state.SkipWithError("the process failed");
            return;
        }
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["max_ms"] = times.back();
}

void BM_BareWindowProcess(benchmark::State &state)
{
    runProcess(state, QCoreApplication::applicationDirPath() + QStringLiteral("/bench_bare_window"), {});
}
BENCHMARK(BM_BareWindowProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_PlanWindowProcess(benchmark::State &state)
{
    runProcess(state, QCoreApplication::applicationFilePath(), {QStringLiteral("--show-once"), g_db});
}
BENCHMARK(BM_PlanWindowProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_PlanWindowProcessWorkshop(benchmark::State &state)
{
    static const QString db = BenchSupport::largeDatabase(g_argc, g_argv, true);
    runProcess(state, QCoreApplication::applicationFilePath(), {QStringLiteral("--show-once"), db});
}
BENCHMARK(BM_PlanWindowProcessWorkshop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The same until the boards show the first read's jobs.
void BM_PlanWindowProcessWorkshopFilled(benchmark::State &state)
{
    static const QString db = BenchSupport::largeDatabase(g_argc, g_argv, true);
    runProcess(state, QCoreApplication::applicationFilePath(), {QStringLiteral("--show-filled"), db});
}
BENCHMARK(BM_PlanWindowProcessWorkshopFilled)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication app(argc, argv);
    Clock::setFixed(wallClock(BenchSupport::dataDay().addDays(2), QTime(10, 0)));
    if (argc == 3 && (qstrcmp(argv[1], "--show-once") == 0 || qstrcmp(argv[1], "--show-filled") == 0)) {
        // The child of the process benchmarks.
        showPlanWindowOnce(QString::fromLocal8Bit(argv[2]), qstrcmp(argv[1], "--show-filled") == 0);
        return 0;
    }
    QTemporaryDir dir(QDir(QDir::tempPath()).filePath(QStringLiteral("zurivedur2-bench-XXXXXX")));
    g_db = dir.filePath(QStringLiteral("demo.db"));
    DemoDb::Options o;
    o.today = BenchSupport::dataDay();
    DemoDb::createDemoFile(g_db, o);

    benchmark::Initialize(&argc, argv);
    g_argc = argc;
    g_argv = argv;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
