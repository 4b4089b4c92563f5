#include "tests/planner/PlanWindowFixture.h"

#include "board/DaySource.h"
#include "board/Planner.h"
#include "board/PlannerAccessible.h"
#include "board/PlannerItem.h"
#include "data/BackgroundFetch.h"
#include "data/ChangeCheck.h"

#include <QAccessible>
#include <QSemaphore>

#include <memory>

namespace {
// Counts the reads the boards take (each a close and an open of the plan).
struct ReadCounter : DataSetObserver
{
    int opens = 0;
    void dataSetOpened(DataSet *) override { ++opens; }
};
} // namespace

// Another planner's move, written by another connection to the same file,
// shows on the board within the check's interval and one read, outlined for
// a while; a move of one's own is read no second time.
class TestChangeCheck : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { f.stop(); }

    void anotherPlannersMoveShowsOutlined();
    void ownMoveIsReadNoSecondTime();
    void askOvertakenByOwnMove();
    void reportedRowsOfTheFloorShow();
    void offWithZero();

private:
    // Week 51 in WAL mode, the check every second.
    bool start();
    bool waitForRead(ReadCounter &reads, int after, int ms);
    PlanWindowFixture f;
};

bool TestChangeCheck::start()
{
    f.changeCheck = 1;
    const QStringList rows = {"INSERT INTO Planering (Id, Starttid, Sluttid, Beteckning, OrderhuvudId, ResursId) VALUES"
                              " (5, '2026-12-17 10:00:00', '2026-12-17 12:00:00', 'Fräsning', 100, 2)"};
    if (!f.show(PlanWindowFixture::at(2026, 12, 16, 10, 0), rows) || !f.refreshed())
        return false;
    // Another planner's program reads beside this one's: the file in WAL mode.
    return DataFixture::exec(f.path, {QStringLiteral("PRAGMA journal_mode = WAL")}).isEmpty();
}

bool TestChangeCheck::waitForRead(ReadCounter &reads, int after, int ms)
{
    return QTest::qWaitFor([&] { return reads.opens > after; }, ms) && f.refreshed();
}

void TestChangeCheck::anotherPlannersMoveShowsOutlined()
{
    QVERIFY(start());
    ChangeCheck *check = f.w->changeCheck();
    QVERIFY(check);
    QVERIFY(QTest::qWaitFor([check] { return check->answers() >= 1; }, 5000));
    Planner *pl = f.w->PL1;
    PlannerItem *job = pl->findItem(QStringLiteral("1"));
    QVERIFY(job);
    QCOMPARE(job->ItemPos, 0); // Monday, Laser
    ReadCounter reads;
    f.dm->qryPlanering->addObserver(&reads);

    // Another connection moves job 1 to Wednesday on Kant.
    QCOMPARE(DataFixture::exec(f.path, {"UPDATE Planering SET Starttid = '2026-12-16 13:00:00', Sluttid = "
                                        "'2026-12-16 14:00:00', ResursId = 2 WHERE Id = 1"}),
             QString());
    QVERIFY(waitForRead(reads, 0, 10000));
    f.dm->qryPlanering->removeObserver(&reads);
    job = pl->findItem(QStringLiteral("1"));
    QVERIFY(job);
    QCOMPARE(job->ItemPos, 2 * 2 + 1);
    QVERIFY(pl->isMarkedChanged(job));
    QVERIFY(pl->changeMarkStrength() > 0.5);
    QVERIFY(PlannerAccessibility::jobDescription(job).endsWith(QStringLiteral("ändrad av någon annan")));
    // The jobs no one touched are not marked.
    QVERIFY(pl->findItem(QStringLiteral("5")));
    QVERIFY(!pl->isMarkedChanged(pl->findItem(QStringLiteral("5"))));

    // The outline is painted, in the board's orange, and fades out.
    const QRect frame = pl->itemRect(job, pl->boardGeometry());
    const QImage marked = pl->grab().toImage();
    auto orange = [&](const QImage &image) {
        int n = 0;
        for (int y = frame.top() - 2; y <= frame.bottom() + 2; ++y) {
            const QColor c = image.pixelColor(frame.left() - 1, y);
            n += c.red() > 200 && c.green() > 80 && c.green() < 170 && c.blue() < 80;
        }
        return n;
    };
    QVERIFY(orange(marked) > frame.height() / 2);
    QVERIFY(QTest::qWaitFor([pl, job] { return !pl->isMarkedChanged(job); }, 4000));
    QCOMPARE(orange(pl->grab().toImage()), 0);
    QVERIFY(!PlannerAccessibility::jobDescription(job).contains(QStringLiteral("ändrad")));
    QVERIFY(f.sink->messages.isEmpty());
}

void TestChangeCheck::ownMoveIsReadNoSecondTime()
{
    QVERIFY(start());
    ChangeCheck *check = f.w->changeCheck();
    QVERIFY(QTest::qWaitFor([check] { return check->answers() >= 1; }, 5000));
    Planner *pl = f.w->PL1;
    PlannerItem *job = pl->findItem(QStringLiteral("1"));
    QVERIFY(job);
    ReadCounter reads;
    f.dm->qryPlanering->addObserver(&reads);
    pl->setFocus();
    pl->selectItem(job);
    QTest::keyClick(pl, Qt::Key_Down);
    QCOMPARE(DataFixture::scalar(f.path, "SELECT Starttid FROM Planering WHERE Id = 1"),
             QStringLiteral("2026-12-14 07:15:00"));
    // Three checks later: none of them read the plan again.
    const int answered = check->answers();
    QVERIFY(QTest::qWaitFor([&] { return check->answers() >= answered + 3; }, 8000));
    QCOMPARE(reads.opens, 0);
    QVERIFY(!pl->isMarkedChanged(pl->findItem(QStringLiteral("1"))));

    // Someone else's move after it is read as ever.
    QCOMPARE(DataFixture::exec(f.path, {"UPDATE Planering SET Starttid = '2026-12-17 13:00:00', Sluttid = "
                                        "'2026-12-17 15:00:00' WHERE Id = 5"}),
             QString());
    QVERIFY(waitForRead(reads, 0, 10000));
    f.dm->qryPlanering->removeObserver(&reads);
    QVERIFY(pl->findItem(QStringLiteral("5")));
    QCOMPARE(pl->findItem(QStringLiteral("5"))->ItemRealStartTime, PlanWindowFixture::at(2026, 12, 17, 13, 0));
    QVERIFY(pl->isMarkedChanged(pl->findItem(QStringLiteral("5"))));
    QVERIFY(!pl->isMarkedChanged(pl->findItem(QStringLiteral("1"))));
}

// A check asked before one's own move and run after it sees the move's
// write: still no read.
void TestChangeCheck::askOvertakenByOwnMove()
{
    QVERIFY(start());
    ChangeCheck *check = f.w->changeCheck();
    QVERIFY(QTest::qWaitFor([check] { return check->answers() >= 1 && !check->asking(); }, 5000));
    check->start(0); // asked here only
    Planner *pl = f.w->PL1;
    ReadCounter reads;
    f.dm->qryPlanering->addObserver(&reads);
    // The fetching thread holds the ask before its statement.
    auto entered = std::make_shared<QSemaphore>();
    auto gate = std::make_shared<QSemaphore>();
    BackgroundFetch::setWorkerHook([entered, gate] {
        entered->release();
        gate->acquire();
    });
    const int before = check->answers();
    check->checkNow();
    QVERIFY(entered->tryAcquire(1, 5000));
    pl->setFocus();
    pl->selectItem(pl->findItem(QStringLiteral("1")));
    QTest::keyClick(pl, Qt::Key_Down);
    QCOMPARE(DataFixture::scalar(f.path, "SELECT Starttid FROM Planering WHERE Id = 1"),
             QStringLiteral("2026-12-14 07:15:00"));
    BackgroundFetch::setWorkerHook({});
    gate->release();
    QVERIFY(QTest::qWaitFor([&] { return check->answers() > before; }, 5000));
    // And the next ask, after the move, neither.
    check->checkNow();
    QVERIFY(QTest::qWaitFor([&] { return check->answers() > before + 1; }, 5000));
    QTest::qWait(100);
    QCOMPARE(reads.opens, 0);
    f.dm->qryPlanering->removeObserver(&reads);
}

// A row reported on the workshop floor changes the job's count.
void TestChangeCheck::reportedRowsOfTheFloorShow()
{
    QVERIFY(start());
    ChangeCheck *check = f.w->changeCheck();
    QVERIFY(QTest::qWaitFor([check] { return check->answers() >= 1; }, 5000));
    ReadCounter reads;
    f.dm->qryPlanering->addObserver(&reads);
    QCOMPARE(DataFixture::exec(f.path, {"UPDATE OrderRad SET avrapporteradDatum = '2026-12-16 09:00:00', "
                                        "AvrapporteradAv = 1 WHERE orderid = 100 AND radnr = 4"}),
             QString());
    QVERIFY(waitForRead(reads, 0, 10000));
    f.dm->qryPlanering->removeObserver(&reads);
    const PlannerItem *job = f.w->PL1->findItem(QStringLiteral("1"));
    QVERIFY(job->Text.join(QString()).contains(QStringLiteral("(4/8)")));
}

void TestChangeCheck::offWithZero()
{
    QVERIFY(f.start(PlanWindowFixture::at(2026, 12, 16, 10, 0), {}));
    QCOMPARE(f.w->changeCheck(), nullptr);
}

QTEST_MAIN(TestChangeCheck)
#include "tst_changecheck.moc"
