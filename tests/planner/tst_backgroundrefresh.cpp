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
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSemaphore>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <atomic>

namespace {

// Holds the first fetch before its statement until released; later fetches pass.
struct Latch
{
    QSemaphore entered;
    QSemaphore gate;
    std::atomic<int> fetches{0};
    Latch()
    {
        BackgroundFetch::setWorkerHook([this] {
            const int n = ++fetches;
            entered.release();
            if (n == 1)
                gate.acquire();
        });
    }
    ~Latch()
    {
        gate.release(100);
        BackgroundFetch::setWorkerHook({});
    }
    bool reached() { return entered.tryAcquire(1, 10000); }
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
        return QTest::qWaitFor([f] { return !f->running() && !f->waiting(); }, 20000);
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
    QTest::newRow("week step during the fetch")
        << "week" << "" << "42" << "2026-12-15 07:00:00|1" << 1 << QStringList();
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
    // Until the rows come the boards keep what they show (the week step
    // shows its week from the rows held).
    auto ours = [](const QStringList &k) {
        QStringList out;
        for (const QString &x : k)
            if (x.toInt() >= 40)
                out << x;
        return out.join(QLatin1Char(','));
    };
    QCOMPARE(ours(keys(w->PL1)), heldBoard);

    latch.gate.release();
    QVERIFY(settled());
    QTest::qWait(20);
    QCOMPARE(latch.fetches.load(), fetches);
    QCOMPARE(ours(keys(w->PL1)), finalBoard);
    QCOMPARE(stored(41), stored41);
    QCOMPARE(fx.sink->messages, messages);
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
    latch.gate.release();
    QVERIFY(settled());
    QTest::qWait(20);
    QCOMPARE(latch.fetches.load(), 1);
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
    latch.gate.release();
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
    QFile ini(fx.dir.filePath(QStringLiteral("Zurivedur2.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Database]\nBusyTimeout=1\n");
    ini.close();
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
    QTest::newRow("first fetch after the replacement") << false;
}

// The database file written anew under the same name while the program
// runs: the fetch's connection must not read the new file while the
// program's connection writes into the old one.
void TestBackgroundRefresh::fetchFromReplacedFile()
{
    QFETCH(bool, openedBefore);
    QVERIFY(fx.start(PlanWindowFixture::at(2026, 12, 15, 6, 0), kRows));
    if (openedBefore) {
        fx.w->Button4->click();
        QVERIFY(settled());
    }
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
    fx.w->Button4->click();
    QVERIFY(settled());
    QVERIFY2(fx.sink->messages.isEmpty(), qPrintable(fx.sink->messages.join('\n')));
    QVERIFY(!Termination::requested());
    const QStringList kept = keys(fx.w->PL1);
    QVERIFY2(kept.contains(QStringLiteral("41")) && !kept.contains(QStringLiteral("44")), qPrintable(kept.join(',')));
    return;
#endif
    QVERIFY(QFile::remove(fx.path));
    QVERIFY(QFile::rename(fresh, fx.path));

    fx.w->Button4->click();
    QVERIFY(settled());
    // The connection's error path (the general error report repeats the
    // text), and none of the new file's rows on the board.
    const QString text = QStringLiteral("The database file %1 is no longer the file that was opened "
                                        "(it has been deleted or replaced)").arg(fx.path);
    QCOMPARE(fx.sink->messages, (QStringList{QStringLiteral("TavikConnection-Exception:") + text, text}));
    QVERIFY(Termination::requested());
    const QStringList shown = keys(fx.w->PL1);
    QVERIFY2(shown.contains(QStringLiteral("41")) && !shown.contains(QStringLiteral("44")), qPrintable(shown.join(',')));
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
