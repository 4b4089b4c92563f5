// End-to-end refresh of the plan window with all three boards active and
// painted, on a large generated database, against the sqlite3 shell running
// the same planning statement; the longest wait of the event loop while a
// refresh runs, and while a week step (a week on, a week back) runs; and
// resident memory after 10 and after 100 refreshes.
//
//   QT_QPA_PLATFORM=offscreen bench_refresh [--db <file>] [--planning-rows N] [--workshop]
//                                           [google benchmark flags]
//
// --db names a database to use, generated there first when missing; without
// it one is generated into a temporary folder and removed at the end.
// --planning-rows sets the size of a generated one (default 100 000).
// --workshop makes a generated one the workshop: 40 machines, 4 000 jobs in
// the three weeks shown, 1 000 000 planning rows unless --planning-rows says
// otherwise.

#include "bench/BenchSupport.h"
#include "board/Planner.h"
#include "core/Clock.h"
#include "core/funclib.h"
#include "core/Termination.h"
#include "data/BackgroundFetch.h"
#include "data/ChangeCheck.h"
#include "data/Connection.h"
#include "data/Datamodule.h"
#include "planner/fPlanner.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTemporaryFile>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

QString g_db;
TfrmPlanner *g_window = nullptr;

// Counts the paint events of the visible boards.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(const QList<Planner *> &boards)
    {
        for (Planner *b : boards) {
            m_boards.append(b);
            b->installEventFilter(this);
        }
    }
    ~PaintCounter() override
    {
        for (Planner *b : std::as_const(m_boards)) {
            if (b)
                b->removeEventFilter(this);
        }
    }
    // Paints count only while this says yes.
    std::function<bool()> counting;
    void reset() { m_painted.clear(); }
    bool allPainted() const
    {
        for (Planner *b : m_boards) {
            if (b && b->isVisible() && !m_painted.contains(b))
                return false;
        }
        return true;
    }
    int items() const
    {
        int n = 0;
        for (Planner *b : m_boards)
            n += b && b->isVisible() ? int(b->items().size()) : 0;
        return n;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && counting && counting())
            m_painted.insert(watched);
        return false;
    }

private:
    QList<QPointer<Planner>> m_boards;
    QSet<QObject *> m_painted;
};

// The longest time the event loop did not get round to a 5 ms timer.
class GapMeter : public QObject
{
public:
    GapMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    // Milliseconds, counting the wait still running at the end.
    double stop()
    {
        m_timer.stop();
        m_longest = std::max(m_longest, m_clock.nsecsElapsed() - m_last);
        return double(m_longest) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

PaintCounter *g_paints = nullptr;

// What the user or the timer does, from inside the event loop, ends when the
// rows it asked for, fetched in the background, have been taken and every
// visible board has painted them. The figure is the whole of it, not the request.
void untilPainted(TfrmPlanner *window, const std::function<void()> &act)
{
    bool asked = false;
    const BackgroundFetch *f = window->backgroundFetch();
    auto taken = [&] { return asked && !(f && !f->idle()); };
    g_paints->reset();
    g_paints->counting = taken;
    QTimer::singleShot(0, window, [&] {
        act();
        asked = true;
    });
    while (!taken() || !g_paints->allPainted())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    g_paints->counting = nullptr;
}

// A refresh as the timer starts it.
void refreshPainted(TfrmPlanner *window)
{
    untilPainted(window, [window] { window->Refreshdata(); });
}

// The median and the worst, into the counters.
void medianAndWorst(benchmark::State &state, std::vector<double> gaps)
{
    std::sort(gaps.begin(), gaps.end());
    state.counters["gap_median_ms"] = gaps[gaps.size() / 2];
    state.counters["gap_max_ms"] = gaps.back();
}

void BM_Refreshdata(benchmark::State &state)
{
    for (auto _ : state)
        refreshPainted(g_window);
    state.counters["items"] = g_paints->items();
}
BENCHMARK(BM_Refreshdata)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The longest the window went without handling events during a refresh.
void BM_RefreshStall(benchmark::State &state)
{
    GapMeter meter;
    std::vector<double> gaps;
    for (auto _ : state) {
        meter.start();
        refreshPainted(g_window);
        gaps.push_back(meter.stop());
    }
    medianAndWorst(state, gaps);
    state.counters["items"] = g_paints->items();
}
BENCHMARK(BM_RefreshStall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The same for week steps, pressed as the user presses them: a week on
// ("V  >"), then back ("< V"), each step one figure, so the boards end where
// they began. The items are those of the weeks a step forward shows.
void BM_WeekStepStall(benchmark::State &state)
{
    GapMeter meter;
    std::vector<double> gaps;
    int forwardItems = 0;
    bool forward = true;
    for (auto _ : state) {
        QPushButton *button = forward ? g_window->Button1 : g_window->Button2;
        meter.start();
        untilPainted(g_window, [button] { button->click(); });
        gaps.push_back(meter.stop());
        if (forward)
            forwardItems = g_paints->items();
        forward = !forward;
    }
    if (!forward) // an odd count: the boards go back to where they began
        untilPainted(g_window, [] { g_window->Button2->click(); });
    medianAndWorst(state, gaps);
    state.counters["items"] = forwardItems;
}
BENCHMARK(BM_WeekStepStall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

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

// One change check, from the ask on the window's thread to its answer back
// there (the database's part runs on the fetching thread), with the longest
// wait of the window's event loop meanwhile.
void BM_ChangeCheck(benchmark::State &state)
{
    ChangeCheck *check = g_window->changeCheck();
    if (!check) {
        state.SkipWithError("no change check ([Database] ChangeCheck=0)");
        return;
    }
    std::vector<double> gaps;
    for (auto _ : state) {
        while (check->asking())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        GapMeter gap;
        gap.start();
        const int before = check->answers();
        check->checkNow();
        while (check->answers() == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        gaps.push_back(gap.stop());
    }
    medianAndWorst(state, gaps);
}
BENCHMARK(BM_ChangeCheck)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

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
    auto *owned = new TfrmPlanner;
    TfrmPlanner &window = *owned;
    g_window = &window;
    window.resize(1600, 1000);
    window.show();
    window.RadioButton3Click();
    // The first read runs on the fetching thread.
    while (!window.backgroundFetch() || !window.backgroundFetch()->idle())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    PaintCounter paints(window.findChildren<Planner *>());
    g_paints = &paints;
    std::printf("rows fetched: %d, items on the visible boards: %d\n", dm.qryPlanering->recordCount(),
                paints.items());

    // Memory: no growth from 10 to 100 refreshes.
    for (int i = 0; i < 10; ++i)
        refreshPainted(&window);
    const long after10 = BenchSupport::residentBytes();
    for (int i = 10; i < 100; ++i)
        refreshPainted(&window);
    const long after100 = BenchSupport::residentBytes();
    std::printf("resident after 10 refreshes: %ld KiB, after 100: %ld KiB\n", after10 / 1024, after100 / 1024);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Ending while a fetch runs: the statement cannot be cancelled, so the
    // window waits for it, and takes nothing it brings.
    window.Refreshdata();
    QElapsedTimer ending;
    ending.start();
    Termination::request();
    delete owned;
    std::printf("ending during a fetch: the window was gone after %lld ms\n", ending.elapsed());
    return 0;
}
