#include "app/Application.h"
#include "board/BoardColors.h"
#include "board/DaySource.h"
#include "board/Planner.h"
#include "board/PlannerItem.h"
#include "core/AppError.h"
#include "core/Clock.h"
#include "core/funclib.h"
#include "core/Termination.h"
#include "core/UserSettings.h"
#include "data/BackgroundFetch.h"
#include "data/Connection.h"
#include "data/Datamodule.h"
#include "planner/FindBar.h"
#include "planner/fPlanner.h"
#include "tests/common/ProgramSettings.h"
#include "tests/common/RecordingMessageSink.h"
#include "tests/data/DataFixture.h"

#include <QCheckBox>
#include <QFile>
#include <QWheelEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// The plan window on a small SQLite database, with the clock fixed in the
// week of Monday 2026-12-14. Resources 1 "Laser" and 2 "Kant" are in use all
// along, 3 "Svets" from 2026-12-21 on.
class TestPlanWindow : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void showSequence();
    void startDay_data();
    void startDay();
    void weekTitles_data();
    void weekTitles();
    void weekStepForwardAndBack();
    void currentWeekButtonOnTheShownWeek();
    void boardChoices();
    void boardTwoAfterThreeRemovesBoardThreeItems();
    void finishedOrdersOnRequest();
    void readsTheWeeksOfTheBoards();
    void refreshTimerRestartedOnlyByBoardOne();
    void refreshKeepsItemsOfRowsStillThere();
    void itemLook_data();
    void itemLook();
    void plainItemLook();
    void arrowKeyMoveIsStored_data();
    void arrowKeyMoveIsStored();
    void mouseDragIsStored();
    void failedWriteIsReportedAndItemGoesBack();
    void updateOfDeletedRowIsRefused();
    void insertRequestAddsNothing();
    void resourceCountChangeReadsTwice();
    void workingHours_data();
    void workingHours();
    void boardTwoWithMoreResourcesMarkedInItsOwnGroups();
    void badWorkingHoursTextReported();
    void sideBySideRowsStandLevel();
    void zoomKeptInUsersOwnSettings();
    void zoomKeysAnywhereInTheWindow_data();
    void zoomKeysAnywhereInTheWindow();
    void weekStepKeepsFirstVisibleDay();
    void weekAndBoardKeys_data();
    void weekAndBoardKeys();
    void tabLeavesTheBoardAfterItsLastJob();
    void movesWriteTheirOwnWeeksResource_data();
    void movesWriteTheirOwnWeeksResource();
    void threeWeeksOfEightTwentyAndOneResources_data();
    void threeWeeksOfEightTwentyAndOneResources();
    void columnNamesFollowEachBoardsWeek();
    void moveOnBoardWithoutResourcesWritesNothing_data();
    void moveOnBoardWithoutResourcesWritesNothing();
    void selectionGoesWithRemovedItem();
    void cellSelectionFollowsTheWeek();

private:
    void start(const QDateTime &now, const QStringList &extra = {});
    // Moves the item by Down, Right or a mouse drag two rows down onto the
    // column dragTo of its board.
    void moveItem(Planner *pl, PlannerItem *i, const QString &how, int dragTo);
    PlannerItem *item(Planner *pl, int id) const;
    QList<int> keys(Planner *pl) const;
    QString db(const QString &sql) const { return DataFixture::scalar(m_path, sql); }

    QTemporaryDir m_dir;
    QString m_path;
    int m_n = 0;
    std::unique_ptr<RecordingMessageSink> m_sink;
    std::unique_ptr<Tdm> m_dm;
    std::unique_ptr<TfrmPlanner> m_w;
    // A refresh's rows come from the background: true once they are taken.
    bool refreshed()
    {
        const BackgroundFetch *f = m_w ? m_w->backgroundFetch() : nullptr;
        return QTest::qWaitFor([f] { return !f || (f->idle()); }, 20000);
    }
};

static QDateTime at(int y, int mo, int d, int h = 0, int mi = 0)
{
    return wallClock(QDate(y, mo, d), QTime(h, mi));
}

void TestPlanWindow::init()
{
    Termination::reset();
    QLocale::setDefault(QLocale(QStringLiteral("sv_SE")));
    // The user's own settings (the zoom) live in a folder of the test's.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("user")));
    QFile::remove(m_dir.filePath(QStringLiteral("user/Zurivedur2/Zurivedur2.ini")));
    m_sink = std::make_unique<RecordingMessageSink>();
}

void TestPlanWindow::cleanup()
{
    m_w.reset();
    m_dm.reset();
    m_sink.reset();
    Clock::clearFixed();
    QLocale::setDefault(QLocale::c());
}

void TestPlanWindow::start(const QDateTime &now, const QStringList &extra)
{
    Clock::setFixed(now);
    m_path = m_dir.filePath(QStringLiteral("plan%1.db").arg(++m_n));
    const QStringList rows = {
        // More orders for the completion cases: 1 of 8, 7 of 8, 2 of 3, 0 of 5.
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 8)"
        " INSERT INTO OrderRad (orderid, radnr, Artikelnummer, avrapporteradDatum)"
        " SELECT 101, i, 'X', CASE WHEN i <= 1 THEN '2026-12-01' END FROM n"
        " UNION ALL SELECT 107, i, 'X', CASE WHEN i <= 7 THEN '2026-12-01' END FROM n"
        " UNION ALL SELECT 102, i, 'X', CASE WHEN i <= 2 THEN '2026-12-01' END FROM n WHERE i <= 3"
        " UNION ALL SELECT 105, i, 'X', NULL FROM n WHERE i <= 5",
        "INSERT INTO Planering (Id, Starttid, Sluttid, Beteckning, Color, OrderhuvudId, ResursId) VALUES"
        " (11, '2026-12-15 07:00:00', '2026-12-15 08:00:00', 'En av åtta', '', 101, 1),"
        " (17, '2026-12-15 08:00:00', '2026-12-15 09:00:00', 'Sju av åtta', '#00102030', 107, 1),"
        " (12, '2026-12-15 09:00:00', '2026-12-15 10:00:00', 'Två av tre', NULL, 102, 1),"
        " (15, '2026-12-15 10:00:00', '2026-12-15 11:00:00', 'Noll av fem', NULL, 105, 2),"
        " (21, '2026-12-22 07:00:00', '2026-12-22 09:00:00', 'Nästa vecka', NULL, 100, 3),"
        " (31, '2026-12-29 07:00:00', '2026-12-29 09:00:00', 'Vecka 53', NULL, 100, 1)",
    };
    const QString error = DataFixture::createDatabase(m_path, DataFixture::sampleRows() + rows + extra);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(writeProgramSettings(m_dir.path()));
    m_dm = std::make_unique<Tdm>(QStringList(), m_dir.path());
    m_dm->FDConnection1->Params = DataFixture::params(QStringLiteral("sqlite"), m_path);
    m_dm->FDConnection1->open();
    m_w = std::make_unique<TfrmPlanner>();
    m_w->resize(1147, 811);
    m_w->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_w.get()));
    // The first read runs on the fetching thread: the boards fill when it is in.
    QVERIFY(refreshed());
}

// Resources by week: the procedure returns the rows of the week's Monday, in
// the order given (no week: all rows). Names are "R" and the id, "Ensam" for 301.
// A resource may come back in a later week after a gap, or in another order:
// the schema's Resurs (one row, one validity span and one sort order per
// resource) cannot hold that, so a table of rows per week replaces it.
static QStringList weeklyResources(const QList<QPair<QDate, QList<int>>> &weeks)
{
    QStringList sql = {
        "DROP TABLE Resurs",
        "CREATE TABLE Resurs (Id INT NOT NULL, Namn VARCHAR(10) NOT NULL, Vecka VARCHAR(10) NOT NULL, Sort INT NOT NULL)",
        "UPDATE StoredProcedures SET Body = 'SELECT Id, Namn FROM Resurs WHERE @datum IS NULL OR Vecka = date(@datum)"
        " ORDER BY Vecka, Sort' WHERE Name = 'ResourceDatasource'",
    };
    for (const auto &week : weeks) {
        for (int i = 0; i < week.second.size(); ++i) {
            const int id = week.second.at(i);
            sql << QStringLiteral("INSERT INTO Resurs VALUES (%1, '%2', '%3', %4)")
                       .arg(id)
                       .arg(id == 301 ? QStringLiteral("Ensam") : QStringLiteral("R%1").arg(id))
                       .arg(week.first.toString(Qt::ISODate))
                       .arg(i);
        }
    }
    return sql;
}

static QList<int> ids(int first, int last)
{
    QList<int> out;
    for (int id = first; id <= last; ++id)
        out << id;
    return out;
}

// The header names of a board's first day.
static QStringList names(const Planner *pl, int count)
{
    return pl->Header.Captions.mid(0, count);
}

// A day's names repeated over the board's five days.
static QStringList everyDay(const QStringList &day, int days)
{
    QStringList out;
    for (int d = 0; d < days; ++d)
        out += day;
    return out;
}

static QStringList namesOf(const QList<int> &resources)
{
    QStringList out;
    for (int id : resources)
        out << (id == 301 ? QStringLiteral("Ensam") : QStringLiteral("R%1").arg(id));
    return out;
}

// A point on the item's caption bar: a press there selects (and may drag)
// the item; a press on the body could hit its link.
static QPoint captionOf(Planner *pl, PlannerItem *i)
{
    const QRect r = pl->itemRect(i, pl->boardGeometry());
    return QPoint(r.left() + r.width() / 2, r.top() + 4);
}

void TestPlanWindow::moveItem(Planner *pl, PlannerItem *i, const QString &how, int dragTo)
{
    // The week at "fit": every column of it in view for the drag.
    pl->setZoom(0);
    const QPoint grab = captionOf(pl, i);
    QCOMPARE(pl->hitTest(grab).area, Planner::HitInfo::ItemCaption);
    if (how == QLatin1String("drag")) {
        const BoardGeometry geo = pl->boardGeometry();
        const QPoint target = grab + QPoint(geo.columnLeft(dragTo) - geo.columnLeft(i->ItemPos), 2 * geo.params().displayScale);
        QTest::mousePress(pl, Qt::LeftButton, {}, grab);
        QTest::mouseMove(pl, grab + QPoint(0, 6));
        QTest::mouseMove(pl, target);
        QTest::mouseRelease(pl, Qt::LeftButton, {}, target);
    } else {
        QTest::mouseClick(pl, Qt::LeftButton, {}, grab);
        QCOMPARE(pl->selectedItem(), i);
        QTest::keyClick(pl, how == QLatin1String("down") ? Qt::Key_Down : Qt::Key_Right);
    }
}

PlannerItem *TestPlanWindow::item(Planner *pl, int id) const
{
    return pl->findItem(QString::number(id));
}

QList<int> TestPlanWindow::keys(Planner *pl) const
{
    QList<int> result;
    for (PlannerItem *i : pl->items())
        result << i->DBKey.toInt();
    std::sort(result.begin(), result.end());
    return result;
}

void TestPlanWindow::showSequence()
{
    start(at(2026, 12, 16, 10, 0)); // a Wednesday
    QCOMPARE(m_w->dbday1->Day(), QDate(2026, 12, 14));
    QCOMPARE(m_w->dbday2->Day(), QDate(2026, 12, 21));
    QCOMPARE(m_w->dbDay3->Day(), QDate(2026, 12, 28));
    QVERIFY(m_w->dbday1->Active());
    QVERIFY(!m_w->dbday2->Active());
    QVERIFY(!m_w->dbDay3->Active());
    // Unfinished orders only: order 200 (all reported) and rows without order are left out.
    QCOMPARE(keys(m_w->PL1), (QList<int>{1, 11, 12, 15, 17}));
    QCOMPARE(m_w->PL2->itemCount(), 0);
    QCOMPARE(m_w->PL3->itemCount(), 0);
    QVERIFY(m_w->panelWidth(0) > 1000);
    QCOMPARE(m_w->panelWidth(1), 0);
    QCOMPARE(m_w->panelWidth(2), 0);
    QCOMPARE(m_w->PL1->Caption.Title, QStringLiteral("<b>Vecka 51</b>"));
    QCOMPARE(m_w->PL2->Caption.Title, QStringLiteral("<b>Vecka 52</b>"));
    QCOMPARE(m_w->PL3->Caption.Title, QStringLiteral("<b>Vecka 53</b>"));
    // Columns and headers are laid out on the hidden boards as well.
    QCOMPARE(m_w->dbday1->NumberOfResources(), 2);
    QCOMPARE(m_w->PL1->Positions(), 10);
    QCOMPARE(m_w->PL1->Header.GroupCaptions.value(0), QStringLiteral("2026-12-14"));
    QCOMPARE(m_w->PL1->Header.Captions.value(1), QStringLiteral("Kant"));
    QCOMPARE(m_w->PL2->Header.GroupCaptions.value(4), QStringLiteral("2026-12-25"));
    // Wednesday: the third day's columns are current on board 1, none elsewhere.
    QCOMPARE(m_w->PL1->currentColumnFirst(), 4);
    QCOMPARE(m_w->PL1->currentColumnCount(), 2);
    QCOMPARE(m_w->PL2->currentColumnCount(), 0);
    QVERIFY(m_w->Timer1->isActive());
    QCOMPARE(m_w->Timer1->interval(), 60000);
    QVERIFY(m_w->RadioButton1->isChecked());
    QVERIFY(!m_w->cbVisaAvslutade->isChecked());
    QCOMPARE(m_w->windowTitle(), AppSettings().companyName);
    QVERIFY(m_sink->messages.isEmpty());
    // Items: the order's row 1 lies in Monday's first column.
    PlannerItem *i1 = item(m_w->PL1, 1);
    QVERIFY(i1);
    QCOMPARE(i1->ItemPos, 0);
    QCOMPARE(i1->ItemRealStartTime, at(2026, 12, 14, 7, 5));
    QCOMPARE(item(m_w->PL1, 15)->ItemPos, 3); // Tuesday, resource 2
}

void TestPlanWindow::startDay_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDate>("monday");
    QTest::newRow("saturday") << at(2026, 12, 19, 12, 0) << QDate(2026, 12, 14);
    QTest::newRow("sunday") << at(2026, 12, 20, 12, 0) << QDate(2026, 12, 21);
    QTest::newRow("monday morning") << at(2026, 12, 14, 0, 5) << QDate(2026, 12, 14);
    QTest::newRow("friday evening") << at(2026, 12, 18, 23, 59) << QDate(2026, 12, 14);
}

void TestPlanWindow::startDay()
{
    QFETCH(QDateTime, now);
    QFETCH(QDate, monday);
    start(now);
    QCOMPARE(m_w->dbday1->Day(), monday);
    // "> Nuvarande vecka <" comes back to the same week from anywhere.
    m_w->Button1->click();
    QVERIFY(refreshed());
    m_w->Button1->click();
    QVERIFY(refreshed());
    QCOMPARE(m_w->dbday1->Day(), monday.addDays(14));
    m_w->Button3->click();
    QVERIFY(refreshed());
    QCOMPARE(m_w->dbday1->Day(), monday);
    QCOMPARE(m_w->dbDay3->Day(), monday.addDays(14));
    // A weekend has no current columns.
    if (now.date().dayOfWeek() >= 6)
        QCOMPARE(m_w->PL1->currentColumnCount(), 0);
}

void TestPlanWindow::weekTitles_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("title");
    QTest::newRow("2024-12-30") << at(2024, 12, 31, 9, 0) << "<b>Vecka 1</b>";
    QTest::newRow("2020-12-28") << at(2020, 12, 29, 9, 0) << "<b>Vecka 53</b>";
    QTest::newRow("2021-01-04") << at(2021, 1, 5, 9, 0) << "<b>Vecka 1</b>";
}

void TestPlanWindow::weekTitles()
{
    QFETCH(QDateTime, now);
    QFETCH(QString, title);
    start(now);
    QCOMPARE(m_w->PL1->Caption.Title, title);
}

void TestPlanWindow::weekStepForwardAndBack()
{
    start(at(2026, 12, 16, 10, 0));
    m_w->Button1->click(); // "V  >"
    QVERIFY(refreshed());
    QCOMPARE(m_w->dbday1->Day(), QDate(2026, 12, 21));
    QCOMPARE(m_w->dbday2->Day(), QDate(2026, 12, 28));
    QCOMPARE(m_w->dbDay3->Day(), QDate(2027, 1, 4));
    QCOMPARE(m_w->PL1->Caption.Title, QStringLiteral("<b>Vecka 52</b>"));
    QCOMPARE(m_w->PL3->Caption.Title, QStringLiteral("<b>Vecka 1</b>"));
    QCOMPARE(keys(m_w->PL1), QList<int>{21});
    QCOMPARE(m_w->PL1->Positions(), 15); // three resources that week
    m_w->Button2->click(); // "< V"
    QVERIFY(refreshed());
    QCOMPARE(m_w->dbday1->Day(), QDate(2026, 12, 14));
    QCOMPARE(m_w->dbday2->Day(), QDate(2026, 12, 21));
    QCOMPARE(m_w->dbDay3->Day(), QDate(2026, 12, 28));
    QCOMPARE(m_w->PL1->Caption.Title, QStringLiteral("<b>Vecka 51</b>"));
    QCOMPARE(keys(m_w->PL1), (QList<int>{1, 11, 12, 15, 17}));
    QCOMPARE(m_w->PL1->Positions(), 10);
    QVERIFY(m_sink->messages.isEmpty());
}

// "> Nuvarande vecka <" on the week shown asks for that week's rows again:
// the board reads once, as at a refresh, when they are in; the week and its
// title stay.
void TestPlanWindow::currentWeekButtonOnTheShownWeek()
{
    start(at(2026, 12, 16, 10, 0));
    int reads = 0;
    auto handler = m_w->dbday1->OnBeforeItemsRead;
    m_w->dbday1->OnBeforeItemsRead = [&](DaySource *s) { ++reads; handler(s); };
    m_w->Button3->click();
    QCOMPARE(reads, 0);
    QVERIFY(refreshed());
    QCOMPARE(reads, 1);
    QCOMPARE(m_w->dbday1->Day(), QDate(2026, 12, 14));
    QCOMPARE(m_w->PL1->Caption.Title, QStringLiteral("<b>Vecka 51</b>"));
    QCOMPARE(keys(m_w->PL1), (QList<int>{1, 11, 12, 15, 17}));
}

void TestPlanWindow::boardChoices()
{
    start(at(2026, 12, 16, 10, 0));
    QCOMPARE(m_w->pnlMain->width(), 1147);
    QTest::mouseClick(m_w->RadioButton3, Qt::LeftButton);
    QVERIFY(m_w->dbday2->Active());
    QVERIFY(m_w->dbDay3->Active());
    QCOMPARE(m_w->panelWidth(0), 382);
    QCOMPARE(m_w->panelWidth(1), 382);
    QCOMPARE(m_w->panelWidth(2), 1147 - 764);
    // Boards 2 and 3 straight after start: filled with their items.
    QCOMPARE(keys(m_w->PL2), QList<int>{21});
    QCOMPARE(keys(m_w->PL3), QList<int>{31});
    QVERIFY(m_w->pnl1->x() < m_w->pnl2->x() && m_w->pnl2->x() < m_w->pnl3->x());

    QTest::mouseClick(m_w->RadioButton2, Qt::LeftButton);
    QCOMPARE(m_w->panelWidth(0), 573);
    QCOMPARE(m_w->panelWidth(1), 1147 - 573);
    QCOMPARE(m_w->panelWidth(2), 0);

    // A later resize changes only the board that fills the rest.
    m_w->resize(1400, 811);
    QTRY_COMPARE(m_w->pnlMain->width(), 1400);
    QCOMPARE(m_w->panelWidth(0), 573);
    QCOMPARE(m_w->panelWidth(1), 1400 - 573);

    // "1" hides boards 2 and 3 but they go on reading at every refresh.
    QTest::mouseClick(m_w->RadioButton3, Qt::LeftButton);
    QTest::mouseClick(m_w->RadioButton1, Qt::LeftButton);
    QCOMPARE(m_w->panelWidth(1), 0);
    QCOMPARE(m_w->panelWidth(2), 0);
    QCOMPARE(m_w->panelWidth(0), 1400);
    QVERIFY(m_w->dbday2->Active());
    QCOMPARE(DataFixture::exec(m_path, {"UPDATE Planering SET Beteckning = 'Ny text' WHERE Id = 21"}), QString());
    m_w->Button4->click();
    QVERIFY(refreshed());
    QCOMPARE(item(m_w->PL2, 21)->CaptionText, QStringLiteral("100  Ny text"));
}

void TestPlanWindow::boardTwoAfterThreeRemovesBoardThreeItems()
{
    start(at(2026, 12, 16, 10, 0));
    QTest::mouseClick(m_w->RadioButton3, Qt::LeftButton);
    QCOMPARE(m_w->PL3->itemCount(), 1);
    QTest::mouseClick(m_w->RadioButton2, Qt::LeftButton);
    QVERIFY(!m_w->dbDay3->Active());
    QCOMPARE(m_w->PL3->itemCount(), 0);
    QCOMPARE(m_w->PL2->itemCount(), 1);
    QTest::mouseClick(m_w->RadioButton3, Qt::LeftButton);
    QCOMPARE(m_w->PL3->itemCount(), 1);
}

void TestPlanWindow::finishedOrdersOnRequest()
{
    start(at(2026, 12, 16, 10, 0));
    int board2Reads = 0;
    auto handler = m_w->dbday2->OnBeforeItemsRead;
    m_w->dbday2->OnBeforeItemsRead = [&](DaySource *s) { ++board2Reads; handler(s); };
    QTest::mouseClick(m_w->cbVisaAvslutade, Qt::LeftButton);
    QVERIFY(refreshed());
    QVERIFY(m_dm->qryPlanering->param(QStringLiteral("VisaAlla")).toBool());
    // Order 200 (all reported), the row without order and the order without rows.
    QCOMPARE(keys(m_w->PL1), (QList<int>{1, 2, 3, 4, 11, 12, 15, 17}));
    QCOMPARE(board2Reads, 0); // only active boards read
    QTest::mouseClick(m_w->cbVisaAvslutade, Qt::LeftButton);
    QVERIFY(refreshed());
    QCOMPARE(keys(m_w->PL1), (QList<int>{1, 11, 12, 15, 17}));
}

// The plan is read for the three boards' whole weeks, shown or not; a job
// of another week is not among the rows until a step brings its week.
void TestPlanWindow::readsTheWeeksOfTheBoards()
{
    start(at(2026, 12, 16, 10, 0),
          {"INSERT INTO Planering (Id, Starttid, Sluttid, Beteckning, OrderhuvudId, ResursId) VALUES"
           " (61, '2027-01-05 08:00:00', '2027-01-05 09:00:00', 'Vecka 2', 100, 1),"
           " (62, '2026-12-27 10:00:00', '2026-12-27 11:00:00', 'Söndag vecka 52', 100, 1)"});
    DataSet *plan = m_dm->qryPlanering;
    auto range = [plan] {
        return plan->param(QStringLiteral("Fran")).toDateTime().toString(Qt::ISODate) + QLatin1Char('/')
            + plan->param(QStringLiteral("Till")).toDateTime().toString(Qt::ISODate);
    };
    auto has = [plan](int id) { return plan->findRow(QStringLiteral("Id"), id) >= 0; };
    QCOMPARE(range(), QStringLiteral("2026-12-14T00:00:00Z/2027-01-04T00:00:00Z"));
    QVERIFY(!has(61));
    QVERIFY(has(62)); // no board places a Sunday, but the week's rows are all at hand
    m_w->Button1->click();
    QVERIFY(refreshed());
    QCOMPARE(range(), QStringLiteral("2026-12-21T00:00:00Z/2027-01-11T00:00:00Z"));
    QVERIFY(has(61));
    // Showing the third board reads nothing more: its week came with the rest.
    m_w->RadioButton3->click();
    QVERIFY(keys(m_w->PL3).contains(61));
}

void TestPlanWindow::refreshTimerRestartedOnlyByBoardOne()
{
    start(at(2026, 12, 16, 10, 0));
    QTest::mouseClick(m_w->RadioButton3, Qt::LeftButton);
    QTest::qWait(1200);
    const int before = m_w->Timer1->remainingTime();
    QVERIFY(before < 59000);
    QTest::mousePress(m_w->PL2, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(m_w->PL2, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(m_w->Timer1->remainingTime() <= before);
    QTest::mouseClick(m_w->Button4, Qt::LeftButton); // a manual refresh does not restart either
    QVERIFY(refreshed());
    QVERIFY(m_w->Timer1->remainingTime() <= before);
    QTest::mouseClick(m_w->Label1, Qt::LeftButton); // nor a press on the top bar
    QTest::mouseClick(m_w->Panel3, Qt::LeftButton, {}, QPoint(m_w->Panel3->width() / 2, 20));
    QVERIFY(m_w->Timer1->remainingTime() <= before);
    QTest::mousePress(m_w->PL1, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(m_w->PL1, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(m_w->Timer1->remainingTime() > 59500);
    QVERIFY(m_w->Timer1->isActive());
}

void TestPlanWindow::refreshKeepsItemsOfRowsStillThere()
{
    start(at(2026, 12, 16, 10, 0));
    QCOMPARE(DataFixture::exec(m_path, {"DELETE FROM Planering WHERE Id = 11",
                                        "UPDATE Planering SET Starttid = '2026-12-14 09:00:00', Sluttid = '2026-12-14 10:00:00' WHERE Id = 1"}),
             QString());
    m_w->Timer1Timer();
    QVERIFY(refreshed());
    QCOMPARE(keys(m_w->PL1), (QList<int>{1, 12, 15, 17}));
    QCOMPARE(item(m_w->PL1, 1)->ItemRealStartTime, at(2026, 12, 14, 9, 0));
}

void TestPlanWindow::itemLook_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("completion");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<qint64>("captionBkg");
    QTest::newRow("3 of 8, coloured") << 1 << 38 << "<br><b><h1><A href=\"100\">(3/8)</A></b></h1><br><br>"
                                      << "100  Laserskärning" << qint64(128 + 192 * 256 + 224 * 65536);
    QTest::newRow("1 of 8") << 11 << 12 << "<br><b><h1><A href=\"101\">(1/8)</A></b></h1><br><br>"
                            << "101  En av åtta" << qint64(clGrayText);
    QTest::newRow("7 of 8") << 17 << 88 << "<br><b><h1><A href=\"107\">(7/8)</A></b></h1><br><br>"
                            << "107  Sju av åtta" << qint64(0x10 + 0x20 * 256 + 0x30 * 65536);
    QTest::newRow("2 of 3") << 12 << 67 << "<br><b><h1><A href=\"102\">(2/3)</A></b></h1><br><br>"
                            << "102  Två av tre" << qint64(clGrayText);
    QTest::newRow("0 of 5") << 15 << 0 << "<br><b><h1><A href=\"105\">(0/5)</A></b></h1><br><br>"
                            << "105  Noll av fem" << qint64(clGrayText);
    QTest::newRow("8 of 8") << 2 << 100 << "<br><b><h1><A href=\"200\">(2/2)</A></b></h1><br><br>"
                            << "200  Balk" << qint64(clGrayText);
    QTest::newRow("order without rows") << 4 << 0 << "<br><b><h1><A href=\"300\">(0/0)</A></b></h1><br><br>"
                                        << "300  Tom order" << qint64(clGrayText);
}

void TestPlanWindow::itemLook()
{
    QFETCH(int, id);
    QFETCH(int, completion);
    QFETCH(QString, link);
    QFETCH(QString, caption);
    QFETCH(qint64, captionBkg);
    start(at(2026, 12, 16, 10, 0));
    QTest::mouseClick(m_w->cbVisaAvslutade, Qt::LeftButton);
    QVERIFY(refreshed());
    PlannerItem *i = item(m_w->PL1, id);
    QVERIFY(i);
    QCOMPARE(i->Completion, completion);
    QCOMPARE(i->CompletionDisplay, completion ? cdHorizontal : cdNone);
    QCOMPARE(i->Text, QStringList{link});
    QCOMPARE(i->CaptionType, ctText);
    QCOMPARE(i->CaptionText, caption);
    QCOMPARE(qint64(i->CaptionBkg), captionBkg);
    QCOMPARE(i->CaptionBkgTo, clGrayText);
    QVERIFY(i->CaptionFont.bold());
    QCOMPARE(i->SelectFontColor, clBlack);
    QVERIFY(i->AllowOverlap);
    QVERIFY(!i->FixedPos);
    QVERIFY(!i->ShowDeleteButton);
    QVERIFY(i->FixedSize);
    QVERIFY(i->ReadOnly);
}

void TestPlanWindow::plainItemLook()
{
    start(at(2026, 12, 16, 10, 0), {"INSERT INTO Planering (Id, Starttid, Sluttid, Beteckning, Color, OrderhuvudId, ResursId)"
                                    " VALUES (40, '2026-12-17 07:00:00', '2026-12-17 08:00:00', 'Noll', '#00FFFFFF', 0, 1),"
                                    " (41, '2026-12-17 08:00:00', '2026-12-17 09:00:00', 'Minus', NULL, -3, 1)"});
    QTest::mouseClick(m_w->cbVisaAvslutade, Qt::LeftButton);
    QVERIFY(refreshed());
    PlannerItem *none = item(m_w->PL1, 3);
    QVERIFY(none);
    QCOMPARE(none->CaptionType, ctTimeText);
    QCOMPARE(none->CaptionText, QString::fromUtf8("Städning "));
    QCOMPARE(none->Text, QStringList{"<br><b><h1><A href=\"\">(0/0)</A></b></h1><br><br>"});
    QCOMPARE(none->CaptionBkg, clGrayText);
    QCOMPARE(none->Completion, 0);
    QCOMPARE(none->timeSpanText(), QStringLiteral("10:00 - 12:00"));
    PlannerItem *zero = item(m_w->PL1, 40);
    QCOMPARE(zero->CaptionText, QStringLiteral("Noll 0"));
    QCOMPARE(zero->CaptionBkg, clGrayText); // a plain item keeps the grey caption
    QCOMPARE(zero->Text.first(), QStringLiteral("<br><b><h1><A href=\"0\">(0/0)</A></b></h1><br><br>"));
    PlannerItem *negative = item(m_w->PL1, 41);
    QCOMPARE(negative->CaptionType, ctTimeText);
    QCOMPARE(negative->CaptionText, QStringLiteral("Minus -3"));
}

void TestPlanWindow::arrowKeyMoveIsStored_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("resource");
    QTest::addColumn<int>("column");
    QTest::newRow("down") << int(Qt::Key_Down) << "2026-12-14 07:15:00" << "2026-12-14 08:30:00" << "1" << 0;
    QTest::newRow("right") << int(Qt::Key_Right) << "2026-12-14 07:05:00" << "2026-12-14 08:10:00" << "2" << 1;
}

void TestPlanWindow::arrowKeyMoveIsStored()
{
    QFETCH(int, key);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, resource);
    QFETCH(int, column);
    this->start(at(2026, 12, 16, 10, 0));
    PlannerItem *i = item(m_w->PL1, 1);
    m_w->PL1->selectItem(i);
    m_w->PL1->setFocus();
    QTest::keyClick(m_w->PL1, Qt::Key(key));
    QCOMPARE(db("SELECT Starttid FROM Planering WHERE Id = 1"), start);
    QCOMPARE(db("SELECT Sluttid FROM Planering WHERE Id = 1"), end);
    QCOMPARE(db("SELECT ResursId FROM Planering WHERE Id = 1"), resource);
    PlannerItem *after = item(m_w->PL1, 1);
    QVERIFY(after);
    QCOMPARE(after->ItemPos, column);
    QCOMPARE(m_w->PL1->selectedItem(), after);
    // Read back anew: the same place.
    m_w->Button4->click();
    QVERIFY(refreshed());
    QCOMPARE(item(m_w->PL1, 1)->ItemPos, column);
    QCOMPARE(DateTimeToStorageText(item(m_w->PL1, 1)->ItemRealStartTime), start);
    QVERIFY(m_sink->messages.isEmpty());
}

void TestPlanWindow::mouseDragIsStored()
{
    start(at(2026, 12, 16, 10, 0));
    Planner *pl = m_w->PL1;
    PlannerItem *i = item(pl, 1);
    const BoardGeometry geo = pl->boardGeometry();
    const QRect r = pl->itemRect(i, geo);
    const QPoint grab(r.left() + r.width() / 2, r.top() + 4); // the caption bar
    QCOMPARE(pl->hitTest(grab).area, Planner::HitInfo::ItemCaption);
    // To Tuesday, resource 2 (column 3), two hours later.
    const QPoint target = grab + QPoint(geo.columnLeft(3) - geo.columnLeft(0), 8 * geo.params().displayScale);
    QTest::mousePress(pl, Qt::LeftButton, {}, grab);
    QTest::mouseMove(pl, grab + QPoint(0, 6));
    QTest::mouseMove(pl, target);
    QTest::mouseRelease(pl, Qt::LeftButton, {}, target);
    QCOMPARE(db("SELECT Starttid FROM Planering WHERE Id = 1"), QStringLiteral("2026-12-15 09:00:00"));
    QCOMPARE(db("SELECT Sluttid FROM Planering WHERE Id = 1"), QStringLiteral("2026-12-15 10:15:00"));
    QCOMPARE(db("SELECT ResursId FROM Planering WHERE Id = 1"), QStringLiteral("2"));
    QCOMPARE(item(pl, 1)->ItemPos, 3);
    QVERIFY(m_sink->messages.isEmpty());
}

void TestPlanWindow::failedWriteIsReportedAndItemGoesBack()
{
    start(at(2026, 12, 16, 10, 0));
    Planner *pl = m_w->PL1;
    PlannerItem *i = item(pl, 1);
    // The item's row is no longer among the fetched rows.
    i->DBKey = QStringLiteral("999");
    pl->reindexItem(i);
    pl->selectItem(i);
    pl->setFocus();
    QTest::keyClick(pl, Qt::Key_Down);
    QCOMPARE(m_sink->messages, QStringList{"Could not put dataset in edit mode"});
    QCOMPARE(db("SELECT Starttid FROM Planering WHERE Id = 1"), QStringLiteral("2026-12-14 07:05:00"));
    // The board reads again: the item is back where the database has it.
    QTRY_VERIFY(item(pl, 1) != nullptr);
    QVERIFY(!item(pl, 999));
    QCOMPARE(item(pl, 1)->ItemRealStartTime, at(2026, 12, 14, 7, 5));
    QVERIFY(!Termination::requested());
}

void TestPlanWindow::updateOfDeletedRowIsRefused()
{
    start(at(2026, 12, 16, 10, 0));
    Planner *pl = m_w->PL1;
    QCOMPARE(DataFixture::exec(m_path, {"DELETE FROM Planering WHERE Id = 1"}), QString());
    pl->selectItem(item(pl, 1));
    pl->setFocus();
    QTest::keyClick(pl, Qt::Key_Down);
    QCOMPARE(m_sink->messages, QStringList{TfrmPlanner::conflictMessage(ConflictError::Kind::Deleted)});
    QVERIFY(!Termination::requested());
    QCOMPARE(db("SELECT count(*) FROM Planering WHERE Id = 1"), QStringLiteral("0"));
    // Read again: the job is gone from the board.
    QVERIFY(refreshed());
    QVERIFY(!item(pl, 1));
}

void TestPlanWindow::insertRequestAddsNothing()
{
    start(at(2026, 12, 16, 10, 0));
    Planner *pl = m_w->PL1;
    const int before = pl->itemCount();
    const QString rows = db("SELECT count(*) FROM Planering");
    pl->selectCells(8, 20, 23); // Friday, free
    pl->setFocus();
    QTest::keyClick(pl, Qt::Key_Insert);
    QCOMPARE(pl->itemCount(), before);
    QCOMPARE(db("SELECT count(*) FROM Planering"), rows);
    QVERIFY(m_sink->messages.isEmpty());
}

void TestPlanWindow::resourceCountChangeReadsTwice()
{
    start(at(2026, 12, 16, 10, 0));
    int reads = 0;
    auto handler = m_w->dbday1->OnBeforeItemsRead;
    m_w->dbday1->OnBeforeItemsRead = [&](DaySource *s) { ++reads; handler(s); };
    // The week of 2026-12-21 has three resources: the board reads once when
    // the week's rows are taken, and once more inside that read when the
    // resource count changes; nothing before the rows are in.
    m_w->Button1->click();
    QCOMPARE(reads, 0);
    QVERIFY(refreshed());
    QCOMPARE(reads, 2);
    QCOMPARE(m_w->dbday1->NumberOfResources(), 3);
    QCOMPARE(keys(m_w->PL1), QList<int>{21});
    QCOMPARE(item(m_w->PL1, 21)->ItemPos, 1 * 3 + 2); // Tuesday, third resource
    reads = 0;
    m_w->Button4->click();
    QVERIFY(refreshed());
    QCOMPARE(reads, 1);
}

void TestPlanWindow::workingHours_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("weekdays");
    const QStringList five; // the fixture's own
    const QStringList three = {"DELETE FROM Veckodagar WHERE ID > 3"};
    const QStringList seven = {"INSERT INTO Veckodagar VALUES (6,'Lördag','Lör','08:00','12:00'), (7,'Söndag','Sön','06:30','19:30')"};
    QTest::newRow("five") << five << 5;
    QTest::newRow("three") << three << 3;
    QTest::newRow("seven") << seven << 7;
}

// Each board is marked in the day groups of its own week: board 1 has two
// resources, board 2 three, board 3 four.
void TestPlanWindow::workingHours()
{
    QFETCH(QStringList, rows);
    QFETCH(int, weekdays);
    start(at(2026, 12, 16, 10, 0), rows + QStringList{"INSERT INTO Resurs (Id, Namn, Sortering, GiltigFran) VALUES (4, 'Slip', 4, '2026-12-28')"});
    QTest::mouseClick(m_w->RadioButton3, Qt::LeftButton);
    // Board 3's first read brought four resources instead of three: it has
    // marked itself in groups of four already, before board 1 reads again.
    QCOMPARE(m_w->PL3->positionPropCount(), weekdays * 4);
    if (weekdays >= 5) {
        QCOMPARE(m_w->PL3->findPositionProp(15)->ActiveEnd, 36);
        QCOMPARE(m_w->PL3->findPositionProp(16)->ActiveEnd, 24);
    }
    for (int refresh = 0; refresh < 3; ++refresh)
        m_w->Button4->click();
    QVERIFY(refreshed());
    const QList<std::pair<Planner *, int>> boards = {{m_w->PL1, 2}, {m_w->PL2, 3}, {m_w->PL3, 4}};
    QCOMPARE(m_w->dbDay3->NumberOfResources(), 4);
    for (const auto &[pl, R] : boards) {
        const int entries = weekdays * R;
        QCOMPARE(pl->positionPropCount(), entries);
        for (int k = 0; k < entries; ++k)
            QVERIFY(pl->findPositionProp(k));
        QVERIFY(!pl->findPositionProp(entries));
        // Monday 07:00-16:00: rows 0 to 35, on every column of Monday.
        QCOMPARE(pl->findPositionProp(0)->ActiveStart, 0);
        QCOMPARE(pl->findPositionProp(R - 1)->ActiveEnd, 36);
        QCOMPARE(pl->findPositionProp(R - 1)->ColorActive, TColor(15987699));
        if (weekdays >= 5) {
            QCOMPARE(pl->findPositionProp(4 * R - 1)->ActiveEnd, 36); // Thursday's last column
            QCOMPARE(pl->findPositionProp(4 * R)->ActiveEnd, 24);     // Friday ends 13:00
            QCOMPARE(pl->findPositionProp(5 * R - 1)->ActiveEnd, 24);
        }
        if (weekdays == 7) {
            QCOMPARE(pl->findPositionProp(6 * R)->ActiveStart, -2); // 06:30
            QCOMPARE(pl->findPositionProp(7 * R - 1)->ActiveEnd, 50); // 19:30
        }
        // Painted: Monday 10:00 grey, Friday 14:30 white; Friday 10:00 grey
        // on the last column of the day, white with three weekday rows.
        pl->setZoom(0); // the whole week in view
        const QImage img = pl->grab().toImage();
        const BoardGeometry geo = pl->boardGeometry();
        auto colour = [&](int column, int row) {
            const QRect cell = geo.cellRect(column, row);
            return img.pixelColor(cell.center() + QPoint(cell.width() / 4, 0));
        };
        QCOMPARE(colour(R - 1, 12), QColor(243, 243, 243));
        QCOMPARE(colour(5 * R - 1, 30), QColor(Qt::white));
        QCOMPARE(colour(5 * R - 1, 12), weekdays == 3 ? QColor(Qt::white) : QColor(243, 243, 243));
        QCOMPARE(colour(4 * R - 1, 32), weekdays == 3 ? QColor(Qt::white) : QColor(243, 243, 243));
    }
}

void TestPlanWindow::boardTwoWithMoreResourcesMarkedInItsOwnGroups()
{
    start(at(2026, 12, 16, 10, 0));
    QTest::mouseClick(m_w->RadioButton3, Qt::LeftButton);
    m_w->Button4->click();
    QVERIFY(refreshed());
    // Board 1 has two resources, board 2 three: board 2's columns 0 to 14
    // are marked in its own groups of three, its Friday in columns 12 to 14.
    QCOMPARE(m_w->dbday1->NumberOfResources(), 2);
    QCOMPARE(m_w->dbday2->NumberOfResources(), 3);
    QCOMPARE(m_w->PL2->Positions(), 15);
    QVERIFY(m_w->PL2->findPositionProp(14));
    QVERIFY(!m_w->PL2->findPositionProp(15));
    QCOMPARE(m_w->PL2->findPositionProp(8)->ActiveEnd, 36);  // Wednesday's last column
    QCOMPARE(m_w->PL2->findPositionProp(11)->ActiveEnd, 36); // Thursday's last column
    QCOMPARE(m_w->PL2->findPositionProp(12)->ActiveEnd, 24); // Friday
    QCOMPARE(m_w->PL1->findPositionProp(8)->ActiveEnd, 24);  // board 1's Friday
    QVERIFY(!m_w->PL1->findPositionProp(10));
}

void TestPlanWindow::badWorkingHoursTextReported()
{
    start(at(2026, 12, 16, 10, 0), {"UPDATE Veckodagar SET Arbetsstart = 'sju' WHERE ID = 1"});
    // The working hours come with the first read; board 1's read hits the text.
    QVERIFY(!m_sink->messages.isEmpty());
    QCOMPARE(m_sink->messages.first(), QStringLiteral("'sju' is not a valid date and time"));
    QVERIFY(!Termination::requested());
    // Boards 2 and 3 still read, and board 1 reports again at its next read.
    m_sink->messages.clear();
    QTest::mouseClick(m_w->RadioButton3, Qt::LeftButton);
    QCOMPARE(keys(m_w->PL2), QList<int>{21});
    QTest::mouseClick(m_w->Button1, Qt::LeftButton);
    QVERIFY(refreshed());
    QCOMPARE(m_sink->messages.value(0), QStringLiteral("'sju' is not a valid date and time"));
    QVERIFY(m_w->isVisible());
}

// Side-by-side boards: one of them has a header item (a row over two days),
// yet the 07:00 row stands at the same height on every visible board, also
// after one of them is scrolled; the others scroll with it.
void TestPlanWindow::sideBySideRowsStandLevel()
{
    start(at(2026, 12, 16, 10, 0), {"INSERT INTO Planering (Id, Starttid, Sluttid, Beteckning, Color, OrderhuvudId, ResursId)"
                                    " VALUES (50, '2026-12-22 08:00:00', '2026-12-23 10:00:00', 'Lång', NULL, 100, 1)"});
    m_w->resize(1147, 600);
    QTest::mouseClick(m_w->RadioButton3, Qt::LeftButton);
    Planner *boards[3] = {m_w->PL1, m_w->PL2, m_w->PL3};
    QVERIFY(m_w->PL2->findItem(QStringLiteral("50"))->InHeader);
    QVERIFY(m_w->PL2->naturalHeaderBandHeight() > 0);
    QCOMPARE(m_w->PL1->naturalHeaderBandHeight(), 0);
    auto rowY = [&](Planner *pl, int row) {
        return pl->mapTo(m_w.get(), QPoint(0, pl->boardGeometry().rowTop(row))).y();
    };
    auto level = [&](int row) {
        return rowY(boards[0], row) == rowY(boards[1], row) && rowY(boards[0], row) == rowY(boards[2], row);
    };
    QTRY_VERIFY(level(0));
    QVERIFY(rowY(boards[0], 0) > m_w->PL1->mapTo(m_w.get(), QPoint(0, m_w->PL1->boardGeometry().headerRect().top())).y());
    // Scrolling one board scrolls them all.
    m_w->PL3->setScrollPosition(100);
    for (Planner *pl : boards)
        QCOMPARE(pl->scrollPosition(), 100);
    QVERIFY(level(0));
    QVERIFY(level(20));
    // A wheel turn on board 2 likewise.
    QWheelEvent wheel(QPointF(200, 300), m_w->PL2->mapToGlobal(QPointF(200, 300)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(m_w->PL2, &wheel);
    QVERIFY(m_w->PL1->scrollPosition() > 100);
    QVERIFY(level(20));
    // Board 2 hidden ("2" shows boards 1 and 2; "1" board 1 only): no band is kept for it.
    QTest::mouseClick(m_w->RadioButton1, Qt::LeftButton);
    QCOMPARE(m_w->PL1->boardGeometry().params().headerBandHeight, 0);
}

// The zoom is the user's own: kept in the user's settings scope for the next
// start, shared by the three boards, never written into the installation's file.
void TestPlanWindow::zoomKeptInUsersOwnSettings()
{
    start(at(2026, 12, 16, 10, 0));
    QCOMPARE(m_w->PL1->zoom(), Planner::DefaultZoom);
    m_w->PL2->setFocus();
    QTest::keyClick(m_w->PL2, Qt::Key_Plus, Qt::ControlModifier);
    for (Planner *pl : {m_w->PL1, m_w->PL2, m_w->PL3})
        QCOMPARE(pl->zoom(), 125);
    QCOMPARE(m_w->PL1->boardGeometry().params().minColumnWidth, 85); // 125 % of 68
    const QString user = m_dir.filePath(QStringLiteral("user/Zurivedur2/Zurivedur2.ini"));
    QVERIFY(QFile::exists(user));
    QCOMPARE(QSettings(user, QSettings::IniFormat).value(QStringLiteral("Board/Zoom")).toInt(), 125);
    // The installation's file (the test's own settings) got no zoom.
    QVERIFY(!QSettings(m_dir.filePath(QStringLiteral("Zurivedur2.ini")), QSettings::IniFormat)
                 .contains(QStringLiteral("Board/Zoom")));

    m_w.reset();
    m_w = std::make_unique<TfrmPlanner>();
    QCOMPARE(m_w->PL3->zoom(), 125);
}

// The zoom keys reach all boards from wherever the focus is; the find field
// has no use for them, while a plain plus is typed there.
void TestPlanWindow::zoomKeysAnywhereInTheWindow_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("after");
    QTest::addColumn<QString>("text"); // the find field's text afterwards, "100" before

    const int ctrl = Qt::ControlModifier;
    const int keypad = Qt::ControlModifier | Qt::KeypadModifier;
    QTest::newRow("Ctrl+plus, refresh button") << "button" << 100 << int(Qt::Key_Plus) << ctrl << 125 << "100";
    QTest::newRow("Ctrl+=, check box") << "check box" << 100 << int(Qt::Key_Equal) << ctrl << 125 << "100";
    QTest::newRow("keypad plus, board") << "board" << 100 << int(Qt::Key_Plus) << keypad << 125 << "100";
    QTest::newRow("keypad minus, button") << "button" << 100 << int(Qt::Key_Minus) << keypad << 75 << "100";
    QTest::newRow("Ctrl+plus, find field") << "find field" << 100 << int(Qt::Key_Plus) << ctrl << 125 << "100";
    QTest::newRow("Ctrl+minus, find field") << "find field" << 100 << int(Qt::Key_Minus) << ctrl << 75 << "100";
    QTest::newRow("Ctrl+0, find field") << "find field" << 150 << int(Qt::Key_0) << ctrl << 100 << "100";
    QTest::newRow("Ctrl+0 from fit, check box") << "check box" << 0 << int(Qt::Key_0) << ctrl << 100 << "100";
    QTest::newRow("Ctrl+minus at fit, board") << "board" << 0 << int(Qt::Key_Minus) << ctrl << 0 << "100";
    QTest::newRow("Ctrl+plus at the widest, button") << "button" << 300 << int(Qt::Key_Plus) << ctrl << 300 << "100";
    QTest::newRow("plus alone is typed in the find field") << "find field" << 100 << int(Qt::Key_Plus) << 0 << 100
                                                           << "100+";
}

void TestPlanWindow::zoomKeysAnywhereInTheWindow()
{
    QFETCH(QString, focus);
    QFETCH(int, before);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, after);
    QFETCH(QString, text);
    UserSettings::setZoom(before);
    start(at(2026, 12, 16, 10, 0));
    m_w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_w.get()));
    QCOMPARE(m_w->PL1->zoom(), before);
    QLineEdit *field = m_w->edtFind->field();
    field->setText(QStringLiteral("100"));
    QWidget *target = focus == QLatin1String("button")      ? static_cast<QWidget *>(m_w->Button4)
                      : focus == QLatin1String("check box") ? static_cast<QWidget *>(m_w->cbVisaAvslutade)
                      : focus == QLatin1String("board")     ? static_cast<QWidget *>(m_w->PL1)
                                                            : static_cast<QWidget *>(field);
    target->setFocus();
    QVERIFY(target->hasFocus());

    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    for (Planner *pl : {m_w->PL1, m_w->PL2, m_w->PL3})
        QCOMPARE(pl->zoom(), after);
    QCOMPARE(UserSettings::zoom(-1), after);
    QCOMPARE(field->text(), text);
    QVERIFY(target->hasFocus());
}

void TestPlanWindow::weekAndBoardKeys_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QDate>("monday");
    QTest::addColumn<int>("boards");
    for (const char *focus : {"board", "button", "find field"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1: Ctrl+PageDown").arg(QLatin1String(focus))))
            << focus << QStringList{"Ctrl+PgDown"} << QDate(2026, 12, 21) << 1;
        QTest::newRow(qPrintable(QStringLiteral("%1: Ctrl+PageUp").arg(QLatin1String(focus))))
            << focus << QStringList{"Ctrl+PgUp"} << QDate(2026, 12, 7) << 1;
        QTest::newRow(qPrintable(QStringLiteral("%1: two on, Ctrl+Home").arg(QLatin1String(focus))))
            << focus << QStringList{"Ctrl+PgDown", "Ctrl+PgDown", "Ctrl+Home"} << QDate(2026, 12, 14) << 1;
        QTest::newRow(qPrintable(QStringLiteral("%1: Ctrl+3, Ctrl+2").arg(QLatin1String(focus))))
            << focus << QStringList{"Ctrl+3", "Ctrl+2"} << QDate(2026, 12, 14) << 2;
    }
}

// Week steps and the number of boards from the keyboard, wherever the focus is.
void TestPlanWindow::weekAndBoardKeys()
{
    QFETCH(QString, focus);
    QFETCH(QStringList, keys);
    QFETCH(QDate, monday);
    QFETCH(int, boards);
    start(at(2026, 12, 16, 10, 0));
    m_w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_w.get()));
    QWidget *target = focus == QLatin1String("board")    ? static_cast<QWidget *>(m_w->PL1)
                      : focus == QLatin1String("button") ? static_cast<QWidget *>(m_w->Button4)
                                                         : static_cast<QWidget *>(m_w->edtFind->field());
    target->setFocus();
    QVERIFY(target->hasFocus());
    for (const QString &k : keys) {
        const QKeyCombination c = QKeySequence(k)[0];
        QTest::keyClick(target, c.key(), c.keyboardModifiers());
        QVERIFY(refreshed());
    }
    QCOMPARE(m_w->dbday1->Day(), monday);
    QCOMPARE(m_w->shownBoardCount(), boards);
    QVERIFY(m_sink->messages.isEmpty());
}

// Tab walks a board's jobs and then goes on to the next control; Ctrl+Tab
// leaves at once.
void TestPlanWindow::tabLeavesTheBoardAfterItsLastJob()
{
    start(at(2026, 12, 16, 10, 0));
    m_w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_w.get()));
    Planner *pl = m_w->PL1;
    pl->setFocus();
    QTest::keyClick(pl, Qt::Key_End);
    QVERIFY(pl->selectedItem());
    const QString last = pl->selectedItem()->DBKey;
    QTest::keyClick(pl, Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(pl->hasFocus());
    QVERIFY(pl->selectedItem()->DBKey != last);
    QTest::keyClick(pl, Qt::Key_Tab);
    QCOMPARE(pl->selectedItem()->DBKey, last);
    QVERIFY(pl->hasFocus());
    QTest::keyClick(pl, Qt::Key_Tab);
    QVERIFY(!pl->hasFocus());
    // Back on the board, Ctrl+Tab leaves it from any job.
    pl->setFocus();
    QTest::keyClick(pl, Qt::Key_Home);
    QTest::keyClick(pl, Qt::Key_Tab, Qt::ControlModifier);
    QVERIFY(!pl->hasFocus());
    QVERIFY(m_sink->messages.isEmpty());
}

// A week step keeps the first visible day, also when the new week has a
// different number of resources (2 this week, 3 the next).
void TestPlanWindow::weekStepKeepsFirstVisibleDay()
{
    start(at(2026, 12, 16, 10, 0));
    Planner *pl = m_w->PL1;
    pl->setZoom(300);
    BoardGeometry geo = pl->boardGeometry();
    QVERIFY(geo.scrollsHorizontally());
    pl->setHorizontalScrollPosition(geo.groupLeft(2) - geo.columnsLeft());
    QCOMPARE(pl->boardGeometry().firstVisibleGroup(), 2);
    QCOMPARE(m_w->dbday1->NumberOfResources(), 2);
    m_w->Button1->click();
    QVERIFY(refreshed());
    QCOMPARE(m_w->dbday1->NumberOfResources(), 3);
    geo = pl->boardGeometry();
    QCOMPARE(geo.firstVisibleGroup(), 2);
    QCOMPARE(geo.groupLeft(2), geo.columnsLeft());
    m_w->Button2->click();
    QVERIFY(refreshed());
    QCOMPARE(pl->boardGeometry().firstVisibleGroup(), 2);
}

// After another board has read a week with other resources, a move on
// board 1 or board 2 writes the id of its own week's resource. The board
// under test's week has 101-104, every other week the set of the case.
void TestPlanWindow::movesWriteTheirOwnWeeksResource_data()
{
    QTest::addColumn<int>("board");
    QTest::addColumn<QList<int>>("others");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("resource");
    QTest::addColumn<int>("column");
    const QList<std::pair<const char *, QList<int>>> sets = {
        {"fewer", {301}},
        {"more", ids(201, 220)},
        {"disjoint", ids(401, 404)},
        {"same ids, other order", {104, 103, 102, 101}},
    };
    for (int board : {1, 2}) {
        const QString day = board == 1 ? "2026-12-15" : "2026-12-22";
        const QString wednesday = board == 1 ? "2026-12-16" : "2026-12-23";
        for (const auto &set : sets) {
            const QString name = QStringLiteral("board %1, %2, ").arg(board).arg(set.first);
            // The item: Tuesday 10:00-11:00 on 103, column 1 * 4 + 2.
            QTest::newRow(qPrintable(name + "down")) << board << set.second << "down" << day + " 10:15:00"
                                                     << day + " 11:15:00" << "103" << 6;
            QTest::newRow(qPrintable(name + "right")) << board << set.second << "right" << day + " 10:00:00"
                                                      << day + " 11:00:00" << "104" << 7;
            QTest::newRow(qPrintable(name + "drag")) << board << set.second << "drag" << wednesday + " 10:30:00"
                                                     << wednesday + " 11:30:00" << "101" << 8;
        }
    }
}

void TestPlanWindow::movesWriteTheirOwnWeeksResource()
{
    QFETCH(int, board);
    QFETCH(QList<int>, others);
    QFETCH(QString, how);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, resource);
    QFETCH(int, column);
    const QList<QDate> weeks = {QDate(2026, 12, 14), QDate(2026, 12, 21), QDate(2026, 12, 28)};
    QList<QPair<QDate, QList<int>>> resources;
    for (int b = 0; b < 3; ++b)
        resources.append({weeks.at(b), b + 1 == board ? ids(101, 104) : others});
    const QString day = weeks.at(board - 1).addDays(1).toString(Qt::ISODate);
    this->start(at(2026, 12, 16, 10, 0),
                weeklyResources(resources)
                    << QStringLiteral("INSERT INTO Planering (Id, Starttid, Sluttid, Beteckning, Color, OrderhuvudId, ResursId)"
                                      " VALUES (50, '%1 10:00:00', '%1 11:00:00', 'Flytt', NULL, 100, 103)")
                           .arg(day));
    m_w->resize(1600, 1000);
    QTest::mouseClick(m_w->RadioButton3, Qt::LeftButton);
    m_w->Button4->click(); // boards 1, 2, 3 read in turn: board 3's week was read last
    QVERIFY(refreshed());
    Planner *pl = board == 1 ? m_w->PL1 : m_w->PL2;
    PlannerItem *i = item(pl, 50);
    QVERIFY(i);
    QCOMPARE(i->ItemPos, 6);
    moveItem(pl, i, how, 8);
    QCOMPARE(m_sink->messages, QStringList());
    QCOMPARE(db("SELECT Starttid FROM Planering WHERE Id = 50"), start);
    QCOMPARE(db("SELECT Sluttid FROM Planering WHERE Id = 50"), end);
    QCOMPARE(db("SELECT ResursId FROM Planering WHERE Id = 50"), resource);
    // Read back anew: the item stands in the column of that resource.
    m_w->Button4->click();
    QVERIFY(refreshed());
    QVERIFY(item(pl, 50));
    QCOMPARE(item(pl, 50)->ItemPos, column);
    QCOMPARE(names(pl, 4), (QStringList{"R101", "R102", "R103", "R104"}));
}

// Three weeks of 8, 20 and 1 resources. Start on the first, choose "3" and
// then "1", select the item on Monday 13:00 in the first column (101): Down
// keeps 101, Right stores 102, and the item stays on the board.
void TestPlanWindow::threeWeeksOfEightTwentyAndOneResources_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("resource");
    QTest::addColumn<int>("column");
    QTest::newRow("down") << int(Qt::Key_Down) << "2026-12-14 13:15:00" << "101" << 0;
    QTest::newRow("right") << int(Qt::Key_Right) << "2026-12-14 13:00:00" << "102" << 1;
}

void TestPlanWindow::threeWeeksOfEightTwentyAndOneResources()
{
    QFETCH(int, key);
    QFETCH(QString, start);
    QFETCH(QString, resource);
    QFETCH(int, column);
    this->start(at(2026, 12, 16, 10, 0),
                weeklyResources({{QDate(2026, 12, 14), ids(101, 108)},
                                 {QDate(2026, 12, 21), ids(201, 220)},
                                 {QDate(2026, 12, 28), {301}}})
                    << "INSERT INTO Planering (Id, Starttid, Sluttid, Beteckning, Color, OrderhuvudId, ResursId)"
                       " VALUES (60, '2026-12-14 13:00:00', '2026-12-14 14:00:00', 'Svarv', NULL, 100, 101)");
    QTest::mouseClick(m_w->RadioButton3, Qt::LeftButton);
    QTest::mouseClick(m_w->RadioButton1, Qt::LeftButton);
    Planner *pl = m_w->PL1;
    PlannerItem *i = item(pl, 60);
    QVERIFY(i);
    QTest::mouseClick(pl, Qt::LeftButton, {}, captionOf(pl, i));
    QCOMPARE(pl->selectedItem(), i);
    QTest::keyClick(pl, Qt::Key(key));
    QCOMPARE(m_sink->messages, QStringList());
    QCOMPARE(db("SELECT Starttid FROM Planering WHERE Id = 60"), start);
    QCOMPARE(db("SELECT ResursId FROM Planering WHERE Id = 60"), resource);
    m_w->Button4->click();
    QVERIFY(refreshed());
    QVERIFY(item(pl, 60));
    QCOMPARE(item(pl, 60)->ItemPos, column);
    // Every board's headers show its own week's names, all five days.
    QCOMPARE(pl->Header.Captions, everyDay(namesOf(ids(101, 108)), 5));
    QCOMPARE(m_w->PL2->Header.Captions, everyDay(namesOf(ids(201, 220)), 5));
    QCOMPARE(m_w->PL3->Header.Captions, QStringList(5, "Ensam"));
    // Working hours in each board's own groups: Wednesday is Wednesday.
    QCOMPARE(m_w->PL2->findPositionProp(2 * 20)->ActiveEnd, 36);
    QCOMPARE(m_w->PL2->findPositionProp(4 * 20)->ActiveEnd, 24);
    QCOMPARE(m_w->PL3->findPositionProp(0)->ActiveEnd, 36);
    QCOMPARE(m_w->PL3->findPositionProp(4)->ActiveEnd, 24);
}

void TestPlanWindow::columnNamesFollowEachBoardsWeek()
{
    start(at(2026, 12, 16, 10, 0), weeklyResources({{QDate(2026, 12, 14), ids(101, 108)},
                                                    {QDate(2026, 12, 21), ids(201, 220)},
                                                    {QDate(2026, 12, 28), {301}},
                                                    {QDate(2027, 1, 4), ids(101, 103)}}));
    // Boards 2 and 3 have not read yet: no names on them.
    QCOMPARE(m_w->PL2->Header.Captions, QStringList(15, QString()));
    QCOMPARE(m_w->dbDay3->resources().size(), 0);
    QCOMPARE(m_w->PL1->Header.Captions, everyDay(namesOf(ids(101, 108)), 5));

    QTest::mouseClick(m_w->RadioButton3, Qt::LeftButton);
    QTest::mouseClick(m_w->RadioButton1, Qt::LeftButton);
    QCOMPARE(m_w->PL1->Header.Captions, everyDay(namesOf(ids(101, 108)), 5));
    QCOMPARE(m_w->PL2->Header.Captions, everyDay(namesOf(ids(201, 220)), 5));
    QCOMPARE(m_w->PL3->Header.Captions, QStringList(5, "Ensam"));

    QTest::mouseClick(m_w->Button1, Qt::LeftButton); // "V  >"
    QVERIFY(refreshed());
    QCOMPARE(m_w->PL1->Header.Captions, everyDay(namesOf(ids(201, 220)), 5));
    QCOMPARE(m_w->PL2->Header.Captions, QStringList(5, "Ensam"));
    QCOMPARE(m_w->PL3->Header.Captions, everyDay(namesOf(ids(101, 103)), 5));
    QCOMPARE(m_w->PL1->Header.GroupCaptions.first(), QStringLiteral("2026-12-21"));

    QTest::mouseClick(m_w->Button2, Qt::LeftButton); // "< V"
    QVERIFY(refreshed());
    QCOMPARE(m_w->PL1->Header.Captions, everyDay(namesOf(ids(101, 108)), 5));
    QCOMPARE(m_w->PL2->Header.Captions, everyDay(namesOf(ids(201, 220)), 5));
    QCOMPARE(m_w->PL3->Header.Captions, QStringList(5, "Ensam"));
    QCOMPARE(m_sink->messages, QStringList());
}

void TestPlanWindow::moveOnBoardWithoutResourcesWritesNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("down") << "down";
    QTest::newRow("right") << "right";
    QTest::newRow("drag") << "drag";
}

// A week without resources: the board keeps its columns and places rows as
// if ResursId were the resource index. A move there would store a column
// index as a machine: it is refused, the item stays, nothing is written.
void TestPlanWindow::moveOnBoardWithoutResourcesWritesNothing()
{
    QFETCH(QString, how);
    start(at(2026, 12, 16, 10, 0), weeklyResources({{QDate(2026, 12, 21), {1, 2}}}));
    Planner *pl = m_w->PL1;
    QCOMPARE(m_w->dbday1->resources().size(), 0);
    QCOMPARE(m_w->dbday1->NumberOfResources(), 3); // kept from before
    PlannerItem *i = item(pl, 1);
    QVERIFY(i);
    QCOMPARE(i->ItemPos, 1); // ResursId 1 taken as index 1
    moveItem(pl, i, how, 4);
    QCOMPARE(m_sink->messages, QStringList());
    QCOMPARE(db("SELECT Starttid || ' ' || Sluttid || ' ' || ResursId FROM Planering WHERE Id = 1"),
             QStringLiteral("2026-12-14 07:05:00 2026-12-14 08:10:00 1"));
    QVERIFY(item(pl, 1));
    QCOMPARE(item(pl, 1)->ItemPos, 1);
    QCOMPARE(item(pl, 1)->ItemBegin, 0);
}

// The blue cells go with a selected item that a refresh removes, and with
// one that a week step takes off the board.
void TestPlanWindow::selectionGoesWithRemovedItem()
{
    start(at(2026, 12, 16, 10, 0));
    Planner *pl = m_w->PL1;
    PlannerItem *i = item(pl, 11);
    const QRect r = pl->itemRect(i, pl->boardGeometry());
    QTest::mouseClick(pl, Qt::LeftButton, {}, captionOf(pl, i));
    QCOMPARE(pl->selectedItem(), i);
    QCOMPARE(pl->selColumn(), 2);
    QCOMPARE(DataFixture::exec(m_path, {"DELETE FROM Planering WHERE Id = 11"}), QString());
    m_w->Button4->click();
    QVERIFY(refreshed());
    QVERIFY(!item(pl, 11));
    QVERIFY(!pl->selectedItem());
    QCOMPARE(pl->selColumn(), -1);
    const QImage img = pl->grab().toImage();
    const QRect cell = pl->boardGeometry().cellRect(2, 1);
    QVERIFY(r.contains(cell.center()));
    // Working hours, not the selection.
    QCOMPARE(img.pixelColor(cell.center() + QPoint(cell.width() / 4, 0)), QColor(243, 243, 243));

    QTest::mouseClick(pl, Qt::LeftButton, {}, captionOf(pl, item(pl, 12)));
    QCOMPARE(pl->selColumn(), 2);
    QTest::mouseClick(m_w->Button1, Qt::LeftButton);
    QVERIFY(refreshed());
    QVERIFY(!pl->selectedItem());
    QCOMPARE(pl->selColumn(), -1);
    // Back again: the item is there, but the selection went with it.
    QTest::mouseClick(m_w->Button2, Qt::LeftButton);
    QVERIFY(refreshed());
    QVERIFY(item(pl, 12));
    QVERIFY(!pl->selectedItem());
    QCOMPARE(pl->selColumn(), -1);
}

// Selected cells stay on their day and resource id after a week step, and
// are cleared when that resource is not in the new week.
void TestPlanWindow::cellSelectionFollowsTheWeek()
{
    start(at(2026, 12, 16, 10, 0));
    Planner *pl = m_w->PL1;
    auto clickCell = [pl](int column, int row) {
        QTest::mouseClick(pl, Qt::LeftButton, {}, pl->boardGeometry().cellRect(column, row).center());
    };
    clickCell(2 * 2 + 1, 20); // Wednesday, Kant, 12:00
    QCOMPARE(pl->selColumn(), 5);
    QTest::mouseClick(m_w->Button1, Qt::LeftButton); // Laser, Kant, Svets
    QVERIFY(refreshed());
    QCOMPARE(pl->selColumn(), 2 * 3 + 1);
    QCOMPARE(pl->selFrom(), 20);
    QCOMPARE(pl->selTo(), 20);
    const QImage img = pl->grab().toImage();
    const QRect cell = pl->boardGeometry().cellRect(7, 20);
    QCOMPARE(img.pixelColor(cell.center()), toQColor(pl->SelectColor));
    QTest::mouseClick(m_w->Button2, Qt::LeftButton);
    QVERIFY(refreshed());
    QCOMPARE(pl->selColumn(), 5);

    QTest::mouseClick(m_w->Button1, Qt::LeftButton);
    QVERIFY(refreshed());
    clickCell(3 * 3 + 2, 30); // Thursday, Svets: not in the week before
    QCOMPARE(pl->selColumn(), 11);
    QTest::mouseClick(m_w->Button2, Qt::LeftButton);
    QVERIFY(refreshed());
    QCOMPARE(pl->selColumn(), -1);
}

int main(int argc, char **argv)
{
    Application app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    TestPlanWindow t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_planwindow.moc"
