/*
 * Runs the plan window on the fixture's database and compares the planned time in a board column
 * with its working time: in the day source, on the board and on a painted page. It also follows
 * the jobs that get no place on a board. Every case calls start first, which passes extra SQL to
 * the fixture, and then clicks and reads the live widgets through f.w. After a click or a database
 * change that alters what the boards show, f.refreshed() has to hold before anything is compared.
 */
#include "tests/planner/PlanWindowFixture.h"

#include "board/BoardPainter.h"
#include "board/DaySource.h"
#include "board/Planner.h"
#include "board/PlannerItem.h"
#include "orderinfo/fPlaneringOrderradInfo.h"
#include "planner/NotShownList.h"
#include "planner/PlanPrinter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>

// The load bars and the sign of jobs not shown on the plan window: the
// working hours from the weekday table, finished orders, the list behind
// the sign and its way to the order window, paper, and the setting.
class TestPlanLoad : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this after each case, also when a failed check made the case return early, so
    // the next start meets a stopped fixture.
    void cleanup() { f.stop(); }

    void hoursComeFromTheWeekdayTable();
    void finishedOrdersCountWhenShown();
    void signListsTheJobsNotShown();
    void loadIsPrinted();
    void settingTurnsTheBarsOff();

private:
    bool start(const QStringList &rows = {});
    PlanWindowFixture f;
};

// Week 51 on board 1: Laser and Kant, Monday to Thursday 07:00-16:00,
// Friday 07:00-13:00. Order 100's job 1 is on Laser on Monday 07:05-08:10;
// finished order 200 has job 2 on Kant on Tuesday 09:00-11:00.
bool TestPlanLoad::start(const QStringList &rows)
{
    return f.start(PlanWindowFixture::at(2026, 12, 16, 10, 0), rows);
}

void TestPlanLoad::hoursComeFromTheWeekdayTable()
{
    QVERIFY(start());
    const QVector<WorkingHours> &hours = f.w->dbday1->workingHours();
    // One entry for each weekday from Monday, so index 4 is Friday with its shorter hours.
    QCOMPARE(hours.size(), 5);
    QCOMPARE(hours.at(4).start, QTime(7, 0));
    QCOMPARE(hours.at(4).end, QTime(13, 0));
    for (DaySource *ds : {f.w->dbday1, f.w->dbday2, f.w->dbDay3})
        QCOMPARE(ds->workingHours().size(), 5);
    // Columns run day by day with two resources each, so column 0 is Laser on Monday.
    const ColumnLoad monday = f.w->dbday1->columnLoads().value(0);
    QCOMPARE(monday.plannedSecs, qint64(65 * 60));
    QCOMPARE(monday.workSecs, qint64(9 * 3600));
    // 65 of 540 minutes is 12 %. The week's 42 h are four days of 9 h and a Friday of 6 h.
    QCOMPARE(f.w->PL1->loadText(0), QStringLiteral("Laser, måndag 14 december: 1 h 5 min planerat av 9 h arbetstid (12 %)\n"
                                                   "vecka 51: 1 h 5 min av 42 h"));
    QCOMPARE(f.w->dbday1->columnLoads().value(8).workSecs, qint64(6 * 3600)); // Friday, Laser
}

void TestPlanLoad::finishedOrdersCountWhenShown()
{
    QVERIFY(start());
    // Day index times two resources plus resource index: Tuesday is 1 and Kant is 1, which gives
    // column 3.
    const int tuesdayKant = 1 * 2 + 1;
    QCOMPARE(f.w->dbday1->columnLoads().value(tuesdayKant).plannedSecs, qint64(0));
    f.w->cbVisaAvslutade->click();
    QVERIFY(f.refreshed());
    QCOMPARE(f.w->dbday1->columnLoads().value(tuesdayKant).plannedSecs, qint64(2 * 3600));
    QCOMPARE(f.w->PL1->columns().loads.value(tuesdayKant).plannedSecs, qint64(2 * 3600));
    // Unticking has to take the two hours away again, not leave them from the read before.
    f.w->cbVisaAvslutade->click();
    QVERIFY(f.refreshed());
    QCOMPARE(f.w->dbday1->columnLoads().value(tuesdayKant).plannedSecs, qint64(0));
}

void TestPlanLoad::signListsTheJobsNotShown()
{
    // Each row misses its board for another reason: 90 is on a Saturday, 91 starts after 19:15,
    // and 92 is on resource 9, which week 52 does not list.
    QVERIFY(start({"INSERT INTO Planering (Id, Starttid, Sluttid, Beteckning, OrderhuvudId, ResursId) VALUES"
                   " (90, '2026-12-19 08:00:00', '2026-12-19 12:00:00', 'Lördagsskift', 100, 1),"
                   " (91, '2026-12-16 20:00:00', '2026-12-16 22:00:00', 'Kvällsskift', 100, 2),"
                   " (92, '2026-12-23 08:00:00', '2026-12-23 09:00:00', 'Nästa vecka', 100, 9)"}));
    f.w->RadioButton3->click();
    QVERIFY(f.refreshed());
    QCOMPARE(f.w->PL1->titleSign(), QStringLiteral("2 jobb visas inte"));
    QCOMPARE(f.w->PL2->titleSign(), QStringLiteral("1 jobb visas inte"));
    QVERIFY(f.w->PL3->titleSign().isEmpty());

    f.w->PL1->titleSignButton()->click();
    auto *dialog = f.w->findChild<NotShownDialog *>();
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QTableWidget *table = dialog->table();
    QCOMPARE(table->rowCount(), 2);
    auto line = [table](int row) {
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c)
            cells << table->item(row, c)->text();
        return cells;
    };
    // Job 91 stands first although job 90 was inserted before it: Wednesday's start comes ahead of
    // Saturday's.
    QCOMPARE(line(0), (QStringList{"100", "Kvällsskift", "2026-12-16 20:00", "2026-12-16 22:00", "Kant",
                                   "börjar efter 19:15"}));
    QCOMPARE(line(1), (QStringList{"100", "Lördagsskift", "2026-12-19 08:00", "2026-12-19 12:00", "Laser", "på lördag"}));

    // Enter on a row opens its order's window.
    QVariant order;
    // Armed before the key press, because the order window is modal and would hold up the code
    // after it. The timer fires in that window's event loop, notes the order and closes it. If no
    // such window is up, order stays empty, toInt gives 0 and the comparison with 100 fails.
    QTimer::singleShot(0, this, [&] {
        if (auto *w = qobject_cast<TfrmPlaneringOrderradInfo *>(QApplication::activeModalWidget())) {
            order = w->spOrderKvarAttTillverka->param(QStringLiteral("@Orderid"));
            w->close();
        }
    });
    QTest::keyClick(table, Qt::Key_Return);
    QCOMPARE(order.toInt(), 100);
    dialog->close();

    // The week's resource list does not have resource 9.
    delete dialog; // closed, it goes with the next turn of the loop
    f.w->PL2->titleSignButton()->click();
    // findChild returns one match, so board 1's dialog must be gone by now or its list could be
    // read here instead.
    auto *second = f.w->findChild<NotShownDialog *>();
    QVERIFY(second);
    QCOMPARE(second->table()->rowCount(), 1);
    // The resource column shows the bare number here, where a resource the week has is shown by
    // name, as Laser and Kant above.
    QCOMPARE(second->table()->item(0, 4)->text(), QStringLiteral("9"));
    QCOMPARE(second->table()->item(0, 5)->text(), QStringLiteral("resursen finns inte i veckan"));
    second->close();

    // Put on the board's rows elsewhere, it leaves the list at the next read.
    QCOMPARE(DataFixture::exec(f.path, {"UPDATE Planering SET Starttid = '2026-12-16 17:00:00', Sluttid = "
                                        "'2026-12-16 18:00:00' WHERE Id = 91"}),
             QString());
    // The update went straight to the database, so the plan is read again. Job 91 now runs
    // 17:00-18:00 on Wednesday and gets a place; Saturday's job 90 stays, and the sign goes from 2
    // to 1.
    f.w->Button4Click();
    QVERIFY(f.refreshed());
    QCOMPARE(f.w->PL1->titleSign(), QStringLiteral("1 jobb visas inte"));
}

void TestPlanLoad::loadIsPrinted()
{
    // The two jobs overlap on Laser: 9 h and 4 h make 13 h planned against Tuesday's 9 h.
    QVERIFY(start({"INSERT INTO Planering (Id, Starttid, Sluttid, Beteckning, OrderhuvudId, ResursId) VALUES"
                   " (93, '2026-12-15 07:00:00', '2026-12-15 16:00:00', 'Heldag', 100, 1),"
                   " (94, '2026-12-15 08:00:00', '2026-12-15 12:00:00', 'Bredvid', 100, 1)"}));
    const int tuesdayLaser = 1 * 2 + 0;
    QVERIFY(f.w->dbday1->columnLoads().value(tuesdayLaser).over());
    PlanPrinter pp = f.w->planPrinter();
    pp.printedAt = PlanWindowFixture::at(2026, 12, 16, 9, 0);
    QImage image(1084, 760, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, which could otherwise be counted as the bar's colour
    // below.
    image.fill(Qt::white);
    const QVector<PlanPrinter::Slice> pages = pp.planPages(image.width());
    QVERIFY(!pages.isEmpty());
    // Takes the same rectangle and slice as paintPage below, so positions worked out from it fit
    // the painted page.
    const PlanPrinter::PageBoard board = pp.pageLayout(image.rect(), pages.first());
    QCOMPARE(board.columns.loads.value(tuesdayLaser), f.w->dbday1->columnLoads().value(tuesdayLaser));
    {
        // The inner block ends the painter before the image's pixels are read.
        QPainter p(&image);
        pp.paintPage(p, image.rect(), pages.first(), 1, int(pages.size()));
    }
    // The geometry counts from the board's own corner; the shift turns it into page coordinates.
    // The bar is left in board coordinates, so y adds the board's top itself.
    const QRect cell = board.geo.headerLoadRect(tuesdayLaser).translated(board.rect.topLeft());
    QVERIFY(cell.height() > 0);
    const BoardPainter::LoadBar bar = BoardPainter::loadBar(board.columns.loads.value(tuesdayLaser),
                                                            board.geo.headerLoadRect(tuesdayLaser));
    const QColor over = toQColor(f.w->PL1->Header.LoadOverColor);
    int overs = 0;
    const int y = bar.track.center().y() + board.rect.top();
    for (int x = cell.left(); x <= cell.right(); ++x)
        overs += image.pixelColor(x, y) == over;
    // A share of the width is enough, since the bar need not fill the cell: in a cell 60 pixels
    // wide, 21 must have the colour.
    QVERIFY2(overs > cell.width() / 3, qPrintable(QString::number(overs)));
}

void TestPlanLoad::settingTurnsTheBarsOff()
{
    // Has to be set before start, which builds the window with these settings.
    f.settings = QStringLiteral("[Board]\nShowLoad=false\n");
    QVERIFY(start());
    QCOMPARE(f.w->PL1->Header.LoadHeight, 0);
    QCOMPARE(f.w->PL1->boardGeometry().headerLoadRect(0).height(), 0);
    QVERIFY(f.w->PL1->loadText(0).startsWith(QStringLiteral("Laser"))); // counted all the same
    // With the bars off, the tip over the name is the resource alone, without the hours that
    // loadText still gives.
    const QPoint name = f.w->PL1->boardGeometry().headerColumnRect(0).center();
    QCOMPARE(f.w->PL1->headerTip(name), QStringLiteral("Laser"));
}

QTEST_MAIN(TestPlanLoad)
#include "tst_planload.moc"
