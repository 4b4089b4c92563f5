/*
 * Builds demo SQLite files with DemoDb in a temporary folder and checks them through SQL and
 * through the procedures stored in them. initTestCase() makes one demo file that the procedure and
 * content tests open, while the generation tests make files of their own with other dates, seeds
 * and sizes. Expected weeks come from boardMonday(), and rows are compared with date texts that
 * sort in time order. The last tests cover refused calls and check that no file is left behind and
 * that existing content stays as it was.
 */
#include "core/AppError.h"
#include "core/funclib.h"
#include "db/ContractSchema.h"
#include "db/DemoDb.h"
#include "tests/db/TestDb.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <sqlite3.h>

#include <memory>

namespace {

// A Wednesday; the board's current week starts on Monday 2025-03-10.
const QDate kToday(2025, 3, 12);

// Gives the Monday of the week the board shows for a day. Going through tomorrow moves Sunday
// alone to the coming week: Sunday 2025-03-16 becomes Monday the 17th, weekday 1, and stays there,
// while Saturday the 15th becomes Sunday the 16th, weekday 7, and goes back six days to the 10th.
QDate boardMonday(const QDate &today)
{
    const QDate tomorrow = today.addDays(1);
    return tomorrow.addDays(1 - tomorrow.dayOfWeek());
}

// The zero-padded form makes text order equal to date order, which the range conditions in the SQL
// depend on. A bare date also sorts before the same date with a time after it, so >= '2025-03-10'
// takes in '2025-03-10 00:00:00' and < '2025-03-17' leaves out all of the 17th.
QString dayText(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// The demo's file, with its procedures run as the data layer runs them.
class Db : public TestDb
{
public:
    using TestDb::TestDb;

    // Fetches the stored text of one procedure with its @name parameters untouched. An unknown
    // name ends the whole program through qFatal, so callers can use the result unchecked; QVERIFY
    // would not compile here, since it returns without a value.
    QString body(const QString &name) const
    {
        QSqlQuery q(db());
        q.prepare(QStringLiteral("SELECT Body FROM StoredProcedures WHERE Name = ?"));
        q.addBindValue(name);
        if (!q.exec() || !q.next())
            qFatal("no procedure %s", qPrintable(name));
        return q.value(0).toString();
    }

    // Runs a procedure body the way the data layer does: @name becomes :name, bound by name.
    QSqlQuery procedure(const QString &name, const QVariantMap &params) const
    {
        QString sql = body(name);
        // Turns @datum into :datum, for example. The replacement runs over the whole text, so an
        // @word inside a string literal or a comment of a procedure would be changed as well.
        sql.replace(QRegularExpression(QStringLiteral("@(\\w+)")), QStringLiteral(":\\1"));
        QSqlQuery q(db());
        if (!q.prepare(sql))
            qFatal("%s: %s", qPrintable(name), qPrintable(q.lastError().text()));
        // The keys are bare parameter names and get their colon here, so callers pass datum and
        // not :datum. Names must match the spelling in the procedure body.
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            q.bindValue(QLatin1Char(':') + it.key(), it.value());
        if (!q.exec())
            qFatal("%s: %s", qPrintable(name), qPrintable(q.lastError().text()));
        // The query has been executed but stands before its first row: callers can read its record
        // at once, but must call next() before they read a value.
        return q;
    }

    // Takes the ids from the procedure's first column and keeps them in the order they arrive. The
    // datum is a QVariant so that tests can bind a text, a date, a date-time or null through the
    // same path.
    QList<int> resources(const QVariant &datum) const
    {
        QSqlQuery q = procedure(QStringLiteral("ResourceDatasource"), {{QStringLiteral("datum"), datum}});
        QList<int> ids;
        while (q.next())
            ids.append(q.value(0).toInt());
        return ids;
    }

};

// Flattens the listed tables into one text line per row, so that two databases can be compared as
// string lists. A table not named here is not compared, so a new table has to be added for the
// determinism and refusal tests to notice it.
QStringList dump(const Db &db)
{
    QStringList out;
    const char *const tables[] = {"Kund", "Personal", "Resurs", "Artikel", "Orderhuvud", "OrderRad",
                                  "Planering", "Veckodagar", "StoredProcedures"};
    for (const char *table : tables) {
        // Without a fixed order SQLite may return rows as it likes, and equal databases could then
        // give different lists. Ordering by rowid keeps the comparison repeatable.
        QSqlQuery q = db.query(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(QLatin1String(table)));
        while (q.next()) {
            // The table name comes first in each line; determinism() relies on that to pick out
            // the Planering lines with a filter.
            QStringList row{QLatin1String(table)};
            // Null gets a mark of its own, because toString() gives an empty text for it and a
            // null would then look the same as an empty string.
            for (int i = 0; i < q.record().count(); ++i)
                row << (q.isNull(i) ? QStringLiteral("<null>") : q.value(i).toString());
            out << row.join(QLatin1Char('|'));
        }
    }
    return out;
}

// A size of 0 asks for no particular number and leaves the choice to the generator. The date has
// no default, so a test has to say which day it builds for.
DemoDb::Options options(const QDate &today, quint32 seed = 1, int planningRows = 0, int orderRows = 0)
{
    DemoDb::Options o;
    o.today = today;
    o.seed = seed;
    o.planningRows = planningRows;
    o.orderRows = orderRows;
    return o;
}

// Options for a workshop of another size, with date and seed held fixed so that runs differ in the
// sizes alone. Zero again means that nothing special is asked for; the refusal test passes
// negative values through here unchanged.
DemoDb::Options workshop(int resources, int shownWeekRows, int laterWeeks, int planningRows = 0, int orderRows = 0)
{
    DemoDb::Options o = options(kToday, 11, planningRows, orderRows);
    o.resources = resources;
    o.shownWeekRows = shownWeekRows;
    o.laterWeeks = laterWeeks;
    return o;
}

} // namespace

// Qt Test runs the private slots as tests in the order they are declared. A slot ending in _data
// is not a test itself: it fills the table of cases for the slot of the same name, which then runs
// once per row and reads its columns with QFETCH. The column names and types in such a pair must
// agree.
class TestDemoDb : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before the other slots, and skips them if it fails.
    void initTestCase();

    void determinism_data();
    void determinism();
    void weeksAroundToday_data();
    void weeksAroundToday();
    void requestedSizes_data();
    void requestedSizes();
    void biggerWorkshop_data();
    void biggerWorkshop();
    void biggerWorkshopRefused_data();
    void biggerWorkshopRefused();

    void resourcesChangeBetweenWeeks();
    void resourceDatasourceDatumForms_data();
    void resourceDatasourceDatumForms();
    void resourceDatasourceWithoutDatum();
    void orderKvarAttTillverkaColumns();
    void orderKvarAttTillverkaFilter_data();
    void orderKvarAttTillverkaFilter();
    void declaredTypes_data();
    void declaredTypes();

    void ordersAndReports();
    void colours();
    void planningTimes();
    void workingHours();

    void createDemoFileRefusesExistingFile();
    void createDemoFileLeavesNothingOnFailure();
    void filledDatabaseIsRefused();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // The folder is removed with its content when the test object is destroyed, so the tests do
    // not delete their files. Within one run the files do share the folder, so each test needs
    // file names of its own.
    QTemporaryDir m_dir;
    // Path of the shared demo file. Several tests open it, so none of them may change its rows.
    QString m_demo;
};

// Creates the shared demo file for kToday with the default seed and sizes. Tests that need another
// date, seed or size must make their own file, because the expectations elsewhere are tied to this
// one.
void TestDemoDb::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_demo = path(QStringLiteral("demo.sqlite"));
    DemoDb::createDemoFile(m_demo, options(kToday));
}

// ---------------------------------------------------------------- generation

void TestDemoDb::determinism_data()
{
    // File A is the same in each case: kToday, seed 7 and no resource count given. The columns
    // describe file B and say whether it must match. Asking for ten resources must equal asking
    // for none, since ten is what the demo has anyway.
    QTest::addColumn<QDate>("dateB");
    QTest::addColumn<quint32>("seedB");
    QTest::addColumn<int>("resourcesB");
    QTest::addColumn<bool>("identical");
    QTest::newRow("same date and seed") << kToday << 7u << 0 << true;
    QTest::newRow("the demo's ten resources asked for") << kToday << 7u << 10 << true;
    QTest::newRow("other seed") << kToday << 8u << 0 << false;
    QTest::newRow("other date") << kToday.addDays(1) << 7u << 0 << false;
}

void TestDemoDb::determinism()
{
    QFETCH(QDate, dateB);
    QFETCH(quint32, seedB);
    QFETCH(int, resourcesB);
    QFETCH(bool, identical);
    // The row's tag goes into both names, because createDemoFile() refuses a path that exists and
    // the cases run in the same folder.
    const QString a = path(QStringLiteral("det-a-%1.sqlite").arg(QTest::currentDataTag()));
    const QString b = path(QStringLiteral("det-b-%1.sqlite").arg(QTest::currentDataTag()));
    DemoDb::createDemoFile(a, options(kToday, 7));
    DemoDb::Options optionsB = options(dateB, seedB);
    optionsB.resources = resourcesB;
    DemoDb::createDemoFile(b, optionsB);
    const QStringList dumpA = dump(Db(a));
    const QStringList dumpB = dump(Db(b));
    // Guards the comparison below: two empty or nearly empty dumps would be equal without proving
    // anything.
    QVERIFY(dumpA.size() > 1000);
    if (identical) {
        QCOMPARE(dumpB, dumpA);
    } else {
        // When the files must differ, the difference has to be in the planning rows. Comparing
        // whole dumps would let a change in some other table pass as enough.
        QStringList planA = dumpA.filter(QRegularExpression(QStringLiteral("^Planering\\|")));
        QStringList planB = dumpB.filter(QRegularExpression(QStringLiteral("^Planering\\|")));
        QVERIFY(!planA.isEmpty());
        QVERIFY(planA != planB);
    }
}

// The days cover the edges of boardMonday(): a Monday stays in its own week, a Saturday still
// belongs to the week before it, a Sunday moves on to 2025-03-17, and 2024-12-31 gives Monday
// 2024-12-30, a week that spans two years.
void TestDemoDb::weeksAroundToday_data()
{
    QTest::addColumn<QDate>("today");
    QTest::newRow("wednesday") << kToday;
    QTest::newRow("monday") << QDate(2025, 3, 10);
    QTest::newRow("saturday") << QDate(2025, 3, 15);
    QTest::newRow("sunday shows the coming week") << QDate(2025, 3, 16);
    QTest::newRow("over new year") << QDate(2024, 12, 31);
}

// The board's current week and the two after it are full, earlier weeks hold
// some rows, and every row sits on a resource that is in use in its week.
void TestDemoDb::weeksAroundToday()
{
    QFETCH(QDate, today);
    const QString file = path(QStringLiteral("weeks-%1.sqlite").arg(dayText(today)));
    DemoDb::createDemoFile(file, options(today));
    Db db(file);
    const QDate monday = boardMonday(today);

    // Week 0 is the board's current week. For kToday the eight weeks start on 2025-02-03 and end
    // before 2025-03-31, the same limits as in the check after the loop. That check tests the
    // upper limit on the end time, so a row that starts in the last week and runs past it is
    // caught too.
    for (int week = -5; week <= 2; ++week) {
        const QDate from = monday.addDays(7 * week);
        // The procedure gets the week's Monday at midnight as text, the form that
        // resourceDatasourceDatumForms() compares the other forms with.
        const QList<int> inUse = db.resources(QString(dayText(from) + QStringLiteral(" 00:00:00")));
        QVERIFY2(inUse.size() >= 7, qPrintable(dayText(from)));
        QSqlQuery q = db.query(QStringLiteral("SELECT ResursId, substr(Starttid, 1, 10) FROM Planering"
                                              " WHERE Starttid >= '%1' AND Starttid < '%2'")
                                   .arg(dayText(from), dayText(from.addDays(7))));
        int rows = 0;
        QSet<int> resourcesUsed;
        QSet<QString> days;
        while (q.next()) {
            ++rows;
            QVERIFY2(inUse.contains(q.value(0).toInt()),
                     qPrintable(QStringLiteral("resource %1 not in use in week of %2").arg(q.value(0).toInt()).arg(dayText(from))));
            resourcesUsed.insert(q.value(0).toInt());
            days.insert(q.value(1).toString());
        }
        if (week >= 0) {
            QVERIFY2(rows >= 100, qPrintable(QStringLiteral("week %1: %2 rows").arg(week).arg(rows)));
            // Each row's resource was found in inUse above, so equal sizes mean that no resource
            // in use is left without work in the week.
            QCOMPARE(resourcesUsed.size(), inUse.size());
            // Counts the different dates on which rows start, so the work must begin on exactly
            // five days of the week.
            QCOMPARE(days.size(), 5);
        } else {
            QVERIFY2(rows > 0, qPrintable(QStringLiteral("week %1 is empty").arg(week)));
        }
    }
    // Nothing outside those eight weeks.
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM Planering WHERE Starttid < '%1' OR Sluttid >= '%2'")
                           .arg(dayText(monday.addDays(-35)), dayText(monday.addDays(21))))
                 .toInt(),
             0);

    // A finished and a started order on the current week's board, whatever day it is.
    const QString perOrder = QStringLiteral(
        "SELECT count(*) FROM (SELECT DISTINCT p.OrderhuvudId,"
        " (SELECT count(*) FROM OrderRad WHERE orderid = p.OrderhuvudId) n,"
        " (SELECT count(*) FROM OrderRad WHERE orderid = p.OrderhuvudId AND avrapporteradDatum IS NOT NULL) k"
        " FROM Planering p WHERE p.Starttid >= '%1' AND p.Starttid < '%2') WHERE %3");
    // Here n is the number of order rows and k the number reported. The test n > 0 is needed
    // because an order without rows has 0 = 0 and would pass as finished.
    QVERIFY(db.scalar(perOrder.arg(dayText(monday), dayText(monday.addDays(7)), QStringLiteral("n > 0 AND k = n"))).toInt() > 0);
    // At least one row reported and at least one still open makes the order a started one.
    QVERIFY(db.scalar(perOrder.arg(dayText(monday), dayText(monday.addDays(7)), QStringLiteral("k > 0 AND k < n"))).toInt() > 0);
    // Nobody has reported anything after today began.
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM OrderRad WHERE avrapporteradDatum >= '%1'").arg(dayText(today))).toInt(), 0);
    // The limit is the bare date, which sorts before any time on that day, so even a report
    // stamped today at midnight would be counted.
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM Planering WHERE Avrapporterad >= '%1'").arg(dayText(today))).toInt(), 0);
}

// Zero means that the size is left to the generator. The small cases ask for less than the demo
// would normally hold, the large ones for far more, and the first two columns together must be
// unique because they name the file.
void TestDemoDb::requestedSizes_data()
{
    QTest::addColumn<int>("planningRows");
    QTest::addColumn<int>("orderRows");
    QTest::newRow("fewer planning rows than the fixed ones") << 3 << 0;
    QTest::newRow("only the row without order, order rows asked") << 1 << 50;
    QTest::newRow("more planning rows") << 5000 << 0;
    QTest::newRow("more order rows") << 0 << 20000;
    QTest::newRow("both") << 6000 << 40000;
}

void TestDemoDb::requestedSizes()
{
    QFETCH(int, planningRows);
    QFETCH(int, orderRows);
    const QString file = path(QStringLiteral("size-%1-%2.sqlite").arg(planningRows).arg(orderRows));
    DemoDb::createDemoFile(file, options(kToday, 3, planningRows, orderRows));
    Db db(file);
    const int plan = db.scalar(QStringLiteral("SELECT count(*) FROM Planering")).toInt();
    const int rows = db.scalar(QStringLiteral("SELECT count(*) FROM OrderRad")).toInt();
    // A requested size must be met exactly. Without one, the demo's natural size is tested by a
    // lower limit alone.
    if (planningRows > 0)
        QCOMPARE(plan, planningRows);
    else
        QVERIFY(plan > 300);
    // With a large plan and no order size given, the order rows must grow along and outnumber the
    // planning rows. For the case with 3 planning rows nothing is required of their number.
    if (orderRows > 0)
        QCOMPARE(rows, orderRows);
    else if (planningRows > 100)
        QVERIFY(rows > planningRows);
    // Each order's rows are numbered 1..n without gaps.
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM (SELECT count(*) c, min(radnr) lo, max(radnr) hi"
                                      " FROM OrderRad GROUP BY orderid) WHERE lo <> 1 OR hi <> c"))
                 .toInt(),
             0);
    // Every planning and order row points at an order that exists.
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM Planering p WHERE p.OrderhuvudId IS NOT NULL"
                                      " AND NOT EXISTS (SELECT 1 FROM Orderhuvud o WHERE o.Id = p.OrderhuvudId)"))
                 .toInt(),
             0);
    // OrderRad gets no exception for null, unlike Planering above: a null orderid matches no
    // order, so NOT EXISTS holds and the row is counted as an error.
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM OrderRad r"
                                      " WHERE NOT EXISTS (SELECT 1 FROM Orderhuvud o WHERE o.Id = r.orderid)"))
                 .toInt(),
             0);
    // The cases with 1 and 3 planning rows are left out, since they cannot fill a week with 100
    // rows.
    if (planningRows == 0 || planningRows > 1000) {
        // The boards' weeks stay as full as in the demo.
        const QDate monday = boardMonday(kToday);
        QVERIFY(db.scalar(QStringLiteral("SELECT count(*) FROM Planering WHERE Starttid >= '%1' AND Starttid < '%2'")
                              .arg(dayText(monday), dayText(monday.addDays(7))))
                    .toInt()
                >= 100);
    }
}

// A zero in a column leaves that choice to the generator. The load of 4000 and that of 901 both
// leave a remainder when split over three weeks, so the uneven split is tested too.
void TestDemoDb::biggerWorkshop_data()
{
    QTest::addColumn<int>("resources");
    QTest::addColumn<int>("shownWeekRows");
    QTest::addColumn<int>("laterWeeks");
    QTest::addColumn<int>("planningRows");
    QTest::addColumn<int>("orderRows");
    // Fewer order rows than orders: many orders get none.
    QTest::newRow("forty machines, few order rows") << 40 << 4000 << 3 << 12000 << 8000;
    QTest::newRow("twelve machines, natural sizes") << 12 << 901 << 0 << 0 << 0;
    QTest::newRow("the demo's machines and later weeks") << 0 << 0 << 4 << 0 << 0;
}

// More machines, a given load on the boards' weeks and planned weeks after
// them: every row on a machine in use in its week, the load exactly as
// asked, and every order on or after the boards' weeks shown (with order rows).
void TestDemoDb::biggerWorkshop()
{
    QFETCH(int, resources);
    QFETCH(int, shownWeekRows);
    QFETCH(int, laterWeeks);
    QFETCH(int, planningRows);
    QFETCH(int, orderRows);
    const QString file = path(QStringLiteral("workshop-%1.sqlite").arg(QTest::currentDataTag()));
    DemoDb::createDemoFile(file, workshop(resources, shownWeekRows, laterWeeks, planningRows, orderRows));
    Db db(file);
    const QDate monday = boardMonday(kToday);

    // Ten is the demo's own number of resources, used when none is asked for.
    const int expectedResources = resources > 0 ? resources : 10;
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM Resurs")).toInt(), expectedResources);
    // Names outside 1 to 10 characters are dropped before the count, so one number checks both
    // length and uniqueness: a name that is too long, empty or repeated makes it fall short.
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(DISTINCT Namn) FROM Resurs WHERE length(Namn) BETWEEN 1 AND 10")).toInt(),
             expectedResources);
    // Sort values must be unique as well, or the order of the resources on the board would not be
    // settled.
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(DISTINCT Sortering) FROM Resurs")).toInt(), expectedResources);

    // The boards show weeks 0 to 2 and the later weeks follow without a gap, so laterWeeks = 3
    // gives 5 as the last week and 0 leaves it at 2.
    const int lastWeek = 2 + laterWeeks;
    int shown = 0;
    for (int week = 0; week <= lastWeek; ++week) {
        const QDate from = monday.addDays(7 * week);
        const QList<int> inUse = db.resources(QString(dayText(from) + QStringLiteral(" 00:00:00")));
        QSqlQuery q = db.query(QStringLiteral("SELECT ResursId FROM Planering WHERE Starttid >= '%1' AND Starttid < '%2'")
                                   .arg(dayText(from), dayText(from.addDays(7))));
        int rows = 0;
        QSet<int> used;
        while (q.next()) {
            ++rows;
            QVERIFY2(inUse.contains(q.value(0).toInt()),
                     qPrintable(QStringLiteral("resource %1 not in use in week %2").arg(q.value(0).toInt()).arg(week)));
            used.insert(q.value(0).toInt());
        }
        QVERIFY2(rows > 0, qPrintable(QStringLiteral("week %1 is empty").arg(week)));
        // The full load and the use of every resource are required in the three shown weeks. A
        // later week must merely hold some rows, on resources in use then.
        if (week <= 2) {
            shown += rows;
            QCOMPARE(used.size(), inUse.size());
            // The load is split evenly, and the remainder goes to the first weeks one row each.
            // For 901 rows that is 300 with 1 over, giving 301, 300 and 300; for 4000 it is 1334,
            // 1333 and 1333.
            if (shownWeekRows > 0)
                QCOMPARE(rows, shownWeekRows / 3 + (week < shownWeekRows % 3 ? 1 : 0));
        }
    }
    if (shownWeekRows > 0)
        QCOMPARE(shown, shownWeekRows);
    // Tested on the end time, so nothing may run on past the last planned week. With three later
    // weeks the limit for kToday is 2025-04-21.
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM Planering WHERE Sluttid >= '%1'")
                           .arg(dayText(monday.addDays(7 * (lastWeek + 1)))))
                 .toInt(),
             0);

    if (planningRows > 0)
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM Planering")).toInt(), planningRows);
    if (orderRows > 0)
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM OrderRad")).toInt(), orderRows);
    // Only the demo's one order without order rows is missing from the boards' weeks on.
    const QString withoutRows = QStringLiteral(
        "SELECT count(DISTINCT p.OrderhuvudId) FROM Planering p WHERE p.OrderhuvudId IS NOT NULL AND p.Starttid %1 '%2'"
        " AND NOT EXISTS (SELECT 1 FROM OrderRad r WHERE r.orderid = p.OrderhuvudId)");
    // Counts orders and not planning rows, since an order may have several of them. The single one
    // allowed is the order that the demo leaves without order rows on purpose, which
    // ordersAndReports() also looks for.
    QCOMPARE(db.scalar(withoutRows.arg(QStringLiteral(">="), dayText(monday))).toInt(), 1);
    // True for the forty-machine case alone. It shows that the shortage lands on orders before the
    // current week, while the check above shows that later orders still got their rows.
    if (orderRows > 0 && shownWeekRows > 0) // the rows asked for were too few to go round the older orders
        QVERIFY(db.scalar(withoutRows.arg(QStringLiteral("<"), dayText(monday))).toInt() > 0);
}

// Each case breaks one limit and leaves the other values acceptable or zero. Nine is one below the
// demo's ten resources, so this row marks the lower edge.
void TestDemoDb::biggerWorkshopRefused_data()
{
    QTest::addColumn<int>("resources");
    QTest::addColumn<int>("shownWeekRows");
    QTest::addColumn<int>("laterWeeks");
    QTest::newRow("fewer than the demo's machines") << 9 << 0 << 0;
    QTest::newRow("names beyond ten characters") << 1000 << 0 << 0;
    QTest::newRow("negative load") << 40 << -1 << 0;
    QTest::newRow("negative later weeks") << 40 << 0 << -1;
}

void TestDemoDb::biggerWorkshopRefused()
{
    QFETCH(int, resources);
    QFETCH(int, shownWeekRows);
    QFETCH(int, laterWeeks);
    const QString file = path(QStringLiteral("refused-%1.sqlite").arg(QTest::currentDataTag()));
    QVERIFY_THROWS_EXCEPTION(AppError, DemoDb::createDemoFile(file, workshop(resources, shownWeekRows, laterWeeks)));
    // A refusal must not leave an empty or half-made file, which would also block the next attempt
    // with the same path.
    QVERIFY(!QFile::exists(file));
}

// ---------------------------------------------------------------- procedures

void TestDemoDb::resourcesChangeBetweenWeeks()
{
    Db db(m_demo);
    const QDate monday = boardMonday(kToday);
    const QList<int> week1 = db.resources(QString(dayText(monday.addDays(7)) + QStringLiteral(" 00:00:00")));
    const QList<int> week2 = db.resources(QString(dayText(monday.addDays(14)) + QStringLiteral(" 00:00:00")));
    QVERIFY(week1.size() >= 7);
    QVERIFY(week2.size() != week1.size());
    // Week 2 holds all the resources of week 1, and the sizes differ, so it must have at least one
    // more. That is what makes the search below find something.
    for (int id : week1)
        QVERIFY(week2.contains(id));

    // A resource that came into use shows from its first week on, and has planning rows there.
    int added = -1;
    for (int id : week2)
        if (!week1.contains(id))
            added = id;
    QVERIFY(added > 0);
    // No planning may lie on the resource before its first week. As the demo has no rows after
    // week 2, the rows that the next check finds must be in that week.
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM Planering WHERE ResursId = %1 AND Starttid < '%2'")
                           .arg(added)
                           .arg(dayText(monday.addDays(14))))
                 .toInt(),
             0);
    QVERIFY(db.scalar(QStringLiteral("SELECT count(*) FROM Planering WHERE ResursId = %1").arg(added)).toInt() > 0);

    // Rows come in the resources' sort order; names fit ten characters.
    int previousSort = INT_MIN;
    QSqlQuery q = db.procedure(QStringLiteral("ResourceDatasource"),
                               {{QStringLiteral("datum"), QString(dayText(monday.addDays(14)) + QStringLiteral(" 00:00:00"))}});
    while (q.next()) {
        QVERIFY(q.value(1).toString().size() <= 10);
        QVERIFY(!q.value(1).toString().isEmpty());
        // The procedure does not return the sort value, so it is read from Resurs by id. Each
        // value must be strictly greater than the one before; starting at INT_MIN lets the first
        // row pass with any normal value.
        const int sort = db.scalar(QStringLiteral("SELECT Sortering FROM Resurs WHERE Id = %1").arg(q.value(0).toInt())).toInt();
        QVERIFY(sort > previousSort);
        previousSort = sort;
    }
}

// Uses the Monday two weeks ahead, where the set of resources has just changed. A form that
// compared wrongly with the stored dates would be likely to show there as a missing or extra
// resource.
void TestDemoDb::resourceDatasourceDatumForms_data()
{
    const QDate monday = boardMonday(kToday).addDays(14);
    QTest::addColumn<QVariant>("datum");
    QTest::newRow("storage text") << QVariant(dayText(monday) + QStringLiteral(" 00:00:00"));
    QTest::newRow("date-time") << QVariant(wallClock(monday));
    QTest::newRow("date") << QVariant(monday);
}

// However the layer binds the week's Monday, the same resources come back.
void TestDemoDb::resourceDatasourceDatumForms()
{
    QFETCH(QVariant, datum);
    Db db(m_demo);
    const QDate monday = boardMonday(kToday).addDays(14);
    const QList<int> expected = db.resources(QString(dayText(monday) + QStringLiteral(" 00:00:00")));
    // Two empty lists would compare equal, so the expected one must hold something first.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(db.resources(datum), expected);
}

// An invalid QVariant binds as null, and the procedure then applies no date limit and returns the
// whole Resurs table, including resources that are not in use in the current week.
void TestDemoDb::resourceDatasourceWithoutDatum()
{
    Db db(m_demo);
    const QList<int> all = db.resources(QVariant());
    QCOMPARE(all.size(), db.scalar(QStringLiteral("SELECT count(*) FROM Resurs")).toInt());
    QVERIFY(all.size() >= 8);
}

// Checks the names and the order of the result columns, since readers may use either. Reported
// rows are asked for as well, so the chosen order gives a row even if all its rows are reported.
void TestDemoDb::orderKvarAttTillverkaColumns()
{
    Db db(m_demo);
    // Taken from OrderRad and not Orderhuvud, so the order is sure to have at least one row.
    const int order = db.scalar(QStringLiteral("SELECT min(orderid) FROM OrderRad")).toInt();
    QSqlQuery q = db.procedure(QStringLiteral("OrderKvarAttTillverka"),
                               {{QStringLiteral("Orderid"), order}, {QStringLiteral("VisaAvrapporterade"), true}});
    const QSqlRecord record = q.record();
    QStringList names;
    for (int i = 0; i < record.count(); ++i)
        names << record.fieldName(i);
    QCOMPARE(names, (QStringList{QStringLiteral("Positionnummer"), QStringLiteral("Artikelnummer"),
                                 QStringLiteral("Beteckning"), QStringLiteral("antal"),
                                 QStringLiteral("BockritningFinns"), QStringLiteral("Förnamn"),
                                 QStringLiteral("Orderid"), QStringLiteral("Kundnamn"),
                                 QStringLiteral("Godsmärke"), QStringLiteral("radnr")}));
    QVERIFY(q.next());
    QCOMPARE(q.value(QStringLiteral("Orderid")).toInt(), order);
    QCOMPARE(q.value(QStringLiteral("Kundnamn")).toString().size(), 5);
    QVERIFY(!q.value(QStringLiteral("Artikelnummer")).toString().isEmpty());
}

// The flag may arrive as a boolean or as a number, and both forms must filter alike.
void TestDemoDb::orderKvarAttTillverkaFilter_data()
{
    QTest::addColumn<QVariant>("no");
    QTest::addColumn<QVariant>("yes");
    QTest::newRow("bool") << QVariant(false) << QVariant(true);
    QTest::newRow("int") << QVariant(0) << QVariant(1);
}

void TestDemoDb::orderKvarAttTillverkaFilter()
{
    QFETCH(QVariant, no);
    QFETCH(QVariant, yes);
    Db db(m_demo);
    struct Row
    {
        int radnr;
        // True if the row came with a first name, that is, if somebody reported it.
        bool reporter;
    };
    // Runs the procedure for one order and keeps what the checks need. A row of another order ends
    // the program at once, because a lambda that returns a list cannot use QVERIFY.
    auto run = [&](int order, const QVariant &all) {
        QSqlQuery q = db.procedure(QStringLiteral("OrderKvarAttTillverka"),
                                   {{QStringLiteral("Orderid"), order}, {QStringLiteral("VisaAvrapporterade"), all}});
        QList<Row> rows;
        while (q.next()) {
            if (q.value(QStringLiteral("Orderid")).toInt() != order)
                qFatal("row of another order");
            rows.append({q.value(QStringLiteral("radnr")).toInt(), !q.isNull(QStringLiteral("Förnamn"))});
        }
        return rows;
    };
    // Despite its name this returns an order number: the lowest order whose rows meet the
    // condition. In the conditions count(avrapporteradDatum) skips nulls and so counts the
    // reported rows, while count(*) counts them all.
    auto counts = [&](const QString &having) {
        return db.scalar(QStringLiteral("SELECT orderid FROM OrderRad GROUP BY orderid HAVING %1 ORDER BY orderid LIMIT 1").arg(having)).toInt();
    };

    // Partly reported: the unreported rows, or all of them, in row order.
    const int partly = counts(QStringLiteral("count(avrapporteradDatum) > 0 AND count(avrapporteradDatum) < count(*)"));
    QVERIFY(partly > 0);
    const int n = db.scalar(QStringLiteral("SELECT count(*) FROM OrderRad WHERE orderid = %1").arg(partly)).toInt();
    const int k = db.scalar(QStringLiteral("SELECT count(avrapporteradDatum) FROM OrderRad WHERE orderid = %1").arg(partly)).toInt();
    const QList<Row> open = run(partly, no);
    const QList<Row> all = run(partly, yes);
    // With n rows of which k are reported, the flag decides between n - k and n. An order of 5
    // rows with 2 reported gives 3 when the flag is off, 5 when it is on, and 2 of those 5 carry a
    // name.
    QCOMPARE(open.size(), n - k);
    QCOMPARE(all.size(), n);
    // The full list must be numbered 1 to n in the order returned, which tests the sorting and the
    // numbering together. The open list may have gaps, so there the numbers just have to rise.
    for (int i = 0; i < all.size(); ++i)
        QCOMPARE(all[i].radnr, i + 1);
    for (int i = 1; i < open.size(); ++i)
        QVERIFY(open[i - 1].radnr < open[i].radnr);
    int withReporter = 0;
    for (const Row &r : open)
        QVERIFY(!r.reporter);
    for (const Row &r : all)
        withReporter += r.reporter ? 1 : 0;
    QCOMPARE(withReporter, k);

    // Fully reported: nothing left, everything when asked.
    const int full = counts(QStringLiteral("count(avrapporteradDatum) = count(*)"));
    QVERIFY(full > 0);
    QCOMPARE(run(full, no).size(), 0);
    QCOMPARE(run(full, yes).size(), db.scalar(QStringLiteral("SELECT count(*) FROM OrderRad WHERE orderid = %1").arg(full)).toInt());

    // An order number without rows, and a null flag (treated as not set).
    QCOMPARE(run(-1, yes).size(), 0);
    QCOMPARE(run(partly, QVariant()).size(), n - k);
}

// Each row gives a query and the names and declared types its columns must have, in the same
// order. Changing a column in the schema or in a procedure means changing the matching entry in
// both lists.
void TestDemoDb::declaredTypes_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("types");
    QTest::newRow("Planering")
        << QStringLiteral("SELECT Starttid, Sluttid, Beteckning, Color, Destination, Hint, Avrapporterad, Id, OrderhuvudId, ResursId FROM Planering")
        << QStringList{"Starttid", "Sluttid", "Beteckning", "Color", "Destination", "Hint", "Avrapporterad", "Id", "OrderhuvudId", "ResursId"}
        << QStringList{"VARCHAR(50)", "VARCHAR(50)", "VARCHAR(100)", "VARCHAR(10)", "INT", "VARCHAR(100)", "DATETIME", "INTEGER", "INT", "SMALLINT"};
    QTest::newRow("Veckodagar")
        << QStringLiteral("SELECT ID, Beteckning, Kortbeteckning, Arbetsstart, Arbetsslut FROM Veckodagar ORDER BY Id")
        << QStringList{"ID", "Beteckning", "Kortbeteckning", "Arbetsstart", "Arbetsslut"}
        << QStringList{"INT", "VARCHAR(20)", "VARCHAR(5)", "VARCHAR(5)", "VARCHAR(5)"};
    // Opens the shared demo file, which exists by now because Qt Test calls the _data slots after
    // initTestCase(). The bodies go in with their @name parameters, a form that SQLite accepts
    // itself.
    const Db db(m_demo);
    QTest::newRow("ResourceDatasource") << db.body(QStringLiteral("ResourceDatasource")) << QStringList{"Id", "Namn"}
                                        << QStringList{"INT", "VARCHAR(10)"};
    QTest::newRow("OrderKvarAttTillverka")
        << db.body(QStringLiteral("OrderKvarAttTillverka"))
        << QStringList{"Positionnummer", "Artikelnummer", "Beteckning", "antal", "BockritningFinns", "Förnamn",
                       "Orderid", "Kundnamn", "Godsmärke", "radnr"}
        << QStringList{"INT", "VARCHAR(30)", "VARCHAR(200)", "DECIMAL(19,2)", "BIT", "VARCHAR(50)", "INT", "CHAR(5)", "VARCHAR(50)", "INT"};
}

// Readers check result columns by declared type, so every contract column
// must come straight from a table column of the right type.
void TestDemoDb::declaredTypes()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, names);
    QFETCH(QStringList, types);
    QStringList gotNames, gotTypes;
    QString error;
    // SQLite gives a declared type for a result column that is a plain table column, and none for
    // an expression. Wrapping a contract column in a cast or a function would therefore fail here,
    // even if its values stayed the same.
    QVERIFY2(TestDb::declaredColumns(m_demo, sql, &gotNames, &gotTypes, &error), qPrintable(error));
    QCOMPARE(gotNames, names);
    QCOMPARE(gotTypes, types);
}

// ---------------------------------------------------------------- contents

void TestDemoDb::ordersAndReports()
{
    Db db(m_demo);
    // A planning row without order, and one whose order has no order rows.
    QVERIFY(db.scalar(QStringLiteral("SELECT count(*) FROM Planering WHERE OrderhuvudId IS NULL")).toInt() >= 1);
    QVERIFY(db.scalar(QStringLiteral("SELECT count(*) FROM Planering p WHERE p.OrderhuvudId IS NOT NULL"
                                     " AND NOT EXISTS (SELECT 1 FROM OrderRad r WHERE r.orderid = p.OrderhuvudId)"))
                .toInt()
            >= 1);
    // Fully, partly and not reported orders.
    const QString orders = QStringLiteral("SELECT count(*) FROM (SELECT orderid, count(*) n, count(avrapporteradDatum) k"
                                          " FROM OrderRad GROUP BY orderid) WHERE %1");
    // Here k counts reported rows and n all rows of an order. Orders without rows do not occur in
    // this grouping, so k = n needs no extra test for zero.
    QVERIFY(db.scalar(orders.arg(QStringLiteral("k = n"))).toInt() > 10);
    QVERIFY(db.scalar(orders.arg(QStringLiteral("k > 0 AND k < n"))).toInt() > 10);
    QVERIFY(db.scalar(orders.arg(QStringLiteral("k = 0"))).toInt() > 10);
    // Who reported goes with when, and is someone on the staff.
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM OrderRad WHERE (avrapporteradDatum IS NULL) <> (AvrapporteradAv IS NULL)")).toInt(), 0);
    // An order row that names a reporter must point at someone in Personal; rows without one are
    // left out.
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM OrderRad r WHERE AvrapporteradAv IS NOT NULL"
                                      " AND NOT EXISTS (SELECT 1 FROM Personal p WHERE p.Id = r.AvrapporteradAv)"))
                 .toInt(),
             0);
    // Realistic size of the demo.
    const int plan = db.scalar(QStringLiteral("SELECT count(*) FROM Planering")).toInt();
    const int rows = db.scalar(QStringLiteral("SELECT count(*) FROM OrderRad")).toInt();
    // Both limits count: too few rows would make a thin demo, and too many would change the size
    // that a plain call is expected to give.
    QVERIFY2(plan >= 300 && plan <= 1500, qPrintable(QString::number(plan)));
    QVERIFY2(rows >= 2000 && rows <= 20000, qPrintable(QString::number(rows)));
    // Designations are words, within the column's size.
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM Planering WHERE Beteckning IS NULL OR length(Beteckning) < 4"
                                      " OR length(Beteckning) > 100 OR length(Hint) > 100"))
                 .toInt(),
             0);
    QVERIFY(db.scalar(QStringLiteral("SELECT count(*) FROM Planering WHERE Beteckning = 'Bockning plåt'")).toInt() > 0);
}

// A colour can be null, an empty text or a hex form, and the three are told apart. Null belongs to
// rows without an order, an empty text is a row with no colour chosen, and anything else must
// match the form exactly.
void TestDemoDb::colours()
{
    Db db(m_demo);
    QSqlQuery q = db.query(QStringLiteral("SELECT Color, OrderhuvudId FROM Planering"));
    const QRegularExpression form(QStringLiteral("^#00[0-9A-F]{6}$"));
    int empty = 0;
    QSet<QString> distinct;
    while (q.next()) {
        if (q.isNull(0)) {
            QVERIFY(q.isNull(1)); // only the row without order has no colour at all
            continue;
        }
        const QString colour = q.value(0).toString();
        if (colour.isEmpty()) {
            ++empty;
            continue;
        }
        QVERIFY2(form.match(colour).hasMatch(), qPrintable(colour));
        const TColor value = HexToTColor(colour);
        // Works out the value apart from HexToTColor(). The first pair after #00 is the low byte
        // and the last pair the high one, so #00FF8000 gives FF + 8000 = 0080FF in hex. The order
        // of the pairs is thus reversed in the number.
        QCOMPARE(value, TColor(colour.mid(3, 2).toUInt(nullptr, 16) | colour.mid(5, 2).toUInt(nullptr, 16) << 8
                               | colour.mid(7, 2).toUInt(nullptr, 16) << 16));
        distinct.insert(colour);
    }
    // Shows that the loop met empty colours and did not just allow for them. The check below
    // counts an empty text as a value, so an order with both empty and coloured rows would fail
    // it.
    QVERIFY(empty > 0);
    QVERIFY(distinct.size() >= 8);
    // All planning rows of an order share its colour.
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM (SELECT OrderhuvudId FROM Planering WHERE OrderhuvudId IS NOT NULL"
                                      " GROUP BY OrderhuvudId HAVING count(DISTINCT Color) > 1)"))
                 .toInt(),
             0);
}

// Reads the rows resource by resource in starting order, which the search for overlaps depends on.
// Apart from form and order of start and end, most rows must be ordinary, while each kind of
// unusual row must occur at least once.
void TestDemoDb::planningTimes()
{
    Db db(m_demo);
    const QDate monday = boardMonday(kToday);
    QSqlQuery q = db.query(QStringLiteral("SELECT Starttid, Sluttid, ResursId FROM Planering ORDER BY ResursId, Starttid"));
    const QRegularExpression form(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    int total = 0, regular = 0, early = 0, late = 0, multiDay = 0, overlapsThisWeek = 0;
    int previousResource = -1;
    QDateTime previousEnd;
    while (q.next()) {
        const QString startText = q.value(0).toString();
        const QString endText = q.value(1).toString();
        QVERIFY2(form.match(startText).hasMatch() && form.match(endText).hasMatch(), qPrintable(startText + endText));
        const QDateTime start = StrToDateTime(startText);
        const QDateTime end = StrToDateTime(endText);
        QVERIFY2(start < end, qPrintable(startText));
        ++total;
        const qint64 minutes = start.secsTo(end) / 60;
        // An ordinary row starts and ends on the same day between 07:00 and 16:00, starts on a
        // quarter of an hour, and lasts from 30 minutes to 4 hours. The 85 percent limit below
        // uses whole numbers: of 400 rows, 340 must be ordinary.
        if (start.date() == end.date() && start.time() >= QTime(7, 0) && end.time() <= QTime(16, 0)
            && start.time().minute() % 15 == 0 && minutes >= 30 && minutes <= 240)
            ++regular;
        early += start.time() < QTime(7, 0) ? 1 : 0;
        late += start.time() >= QTime(19, 0) ? 1 : 0;
        multiDay += start.date() != end.date() ? 1 : 0;
        const int resource = q.value(2).toInt();
        // A row overlaps if it starts before the latest end so far on its resource. One that
        // starts exactly at that end does not. Overlaps are counted in the current week alone, so
        // that the board shows one as soon as it opens.
        if (resource == previousResource && start < previousEnd && start.date() >= monday && start.date() < monday.addDays(7))
            ++overlapsThisWeek;
        // Keeps the latest end and not just that of the row before. After 07:00-12:00 and
        // 08:00-09:00 it stays at 12:00, so a row starting at 11:00 still counts as an overlap. A
        // new resource starts afresh.
        if (resource != previousResource || end > previousEnd)
            previousEnd = end;
        previousResource = resource;
    }
    QVERIFY2(regular * 100 >= total * 85, qPrintable(QStringLiteral("%1 of %2").arg(regular).arg(total)));
    QVERIFY(early > 0);
    QVERIFY(late > 0);
    QVERIFY(multiDay > 0);
    QVERIFY(overlapsThisWeek > 0);
}

// Veckodagar must hold exactly five days with ids 1 to 5, all starting at 07:00. The first four
// end at 16:00 and the fifth at 13:00.
void TestDemoDb::workingHours()
{
    Db db(m_demo);
    QSqlQuery q = db.query(QStringLiteral("SELECT ID, Beteckning, Kortbeteckning, Arbetsstart, Arbetsslut FROM Veckodagar ORDER BY Id"));
    int count = 0;
    while (q.next()) {
        ++count;
        QCOMPARE(q.value(0).toInt(), count);
        QVERIFY(!q.value(1).toString().isEmpty() && q.value(1).toString().size() <= 20);
        QVERIFY(!q.value(2).toString().isEmpty() && q.value(2).toString().size() <= 5);
        // Read the way the board reads them: a time of day alone lands on day zero.
        const QDateTime start = StrToDateTime(q.value(3).toString());
        const QDateTime end = StrToDateTime(q.value(4).toString());
        // Five characters means hours and minutes without seconds, such as 07:00, which is also
        // the declared width of the column.
        QCOMPARE(q.value(3).toString().size(), 5);
        QCOMPARE(start.date(), dayZero());
        QCOMPARE(start.time(), QTime(7, 0));
        QCOMPARE(end.time(), count < 5 ? QTime(16, 0) : QTime(13, 0));
    }
    QCOMPARE(count, 5);
}

// ---------------------------------------------------------------- failures

void TestDemoDb::createDemoFileRefusesExistingFile()
{
    const QString file = path(QStringLiteral("existing.sqlite"));
    {
        // The inner block closes the file before createDemoFile() sees it, so the text has been
        // written out when it is read back below.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    try {
        DemoDb::createDemoFile(file, options(kToday));
        QFAIL("an existing file was accepted");
    } catch (const AppError &e) {
        // The message is checked as well, because an AppError for some other reason would not show
        // that the existing file was noticed.
        QVERIFY2(e.message().contains(QStringLiteral("already exists")), qPrintable(e.message()));
    }
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("keep me"));

    // The demo file itself is not made again either.
    const QByteArray before = [&] { QFile d(m_demo); d.open(QIODevice::ReadOnly); return d.readAll(); }();
    // Uses another seed than the shared file, so that a rewrite would change the bytes and be
    // seen. A failure here could also spoil the tests that read m_demo later.
    QVERIFY_THROWS_EXCEPTION(AppError, DemoDb::createDemoFile(m_demo, options(kToday, 99)));
    QFile d(m_demo);
    QVERIFY(d.open(QIODevice::ReadOnly));
    QCOMPARE(d.readAll(), before);
}

// Two ways to fail: a folder that does not exist, so the file cannot be created, and an invalid
// date. In both cases an AppError must come out and no file may remain at the path.
void TestDemoDb::createDemoFileLeavesNothingOnFailure()
{
    const QString inMissingFolder = path(QStringLiteral("no-such-folder/demo.sqlite"));
    QVERIFY_THROWS_EXCEPTION(AppError, DemoDb::createDemoFile(inMissingFolder, options(kToday)));
    QVERIFY(!QFile::exists(inMissingFolder));

    const QString noDate = path(QStringLiteral("no-date.sqlite"));
    QVERIFY_THROWS_EXCEPTION(AppError, DemoDb::createDemoFile(noDate, options(QDate())));
    QVERIFY(!QFile::exists(noDate));
}

// Calls the two steps on an open database that is already full. Creating the schema and generating
// rows must each be refused, and the dump taken before and after shows that neither left a partial
// change in the dumped tables.
void TestDemoDb::filledDatabaseIsRefused()
{
    const QString file = path(QStringLiteral("filled.sqlite"));
    DemoDb::createDemoFile(file, options(kToday, 5));
    Db db(file);
    const QStringList before = dump(db);
    QVERIFY_THROWS_EXCEPTION(AppError, ContractSchema::create(db.db()));
    // Seed 6 differs from the 5 used for the file, so rows generated over the old ones would show
    // in the dump.
    QVERIFY_THROWS_EXCEPTION(AppError, DemoDb::generate(db.db(), options(kToday, 6)));
    QCOMPARE(dump(db), before);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included after
// it because a class with Q_OBJECT defined in a .cpp file needs its generated code in the same
// translation unit.
QTEST_GUILESS_MAIN(TestDemoDb)
#include "tst_demodb.moc"
