#include "board/DaySource.h"
#include "board/Planner.h"
#include "board/PlannerItem.h"
#include "core/AppError.h"
#include "core/Clock.h"
#include "core/funclib.h"
#include "tests/board/BoardFixture.h"

#include <QPointer>
#include <QTest>
#include <ctime>
#include <memory>

namespace {

const QDate kMonday(2026, 12, 14);

// A board following the fixture as the plan window wires it.
struct Board
{
    explicit Board(BoardFixture &fx)
    {
        planner.resize(1000, 1100);
        source = new DaySource(&planner);
        fx.wire(source);
    }
    Planner planner;
    DaySource *source;
};

void addStandardResources(BoardFixture &fx)
{
    fx.addResource(10, QStringLiteral("Svets"), 1);
    fx.addResource(20, QStringLiteral("Kant"), 2);
    fx.addResource(30, QStringLiteral("Lack"), 3);
}

// "H" for a header item, then column:first row-row after the last, per item of the key.
QString placed(const Planner &planner, const QString &key)
{
    QStringList out;
    for (const PlannerItem *item : planner.itemsWithKey(key)) {
        if (item->InHeader)
            out << QStringLiteral("H%1").arg(item->ItemPos);
        else
            out << QStringLiteral("%1:%2-%3").arg(item->ItemPos).arg(item->ItemBegin).arg(item->ItemEnd);
    }
    out.sort();
    return out.join(QLatin1Char(','));
}

using KeyCounts = QMap<QString, int>;

QMap<QString, int> itemsPerKey(const Planner &planner)
{
    QMap<QString, int> count;
    for (const PlannerItem *item : planner.items())
        ++count[item->DBKey];
    return count;
}

} // namespace

class TestDaySource : public QObject
{
    Q_OBJECT

private slots:
    void init() { Clock::setFixed(wallClock(QDate(2026, 12, 16), QTime(10, 0))); }
    void cleanup() { Clock::clearFixed(); }

    void placement_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("resource");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Mon 06:00-06:45 not placed") << "2026-12-14 06:00:00" << "2026-12-14 06:45:00" << 10 << "";
        QTest::newRow("Mon 06:30-07:30 placed") << "2026-12-14 06:30:00" << "2026-12-14 07:30:00" << 10 << "0:0-2";
        QTest::newRow("Mon 06:00-07:00 placed") << "2026-12-14 06:00:00" << "2026-12-14 07:00:00" << 10 << "0:0-1";
        QTest::newRow("Tue 19:30-20:00 not placed") << "2026-12-15 19:30:00" << "2026-12-15 20:00:00" << 10 << "";
        QTest::newRow("Mon 19:15 start placed") << "2026-12-14 19:15:00" << "2026-12-14 19:30:00" << 10 << "0:48-49";
        QTest::newRow("Fri 19:00 placed") << "2026-12-18 19:00:00" << "2026-12-18 19:10:00" << 30 << "14:48-49";
        QTest::newRow("Fri 19:15 not placed") << "2026-12-18 19:15:00" << "2026-12-18 19:30:00" << 30 << "";
        QTest::newRow("Sun 22:00-Mon 08:00 from the top") << "2026-12-13 22:00:00" << "2026-12-14 08:00:00" << 20
                                                         << "1:0-4";
        QTest::newRow("Mon 08:00-Wed 10:00 header with copies") << "2026-12-14 08:00:00" << "2026-12-16 10:00:00"
                                                               << 20 << "H1,H4,H7";
        QTest::newRow("Thu-next Tue copies end with Friday") << "2026-12-17 08:00:00" << "2026-12-22 08:00:00" << 30
                                                            << "H11,H14";
        QTest::newRow("last Fri-Mon 07:30 header, no copies") << "2026-12-11 08:00:00" << "2026-12-14 07:30:00" << 10
                                                              << "H0";
        QTest::newRow("exactly one day is no header item") << "2026-12-14 08:00:00" << "2026-12-15 08:00:00" << 10
                                                           << "0:4-49";
        QTest::newRow("Tue 07:05-08:10") << "2026-12-15 07:05:00" << "2026-12-15 08:10:00" << 10 << "3:0-5";
        QTest::newRow("date only is midnight") << "2026-12-15" << "2026-12-15 09:00:00" << 20 << "4:0-8";
        QTest::newRow("unknown resource not placed") << "2026-12-15 08:00:00" << "2026-12-15 09:00:00" << 99 << "";
        QTest::newRow("Saturday not placed") << "2026-12-19 08:00:00" << "2026-12-19 09:00:00" << 10 << "";
        QTest::newRow("next week not placed") << "2026-12-21 08:00:00" << "2026-12-21 09:00:00" << 10 << "";
    }
    void placement()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(int, resource);
        QFETCH(QString, expected);
        BoardFixture fx;
        addStandardResources(fx);
        fx.addRow(1, start, end, resource);
        fx.open();
        Board b(fx);
        b.source->setDay(kMonday);
        b.source->setActive(true);
        QCOMPARE(placed(b.planner, QStringLiteral("1")), expected);
        if (!expected.isEmpty()) {
            const PlannerItem *item = b.planner.findItem(QStringLiteral("1"));
            QCOMPARE(item->ItemRealStartTime, StrToDateTime(start));
            QCOMPARE(item->ItemRealEndTime, StrToDateTime(end));
        }
        // A refresh places it the same way.
        fx.refresh();
        QCOMPARE(placed(b.planner, QStringLiteral("1")), expected);
    }

    // Times are wall-clock values: a daylight-saving Sunday has its 02:30 and
    // a day of 24 hours like any other.
    void daylightSaving()
    {
        const QByteArray oldTz = qgetenv("TZ");
        qputenv("TZ", "Europe/Stockholm");
        tzset();
        BoardFixture fx;
        addStandardResources(fx);
        fx.addRow(1, QStringLiteral("2026-03-29 02:30:00"), QStringLiteral("2026-03-31 10:00:00"), 10);
        fx.addRow(2, QStringLiteral("2026-03-30 02:30:00"), QStringLiteral("2026-03-30 07:30:00"), 20);
        fx.addRow(3, QStringLiteral("2026-03-29 22:00:00"), QStringLiteral("2026-03-30 08:00:00"), 30);
        fx.addRow(4, QStringLiteral("2026-10-25 08:00:00"), QStringLiteral("2026-10-26 08:00:00"), 10);
        fx.addRow(5, QStringLiteral("2026-10-25 02:30:00"), QStringLiteral("2026-10-26 09:00:00"), 20);
        fx.open();
        {
            Board b(fx);
            b.source->setDay(QDate(2026, 3, 30));
            b.source->setActive(true);
            QCOMPARE(placed(b.planner, "1"), QStringLiteral("H0,H3"));
            QCOMPARE(b.planner.findItem("1")->ItemRealStartTime.time(), QTime(2, 30));
            QCOMPARE(b.planner.findItem("1")->timeSpanText().left(4), QStringLiteral("2:30"));
            QCOMPARE(placed(b.planner, "2"), QStringLiteral("1:0-2"));
            QCOMPARE(b.planner.findItem("2")->ItemRealStartTime.time(), QTime(2, 30));
            QCOMPARE(placed(b.planner, "3"), QStringLiteral("2:0-4"));

            // Autumn: 2026-10-25 has 25 hours on a clock, 24 on the board.
            b.source->setDay(QDate(2026, 10, 26));
            QCOMPARE(placed(b.planner, "4"), QStringLiteral("0:0-4"));
            QCOMPARE(placed(b.planner, "5"), QStringLiteral("H1"));
            QCOMPARE(b.planner.findItem("5")->ItemRealStartTime.time(), QTime(2, 30));
        }
        if (oldTz.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", oldTz);
        tzset();
    }

    // A week with another resource count: the before-read step changes the
    // count, the board reads again inside that read, and the outer read goes
    // on over the same items. One item per placed row and per copy remains.
    void resourceCountChangeReadsTwice()
    {
        BoardFixture fx;
        addStandardResources(fx);
        fx.addResource(40, QStringLiteral("Slip"), 4, QDate(2026, 12, 21));
        fx.addRow(1, "2026-12-15 08:00:00", "2026-12-15 09:00:00", 20);
        fx.addRow(2, "2026-12-22 08:00:00", "2026-12-22 09:00:00", 40);
        fx.addRow(3, "2026-12-21 08:00:00", "2026-12-23 10:00:00", 30);
        fx.addRow(4, "2026-12-24 10:00:00", "2026-12-24 12:00:00", 10);
        fx.open();
        Board b(fx);
        b.source->setDay(kMonday);
        b.source->setActive(true);
        QCOMPARE(b.source->NumberOfResources(), 3);
        QCOMPARE(fx.beforeReads, 1);
        QCOMPARE(fx.fieldsToItem, 1);
        QCOMPARE(b.planner.Positions(), 15);

        fx.beforeReads = 0;
        fx.fieldsToItem = 0;
        b.source->setDay(QDate(2026, 12, 21));
        QCOMPARE(b.source->NumberOfResources(), 4);
        QCOMPARE(b.planner.Positions(), 20);
        QCOMPARE(fx.beforeReads, 2);
        QCOMPARE(fx.fieldsToItem, 2 * 3);
        QCOMPARE(placed(b.planner, "2"), QStringLiteral("7:4-8"));
        QCOMPARE(placed(b.planner, "3"), QStringLiteral("H10,H2,H6"));
        QCOMPARE(placed(b.planner, "4"), QStringLiteral("12:12-20"));
        const QMap<QString, int> perKey = itemsPerKey(b.planner);
        QCOMPARE(perKey, (QMap<QString, int>{{"2", 1}, {"3", 3}, {"4", 1}}));
        QCOMPARE(b.planner.Header.Captions.mid(0, 5),
                 (QStringList{"Svets", "Kant", "Lack", "Slip", "Svets"}));
        QCOMPARE(b.planner.Header.GroupCaptions,
                 (QStringList{"2026-12-21", "2026-12-22", "2026-12-23", "2026-12-24", "2026-12-25"}));

        // Back: the count changes again, again two reads.
        fx.beforeReads = 0;
        b.source->setDay(kMonday);
        QCOMPARE(fx.beforeReads, 2);
        QCOMPARE(itemsPerKey(b.planner), (QMap<QString, int>{{"1", 1}}));
        // The same count: one read.
        fx.beforeReads = 0;
        fx.refresh();
        QCOMPARE(fx.beforeReads, 1);
    }

    // No resource rows: the board keeps its columns, names are empty, and a
    // row's resource number is its resource index; a number beyond the
    // columns is not shown.
    void emptyResourceList()
    {
        BoardFixture fx;
        fx.addResource(10, "Svets", 1, QDate(), QDate(2026, 12, 21));
        fx.addResource(20, "Kant", 2, QDate(), QDate(2026, 12, 21));
        fx.addRow(1, "2026-12-22 08:00:00", "2026-12-22 09:00:00", 1);
        fx.addRow(2, "2026-12-22 08:00:00", "2026-12-22 09:00:00", 7);
        fx.addRow(3, "2026-12-23 08:00:00", "2026-12-23 09:00:00", 10);
        fx.open();
        Board b(fx);
        b.source->setDay(kMonday);
        b.source->setActive(true);
        QCOMPARE(b.source->NumberOfResources(), 2);
        b.source->setDay(QDate(2026, 12, 21));
        QCOMPARE(b.source->NumberOfResources(), 2);
        QCOMPARE(b.planner.Positions(), 10);
        QCOMPARE(b.planner.Header.Captions, QStringList(10, QString()));
        QCOMPARE(placed(b.planner, "1"), QStringLiteral("3:4-8"));
        QCOMPARE(placed(b.planner, "2"), QString());
        QCOMPARE(placed(b.planner, "3"), QString());
        // Such a column stands for no machine: a move is refused and nothing
        // is written, where it would store the column index as a resource id.
        QVERIFY(!b.source->columnHasResource(3));
        PlannerItem *one = b.planner.findItem("1");
        QVERIFY(!b.planner.canMoveByKey(one, 1, 0));
        QVERIFY(!b.planner.canMoveByKey(one, 0, 1));
        b.planner.moveItem(one, 4, 6, Planner::MoveByMouse);
        QCOMPARE(placed(b.planner, "1"), QStringLiteral("3:4-8"));
        QVERIFY_THROWS_EXCEPTION(AppError, b.source->writeItem(one, one->ItemRealStartTime, one->ItemRealEndTime));
        QCOMPARE(fx.stored(1), (QStringList{"2026-12-22 08:00:00", "2026-12-22 09:00:00", "1"}));
    }

    // Two boards on one resource set, each reading its own week: each keeps
    // the resources of its own week for names, placement and writes. An
    // opening of the set outside a board's before-read changes no board.
    void eachBoardKeepsItsOwnResources()
    {
        BoardFixture fx;
        fx.addResource(10, "Svets", 1, QDate(), QDate(2026, 12, 21));
        fx.addResource(20, "Kant", 2, QDate(), QDate(2026, 12, 21));
        fx.addResource(30, "Lack", 3, QDate(), QDate(2026, 12, 21));
        fx.addResource(40, "Slip", 4, QDate(2026, 12, 21));
        fx.addRow(1, "2026-12-15 08:00:00", "2026-12-15 09:00:00", 20);
        fx.addRow(2, "2026-12-22 08:00:00", "2026-12-22 09:00:00", 40);
        fx.open();
        Board first(fx);
        Board second(fx);
        first.source->setDay(kMonday);
        second.source->setDay(QDate(2026, 12, 21));
        first.source->setActive(true);
        second.source->setActive(true); // reads after the first board
        QCOMPARE(first.source->resources().size(), 3);
        QCOMPARE(second.source->resources().size(), 1);
        QCOMPARE(first.planner.Header.Captions.mid(0, 4), (QStringList{"Svets", "Kant", "Lack", "Svets"}));
        QCOMPARE(second.planner.Header.Captions, QStringList(5, "Slip"));
        QCOMPARE(placed(first.planner, "1"), QStringLiteral("4:4-8"));

        // Right, then a drag to Wednesday's first column: the first board's ids.
        PlannerItem *one = first.planner.findItem("1");
        QVERIFY(first.planner.canMoveByKey(one, 1, 0));
        first.planner.moveItem(one, 5, one->ItemBegin, Planner::MoveHorizontal);
        QCOMPARE(fx.stored(1), (QStringList{"2026-12-15 08:00:00", "2026-12-15 09:00:00", "30"}));
        first.planner.moveItem(one, 6, one->ItemBegin + 1, Planner::MoveByMouse);
        QCOMPARE(fx.stored(1), (QStringList{"2026-12-16 08:15:00", "2026-12-16 09:15:00", "10"}));

        // The set opened for no week (as at start): neither board rebuilds.
        fx.resources->close();
        fx.resources->setParam(QStringLiteral("@Datum"), QVariant());
        fx.resources->open();
        QCOMPARE(fx.resources->recordCount(), 4);
        QCOMPARE(first.source->resources().size(), 3);
        QCOMPARE(second.source->resources().size(), 1);
        QCOMPARE(second.planner.Header.Captions, QStringList(5, "Slip"));

        // A refresh reads both again, each with its own week.
        fx.refresh();
        QCOMPARE(first.source->resources().size(), 3);
        QCOMPARE(placed(first.planner, "1"), QStringLiteral("6:5-9"));
        QCOMPARE(placed(second.planner, "2"), QStringLiteral("1:4-8"));
    }

    // A resource row whose Id is -1 gets no entry: later entries move up and
    // the last column of each day has no name.
    void resourceWithoutId()
    {
        BoardFixture fx;
        fx.addResource(10, "Svets", 1);
        fx.addResource(-1, "Paus", 2);
        fx.addResource(30, "Lack", 3);
        fx.addRow(1, "2026-12-14 08:00:00", "2026-12-14 09:00:00", 30);
        fx.addRow(2, "2026-12-14 08:00:00", "2026-12-14 09:00:00", -1);
        fx.open();
        Board b(fx);
        b.source->setDay(kMonday);
        b.source->setActive(true);
        QCOMPARE(b.source->NumberOfResources(), 3);
        QCOMPARE(b.planner.Header.Captions.mid(0, 4), (QStringList{"Svets", "Lack", "", "Svets"}));
        QCOMPARE(placed(b.planner, "1"), QStringLiteral("1:4-8"));
        QCOMPARE(placed(b.planner, "2"), QString());
        QVERIFY(!b.source->columnHasResource(2));
    }

    void boardStates()
    {
        BoardFixture fx;
        addStandardResources(fx);
        fx.addRow(1, "2026-12-15 08:00:00", "2026-12-15 09:00:00", 20);
        fx.addRow(2, "2026-12-22 08:00:00", "2026-12-22 09:00:00", 20);
        fx.open();
        Board b(fx);
        // Inactive: no reads, but the header follows the day.
        b.source->setDay(kMonday);
        fx.refresh();
        QCOMPARE(fx.beforeReads, 0);
        QCOMPARE(b.planner.itemCount(), 0);
        QCOMPARE(b.planner.Header.GroupCaptions.first(), QStringLiteral("2026-12-14"));

        b.source->setActive(true);
        QCOMPARE(fx.beforeReads, 1);
        QCOMPARE(b.planner.itemCount(), 1);
        b.source->setDay(QDateTime(kMonday, QTime(13, 0), Qt::UTC)); // the same date: nothing
        QCOMPARE(fx.beforeReads, 1);

        fx.planning->close();
        QCOMPARE(b.planner.itemCount(), 0);
        fx.planning->open();
        QCOMPARE(fx.beforeReads, 2);
        QCOMPARE(b.planner.itemCount(), 1);

        b.source->setDay(QDate(2026, 12, 21));
        QCOMPARE(fx.beforeReads, 3);
        QCOMPARE(b.planner.findItem("2")->ItemPos, 4);
        QVERIFY(!b.planner.findItem("1"));

        b.source->setActive(false);
        QCOMPARE(b.planner.itemCount(), 0);
        fx.refresh();
        QCOMPARE(fx.beforeReads, 3);
        b.source->setNumberOfResources(0);
        b.source->setNumberOfResources(5);
        QCOMPARE(b.planner.Positions(), 25);
        QCOMPARE(fx.beforeReads, 3);
    }

    void currentColumns_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<int>("first");
        QTest::newRow("Wednesday") << QDate(2026, 12, 16) << kMonday << 6;
        QTest::newRow("Monday") << kMonday << kMonday << 0;
        QTest::newRow("Friday") << QDate(2026, 12, 18) << kMonday << 12;
        QTest::newRow("Saturday") << QDate(2026, 12, 19) << kMonday << -1;
        QTest::newRow("next week's board") << QDate(2026, 12, 16) << QDate(2026, 12, 21) << -1;
    }
    void currentColumns()
    {
        QFETCH(QDate, today);
        QFETCH(QDate, day);
        QFETCH(int, first);
        Clock::setFixed(wallClock(today, QTime(9, 0)));
        BoardFixture fx;
        addStandardResources(fx);
        fx.open();
        Board b(fx);
        b.source->setDay(day);
        b.source->setActive(true);
        QCOMPARE(b.planner.currentColumnFirst(), first);
        QCOMPARE(b.planner.currentColumnCount(), first < 0 ? 0 : 3);
    }

    // A refresh from inside a handler (a timer inside a message box): the
    // running read stops, the board reads afterwards, and nothing reads
    // rows of a closed set or an item that is gone.
    void refreshInsideHandler()
    {
        BoardFixture fx;
        addStandardResources(fx);
        for (int i = 1; i <= 4; ++i)
            fx.addRow(i, QStringLiteral("2026-12-1%1 08:00:00").arg(4 + i), QStringLiteral("2026-12-1%1 09:00:00").arg(4 + i), 10);
        fx.open();
        Board b(fx);
        const auto look = b.source->OnFieldsToItem;
        QPointer<PlannerItem> held;
        bool refreshed = false;
        b.source->OnFieldsToItem = [&](DaySource *s, const DataRow &f, PlannerItem *item) {
            look(s, f, item);
            if (!refreshed) {
                refreshed = true;
                held = item;
                fx.refresh();
                QVERIFY(held); // still there while its handler runs
            }
        };
        b.source->setDay(kMonday);
        b.source->setActive(true);
        QCOMPARE(fx.beforeReads, 2);
        QCOMPARE(itemsPerKey(b.planner), (QMap<QString, int>{{"1", 1}, {"2", 1}, {"3", 1}, {"4", 1}}));
        // The abandoned read's item is gone, or, built anew by the read
        // after it, the one item of its row.
        QVERIFY(!held || held == b.planner.findItem(QStringLiteral("1")));
        QVERIFY(!b.planner.isUpdating());
    }

    // New rows of the same statement (the minute's refresh) bring the items
    // up to date: rows as before keep their items untouched, a changed row
    // is built anew as a new item would be, a gone row's item goes, a new
    // row gets one.
    void refreshUpdatesInPlace_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<KeyCounts>("keys");
        QTest::addColumn<QStringList>("rebuilt");
        const QMap<QString, int> same{{"1", 1}, {"2", 1}, {"3", 3}};
        QTest::newRow("nothing") << QString() << same << QStringList();
        QTest::newRow("times") << "UPDATE Planering SET Starttid = '2026-12-15 10:00:00' WHERE Id = 2" << same
                               << QStringList{"2"};
        QTest::newRow("colour gone") << "UPDATE Planering SET Color = NULL WHERE Id = 1" << same << QStringList{"1"};
        QTest::newRow("row gone") << "DELETE FROM Planering WHERE Id = 2"
                                  << QMap<QString, int>{{"1", 1}, {"3", 3}} << QStringList();
        QTest::newRow("new row")
            << "INSERT INTO Planering (Id, Starttid, Sluttid, ResursId, Beteckning) VALUES (4, '2026-12-17 08:00:00', '2026-12-17 09:00:00', 20, 'Ny')"
            << QMap<QString, int>{{"1", 1}, {"2", 1}, {"3", 3}, {"4", 1}} << QStringList{"4"};
        QTest::newRow("several days, shorter")
            << "UPDATE Planering SET Sluttid = '2026-12-15 12:00:00' WHERE Id = 3"
            << QMap<QString, int>{{"1", 1}, {"2", 1}, {"3", 2}} << QStringList{"3"};
    }
    void refreshUpdatesInPlace()
    {
        QFETCH(QString, change);
        QFETCH(KeyCounts, keys);
        QFETCH(QStringList, rebuilt);
        BoardFixture fx;
        addStandardResources(fx);
        fx.addRow(1, "2026-12-14 08:00:00", "2026-12-14 09:00:00", 10, QStringLiteral("Svets"), 501, QStringLiteral("$000000FF"), 1, 2);
        fx.addRow(2, "2026-12-15 08:00:00", "2026-12-15 09:00:00", 20, QStringLiteral("Kant"), 502);
        fx.addRow(3, "2026-12-14 10:00:00", "2026-12-16 12:00:00", 30, QStringLiteral("Lack"), 503);
        fx.open();
        Board b(fx);
        QStringList built;
        const auto look = b.source->OnFieldsToItem;
        b.source->OnFieldsToItem = [&](DaySource *s, const DataRow &f, PlannerItem *item) {
            built << item->DBKey;
            look(s, f, item);
        };
        b.source->setDay(kMonday);
        b.source->setActive(true);
        QMap<QString, QPointer<PlannerItem>> before;
        for (PlannerItem *item : b.planner.items()) {
            if (!item->isHeaderCopy())
                before.insert(item->DBKey, item);
        }
        const QString unchangedLook = placed(b.planner, QStringLiteral("1"));
        const quint64 generation = b.planner.itemsGeneration();

        if (!change.isEmpty())
            fx.exec(change);
        built.clear();
        fx.planning->adoptRows(fx.planning->fetchRows());

        QCOMPARE(itemsPerKey(b.planner), keys);
        QCOMPARE(built, rebuilt);
        QVERIFY(!b.planner.isUpdating());
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (!keys.contains(it.key()))
                QVERIFY(!b.planner.hasItem(it.value()));
            else if (!rebuilt.contains(it.key()))
                QCOMPARE(b.planner.findItem(it.key()), it.value().data()); // the same item, untouched
        }
        if (change.isEmpty())
            QCOMPARE(b.planner.itemsGeneration(), generation);
        if (QTest::currentDataTag() == QByteArray("colour gone"))
            QCOMPARE(b.planner.findItem(QStringLiteral("1"))->CaptionBkg, b.planner.DefaultItem.CaptionBkg);
        else
            QCOMPARE(placed(b.planner, QStringLiteral("1")), unchangedLook);
        if (QTest::currentDataTag() == QByteArray("times"))
            QCOMPARE(b.planner.findItem(QStringLiteral("2"))->ItemRealStartTime,
                     wallClock(QDate(2026, 12, 15), QTime(10, 0)));
    }

    // A job moved by hand whose write never came stands where its row says
    // after the next read, though the row did not change.
    void readPutsBackAMoveNotStored()
    {
        BoardFixture fx;
        addStandardResources(fx);
        fx.addRow(1, "2026-12-14 08:00:00", "2026-12-14 09:00:00", 10);
        fx.open();
        Board b(fx);
        b.source->setDay(kMonday);
        b.source->setActive(true);
        PlannerItem *item = b.planner.findItem(QStringLiteral("1"));
        QVERIFY(item);
        const QString where = placed(b.planner, QStringLiteral("1"));
        b.planner.OnItemMove = [](Planner *, PlannerItem *, int, int, int, int, int, int) { throw AbortError(); };
        QVERIFY_THROWS_EXCEPTION(AbortError, b.planner.moveItem(item, 1, item->ItemBegin + 8, Planner::MoveByMouse));
        QVERIFY(placed(b.planner, QStringLiteral("1")) != where);
        fx.planning->adoptRows(fx.planning->fetchRows());
        QCOMPARE(placed(b.planner, QStringLiteral("1")), where);
    }

    // A read asked for during a read runs after it, not inside it.
    void readDuringReadRunsAfter()
    {
        BoardFixture fx;
        addStandardResources(fx);
        fx.addRow(1, "2026-12-14 08:00:00", "2026-12-14 09:00:00", 10);
        fx.addRow(2, "2026-12-15 08:00:00", "2026-12-15 09:00:00", 10);
        fx.open();
        Board b(fx);
        QStringList trace;
        const auto before = b.source->OnBeforeItemsRead;
        const auto look = b.source->OnFieldsToItem;
        b.source->OnBeforeItemsRead = [&](DaySource *s) {
            trace << "B";
            before(s);
            if (trace.count("B") == 1)
                s->readItems();
        };
        b.source->OnFieldsToItem = [&](DaySource *s, const DataRow &f, PlannerItem *item) {
            trace << "F" + item->DBKey;
            look(s, f, item);
        };
        b.source->setDay(kMonday);
        b.source->setActive(true);
        // The second read finds the rows as the first placed them.
        QCOMPARE(trace, (QStringList{"B", "F1", "F2", "B"}));
        QCOMPARE(b.planner.itemCount(), 2);
    }

    // A time text that is no date ends the read at its row, wherever the row
    // lies (a read visits only the rows that can reach its week, but always
    // those whose text does not parse); the error travels on; the board reads
    // normally once the text is put right.
    void badTimeEndsRead_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("bad");
        QTest::addColumn<QString>("fixedEnd");
        QTest::addColumn<int>("itemsAfterFix");
        QTest::newRow("bad end in the week") << "2026-12-15 08:00:00" << "15 dec kl 9" << "15 dec kl 9"
                                             << "2026-12-15 09:00:00" << 4;
        QTest::newRow("bad end, start a year before") << "2025-12-15 08:00:00" << "sju" << "sju"
                                                      << "2025-12-15 09:00:00" << 3;
        QTest::newRow("bad start, end a year after") << "klockan sju" << "2027-12-15 09:00:00" << "klockan sju"
                                                     << "2027-12-15 09:00:00" << 3;
    }
    void badTimeEndsRead()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, bad);
        QFETCH(QString, fixedEnd);
        QFETCH(int, itemsAfterFix);
        BoardFixture fx;
        addStandardResources(fx);
        fx.addRow(1, "2026-12-14 08:00:00", "2026-12-14 09:00:00", 10);
        fx.addRow(2, "2026-12-15 08:00:00", "2026-12-15 09:00:00", 10);
        fx.addRow(3, start, end, 20);
        fx.addRow(4, "2026-12-16 08:00:00", "2026-12-16 09:00:00", 10);
        fx.open();
        Board b(fx);
        b.source->setDay(kMonday);
        QString message;
        try {
            b.source->setActive(true);
        } catch (const ConvertError &e) {
            message = e.message();
        }
        QCOMPARE(message, QStringLiteral("'%1' is not a valid date and time").arg(bad));
        QCOMPARE(itemsPerKey(b.planner), (QMap<QString, int>{{"1", 1}, {"2", 1}}));
        QVERIFY(!b.planner.isUpdating());
        QVERIFY(!b.source->isReading());

        fx.exec(QStringLiteral("UPDATE Planering SET Starttid = '%1', Sluttid = '%2' WHERE Id = 3")
                    .arg(start == bad ? QStringLiteral("2027-12-15 08:00:00") : start, fixedEnd));
        fx.refresh();
        QCOMPARE(b.planner.itemCount(), itemsAfterFix);
    }

    // An error from the fields-to-item handler (a colour that is no colour):
    // the row's item keeps what the handler had set before it failed.
    void handlerErrorEndsRead()
    {
        BoardFixture fx;
        addStandardResources(fx);
        fx.addRow(1, "2026-12-14 08:00:00", "2026-12-14 09:00:00", 10, "Ram", 4711, "$00FFAA00", 3, 8);
        fx.addRow(2, "2026-12-15 08:00:00", "2026-12-15 09:00:00", 10, "Balk", 4712, "$00GGHHII", 1, 8);
        fx.addRow(3, "2026-12-16 08:00:00", "2026-12-16 09:00:00", 10, "Pelare", 4713, "", 0, 5);
        fx.open();
        Board b(fx);
        b.source->setDay(kMonday);
        QVERIFY_THROWS_EXCEPTION(ConvertError, b.source->setActive(true));
        QCOMPARE(b.planner.itemCount(), 2);
        const PlannerItem *first = b.planner.findItem("1");
        QCOMPARE(first->CaptionType, ctText);
        QCOMPARE(first->CaptionText, QStringLiteral("4711  Ram"));
        QCOMPARE(first->CaptionBkg, TColor(0x00AAFF));
        QCOMPARE(first->Completion, 38);
        const PlannerItem *failed = b.planner.findItem("2");
        QCOMPARE(failed->CaptionType, ctTimeText);
        QCOMPARE(failed->CaptionText, QStringLiteral("Balk 4712"));
        QCOMPARE(failed->Completion, 12);
        QCOMPARE(failed->CaptionBkg, clGrayText);
    }

    // Synchronising removes the items whose rows are gone and keeps the rest,
    // header copies included.
    void synchronise()
    {
        BoardFixture fx;
        addStandardResources(fx);
        fx.addRow(1, "2026-12-14 08:00:00", "2026-12-14 09:00:00", 10);
        fx.addRow(2, "2026-12-15 08:00:00", "2026-12-15 09:00:00", 20);
        fx.addRow(3, "2026-12-14 08:00:00", "2026-12-16 09:00:00", 30);
        fx.open();
        Board b(fx);
        b.source->setDay(kMonday);
        b.source->setActive(true);
        QCOMPARE(b.planner.itemCount(), 5);
        b.source->SynchDBItems();
        QCOMPARE(b.planner.itemCount(), 5);

        fx.exec("DELETE FROM Planering WHERE Id = 2");
        DataSetSource otherSource;
        otherSource.sqliteText = QStringLiteral("SELECT Id FROM Planering");
        DataSet other(&fx.conn, "other", otherSource, {{"Id", FieldType::Integer}});
        other.open();
        fx.dsoPlanning.setDataSet(&other);
        b.planner.SynchDBItems();
        fx.dsoPlanning.setDataSet(fx.planning.get());
        QCOMPARE(itemsPerKey(b.planner), (QMap<QString, int>{{"1", 1}, {"3", 3}}));
    }

    // An item's Update writes its row, reads that row alone and selects it.
    void updateWritesAndRereads()
    {
        BoardFixture fx;
        addStandardResources(fx);
        fx.addRow(1, "2026-12-15 07:05:00", "2026-12-15 08:10:00", 10);
        fx.addRow(2, "2026-12-16 08:00:00", "2026-12-16 09:00:00", 10);
        fx.open();
        Board b(fx);
        b.source->setDay(kMonday);
        b.source->setActive(true);
        fx.beforeReads = 0;
        fx.fieldsToItem = 0;
        PlannerItem *item = b.planner.findItem("1");
        item->ItemPos = 5; // Tuesday, Lack
        item->ItemRealStartTime = wallClock(QDate(2026, 12, 17), QTime(10, 0));
        item->ItemRealEndTime = wallClock(QDate(2026, 12, 17), QTime(11, 30));
        item->Update();
        QCOMPARE(fx.stored(1), (QStringList{"2026-12-17 10:00:00", "2026-12-17 11:30:00", "30"}));
        // Re-read alone: no before-read step, one look built, placed from the stored values.
        QCOMPARE(fx.beforeReads, 0);
        QCOMPARE(fx.fieldsToItem, 1);
        QCOMPARE(placed(b.planner, "1"), QStringLiteral("11:12-18"));
        QCOMPARE(b.planner.selectedItem(), item);
        QCOMPARE(fx.planning->recNo(), 0);

        // A row moved out of the board: its item goes.
        PlannerItem *other = b.planner.findItem("2");
        other->ItemRealStartTime = wallClock(QDate(2026, 12, 22), QTime(10, 0));
        other->ItemRealEndTime = wallClock(QDate(2026, 12, 22), QTime(11, 0));
        other->Update();
        QVERIFY(!b.planner.findItem("2"));
        QCOMPARE(fx.stored(2).first(), QStringLiteral("2026-12-22 10:00:00"));
    }
};

QTEST_MAIN(TestDaySource)
#include "tst_daysource.moc"
