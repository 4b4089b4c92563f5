// A refresh whose rows are fetched in the background, held at a latch while
// the user (or another program) acts, so every ordering is exact.
#include "app/Application.h"
#include "board/DaySource.h"
#include "board/Planner.h"
#include "board/PlannerItem.h"
#include "core/AppError.h"
#include "data/BackgroundFetch.h"
#include "tests/planner/PlanWindowFixture.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMutex>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <optional>
#include <sqlite3.h>

namespace {

// Holds the first fetch before its statements until released; later fetches
// pass. The hook holds the latch's state, not the latch: a worker still in
// it when a failed check ends the test is let go by the destructor and
// never wakes on a semaphore that is gone.
class Latch
{
public:
    Latch()
    {
        BackgroundFetch::setWorkerHook([state = m_state] {
            const int n = ++state->fetches;
            state->entered.release();
            if (n == 1)
                state->gate.acquire();
        });
    }
    ~Latch()
    {
        m_state->gate.release(100);
        BackgroundFetch::setWorkerHook({});
    }
    Latch(const Latch &) = delete;
    Latch &operator=(const Latch &) = delete;

    bool reached() { return m_state->entered.tryAcquire(1, 10000); }
    void release() { m_state->gate.release(); }
    int fetches() const { return m_state->fetches.load(); }

private:
    struct State
    {
        QSemaphore entered;
        QSemaphore gate;
        std::atomic<int> fetches{0};
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Every statement SQLite starts on a connection opened while a log exists
// (the program's and the fetch's alike), and whether the window's thread
// ran it.
class StatementLog
{
public:
    StatementLog()
    {
        take();
        s_on = true;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&traceConnection));
    }
    ~StatementLog()
    {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&traceConnection));
        s_on = false;
        take();
    }
    StatementLog(const StatementLog &) = delete;
    StatementLog &operator=(const StatementLog &) = delete;

    // What ran since the last take, by thread, each statement by what it asks:
    // "plan", "hours", "resources <Monday>", "write", or its text.
    struct Taken
    {
        QStringList window, others;
    };
    Taken take()
    {
        QMutexLocker lock(&s_mutex);
        Taken t;
        for (const auto &[onWindow, text] : std::as_const(s_entries)) {
            const QString what = kind(text);
            if (!what.isEmpty())
                (onWindow ? t.window : t.others) << what;
        }
        s_entries.clear();
        return t;
    }

private:
    static QString kind(const QString &text)
    {
        const QString t = text.simplified();
        if (t.startsWith(QLatin1String("UPDATE Planering "), Qt::CaseInsensitive))
            return QStringLiteral("write");
        if (t.startsWith(QLatin1String("WITH Urval "), Qt::CaseInsensitive))
            return QStringLiteral("plan");
        if (!t.startsWith(QLatin1String("SELECT "), Qt::CaseInsensitive))
            return t;
        // SQLite keeps the procedures' bodies in a table: the look-up is part of the call.
        if (t.contains(QLatin1String("FROM StoredProcedures")))
            return {};
        if (t.contains(QLatin1String("FROM Resurs"))) {
            const QRegularExpressionMatch day = QRegularExpression(QStringLiteral("\\d{4}-\\d\\d-\\d\\d")).match(t);
            return QStringLiteral("resources ") + (day.hasMatch() ? day.captured() : QStringLiteral("NULL"));
        }
        if (t.contains(QLatin1String("FROM Veckodagar")))
            return QStringLiteral("hours");
        if (t.contains(QLatin1String("Planering")))
            return QStringLiteral("plan");
        return t;
    }
    static int traced(unsigned type, void *, void *statement, void *)
    {
        if (type != SQLITE_TRACE_STMT || !s_on)
            return 0;
        auto *stmt = static_cast<sqlite3_stmt *>(statement);
        char *expanded = sqlite3_expanded_sql(stmt);
        const QString text = QString::fromUtf8(expanded ? expanded : sqlite3_sql(stmt));
        sqlite3_free(expanded);
        const bool onWindow = QThread::currentThread() == QCoreApplication::instance()->thread();
        QMutexLocker lock(&s_mutex);
        s_entries.append({onWindow, text});
        return 0;
    }
    static int traceConnection(sqlite3 *db, char **, const sqlite3_api_routines *)
    {
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &traced, nullptr);
        return SQLITE_OK;
    }
    static inline std::atomic<bool> s_on{false};
    static inline QMutex s_mutex;
    static inline QList<std::pair<bool, QString>> s_entries;
};

const QStringList kRows = {
    "INSERT INTO OrderRad (orderid, radnr, Artikelnummer, avrapporteradDatum) VALUES (109, 1, 'X', '2026-12-01')",
    "INSERT INTO Planering (Id, Starttid, Sluttid, Beteckning, Color, OrderhuvudId, ResursId) VALUES"
    " (41, '2026-12-15 07:00:00', '2026-12-15 08:00:00', 'Egen', NULL, 100, 1),"
    " (43, '2026-12-16 08:00:00', '2026-12-16 09:00:00', 'Avslutad', NULL, 109, 1)",
};
// Another planner's new rows: one in the shown week, one in the next.
const QStringList kOthersRows = {
    "INSERT INTO Planering (Id, Starttid, Sluttid, Beteckning, Color, OrderhuvudId, ResursId) VALUES"
    " (44, '2026-12-17 10:00:00', '2026-12-17 11:00:00', 'Ny', NULL, 100, 2),"
    " (42, '2026-12-22 10:00:00', '2026-12-22 11:00:00', 'Ny nästa', NULL, 100, 2)",
};

} // namespace

class TestBackgroundRefresh : public QObject
{
    Q_OBJECT

private slots:
    void init() { Termination::reset(); }
    void cleanup() { fx.stop(); }

    void interleavings_data();
    void interleavings();
    void firstShowWhileItsReadIsHeld_data();
    void firstShowWhileItsReadIsHeld();
    void weekStepsWhileTheirReadIsHeld_data();
    void weekStepsWhileTheirReadIsHeld();
    void weekStepReadsOnlyOnTheFetchingThread_data();
    void weekStepReadsOnlyOnTheFetchingThread();
    void weekStepReadsEachBoardInATurnOfItsOwn_data();
    void weekStepReadsEachBoardInATurnOfItsOwn();
    void tickDuringFetchStartsNoSecondFetch();
    void readingSignAfterDelay();
    void moveDuringFetchAndJournalMode_data();
    void moveDuringFetchAndJournalMode();
    void fetchFromReplacedFile_data();
    void fetchFromReplacedFile();

private:
    bool settled()
    {
        const BackgroundFetch *f = fx.w->backgroundFetch();
        return QTest::qWaitFor([f] { return f->idle(); }, 20000);
    }
    QStringList keys(Planner *pl) const
    {
        QStringList k;
        for (PlannerItem *i : pl->items())
            if (!i->isHeaderCopy())
                k << i->DBKey;
        std::sort(k.begin(), k.end(), [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
        return k;
    }
    // The board's items of the test's own rows (40 and up), the sample rows aside.
    QString ours(Planner *pl) const
    {
        QStringList out;
        for (const QString &k : keys(pl))
            if (k.toInt() >= 40)
                out << k;
        return out.join(QLatin1Char(','));
    }
    // The names of the resource columns of the board's first day.
    static QString names(const Planner *pl, int count) { return pl->Header.Captions.mid(0, count).join(QLatin1Char(',')); }
    // The row as stored (the table may have been renamed away).
    QString stored(int id) const
    {
        const QString sql = QStringLiteral("SELECT Starttid || '|' || ResursId FROM %1 WHERE Id = %2");
        const QString v = DataFixture::scalar(fx.path, sql.arg(QStringLiteral("Planering")).arg(id));
        return v.startsWith(QLatin1String("error:")) ? DataFixture::scalar(fx.path, sql.arg(QStringLiteral("Gammal")).arg(id)) : v;
    }

    PlanWindowFixture fx;
};

// Each case: what happens while the fetch is held, then what the boards show
// before and after the rows are taken, what was stored, how many fetches ran
// and which messages came.
void TestBackgroundRefresh::interleavings_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("heldBoard");   // board 1 while the fetch is held, after the action
    QTest::addColumn<QString>("finalBoard");  // board 1 once the fetch has ended
    QTest::addColumn<QString>("stored41");
    QTest::addColumn<int>("fetches");
    QTest::addColumn<QStringList>("messages");

    // Board 1 shows the test's own rows 40 and up (the sample rows aside):
    // 41 ours in this week, 43 of a finished order, 44 and 42 another
    // planner's new rows in this and the next week.
    QTest::newRow("move during the fetch")
        << "move" << "41" << "41,44" << "2026-12-15 07:15:00|1" << 2 << QStringList();
    // The week step's own rows are asked for anew: the rows held belong to the week before.
    QTest::newRow("week step during the fetch")
        << "week" << "41" << "42" << "2026-12-15 07:00:00|1" << 2 << QStringList();
    QTest::newRow("check box during the fetch")
        << "check" << "41" << "41,43,44" << "2026-12-15 07:00:00|1" << 2 << QStringList();
    QTest::newRow("error on the worker")
        << "error" << "41" << "41" << "2026-12-15 07:00:00|1" << 1
        << QStringList{QStringLiteral("TavikConnection-Exception:no such table: Planering"),
                       QStringLiteral("no such table: Planering")};
    QTest::newRow("bad date text read")
        << "badtext" << "41" << "" << "måndag|1" << 1
        << QStringList{QString::fromUtf8("'måndag' is not a valid date and time")};
    QTest::newRow("termination during the fetch")
        << "terminate" << "41" << "41" << "2026-12-15 07:00:00|1" << 1 << QStringList();
}

void TestBackgroundRefresh::interleavings()
{
    QFETCH(QString, action);
    QFETCH(QString, heldBoard);
    QFETCH(QString, finalBoard);
    QFETCH(QString, stored41);
    QFETCH(int, fetches);
    QFETCH(QStringList, messages);

    QVERIFY(fx.start(PlanWindowFixture::at(2026, 12, 15, 6, 0), kRows));
    TfrmPlanner *w = fx.w.get();
    QVERIFY(w->backgroundFetch());
    QCOMPARE(DataFixture::exec(fx.path, kOthersRows), QString());

    Latch latch;
    w->Button4->click();
    QVERIFY(latch.reached());
    QVERIFY(w->backgroundFetch()->running());

    if (action == QLatin1String("move")) {
        PlannerItem *item = w->PL1->findItem(QStringLiteral("41"));
        QVERIFY(item);
        w->PL1->selectItem(item);
        QTest::keyClick(w->PL1, Qt::Key_Down);
    } else if (action == QLatin1String("week")) {
        w->Button1->click();
    } else if (action == QLatin1String("check")) {
        QTest::mouseClick(w->cbVisaAvslutade, Qt::LeftButton);
    } else if (action == QLatin1String("error")) {
        QCOMPARE(DataFixture::exec(fx.path, {"ALTER TABLE Planering RENAME TO Gammal"}), QString());
    } else if (action == QLatin1String("badtext")) {
        QCOMPARE(DataFixture::exec(fx.path, {"UPDATE Planering SET Starttid = 'måndag' WHERE Id = 41"}), QString());
    } else if (action == QLatin1String("terminate")) {
        Termination::request();
    }
    // Until the rows come the boards keep what they show, their week too.
    QCOMPARE(ours(w->PL1), heldBoard);

    latch.release();
    QVERIFY(settled());
    QTest::qWait(20);
    QCOMPARE(latch.fetches(), fetches);
    QCOMPARE(ours(w->PL1), finalBoard);
    QCOMPARE(stored(41), stored41);
    QCOMPARE(fx.sink->messages, messages);
}

// The window shows at once, before its first read is in: the sign shows,
// the weeks have their titles and no jobs, the working hours are not yet
// marked. What the read brings (or its error) is shown when it ends.
void TestBackgroundRefresh::firstShowWhileItsReadIsHeld_data()
{
    QTest::addColumn<QString>("action");       // while the first read is held
    QTest::addColumn<QString>("board");        // board 1 once it has ended
    QTest::addColumn<QString>("resources");    // board 1's column names then
    QTest::addColumn<int>("hours");            // columns marked with working hours then
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("rows come") << "" << "41" << "Laser,Kant" << 5 * 2 << QStringList();
    QTest::newRow("error on the worker")
        << "error" << "" << "" << 0
        << QStringList{QStringLiteral("TavikConnection-Exception:no such table: Planering"),
                       QStringLiteral("no such table: Planering")};
    QTest::newRow("termination during the first read") << "terminate" << "" << "" << 0 << QStringList();
}

void TestBackgroundRefresh::firstShowWhileItsReadIsHeld()
{
    QFETCH(QString, action);
    QFETCH(QString, board);
    QFETCH(QString, resources);
    QFETCH(int, hours);
    QFETCH(QStringList, messages);

    Latch latch;
    QVERIFY(fx.show(PlanWindowFixture::at(2026, 12, 15, 6, 0), kRows));
    QVERIFY(latch.reached());
    TfrmPlanner *w = fx.w.get();
    QVERIFY(w->isVisible());
    QVERIFY(w->readingSign()->isVisible());
    QVERIFY(w->backgroundFetch()->running());
    QCOMPARE(w->dbday1->Day(), QDate(2026, 12, 14));
    QCOMPARE(w->PL1->Caption.Title, QStringLiteral("<b>Vecka 51</b>"));
    QCOMPARE(w->PL1->itemCount(), 0);
    QCOMPARE(w->PL1->positionPropCount(), 0);
    QVERIFY(fx.sink->messages.isEmpty());

    if (action == QLatin1String("error"))
        QCOMPARE(DataFixture::exec(fx.path, {"ALTER TABLE Planering RENAME TO Gammal"}), QString());
    else if (action == QLatin1String("terminate"))
        Termination::request();
    latch.release();
    QVERIFY(settled());
    QVERIFY(!w->readingSign()->isVisible());
    QCOMPARE(latch.fetches(), 1);
    QCOMPARE(ours(w->PL1), board);
    QCOMPARE(names(w->PL1, int(w->dbday1->resources().size())), resources);
    QCOMPARE(w->PL1->positionPropCount(), hours);
    QCOMPARE(fx.sink->messages, messages);
}

// Rows by week (the sample's Laser and Kant all along, Svets from
// 2026-12-21): Borr only in the week of 2026-12-28, Slip from 2027-01-04;
// one job of the test's in each week from 2026-12-07 to 2027-01-11.
static const QStringList kWeekRows = {
    "INSERT INTO Resurs (Id, Namn, Sortering, GiltigFran, GiltigTill) VALUES"
    " (4, 'Borr', 4, '2026-12-28', '2027-01-01'), (5, 'Slip', 5, '2027-01-04', NULL)",
    "INSERT INTO Planering (Id, Starttid, Sluttid, Beteckning, Color, OrderhuvudId, ResursId) VALUES"
    " (46, '2026-12-08 10:00:00', '2026-12-08 11:00:00', 'V50', NULL, 100, 1),"
    " (52, '2026-12-22 10:00:00', '2026-12-22 11:00:00', 'V52', NULL, 100, 3),"
    " (53, '2026-12-29 10:00:00', '2026-12-29 11:00:00', 'V53', NULL, 100, 4),"
    " (54, '2027-01-05 10:00:00', '2027-01-05 11:00:00', 'V1', NULL, 100, 5),"
    " (55, '2027-01-12 10:00:00', '2027-01-12 11:00:00', 'V2', NULL, 100, 2)",
};

// Clicks the week button with the text given, or steps to the Monday given
// as GotoWeek does; false when there is neither.
static bool press(TfrmPlanner *w, const QString &what)
{
    for (QPushButton *b : {w->Button1, w->Button2, w->Button3}) {
        if (b->text() == what) {
            QTest::mouseClick(b, Qt::LeftButton);
            return true;
        }
    }
    const QDate monday = QDate::fromString(what, Qt::ISODate);
    if (!monday.isValid())
        return false;
    w->GotoWeek(monday);
    return true;
}

// Week steps while their read is held, the three boards shown: the boards
// keep their weeks, titles, jobs and columns until the read's rows are
// taken, then all three show the weeks asked last, each with its own
// week's resource columns and jobs. Steps add up from the week asked last;
// a step while a read runs has that read's rows dropped and read again.
void TestBackgroundRefresh::weekStepsWhileTheirReadIsHeld_data()
{
    QTest::addColumn<QStringList>("presses"); // a button's text, or a Monday for GotoWeek
    QTest::addColumn<QDate>("monday");        // board 1's afterwards
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("jobs");    // each board's jobs of the test's
    QTest::addColumn<QStringList>("columns"); // each board's resources
    QTest::addColumn<int>("fetches");

    const QString two = "Laser,Kant", three = "Laser,Kant,Svets", borr = three + ",Borr", slip = three + ",Slip";
    QTest::newRow("V  >") << QStringList{"V  >"} << QDate(2026, 12, 21)
                          << QStringList{"52", "53", "1"} << QStringList{"52", "53", "54"}
                          << QStringList{three, borr, slip} << 1;
    QTest::newRow("< V") << QStringList{"< V"} << QDate(2026, 12, 7)
                          << QStringList{"50", "51", "52"} << QStringList{"46", "41", "52"}
                          << QStringList{two, two, three} << 1;
    QTest::newRow("three quick V  >") << QStringList{"V  >", "V  >", "V  >"} << QDate(2027, 1, 4)
                                      << QStringList{"1", "2", "3"} << QStringList{"54", "55", ""}
                                      << QStringList{slip, slip, slip} << 2;
    QTest::newRow("V  >, V  >, < V") << QStringList{"V  >", "V  >", "< V"} << QDate(2026, 12, 21)
                                      << QStringList{"52", "53", "1"} << QStringList{"52", "53", "54"}
                                      << QStringList{three, borr, slip} << 2;
    QTest::newRow("GotoWeek") << QStringList{"2027-01-11"} << QDate(2027, 1, 11)
                              << QStringList{"2", "3", "4"} << QStringList{"55", "", ""}
                              << QStringList{slip, slip, slip} << 1;
    QTest::newRow("GotoWeek, then V  >") << QStringList{"2027-01-04", "V  >"} << QDate(2027, 1, 11)
                                         << QStringList{"2", "3", "4"} << QStringList{"55", "", ""}
                                         << QStringList{slip, slip, slip} << 2;
    QTest::newRow("V  >, then > Nuvarande vecka <") << QStringList{"V  >", "> Nuvarande vecka <"} << QDate(2026, 12, 14)
                                                    << QStringList{"51", "52", "53"} << QStringList{"41", "52", "53"}
                                                    << QStringList{two, three, borr} << 2;
}

void TestBackgroundRefresh::weekStepsWhileTheirReadIsHeld()
{
    QFETCH(QStringList, presses);
    QFETCH(QDate, monday);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, jobs);
    QFETCH(QStringList, columns);
    QFETCH(int, fetches);

    QVERIFY(fx.start(PlanWindowFixture::at(2026, 12, 15, 6, 0), kRows + kWeekRows));
    TfrmPlanner *w = fx.w.get();
    QTest::mouseClick(w->RadioButton3, Qt::LeftButton);
    Planner *boards[3] = {w->PL1, w->PL2, w->PL3};
    DaySource *days[3] = {w->dbday1, w->dbday2, w->dbDay3};
    auto shown = [&] {
        QStringList out;
        for (int b = 0; b < 3; ++b)
            out << QStringLiteral("%1 %2 [%3] %4")
                       .arg(days[b]->Day().toString(Qt::ISODate), boards[b]->Caption.Title, ours(boards[b]),
                            names(boards[b], days[b]->NumberOfResources()));
        return out;
    };
    const QStringList before = shown();
    QCOMPARE(before, (QStringList{"2026-12-14 <b>Vecka 51</b> [41] Laser,Kant",
                                  "2026-12-21 <b>Vecka 52</b> [52] Laser,Kant,Svets",
                                  "2026-12-28 <b>Vecka 53</b> [53] Laser,Kant,Svets,Borr"}));

    Latch latch;
    for (const QString &p : presses)
        QVERIFY2(press(w, p), qPrintable(p));
    QVERIFY(latch.reached());
    QCOMPARE(w->targetMonday(), monday);
    QCOMPARE(shown(), before);

    latch.release();
    QVERIFY(settled());
    QStringList after;
    for (int b = 0; b < 3; ++b)
        after << QStringLiteral("%1 <b>Vecka %2</b> [%3] %4")
                     .arg(monday.addDays(7 * b).toString(Qt::ISODate), titles.at(b), jobs.at(b), columns.at(b));
    QCOMPARE(shown(), after);
    QCOMPARE(w->targetMonday(), monday);
    QCOMPARE(latch.fetches(), fetches);
    QCOMPARE(fx.sink->messages, QStringList());
}

// Once shown, a week step asks the database nothing on the window's thread:
// the plan and each board's resource list for its new week come on the
// fetching thread, in one read. A move's write, the one request the window
// makes itself, shows that the log sees the window's connection.
void TestBackgroundRefresh::weekStepReadsOnlyOnTheFetchingThread_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QStringList>("mondays");
    QTest::newRow("V  >") << "V  >" << QStringList{"2026-12-21", "2026-12-28", "2027-01-04"};
    QTest::newRow("< V") << "< V" << QStringList{"2026-12-07", "2026-12-14", "2026-12-21"};
    QTest::newRow("> Nuvarande vecka <") << "> Nuvarande vecka <" << QStringList{"2026-12-14", "2026-12-21", "2026-12-28"};
    QTest::newRow("GotoWeek") << "2027-02-01" << QStringList{"2027-02-01", "2027-02-08", "2027-02-15"};
}

void TestBackgroundRefresh::weekStepReadsOnlyOnTheFetchingThread()
{
    QFETCH(QString, step);
    QFETCH(QStringList, mondays);
    StatementLog log;
    QVERIFY(fx.start(PlanWindowFixture::at(2026, 12, 15, 6, 0), kRows));
    TfrmPlanner *w = fx.w.get();
    QTest::mouseClick(w->RadioButton3, Qt::LeftButton);
    // The first read, working hours included, came on the fetching thread
    // (after the opening probe of its connection); the window's thread only
    // made the database and opened the program's connection before the window.
    const StatementLog::Taken first = log.take();
    QCOMPARE(first.others, (QStringList{"SELECT count(*) FROM sqlite_master", "plan", "hours", "resources 2026-12-14",
                                        "resources 2026-12-21", "resources 2026-12-28"}));
    for (const QString &s : first.window)
        QVERIFY2(s != QLatin1String("plan") && s != QLatin1String("hours") && !s.startsWith(QLatin1String("resources")),
                 qPrintable(s));

    PlannerItem *item = w->PL1->findItem(QStringLiteral("41"));
    QVERIFY(item);
    w->PL1->selectItem(item);
    w->PL1->setFocus();
    QTest::keyClick(w->PL1, Qt::Key_Down);
    QVERIFY(settled());
    const StatementLog::Taken move = log.take();
    QCOMPARE(move.window, QStringList{"write"});

    QVERIFY2(press(w, step), qPrintable(step));
    QVERIFY(settled());
    const StatementLog::Taken taken = log.take();
    QCOMPARE(taken.window, QStringList());
    QStringList expected{"plan"};
    for (const QString &m : mondays)
        expected << QStringLiteral("resources ") + m;
    QCOMPARE(taken.others, expected);
    QCOMPARE(w->dbday1->Day(), QDate::fromString(mondays.first(), Qt::ISODate));
    QCOMPARE(fx.sink->messages, QStringList());
}

// Records the paints of the boards.
class PaintLog : public QObject
{
public:
    QStringList *log = nullptr;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && log)
            *log << QStringLiteral("paint ") + watched->objectName();
        return false;
    }
};

void TestBackgroundRefresh::weekStepReadsEachBoardInATurnOfItsOwn_data()
{
    QTest::addColumn<int>("boards");
    QTest::addColumn<QString>("error"); // a bad time text in board 2's new week
    QTest::addColumn<int>("read"); // boards that read in the step
    QTest::newRow("three boards") << 3 << "" << 3;
    QTest::newRow("two boards") << 2 << "" << 2;
    QTest::newRow("one board") << 1 << "" << 1;
    // Board 1's read stops at the text, as before; the boards still held
    // drop their items instead of showing the old week under new dates.
    QTest::newRow("error in board 1's week") << 3 << "2026-12-22" << 1;
}

// A week step reads every shown board anew: each board in a turn of the
// event loop of its own, so the window never waits for all of them at once,
// and no board paints until the last has read, so no frame shows two boards
// of different steps.
void TestBackgroundRefresh::weekStepReadsEachBoardInATurnOfItsOwn()
{
    QFETCH(int, boards);
    QFETCH(QString, error);
    QFETCH(int, read);
    QVERIFY(fx.start(PlanWindowFixture::at(2026, 12, 15, 6, 0), kRows));
    TfrmPlanner *w = fx.w.get();
    if (boards == 3)
        w->RadioButton3->click();
    else if (boards == 2)
        w->RadioButton2->click();
    QVERIFY(settled());
    if (!error.isEmpty())
        QCOMPARE(DataFixture::exec(fx.path, {QStringLiteral("INSERT INTO Planering (Id, Starttid, Sluttid, Beteckning,"
                                                            " OrderhuvudId, ResursId) VALUES (90, '%1 08:00:00', 'tisdag',"
                                                            " 'Fel', 100, 1)").arg(error)}),
                 QString());
    QStringList log;
    PaintLog paints;
    paints.log = &log;
    Planner *planners[3] = {w->PL1, w->PL2, w->PL3};
    DaySource *sources[3] = {w->dbday1, w->dbday2, w->dbDay3};
    for (int i = 0; i < 3; ++i) {
        planners[i]->setObjectName(QStringLiteral("board %1").arg(i + 1));
        planners[i]->installEventFilter(&paints);
        auto handler = sources[i]->OnBeforeItemsRead;
        sources[i]->OnBeforeItemsRead = [&log, handler, i](DaySource *s) {
            // A read's first before-read step (a changed resource count reads again inside).
            const QString name = QStringLiteral("read %1").arg(i + 1);
            if (!log.contains(name)) {
                log << name;
                QTimer::singleShot(0, [&log, i] { log << QStringLiteral("turn %1").arg(i + 1); });
            }
            handler(s);
        };
    }
    // What showing the boards left to paint is painted before the step: on a
    // slow machine (sanitizers, Wine) that takes longer than a moment.
    for (int quiet = 0, turns = 0; quiet < 3 && turns < 200; ++turns) {
        log.clear();
        QTest::qWait(50);
        quiet = log.isEmpty() ? quiet + 1 : 0;
    }
    log.clear();
    w->Button1->click();
    QVERIFY(settled());
    QTest::qWait(50);
    for (int i = 0; i < 3; ++i)
        planners[i]->removeEventFilter(&paints);

    const QString all = log.join(QLatin1String(", "));
    for (int i = 1; i <= 3; ++i)
        QCOMPARE(log.contains(QStringLiteral("read %1").arg(i)), i <= read);
    // Each board reads after the event loop came round from the one before.
    for (int i = 1; i < read; ++i)
        QVERIFY2(log.indexOf(QStringLiteral("turn %1").arg(i)) < log.indexOf(QStringLiteral("read %1").arg(i + 1)),
                 qPrintable(all));
    // No paint before the last read; every shown board paints after it.
    const qsizetype lastRead = log.indexOf(QStringLiteral("read %1").arg(read));
    for (qsizetype k = 0; k < lastRead; ++k)
        QVERIFY2(!log.at(k).startsWith(QLatin1String("paint")), qPrintable(all));
    for (int i = 0; i < boards; ++i)
        QVERIFY2(log.mid(lastRead).contains(QStringLiteral("paint board %1").arg(i + 1)), qPrintable(all));
    for (int i = 0; i < boards; ++i)
        QVERIFY(planners[i]->updatesEnabled());
    QCOMPARE(sources[0]->Day(), QDate(2026, 12, 21));
    if (error.isEmpty()) {
        QVERIFY(fx.sink->messages.isEmpty());
        QVERIFY(!keys(w->PL1).contains(QStringLiteral("41"))); // week 51's job is gone
        if (boards >= 2)
            QCOMPARE(sources[1]->Day(), QDate(2026, 12, 28));
    } else {
        QCOMPARE(fx.sink->messages.value(0), QStringLiteral("'tisdag' is not a valid date and time"));
        for (int i = 1; i < boards; ++i)
            QCOMPARE(planners[i]->itemCount(), 0);
    }
}

// The minute's tick and a manual refresh while a fetch runs are served by it.
void TestBackgroundRefresh::tickDuringFetchStartsNoSecondFetch()
{
    QVERIFY(fx.start(PlanWindowFixture::at(2026, 12, 15, 6, 0), kRows));
    TfrmPlanner *w = fx.w.get();
    QCOMPARE(DataFixture::exec(fx.path, kOthersRows), QString());
    Latch latch;
    w->Timer1Timer();
    QVERIFY(latch.reached());
    w->Timer1Timer();
    w->Button4->click();
    QVERIFY(!w->PL1->findItem(QStringLiteral("44")));
    latch.release();
    QVERIFY(settled());
    QTest::qWait(20);
    QCOMPARE(latch.fetches(), 1);
    QVERIFY(w->PL1->findItem(QStringLiteral("44")));
    QVERIFY(fx.sink->messages.isEmpty());
}

// A fetch that takes long shows the quiet sign, and only then.
void TestBackgroundRefresh::readingSignAfterDelay()
{
    QVERIFY(fx.start(PlanWindowFixture::at(2026, 12, 15, 6, 0), kRows));
    TfrmPlanner *w = fx.w.get();
    QVERIFY(!w->readingSign()->isVisible());
    Latch latch;
    w->Button4->click();
    QVERIFY(latch.reached());
    QTest::qWait(BackgroundFetch::kSignDelayMs / 3);
    QVERIFY(!w->readingSign()->isVisible());
    QTRY_VERIFY(w->readingSign()->isVisible());
    latch.release();
    QVERIFY(settled());
    QVERIFY(!w->readingSign()->isVisible());
}

// A reader in the middle of its statement (as the background fetch is) and a
// move's write: in WAL mode the write goes through at once; in rollback-journal
// mode it waits, within the busy timeout, for the reader to end.
void TestBackgroundRefresh::moveDuringFetchAndJournalMode_data()
{
    QTest::addColumn<QString>("journal");
    QTest::addColumn<int>("readerHoldsMs");
    QTest::addColumn<bool>("stored");
    QTest::newRow("WAL, reader holds on") << "WAL" << 4000 << true;
    QTest::newRow("rollback journal, reader ends within the timeout") << "DELETE" << 300 << true;
    QTest::newRow("rollback journal, reader outlasts the timeout") << "DELETE" << 4000 << false;
}

void TestBackgroundRefresh::moveDuringFetchAndJournalMode()
{
    QFETCH(QString, journal);
    QFETCH(int, readerHoldsMs);
    QFETCH(bool, stored);
    // A one-second busy timeout from the installation's settings.
    fx.settings = QStringLiteral("BusyTimeout=1\n");
    QVERIFY(fx.start(PlanWindowFixture::at(2026, 12, 15, 6, 0), kRows));
    QCOMPARE(fx.dm->settings().busyTimeoutSeconds, 1);
    fx.w.reset();
    fx.dm->FDConnection1->close();
    QCOMPARE(DataFixture::exec(fx.path, {QStringLiteral("PRAGMA journal_mode = ") + journal}), QString());
    fx.dm->FDConnection1->open();

    QSemaphore reading;
    QThread *reader = QThread::create([&] {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
            db.setDatabaseName(fx.path);
            db.open();
            QSqlQuery q(db);
            q.setForwardOnly(true);
            q.exec(QStringLiteral("SELECT * FROM Planering"));
            q.next();
            reading.release();
            QThread::msleep(ulong(readerHoldsMs));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("reader"));
    });
    reader->start();
    QVERIFY(reading.tryAcquire(1, 10000));

    DataSet *q = fx.dm->qryPlanering;
    q->open();
    QVERIFY(q->locate(QStringLiteral("Id"), 41));
    q->edit();
    q->setValue(QStringLiteral("Starttid"), QStringLiteral("2026-12-15 07:15:00"));
    bool ok = true;
    try {
        q->post();
    } catch (const ConflictError &e) {
        // The reader's lock outlasted the wait: refused as someone else's doing.
        ok = false;
        QCOMPARE(e.kind(), ConflictError::Kind::Locked);
        QVERIFY2(e.message().contains(QStringLiteral("(database is locked)")), qPrintable(e.message()));
    }
    reader->wait();
    delete reader;
    QCOMPARE(ok, stored);
    QCOMPARE(DataFixture::scalar(fx.path, "SELECT Starttid FROM Planering WHERE Id = 41"), stored ? QStringLiteral("2026-12-15 07:15:00") : QStringLiteral("2026-12-15 07:00:00"));
    QVERIFY(fx.sink->messages.isEmpty());
    QVERIFY(!Termination::requested());
}

void TestBackgroundRefresh::fetchFromReplacedFile_data()
{
    QTest::addColumn<bool>("openedBefore"); // the fetch's own connection was open before the file was replaced
    QTest::newRow("fetch's connection already open") << true;
    QTest::newRow("first read, held before the fetch's connection opens") << false;
}

// The database file written anew under the same name while the program
// runs: the fetch's connection must not read the new file while the
// program's connection writes into the old one.
void TestBackgroundRefresh::fetchFromReplacedFile()
{
    QFETCH(bool, openedBefore);
    // The first read opens the fetch's connection: held before it does, the
    // file is replaced under it.
    std::optional<Latch> latch;
    if (openedBefore) {
        QVERIFY(fx.start(PlanWindowFixture::at(2026, 12, 15, 6, 0), kRows));
    } else {
        latch.emplace();
        QVERIFY(fx.show(PlanWindowFixture::at(2026, 12, 15, 6, 0), kRows));
        QVERIFY(latch->reached());
    }
    // The read after the replacement: the held first one, or a refresh.
    auto readAgain = [&] {
        if (latch)
            latch->release();
        else
            fx.w->Button4->click();
    };
    const QString fresh = fx.dir.filePath(QStringLiteral("fresh.db"));
    QFile::remove(fresh);
    QCOMPARE(DataFixture::createDatabase(fresh, DataFixture::sampleRows() + kRows + kOthersRows),
             QString());
#ifdef Q_OS_WIN
    // SQLite on Windows shares its open file for reading and writing, never
    // for deletion: while the program holds it, it can be neither deleted nor
    // renamed over, and the fetch goes on reading the file that was opened.
    QVERIFY(!QFile::remove(fx.path));
    QVERIFY(!DataFixture::renameOver(fresh, fx.path));
    readAgain();
    QVERIFY(settled());
    QVERIFY2(fx.sink->messages.isEmpty(), qPrintable(fx.sink->messages.join('\n')));
    QVERIFY(!Termination::requested());
    const QStringList kept = keys(fx.w->PL1);
    QVERIFY2(kept.contains(QStringLiteral("41")) && !kept.contains(QStringLiteral("44")), qPrintable(kept.join(',')));
    return;
#endif
    QVERIFY(QFile::remove(fx.path));
    QVERIFY(QFile::rename(fresh, fx.path));

    readAgain();
    QVERIFY(settled());
    // The connection's error path (the general error report repeats the
    // text), and none of the new file's rows on the board.
    const QString text = QStringLiteral("The database file %1 is no longer the file that was opened "
                                        "(it has been deleted or replaced)").arg(fx.path);
    QCOMPARE(fx.sink->messages, (QStringList{QStringLiteral("TavikConnection-Exception:") + text, text}));
    QVERIFY(Termination::requested());
    // The board keeps what the old file gave it: nothing before the first read.
    const QStringList shown = keys(fx.w->PL1);
    if (openedBefore)
        QVERIFY2(shown.contains(QStringLiteral("41")) && !shown.contains(QStringLiteral("44")), qPrintable(shown.join(',')));
    else
        QCOMPARE(shown, QStringList());
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    TestBackgroundRefresh t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_backgroundrefresh.moc"
