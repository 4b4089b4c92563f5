/*
 * Tests how a five-day planner board counts, paints and words the planned time of each resource's
 * day, and how it reports jobs it cannot place. Most tests fill a BoardFixture with resources and
 * rows, open it, wrap it in a LoadBoard and activate that, since activation is what reads the
 * rows. The source then holds the loads and the list of jobs not shown, and the planner holds a
 * copy of the loads to paint and describe. Expected texts are Swedish and the clock is fixed, so
 * every test depends on the set-up and clean-up that run around it.
 */
#include "board/BoardPainter.h"
#include "board/ColumnLoad.h"
#include "board/DaySource.h"
#include "board/Planner.h"
#include "board/PlannerAccessible.h"
#include "board/PlannerItem.h"
#include "core/AppError.h"
#include "core/Clock.h"
#include "core/funclib.h"
#include "tests/board/BoardFixture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

namespace {

// The fixture week is 14 to 18 December 2026, ISO week 51. Rows dated 13 December or earlier, or
// 19 December or later, lie outside its five days.
const QDate kMonday(2026, 12, 14);

// Resources Svets (10), Kant (20), Lack (30); Monday to Friday 07:00-15:30
// unless a row says otherwise.
struct LoadBoard
{
    // Sets everything up but does not activate, so a test can prepare more before the rows are
    // read. The fixture must already be open with its rows added.
    explicit LoadBoard(BoardFixture &fx, const QVector<WorkingHours> &hours = weekdays())
    {
        planner.resize(1200, 900);
        // A height above zero gives the header its load row; at 0 the header tip falls back to the
        // resource's name alone.
        planner.Header.LoadHeight = 8;
        source = new DaySource(&planner);
        fx.wire(source);
        // One entry per day, index 0 being Monday, so index 2 changes Wednesday.
        source->setWorkingHours(hours);
        source->setDay(kMonday);
    }
    // Activating reads; a row whose time cannot be read ends the read with its error.
    void activate()
    {
        // Only ConvertError is swallowed, so that what the source gathered despite an unreadable
        // row can still be checked. Any other exception escapes and fails the test.
        try {
            source->setActive(true);
        } catch (const ConvertError &) {
        }
    }
    static QVector<WorkingHours> weekdays()
    {
        return QVector<WorkingHours>(5, WorkingHours{QTime(7, 0), QTime(15, 30)});
    }
    Planner planner;
    DaySource *source;
};

void addResources(BoardFixture &fx)
{
    // Resource ids are not column offsets: 10, 20 and 30 take offsets 0, 1 and 2 within each day.
    // Tuesday's Kant is therefore column 1 * 3 + 1 = 4.
    fx.addResource(10, QStringLiteral("Svets"), 1);
    fx.addResource(20, QStringLiteral("Kant"), 2);
    fx.addResource(30, QStringLiteral("Lack"), 3);
}

// "start|end|resource" per row, ids from 1.
void addRows(BoardFixture &fx, const QStringList &rows)
{
    // Ids follow the order of the list, and their text form is the key that findItem() takes, so
    // the first row is found as "1".
    int id = 0;
    for (const QString &r : rows) {
        const QStringList f = r.split(QLatin1Char('|'));
        fx.addRow(++id, f.at(0), f.at(1), f.at(2).toInt());
    }
}

// Hours to whole seconds, so h(8.5) is 30600. The qint64 return type matters: QTest data columns
// take only the exact type they were declared with.
qint64 h(double hours)
{
    return qint64(hours * 3600);
}

} // namespace

// Qt Test runs the private slots in turn, calling a test once per row of the _data slot that
// shares its name. init() and cleanup() surround each such row, so no row inherits the locale or
// clock of another.
class TestBoardLoad : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QLocale::setDefault(QLocale(QStringLiteral("sv_SE")));
        // Wednesday at 10:00, inside the week shown, so nothing depends on the day the tests are
        // run.
        Clock::setFixed(wallClock(QDate(2026, 12, 16), QTime(10, 0)));
    }
    void cleanup()
    {
        // Runs even when a test has failed, so the fixed clock and the Swedish locale do not leak
        // into what follows.
        Clock::clearFixed();
        QLocale::setDefault(QLocale::c());
    }

    void durationWords_data();
    void durationWords();
    void loadPerColumn_data();
    void loadPerColumn();
    void loadFollowsAWrite();
    void bar_data();
    void bar();
    void notShown_data();
    void notShown();
    void describedToAScreenReader();
    void titleSignTakesTheFocusAfterTheJobs();
};

void TestBoardLoad::durationWords_data()
{
    QTest::addColumn<qint64>("secs");
    QTest::addColumn<QString>("words");
    QTest::newRow("nothing") << qint64(0) << "0 h";
    QTest::newRow("minutes") << h(0.75) << "45 min";
    QTest::newRow("whole hours") << h(31) << "31 h";
    QTest::newRow("both") << h(9.5) << "9 h 30 min";
    // 30571 seconds are 509.5 minutes and a little more, which rounds up to 510, or 8 h 30 min;
    // cutting off the seconds would give 29 min.
    QTest::newRow("rounded to the minute") << qint64(8 * 3600 + 29 * 60 + 31) << "8 h 30 min";
}

void TestBoardLoad::durationWords()
{
    QFETCH(qint64, secs);
    QFETCH(QString, words);
    QCOMPARE(LoadText::duration(secs), words);
}

void TestBoardLoad::loadPerColumn_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("noHoursDay"); // -1: every day has hours
    QTest::addColumn<int>("column");     // day * 3 + resource index
    QTest::addColumn<qint64>("planned");
    QTest::addColumn<qint64>("work");
    QTest::addColumn<int>("percent");

    const QString tue = QStringLiteral("2026-12-15 ");
    QTest::newRow("nothing planned") << QStringList() << -1 << 3 << h(0) << h(8.5) << 0;
    // The overlap from 10:00 to 12:00 counts twice: 4 h + 4 h = 8 h, and 8 / 8.5 is 94 %.
    QTest::newRow("side by side: each counts")
        << QStringList{tue + "08:00|" + tue + "12:00|10", tue + "10:00|" + tue + "14:00|10"} << -1 << 3 << h(8)
        << h(8.5) << 94;
    // 8 + 8 + 3 = 19 h against 8.5 h is 223.5 %, which pins both that the percentage is rounded
    // and that it is not capped at 100.
    QTest::newRow("overloaded") << QStringList{tue + "07:00|" + tue + "15:00|10", tue + "07:00|" + tue + "15:00|10",
                                               tue + "09:00|" + tue + "12:00|10"}
                                << -1 << 3 << h(19) << h(8.5) << 224;
    // Only 07:00 to 09:00 falls within working hours, so 2 of the job's 4 hours count.
    QTest::newRow("partly before the working hours") << QStringList{tue + "05:00|" + tue + "09:00|20"} << -1 << 4
                                                     << h(2) << h(8.5) << 24;
    QTest::newRow("wholly after them: shown, not counted") << QStringList{tue + "16:00|" + tue + "18:00|20"} << -1
                                                           << 4 << h(0) << h(8.5) << 0;
    QTest::newRow("another resource's job") << QStringList{tue + "08:00|" + tue + "12:00|20"} << -1 << 3 << h(0)
                                            << h(8.5) << 0;
    const QStringList multi{"2026-12-14 14:00|2026-12-16 10:00|30"};
    // The same job is checked in three Lack columns: Monday 14:00-15:30, all of Tuesday, and
    // Wednesday 07:00-10:00. Each day is clipped to its own working hours.
    QTest::newRow("multi-day: first day's part") << multi << -1 << 2 << h(1.5) << h(8.5) << 18;
    QTest::newRow("multi-day: a whole day") << multi << -1 << 5 << h(8.5) << h(8.5) << 100;
    QTest::newRow("multi-day: last day's part") << multi << -1 << 8 << h(3) << h(8.5) << 35;
    QTest::newRow("from the week before") << QStringList{"2026-12-13 22:00|2026-12-14 08:30|10"} << -1 << 0 << h(1.5)
                                          << h(8.5) << 18;
    // With no hours to clip against, the full 4 h from 06:00 count, and -1 stands for both the
    // missing working time and the missing percentage.
    QTest::newRow("a day without working hours: planned time only")
        << QStringList{"2026-12-16 06:00|2026-12-16 10:00|10"} << 2 << 6 << h(4) << qint64(-1) << -1;
    QTest::newRow("on a resource the week lacks: no column") << QStringList{tue + "08:00|" + tue + "12:00|99"} << -1
                                                             << 3 << h(0) << h(8.5) << 0;
}

void TestBoardLoad::loadPerColumn()
{
    QFETCH(QStringList, rows);
    QFETCH(int, noHoursDay);
    QFETCH(int, column);
    QFETCH(qint64, planned);
    QFETCH(qint64, work);
    QFETCH(int, percent);
    BoardFixture fx;
    addResources(fx);
    addRows(fx, rows);
    fx.open();
    QVector<WorkingHours> hours = LoadBoard::weekdays();
    // A default-constructed WorkingHours marks the day as having none.
    if (noHoursDay >= 0)
        hours[noHoursDay] = WorkingHours();
    LoadBoard b(fx, hours);
    b.activate();
    // Five days times three resources. QCOMPARE leaves the test on failure, so the at() below
    // cannot run past the end.
    QCOMPARE(b.source->columnLoads().size(), 15);
    const ColumnLoad load = b.source->columnLoads().at(column);
    QCOMPARE(load.plannedSecs, planned);
    QCOMPARE(load.workSecs, work);
    QCOMPARE(load.percent(), percent);
    // The board paints what the source counted.
    QCOMPARE(b.planner.columns().loads.value(column), load);
    // A refresh counts the same.
    fx.refresh();
    QCOMPARE(b.source->columnLoads().at(column), load);
}

// A move's write changes the load at once, on every board the row reaches;
// so does leaving the board inactive.
void TestBoardLoad::loadFollowsAWrite()
{
    BoardFixture fx;
    addResources(fx);
    addRows(fx, {"2026-12-15 08:00|2026-12-15 12:00|10"});
    fx.open();
    LoadBoard b(fx);
    b.activate();
    // Attached after activation, so signals from the first read are not counted.
    QSignalSpy changed(b.source, &DaySource::censusChanged);
    QCOMPARE(b.source->columnLoads().at(3).plannedSecs, h(4));
    // Found by key, and checked before use because the move needs a real item.
    PlannerItem *item = b.planner.findItem(QStringLiteral("1"));
    QVERIFY(item);
    // To Wednesday, Kant, from 09:00.
    b.planner.moveItem(item, 7, 8, Planner::MoveByMouse);
    // Column 7 is Wednesday (2 * 3) plus Kant (1), and row 8 is 09:00, eight quarter-hours after
    // 07:00. The job keeps its four hours, so the end is stored as 13:00.
    QCOMPARE(fx.stored(1), (QStringList{"2026-12-16 09:00:00", "2026-12-16 13:00:00", "20"}));
    // The four hours must leave Tuesday's Svets as well as arrive in the new column; checking only
    // the target would miss a job counted twice.
    QCOMPARE(b.source->columnLoads().at(3).plannedSecs, h(0));
    QCOMPARE(b.source->columnLoads().at(7).plannedSecs, h(4));
    // At least one signal is required, not exactly one, so the source may announce a single move
    // in several steps.
    QVERIFY(changed.count() >= 1);
    b.source->setActive(false);
    // Inactive means no loads at all, not 15 zero entries, and the planner's copy must be emptied
    // too.
    QVERIFY(b.source->columnLoads().isEmpty());
    QVERIFY(b.planner.columns().loads.isEmpty());
}

void TestBoardLoad::bar_data()
{
    QTest::addColumn<qint64>("planned");
    QTest::addColumn<qint64>("work");
    QTest::addColumn<int>("tenths"); // of the track the fill covers
    QTest::addColumn<QString>("look"); // none, load, over, dotted
    QTest::newRow("0 %") << h(0) << h(8) << 0 << "none";
    QTest::newRow("50 %") << h(4) << h(8) << 5 << "load";
    QTest::newRow("100 %") << h(8) << h(8) << 10 << "load";
    // 10.4 of 8 hours is 130 %, but the fill stops at the full track, so the length alone cannot
    // show an overload.
    QTest::newRow("130 %") << h(10.4) << h(8) << 10 << "over";
    // There is no percentage to draw here, so the fill takes the whole track and the dots set it
    // apart from a true 100 %.
    QTest::newRow("no working hours, planned") << h(3) << qint64(-1) << 10 << "dotted";
    QTest::newRow("no working hours, nothing") << h(0) << qint64(-1) << 0 << "none";
}

// What is painted in the load row: the fill's length and its colour, and
// above 100 % stripes as well, so the colour is not all that tells.
void TestBoardLoad::bar()
{
    QFETCH(qint64, planned);
    QFETCH(qint64, work);
    QFETCH(int, tenths);
    QFETCH(QString, look);
    // A bare planner with no source: the loads are handed over directly, which keeps counting out
    // of a test about painting.
    Planner pl;
    pl.resize(900, 500);
    pl.Header.LoadHeight = 8;
    pl.setPositionGroup(1);
    pl.setPositions(3);
    ColumnLoad load;
    load.plannedSecs = planned;
    load.workSecs = work;
    // The load goes in the middle column of three, with empty ones on both sides, so index 1 is
    // what the geometry is asked for below.
    pl.setColumnLoads({ColumnLoad(), load, ColumnLoad()});
    const BoardGeometry geo = pl.boardGeometry();
    const BoardPainter::LoadBar bar = BoardPainter::loadBar(load, geo.headerLoadRect(1));
    QVERIFY(!bar.track.isEmpty());
    // Adding 5 before dividing by 10 rounds to the nearest pixel: a track of 101 at 5 tenths gives
    // 510 / 10 = 51.
    QCOMPARE(bar.fill.width(), (bar.track.width() * tenths + 5) / 10);

    const QImage image = pl.grab().toImage();
    // One line of pixels through the middle of the bar is sampled. Bar coordinates serve directly
    // as image coordinates, which requires a device pixel ratio of 1.
    const int y = bar.track.center().y();
    const QColor track = toQColor(pl.Header.LoadTrack);
    const QColor fill = toQColor(pl.Header.LoadColor);
    const QColor over = toQColor(pl.Header.LoadOverColor);
    int filled = 0, overs = 0, whites = 0;
    for (int x = bar.track.left(); x <= bar.track.right(); ++x) {
        // Colours are compared exactly, so a blended pixel falls into none of the three counts.
        const QColor c = image.pixelColor(x, y);
        if (c == fill)
            ++filled;
        else if (c == over)
            ++overs;
        else if (c == Qt::white)
            ++whites;
    }
    // Right of the fill the track shows.
    if (tenths < 10)
        QCOMPARE(image.pixelColor(bar.track.right(), y), track);
    if (look == QLatin1String("none")) {
        QCOMPARE(filled + overs, 0);
    } else if (look == QLatin1String("load")) {
        // Every pixel of the fill must have the load colour, which rules out gaps as well as
        // stripes.
        QCOMPARE(filled, bar.fill.width());
        QCOMPARE(overs, 0);
    } else if (look == QLatin1String("over")) {
        QCOMPARE(filled, 0);
        // The stripes may take part of the fill, but the overload colour must still cover more
        // than half of it.
        QVERIFY2(overs > bar.fill.width() / 2, qPrintable(QString::number(overs)));
        QVERIFY2(whites > 0, "no stripes over the overload");
    } else {
        // Dotted: fill colour and track alternate, never the overload colour.
        QVERIFY(filled > 0 && filled < bar.fill.width());
        QCOMPARE(overs, 0);
    }
}

void TestBoardLoad::notShown_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("resource");
    // The texts are compared in full, so they also pin the order and the comma when two reasons
    // apply.
    QTest::addColumn<QString>("why"); // "": shown, "-": not this week's

    QTest::newRow("shown") << "2026-12-15 08:00" << "2026-12-15 09:00" << 10 << "";
    QTest::newRow("resource not in the week") << "2026-12-15 08:00" << "2026-12-15 09:00" << 99
                                              << "resursen finns inte i veckan";
    QTest::newRow("Saturday") << "2026-12-19 08:00" << "2026-12-19 09:00" << 10 << "på lördag";
    // Both reasons are given, the resource first and then the day.
    QTest::newRow("Sunday, resource not in the week") << "2026-12-20 08:00" << "2026-12-20 09:00" << 99
                                                      << "resursen finns inte i veckan, på söndag";
    QTest::newRow("before the first row") << "2026-12-16 05:00" << "2026-12-16 06:30" << 20 << "slutar före 07:00";
    // The job reaches into Monday, so it belongs to this week, but it ends at 05:00, before the
    // first row at 07:00.
    QTest::newRow("Monday night before the week's first row") << "2026-12-13 23:00" << "2026-12-14 05:00" << 20
                                                              << "slutar före 07:00";
    QTest::newRow("after the last row") << "2026-12-15 19:30" << "2026-12-15 20:00" << 30 << "börjar efter 19:15";
    // Its Friday part starts after the last row, 19:15, and Saturday has no column, so the reason
    // given is Friday's.
    QTest::newRow("Friday night into Saturday") << "2026-12-18 20:00" << "2026-12-19 02:00" << 30
                                                << "börjar efter 19:15";
    QTest::newRow("time that cannot be read") << "igår" << "2026-12-15 09:00" << 10
                                              << "tiden \"igår\" kan inte läsas";
    // When one time is unreadable the other decides the week: 22 December is the week after, so
    // the job is not listed here.
    QTest::newRow("unreadable, the other time in another week") << "igår" << "2026-12-22 09:00" << 10 << "-";
    QTest::newRow("empty time text") << "" << "2026-12-15 09:00" << 10 << "saknar tid";

    // The end is exclusive: a job ending at Monday 00:00 takes up no time in this week.
    QTest::newRow("ends as the week begins: the week before's") << "2026-12-13 20:00" << "2026-12-14 00:00" << 10
                                                               << "-";
    QTest::newRow("next week") << "2026-12-21 08:00" << "2026-12-21 09:00" << 10 << "-";
    // Unlike the job ending at 05:00, this one runs past 07:00, so part of it has a place on the
    // board.
    QTest::newRow("night job shown in part") << "2026-12-13 22:00" << "2026-12-14 08:00" << 10 << "";
}

void TestBoardLoad::notShown()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(int, resource);
    QFETCH(QString, why);
    BoardFixture fx;
    addResources(fx);
    fx.addRow(1, start, end, resource);
    // An ordinary job on Thursday that must never be listed; the size check below would catch it.
    fx.addRow(2, QStringLiteral("2026-12-17 10:00"), QStringLiteral("2026-12-17 11:00"), 20);
    fx.open();
    LoadBoard b(fx);
    b.activate();
    // Read after activate(), which returns normally even when a row's time could not be read, so
    // the list must be filled in that case too.
    const QVector<DaySource::NotShown> &list = b.source->notShown();
    const bool listed = !list.isEmpty();
    QCOMPARE(listed, !why.isEmpty() && why != QLatin1String("-"));
    if (listed) {
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().key, QStringLiteral("1"));
        QCOMPARE(b.source->whyNotShown(list.first()), why);
        QCOMPARE(list.first().resourceId, qint64(resource));
        // A job is either listed or on the board, not both.
        QCOMPARE(b.planner.findItem(QStringLiteral("1")), nullptr);
    } else if (why.isEmpty()) {
        QVERIFY(b.planner.findItem(QStringLiteral("1")));
    }
}

// The column headers name their load to a listener, as the tooltip does.
void TestBoardLoad::describedToAScreenReader()
{
    BoardFixture fx;
    addResources(fx);
    addRows(fx, {"2026-12-15 07:00|2026-12-15 16:00|10", "2026-12-15 15:00|2026-12-15 15:30|10",
                 "2026-12-17 08:00|2026-12-17 12:00|10"});
    fx.open();
    LoadBoard b(fx, QVector<WorkingHours>(5, WorkingHours{QTime(7, 0), QTime(15, 30)}));
    b.activate();
    // The first job counts until 15:30, 8 h 30 min, and the second adds 30 min: 9 h, or 106 %. The
    // week adds Thursday's 4 h for 13 h, against 5 * 8.5 = 42.5 h.
    const QString expected = QStringLiteral("Svets, tisdag 15 december: 9 h planerat av 8 h 30 min arbetstid (106 %)\n"
                                            "vecka 51: 13 h av 42 h 30 min");
    QCOMPARE(b.planner.loadText(3), expected);
    b.planner.show();
    // Screen positions are compared further down, so the window has to be up first.
    QVERIFY(QTest::qWaitForWindowExposed(&b.planner));
    const BoardGeometry geo = b.planner.boardGeometry();
    QCOMPARE(b.planner.headerTip(geo.headerLoadRect(3).center()), expected);
    // The tip is the same over the name as over the load row.
    QCOMPARE(b.planner.headerTip(geo.headerColumnRect(3).center()), expected);

    QAccessibleInterface *board = QAccessible::queryAccessibleInterface(&b.planner);
    QVERIFY(board);
    QString described;
    for (int i = 0; i < board->childCount(); ++i) {
        QAccessibleInterface *child = board->child(i);
        // The name identifies the column by resource and day, while the load text is carried by
        // the description.
        if (child && child->role() == QAccessible::ColumnHeader
            && child->text(QAccessible::Name).startsWith(QStringLiteral("Svets, tisdag"))) {
            described = child->text(QAccessible::Description);
            // Accessible rectangles are in screen coordinates, so the point in the planner is
            // mapped to match.
            QVERIFY(child->rect().contains(b.planner.mapToGlobal(geo.headerLoadRect(3).center())));
        }
    }
    // Also fails if no header matched, as the text would then still be empty.
    QCOMPARE(described, expected);

    // Without the load row the header says its name alone.
    b.planner.Header.LoadHeight = 0;
    QCOMPARE(b.planner.headerTip(geo.headerColumnRect(3).center()), QStringLiteral("Svets"));
}

// The sign in the title is a button after the board's jobs in the chain of
// focus: Tab past the last job reaches it, Enter presses it.
void TestBoardLoad::titleSignTakesTheFocusAfterTheJobs()
{
    BoardFixture fx;
    addResources(fx);
    // The second job is on a Saturday and gets no place on the board, which leaves exactly one job
    // for Tab to stop at.
    addRows(fx, {"2026-12-15 08:00|2026-12-15 09:00|10", "2026-12-19 08:00|2026-12-19 09:00|10"});
    fx.open();
    LoadBoard b(fx);
    b.activate();
    // The text is set by hand here; nothing in this test derives it from the list of jobs not
    // shown.
    b.planner.setTitleSign(QStringLiteral("1 jobb visas inte"), QStringLiteral("listan"));
    b.planner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&b.planner));
    QAbstractButton *sign = b.planner.titleSignButton();
    QVERIFY(sign && sign->isVisible());
    QVERIFY(b.planner.boardGeometry().titleRect().contains(sign->geometry()));
    QSignalSpy pressed(&b.planner, &Planner::titleSignActivated);
    b.planner.setFocus();
    QTest::keyClick(&b.planner, Qt::Key_Tab); // the job
    // The first Tab selects the job while the keys still go to the planner, which is why the next
    // Tab is sent there too.
    QCOMPARE(b.planner.selectedItem(), b.planner.findItem(QStringLiteral("1")));
    QTest::keyClick(&b.planner, Qt::Key_Tab); // past it: the sign
    QVERIFY(sign->hasFocus());
    QTest::keyClick(sign, Qt::Key_Return);
    QCOMPARE(pressed.count(), 1);
    QTest::mouseClick(sign, Qt::LeftButton);
    // The spy's count is cumulative: one press from Return and one from the mouse.
    QCOMPARE(pressed.count(), 2);
    QCOMPARE(QAccessible::queryAccessibleInterface(sign)->text(QAccessible::Name), QStringLiteral("1 jobb visas inte"));

    b.planner.setTitleSign(QString());
    // The button is hidden rather than destroyed when the sign is cleared; the pointer fetched
    // earlier is still used here.
    QVERIFY(!sign->isVisible());
    QVERIFY(b.planner.titleSign().isEmpty());
}

// Supplies main(). The moc output is included after it because the Q_OBJECT class is declared in a
// .cpp file.
QTEST_MAIN(TestBoardLoad)
#include "tst_boardload.moc"
