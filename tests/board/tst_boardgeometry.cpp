/*
 * Checks the board's layout arithmetic in whole pixels, without opening a window. Each layout test
 * takes its parameters from board(), changes the fields it is about, builds a BoardGeometry and
 * compares what that returns; the functions ending in _data supply the rows for the test of the
 * same name. The expected numbers rest on values that board() leaves at their defaults: a 40-pixel
 * time column, a 20-pixel title, a 34-pixel header, and 49 rows of 20 pixels and 15 minutes from
 * 07:00. A change to one of these defaults therefore breaks many tests at once.
 */
#include "board/BoardGeometry.h"

#include <QMap>
#include <QTest>

#include <climits>

class TestBoardGeometry : public QObject
{
    Q_OBJECT

private:
    // Kept out of the slots so that QTest does not run it as a test. There is one position for
    // each resource and day: 3 resources give 15 columns in groups of 3. The height of 1200
    // exceeds the 54 + 980 pixels of header and rows, so nothing scrolls vertically unless a test
    // lowers it.
    static BoardGeometry::Params board(int width, int resources, int days = 5)
    {
        BoardGeometry::Params p;
        p.width = width;
        p.height = 1200;
        p.positions = resources * days;
        p.positionGroup = resources;
        return p;
    }

private slots:
    void absTimeToCell_data()
    {
        // Rows are whole quarters since midnight less 28: 15:50 is minute 950, quarter 63, row 35.
        // Times outside the grid are not clamped: 06:30 gives -2 and 19:30 gives 50, past the last
        // row 48.
        QTest::addColumn<QTime>("time");
        QTest::addColumn<int>("row");
        QTest::newRow("07:00") << QTime(7, 0) << 0;
        QTest::newRow("07:10") << QTime(7, 10) << 0;
        QTest::newRow("07:15") << QTime(7, 15) << 1;
        QTest::newRow("15:45") << QTime(15, 45) << 35;
        QTest::newRow("15:50") << QTime(15, 50) << 35;
        QTest::newRow("16:00") << QTime(16, 0) << 36;
        QTest::newRow("19:00") << QTime(19, 0) << 48;
        QTest::newRow("19:30") << QTime(19, 30) << 50;
        QTest::newRow("06:30") << QTime(6, 30) << -2;
        QTest::newRow("06:59") << QTime(6, 59) << -1;
        QTest::newRow("00:00") << QTime(0, 0) << -28;
        // Rounding to the nearest minute would make this 07:15 and row 1.
        QTest::newRow("seconds ignored") << QTime(7, 14, 59) << 0;
        QTest::newRow("02:30") << QTime(2, 30) << -18;
    }
    void absTimeToCell()
    {
        QFETCH(QTime, time);
        QFETCH(int, row);
        // 15 minutes to a row and 28 rows before the first one shown: 28 * 15 = 420 minutes, which
        // is 07:00.
        QCOMPARE(BoardGeometry::absTimeToCell(time, 15, 28), row);
    }

    void timeAxis()
    {
        const BoardGeometry g(board(1000, 3));
        // The last row starts at 19:00, so the grid covers 07:00 to 19:15: 49 quarters.
        QCOMPARE(g.rowCount(), 49);
        QCOMPARE(g.rowStartMinute(0), 7 * 60);
        QCOMPARE(g.rowStartMinute(48), 19 * 60);
        // One past the last row is a valid argument and gives the time at which the grid ends.
        QCOMPARE(g.rowStartMinute(49), 19 * 60 + 15);
        QCOMPARE(g.gridTop(), 20 + 34);
        QCOMPARE(g.contentHeight(), 49 * 20);
        QCOMPARE(g.rowTop(0), 54);
        QCOMPARE(g.rowTop(3), 54 + 60);
        // A row owns its top pixel but not the one below its last: row 0 covers y 54 to 73. Above
        // the grid there is no row, hence -1 for 53.
        QCOMPARE(g.rowAt(54), 0);
        QCOMPARE(g.rowAt(73), 0);
        QCOMPARE(g.rowAt(74), 1);
        QCOMPARE(g.rowAt(53), -1);
    }

    void header()
    {
        const BoardGeometry g(board(1000, 3));
        QCOMPARE(g.titleRect(), QRect(0, 0, 1000, 20));
        QCOMPARE(g.headerGroupRect(0).top(), 20);
        // The day line and the resource line share the 34 pixels of the header equally, so the
        // column cells start at 20 + 17 = 37.
        QCOMPARE(g.headerGroupRect(0).height(), 17);
        QCOMPARE(g.headerColumnRect(4).top(), 37);
        QCOMPARE(g.headerColumnRect(4).height(), 17);
        QCOMPARE(g.headerColumnRect(4).left(), g.columnLeft(4));
        QCOMPARE(g.headerGroupRect(1).left(), g.columnLeft(3));
        // QRect::right() is the last pixel inside, while columnRight() is the first one after the
        // column, hence the 1. Group 1 of three resources covers columns 3 to 5.
        QCOMPARE(g.headerGroupRect(1).right(), g.columnRight(5) - 1);
        QCOMPARE(g.headerCornerRect(), QRect(0, 20, 40, 34));
    }

    // Columns share the width equally; 2-pixel gaps stand only between day groups.
    void columns_data()
    {
        // What is left after the time column and four gaps divides evenly only in the last row:
        // 573 - 48 = 525 is 35 columns of 15 pixels. The other rows have pixels over, 1000 - 48 =
        // 952 for 15 columns for example.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("resources");
        QTest::newRow("3 resources, 1000 px") << 1000 << 3;
        QTest::newRow("10 resources, 1600 px") << 1600 << 10;
        QTest::newRow("1 resource, 400 px") << 400 << 1;
        QTest::newRow("7 resources, 573 px") << 573 << 7;
    }
    void columns()
    {
        QFETCH(int, width);
        QFETCH(int, resources);
        const BoardGeometry g(board(width, resources));
        const int n = resources * 5;
        QCOMPARE(g.columnCount(), n);
        QCOMPARE(g.groupCount(), 5);
        // The columns fill the view exactly, from the time column to the right edge, so no
        // leftover pixels remain at the end.
        QCOMPARE(g.columnLeft(0), 40);
        QCOMPARE(g.columnRight(n - 1), width);
        int minW = width, maxW = 0, gaps = 0;
        for (int c = 0; c < n; ++c) {
            minW = std::min(minW, g.columnWidth(c));
            maxW = std::max(maxW, g.columnWidth(c));
            if (c + 1 < n) {
                const int between = g.columnLeft(c + 1) - g.columnRight(c);
                // With one resource, every column ends a group and a gap follows each but the
                // last.
                const bool groupEnd = (c + 1) % resources == 0;
                QCOMPARE(between, groupEnd ? 2 : 0);
                gaps += between;
            }
            // Every pixel of a column maps back to it.
            QCOMPARE(g.columnAt(g.columnLeft(c)), c);
            QCOMPARE(g.columnAt(g.columnRight(c) - 1), c);
            QCOMPARE(g.dayOfColumn(c), c / resources);
        }
        // Leftover pixels go to the columns one at a time: 952 over 15 columns gives widths of 63
        // and 64.
        QVERIFY(maxW - minW <= 1);
        QCOMPARE(gaps, 4 * 2);
        // Gap pixels and the time column belong to no column.
        QCOMPARE(g.columnAt(39), -1);
        // columnRight() of the first group's last column is the first pixel of the gap, which
        // exists only if a second group follows.
        if (resources > 0 && n > resources)
            QCOMPARE(g.columnAt(g.columnRight(resources - 1)), -1);
        // Unlike columnAt(), this finds a column for an x outside the grid too: the first one from
        // the left side, the last one from beyond the right edge.
        QCOMPARE(g.nearestColumn(5), 0);
        QCOMPARE(g.nearestColumn(width + 50), n - 1);
    }

    // Below the minimum width the columns keep it and the grid scrolls
    // sideways; at or above it they share the view as before.
    void minimumColumnWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("resources");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<bool>("scrolls");
        // 1600 - 48 = 1552 pixels give 15 columns about 103 each, above the minimum of 72. In the
        // next row 40 columns need 40 * 72 + 8 = 2888 pixels and only 1560 are there.
        QTest::newRow("fits: shared") << 1600 << 3 << 72 << false;
        QTest::newRow("8 resources at 1600 px") << 1600 << 8 << 72 << true;
        QTest::newRow("20 resources at 533 px") << 533 << 20 << 72 << true;
        QTest::newRow("no minimum") << 533 << 20 << 0 << false;
    }
    void minimumColumnWidth()
    {
        QFETCH(int, width);
        QFETCH(int, resources);
        QFETCH(int, minimum);
        QFETCH(bool, scrolls);
        BoardGeometry::Params p = board(width, resources);
        p.minColumnWidth = minimum;
        p.hscrollbarHeight = 16;
        // Far beyond the content, so that the geometry has to clamp it to the end.
        p.scrollX = 1000000;
        const BoardGeometry g(p);
        const int n = resources * 5;
        QCOMPARE(g.scrollsHorizontally(), scrolls);
        // Checked before the cases part: the height given for the scrollbar is taken off whether
        // or not the columns scroll.
        QCOMPARE(g.visibleGridHeight(), p.height - g.gridTop() - 16);
        if (!scrolls) {
            QCOMPARE(g.params().scrollX, 0);
            QCOMPARE(g.columnRight(n - 1), width);
            return;
        }
        // The time column does not count as content, because it stays in place. For 8 resources
        // the content is 2888 wide, and showing its end in 1560 pixels takes an offset of 1328.
        QCOMPARE(g.contentWidth(), n * minimum + 4 * 2);
        QCOMPARE(g.params().scrollX, g.maxScrollX());
        QCOMPARE(g.columnRight(n - 1), width); // scrolled to the end
        for (int c = 0; c < n; ++c)
            QCOMPARE(g.columnWidth(c), minimum);
        // Columns scrolled out at the left belong to no x; x in the time
        // column finds no column and the nearest is the first one in view.
        QVERIFY(g.columnLeft(0) < g.columnsLeft());
        QCOMPARE(g.columnAt(20), -1);
        // This pixel must lie in a column and not in a gap, or the result is -1. For 8 resources
        // the offset 1328 is two groups of 578 and 172 pixels more, which is column 18 on day 2.
        const int firstInView = g.columnAt(g.columnsLeft());
        QVERIFY(firstInView > 0);
        QCOMPARE(g.nearestColumn(5), firstInView);
        QCOMPARE(g.firstVisibleGroup(), g.dayOfColumn(firstInView));
        QVERIFY(g.columnFullyVisible(n - 1));
        QVERIFY(!g.columnFullyVisible(0));
        // The header cells move with their columns.
        QCOMPARE(g.headerColumnRect(n - 1).left(), g.columnLeft(n - 1));
    }

    // A column whose items stand side by side in lanes takes the width they
    // need; the other columns keep theirs: the minimum where the week
    // scrolls, an equal share of the rest where it fits.
    void columnsWithLanes_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("resources");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<QString>("lanes"); // column:width ...
        QTest::addColumn<bool>("scrolls");
        QTest::addColumn<bool>("lanesKept");
        QTest::newRow("scrolls: the others keep the minimum") << 1600 << 8 << 68 << "9:180 30:240" << true << true;
        // Without the lanes 15 * 60 + 8 = 908 would fit into 960; with them 14 * 60 + 200 + 8 =
        // 1048 does not.
        QTest::newRow("scrolls because of the lanes") << 1000 << 3 << 60 << "4:200" << true << true;
        QTest::newRow("fits: the others share the rest") << 1600 << 3 << 68 << "4:300" << false << true;
        // The equal share is about 103 pixels, so a need of 90 is already met.
        QTest::newRow("lanes narrower than the share: no change") << 1600 << 3 << 68 << "4:90" << false << true;
        QTest::newRow("fit zoom: lanes kept") << 1000 << 3 << 0 << "4:300 12:150" << false << true;
        // The lanes ask for 750 pixels where all 100 columns together have 533 - 48 = 485, so even
        // the columns with lanes must shrink.
        QTest::newRow("fit zoom: too narrow for the lanes") << 533 << 20 << 0 << "1:200 30:200 55:200 99:150" << false
                                                            << false;
    }
    void columnsWithLanes()
    {
        QFETCH(int, width);
        QFETCH(int, resources);
        QFETCH(int, minimum);
        QFETCH(QString, lanes);
        QFETCH(bool, scrolls);
        QFETCH(bool, lanesKept);
        BoardGeometry::Params p = board(width, resources);
        p.minColumnWidth = minimum;
        // Built before the lane widths are set, as the layout to compare with.
        const BoardGeometry plain(p);
        QMap<int, int> lane;
        for (const QString &entry : lanes.split(QLatin1Char(' ')))
            lane.insert(entry.section(QLatin1Char(':'), 0, 0).toInt(), entry.section(QLatin1Char(':'), 1).toInt());
        // One entry for each position; columns without lanes stay at zero.
        p.columnMinWidths.resize(p.positions);
        for (auto it = lane.cbegin(); it != lane.cend(); ++it)
            p.columnMinWidths[it.key()] = it.value();
        const BoardGeometry g(p);
        const int n = p.positions;
        QCOMPARE(g.scrollsHorizontally(), scrolls);

        int laneTotal = 0, othersMin = INT_MAX, othersMax = 0;
        for (int c = 0; c < n; ++c) {
            // Nothing is scrolled here, so in a wide week the later columns lie past the right
            // edge, where no x leads to them.
            if (g.columnFullyVisible(c)) {
                QCOMPARE(g.columnAt(g.columnLeft(c)), c);
                QCOMPARE(g.columnAt(g.columnRight(c) - 1), c);
            }
            if (lane.contains(c)) {
                if (lanesKept)
                    QVERIFY2(g.columnWidth(c) >= lane.value(c), qPrintable(QString::number(c)));
                laneTotal += g.columnWidth(c);
            } else {
                othersMin = std::min(othersMin, g.columnWidth(c));
                othersMax = std::max(othersMax, g.columnWidth(c));
            }
        }
        // The pixels that the columns share when they fit, without the four gaps.
        const int avail = g.viewWidth() - 4 * 2;
        if (scrolls) {
            // Exactly as wide as their lanes need; every other column as
            // wide as without lanes.
            for (auto it = lane.cbegin(); it != lane.cend(); ++it)
                QCOMPARE(g.columnWidth(it.key()), it.value());
            QCOMPARE(othersMin, minimum);
            QCOMPARE(othersMax, minimum);
            // For the first row: 180 + 240 + 38 * 68 + 8 = 3012.
            QCOMPARE(g.contentWidth(), laneTotal + (n - lane.size()) * minimum + 4 * 2);
            return;
        }
        QCOMPARE(g.columnRight(n - 1), width);
        QVERIFY(othersMax - othersMin <= 1);
        QVERIFY(othersMin >= minimum);
        // Picks the data row by its lane text. The loop runs to n inclusive, so the position after
        // the last column is compared as well.
        if (lanes.contains(QLatin1String("4:90"))) {
            // Nothing needs more than the equal share: the columns of a
            // board without lanes.
            for (int c = 0; c <= n; ++c)
                QCOMPARE(g.columnLeft(c), plain.columnLeft(c));
        }
        if (lanesKept) {
            // No column with lanes wider than it needs while the others are narrower.
            for (auto it = lane.cbegin(); it != lane.cend(); ++it)
                QVERIFY(g.columnWidth(it.key()) == lane.value(it.key()) || g.columnWidth(it.key()) <= othersMax);
        } else {
            // The others keep half an equal share; the columns with lanes
            // give way in proportion to their widths.
            QVERIFY2(othersMin >= avail / (2 * n), qPrintable(QString::number(othersMin)));
            QVERIFY(g.columnWidth(1) < 200);
            // Equal needs must shrink to exactly equal widths, wherever the columns stand.
            QCOMPARE(g.columnWidth(30), g.columnWidth(1));
            // The needs 150 and 200 are as 3 to 4; multiplying crosswise avoids fractions. Widths
            // of 58 and 78 give 232 against 234, within the 4 allowed for rounding to whole
            // pixels.
            QVERIFY(std::abs(g.columnWidth(99) * 4 - g.columnWidth(1) * 3) <= 4);
            QVERIFY(g.columnWidth(99) > othersMax);
        }
    }

    void scrolling()
    {
        BoardGeometry::Params p = board(1000, 3);
        // Leaves 500 - 54 = 446 pixels for 980 pixels of rows, so up to 534 can be scrolled.
        p.height = 500;
        p.scrollY = 10000;
        const BoardGeometry g(p);
        // Clamped to what there is to scroll.
        QCOMPARE(g.maxScroll(), 49 * 20 - (500 - 54));
        QCOMPARE(g.params().scrollY, g.maxScroll());
        QCOMPARE(g.lastVisibleRow(), 48);
        // Scrolled to the end, the last row closes flush with the bottom: 54 + 960 - 534 + 20 =
        // 500.
        QCOMPARE(g.rowTop(48) + 20, 500);

        p.scrollY = 100;
        const BoardGeometry h(p);
        // 100 pixels are exactly five rows of 20, so row 5 stands whole at the top of the grid.
        // rowTop() and rowAt() both work in view coordinates, with the scrolling included.
        QCOMPARE(h.firstVisibleRow(), 5);
        QCOMPARE(h.rowTop(5), 54);
        QCOMPARE(h.rowAt(54), 5);
    }

    void headerBandAndScrollbar()
    {
        BoardGeometry::Params p = board(1000, 3);
        p.headerBandHeight = 38;
        p.scrollbarWidth = 16;
        const BoardGeometry g(p);
        // The band lies between the header and the grid and pushes the rows down to 92.
        QCOMPARE(g.gridTop(), 20 + 34 + 38);
        // The band spans the columns only: it starts after the time column and stops before the
        // scrollbar, from x 40 up to 984.
        QCOMPARE(g.headerBandRect(), QRect(40, 54, 1000 - 16 - 40, 38));
        QCOMPARE(g.columnRight(14), 1000 - 16);
        // The title is not part of the header rectangle, but the band is.
        QCOMPARE(g.headerRect().height(), 34 + 38);
    }
};

// Runs without a GUI application, so the test needs no display; the geometry works on plain
// numbers and QtCore types.
QTEST_GUILESS_MAIN(TestBoardGeometry)
#include "tst_boardgeometry.moc"
