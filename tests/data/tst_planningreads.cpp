#include "core/AppError.h"
#include "core/funclib.h"
#include "core/Termination.h"
#include "data/Connection.h"
#include "data/Datamodule.h"
#include "data/SqlTexts.h"
#include "db/DemoDb.h"
#include "planner/PlanFinder.h"
#include "tests/common/RecordingMessageSink.h"
#include "tests/data/DataFixture.h"
#include "tests/data/PlanRows.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

// The plan read for some days (qryPlaneringPeriod) and the plan found by the
// database (qryPlaneringSok), against what the program does today with the
// whole plan (qryPlanering): once through QSQLITE and once through QODBC
// with the SQLite ODBC driver.
class TestPlanningReads : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void periodRowsAreTheRowsThatReachIt_data();
    void periodRowsAreTheRowsThatReachIt();
    void timeTextsNotInStorageFormAreLeftToTheClient_data();
    void timeTextsNotInStorageFormAreLeftToTheClient();
    void periodIsReadThroughTheIndex();

    void containsPatterns_data();
    void containsPatterns();
    void findByOrderOrDesignation_data();
    void findByOrderOrDesignation();
    void findStopsAtItsRowCount_data();
    void findStopsAtItsRowCount();

private:
    void connect(const QString &kind, const QString &path);

    QTemporaryDir m_dir;
    QHash<QString, QString> m_fixtures; // name -> file
    std::unique_ptr<Tdm> m_dm;
    std::unique_ptr<RecordingMessageSink> m_sink;
};

namespace {

const QDateTime kFrom = wallClock(QDate(2026, 12, 14));
const QDateTime kTo = wallClock(QDate(2027, 1, 4));

// The jobs of DataFixture::periodRows() with a time not in the storage form.
const QList<int> kOddRows{120, 121, 122, 123, 124, 125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135};

QList<int> ids(const DataSet &set, const std::vector<int> &rows)
{
    QList<int> out;
    for (int r : rows)
        out << int(set.row(r).asInteger(QStringLiteral("Id")));
    std::sort(out.begin(), out.end());
    return out;
}

// The board's Monday for a day: the week of the day after it.
QDate boardMonday(const QDate &today)
{
    const QDate tomorrow = today.addDays(1);
    return tomorrow.addDays(1 - tomorrow.dayOfWeek());
}

} // namespace

void TestPlanningReads::initTestCase()
{
    QVERIFY(m_dir.isValid());
    auto make = [this](const QString &name, const QStringList &rows) {
        const QString path = m_dir.filePath(name + QStringLiteral(".sqlite"));
        const QString error = DataFixture::createDatabase(path, rows);
        if (!error.isEmpty())
            qFatal("%s", qPrintable(error));
        m_fixtures.insert(name, path);
    };
    make(QStringLiteral("sample"), DataFixture::sampleRows());
    make(QStringLiteral("edges"), DataFixture::sampleRows() + DataFixture::periodRows());
    make(QStringLiteral("find"), DataFixture::sampleRows() + DataFixture::periodRows() + DataFixture::findRows());
    // The demo on a Wednesday, a Sunday (the boards show the coming week), over
    // New Year and over a leap day.
    for (const QDate &day : {QDate(2026, 12, 16), QDate(2026, 12, 20), QDate(2026, 12, 30), QDate(2028, 2, 24)}) {
        const QString name = QStringLiteral("demo ") + day.toString(Qt::ISODate);
        const QString path = m_dir.filePath(name + QStringLiteral(".sqlite"));
        DemoDb::Options options;
        options.today = day;
        DemoDb::createDemoFile(path, options);
        m_fixtures.insert(name, path);
    }
}

void TestPlanningReads::init()
{
    Termination::reset();
    QLocale::setDefault(QLocale(QStringLiteral("sv_SE")));
    m_sink = std::make_unique<RecordingMessageSink>();
    m_dm = std::make_unique<Tdm>(QStringList(), m_dir.path());
}

void TestPlanningReads::cleanup()
{
    m_dm.reset();
    const QStringList messages = m_sink->messages;
    m_sink.reset();
    QLocale::setDefault(QLocale::c());
    // Nothing here goes through the connection's error handler.
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));
}

void TestPlanningReads::connect(const QString &kind, const QString &path)
{
    m_dm->FDConnection1->Params = DataFixture::params(kind, path);
    m_dm->FDConnection1->open();
    QCOMPARE(m_dm->FDConnection1->dialect(), SqlDialect::SQLite);
}

// ---------------------------------------------------------------- the period

void TestPlanningReads::periodRowsAreTheRowsThatReachIt_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<bool>("visaAlla");
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<bool>("leavesOut"); // the period must leave some of today's rows out

    struct Range
    {
        const char *name;
        QDateTime from, to;
        bool leavesOut;
    };
    QList<QPair<QString, QList<Range>>> fixtures{
        {QStringLiteral("sample"),
         {{"three weeks", kFrom, kTo, false},
          {"one day", wallClock(QDate(2026, 12, 15)), wallClock(QDate(2026, 12, 16)), true},
          {"nothing in it", wallClock(QDate(2027, 6, 7)), wallClock(QDate(2027, 6, 14)), true}}},
        {QStringLiteral("edges"),
         {{"three weeks", kFrom, kTo, true},
          {"one week", kFrom, wallClock(QDate(2026, 12, 21)), true},
          {"no days", kFrom, kFrom, true},
          {"last year", wallClock(QDate(2025, 6, 2)), wallClock(QDate(2025, 6, 3)), true},
          {"open: the whole plan", QDateTime(), QDateTime(), false}}},
    };
    for (const QDate &day : {QDate(2026, 12, 16), QDate(2026, 12, 20), QDate(2026, 12, 30), QDate(2028, 2, 24)}) {
        const QDate monday = boardMonday(day);
        fixtures.append({QStringLiteral("demo ") + day.toString(Qt::ISODate),
                         {{"three weeks", wallClock(monday), wallClock(monday.addDays(21)), true},
                          {"the week before", wallClock(monday.addDays(-7)), wallClock(monday), true},
                          {"Tuesday", wallClock(monday.addDays(1)), wallClock(monday.addDays(2)), true}}});
    }
    for (const char *kind : {"sqlite", "odbc"}) {
        for (const auto &[fixture, ranges] : std::as_const(fixtures)) {
            for (const Range &range : ranges) {
                for (bool visaAlla : {false, true}) {
                    QTest::addRow("%s %s, %s, VisaAlla %d", kind, qPrintable(fixture), range.name, int(visaAlla))
                        << QString::fromLatin1(kind) << fixture << visaAlla << range.from << range.to
                        << range.leavesOut;
                }
            }
        }
    }
}

// Every row, every column: the period's rows are today's rows that can reach
// the period as the board judges them (rowsOverlapping), plus today's rows
// whose times are not in the storage form. The boards place the same rows.
void TestPlanningReads::periodRowsAreTheRowsThatReachIt()
{
    QFETCH(QString, kind);
    QFETCH(QString, fixture);
    QFETCH(bool, visaAlla);
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, to);
    QFETCH(bool, leavesOut);
    connect(kind, m_fixtures.value(fixture));

    std::unique_ptr<DataSet> whole(m_dm->createPlaneringHela(nullptr));
    DataSet *today = whole.get();
    today->setParam(QStringLiteral("VisaAlla"), visaAlla);
    today->open();
    std::unique_ptr<DataSet> period(m_dm->createPlaneringPeriod(nullptr));
    period->setParam(QStringLiteral("VisaAlla"), visaAlla);
    period->setParam(QStringLiteral("Fran"), from);
    period->setParam(QStringLiteral("Till"), to);
    period->open();
    QCOMPARE(period->fieldDefs().size(), today->fieldDefs().size());
    for (int c = 0; c < today->columnCount(); ++c)
        QCOMPARE(period->fieldDefs().at(c).name, today->fieldDefs().at(c).name);
    if (!from.isValid() && !to.isValid()) {
        // No range set: the plan set reads what the contract's statement reads.
        QCOMPARE(PlanRows::texts(*period, PlanRows::all(*period)), PlanRows::texts(*today, PlanRows::all(*today)));
        QVERIFY(period->recordCount() > 0);
        return;
    }

    QCOMPARE(PlanRows::texts(*period, PlanRows::all(*period)),
             PlanRows::texts(*today, PlanRows::reachingPeriod(*today, from, to)));
    QCOMPARE(PlanRows::texts(*period, PlanRows::placed(*period, from, to)),
             PlanRows::texts(*today, PlanRows::placed(*today, from, to)));
    if (leavesOut)
        QVERIFY2(period->recordCount() < today->recordCount(),
                 qPrintable(QStringLiteral("%1 of %2").arg(period->recordCount()).arg(today->recordCount())));
    if (from < to && fixture != QLatin1String("sample"))
        QVERIFY(period->recordCount() > 0);
}

void TestPlanningReads::timeTextsNotInStorageFormAreLeftToTheClient_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("visaAlla");
    QTest::addColumn<QList<int>>("inPeriod"); // jobs in the storage form that reach the three weeks
    const QList<int> unfinished{1, 101, 102, 103, 104, 105, 108, 140};
    for (const char *kind : {"sqlite", "odbc"}) {
        QTest::addRow("%s, unfinished orders", kind) << QString::fromLatin1(kind) << false << unfinished;
        QTest::addRow("%s, VisaAlla", kind) << QString::fromLatin1(kind) << true
                                            << unfinished + QList<int>{2, 3, 4, 150};
    }
}

// Jobs at the borders are chosen by their times, and every job with a time
// text the database cannot judge comes along: the board then places it or
// leaves it out, or reports the text it cannot read, as it does today.
void TestPlanningReads::timeTextsNotInStorageFormAreLeftToTheClient()
{
    QFETCH(QString, kind);
    QFETCH(bool, visaAlla);
    QFETCH(QList<int>, inPeriod);
    connect(kind, m_fixtures.value(QStringLiteral("edges")));
    std::unique_ptr<DataSet> period(m_dm->createPlaneringPeriod(nullptr));
    period->setParam(QStringLiteral("VisaAlla"), visaAlla);
    period->setParam(QStringLiteral("Fran"), kFrom);
    period->setParam(QStringLiteral("Till"), kTo);
    period->open();

    QList<int> expected = inPeriod + kOddRows;
    std::sort(expected.begin(), expected.end());
    QCOMPARE(ids(*period, PlanRows::all(*period)), expected);

    // The board leaves out the one it reads as long ago, and keeps those it
    // cannot read, so that reading them reports the text.
    const QList<int> unreadable{120, 121, 125, 126, 127, 129, 133, 134, 135};
    QList<int> placedIds = inPeriod + unreadable + QList<int>{122, 123, 128, 130, 131, 132};
    std::sort(placedIds.begin(), placedIds.end());
    QCOMPARE(ids(*period, PlanRows::placed(*period, kFrom, kTo)), placedIds);
    for (int id : unreadable) {
        QVERIFY(period->locate(QStringLiteral("Id"), id));
        const DataRow row = period->current();
        const auto readTimes = [&row] {
            row.asDateTime(QStringLiteral("Starttid"));
            row.asDateTime(QStringLiteral("Sluttid"));
        };
        QVERIFY_THROWS_EXCEPTION(ConvertError, readTimes());
    }
    // The counts are those of the whole order, also of its rows outside the period.
    QVERIFY(period->locate(QStringLiteral("Id"), 140));
    QCOMPARE(period->asInteger(QStringLiteral("OrderradAvrapporteradAntal")), 2);
    QCOMPARE(period->asInteger(QStringLiteral("OrderradAntal")), 3);
    QVERIFY(period->locate(QStringLiteral("Id"), 1));
    QCOMPARE(period->asInteger(QStringLiteral("OrderradAvrapporteradAntal")), 3);
    QCOMPARE(period->asInteger(QStringLiteral("OrderradAntal")), 8);
}

// Most of a large plan lies in the past: the jobs of the period whose times
// are in the storage form are found through the index from the period's
// first day on; every other job through the partial index that holds those
// alone, so neither the table nor a whole index is read.
void TestPlanningReads::periodIsReadThroughTheIndex()
{
    DataSetSource src;
    src.sqliteText = QStringLiteral("EXPLAIN QUERY PLAN ") + SqlTexts::qryPlaneringPeriodSqlite();
    connect(QStringLiteral("sqlite"), m_fixtures.value(QStringLiteral("edges")));
    DataSet plan(m_dm->FDConnection1, QStringLiteral("plan"), src, {{QStringLiteral("detail"), FieldType::String}},
                 {{QStringLiteral("VISAALLA"), FieldType::Boolean},
                  {QStringLiteral("FRAN"), FieldType::DateTime},
                  {QStringLiteral("TILL"), FieldType::DateTime}});
    plan.setParam(QStringLiteral("Fran"), kFrom);
    plan.setParam(QStringLiteral("Till"), kTo);
    plan.open();
    QStringList details;
    for (plan.first(); !plan.eof(); plan.next())
        details << plan.asString(QStringLiteral("detail"));
    QVERIFY2(details.contains(QStringLiteral(
                 "SEARCH Planering USING COVERING INDEX IX_Planering_Sluttid_Starttid (Sluttid>?)")),
             qPrintable(details.join(QLatin1Char('\n'))));
    QVERIFY2(details.contains(QStringLiteral("SCAN Planering USING INDEX IX_Planering_Udda_Tider")),
             qPrintable(details.join(QLatin1Char('\n'))));
    // Nothing else is read through: only the chosen keys and the counted orders.
    const QStringList scans{QStringLiteral("SCAN Planering USING INDEX IX_Planering_Udda_Tider"), QStringLiteral("SCAN u"),
                            QStringLiteral("SCAN v")};
    for (const QString &d : std::as_const(details))
        QVERIFY2(!d.startsWith(QLatin1String("SCAN ")) || scans.contains(d), qPrintable(details.join(QLatin1Char('\n'))));
    QVERIFY2(!details.contains(QStringLiteral("SCAN Planering USING COVERING INDEX IX_Planering_Sluttid_Starttid")),
             qPrintable(details.join(QLatin1Char('\n'))));
    // The counts: by the order index, for the chosen jobs' orders only.
    QVERIFY2(details.contains(QStringLiteral(
                 "SEARCH OrderRad USING COVERING INDEX IX_OrderRad_orderid_avrapporteradDatum (orderid=?)")),
             qPrintable(details.join(QLatin1Char('\n'))));
    QVERIFY2(!details.contains(QStringLiteral("SCAN OrderRad")), qPrintable(details.join(QLatin1Char('\n'))));
}

// ---------------------------------------------------------------- the find

void TestPlanningReads::containsPatterns_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("like");
    QTest::addColumn<QString>("glob");
    QTest::newRow("plain") << "Balk 5" << "%Balk 5%" << "*[Bb][aA][lL][kK] 5*";
    QTest::newRow("LIKE wildcards") << "50%_[x]" << "%50[%][_][[]x]%" << "*50%_[[][xX]]*";
    QTest::newRow("GLOB wildcards and a quote") << "a*?'" << "%a*?'%" << "*[aA][*][?]'*";
    QTest::newRow("Swedish letters") << QString::fromUtf8("Åsa") << QString::fromUtf8("%Åsa%")
                                     << QString::fromUtf8("*[Åå][sS][aA]*");
}

// A LIKE pattern escapes LIKE's wildcards in brackets; a GLOB pattern
// escapes GLOB's, and gives each letter its other case.
void TestPlanningReads::containsPatterns()
{
    QFETCH(QString, text);
    QFETCH(QString, like);
    QFETCH(QString, glob);
    QCOMPARE(SqlTexts::likeContainsPattern(text), like);
    QCOMPARE(SqlTexts::globContainsPattern(text), glob);
}

void TestPlanningReads::findByOrderOrDesignation_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("visaAlla");
    QTest::addColumn<QList<int>>("expected"); // Ids
    QList<int> order100{1, 112, 113, 114, 201, 202, 203, 204, 205, 206, 207, 208, 209, 210, 211, 212, 213, 215};
    for (int id = 101; id <= 108; ++id)
        order100 << id;
    for (int id = 120; id <= 135; ++id)
        order100 << id;
    struct Case
    {
        const char *name;
        QString text;
        bool visaAlla;
        QList<int> expected;
    };
    const QList<Case> cases{
        {"percent", "50%", false, {201}},
        {"underscore", "r_4", false, {203}},
        {"quote", "d's", false, {205}},
        {"asterisk", "a*", false, {207}},
        {"question mark", "ga?", false, {212}},
        {"bracket", "[h", false, {209}},
        {"other case", QString::fromUtf8("städning"), false, {211}},
        {"other case, finished too", QString::fromUtf8("STÄD"), true, {3, 211}},
        {"order number", "100", false, order100},
        {"not an order number as written", "0100", false, {215}},
        {"finished order", "200", false, {}},
        {"finished order, VisaAlla", "200", true, {2, 214}},
        {"surrounding spaces", "  r_4 ", false, {203}},
        {"nothing", "   ", true, {}},
    };
    for (const char *kind : {"sqlite", "odbc"}) {
        for (const Case &c : cases) {
            QList<int> expected = c.expected;
            std::sort(expected.begin(), expected.end());
            QTest::addRow("%s, %s", kind, c.name) << QString::fromLatin1(kind) << c.text << c.visaAlla << expected;
        }
    }
}

// The database finds what the find among read rows finds (an exact order
// number, or a part of the designation in any case, with the VisaAlla
// rule), ordered by start; the user's wildcards and quotes are just text.
void TestPlanningReads::findByOrderOrDesignation()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(bool, visaAlla);
    QFETCH(QList<int>, expected);
    connect(kind, m_fixtures.value(QStringLiteral("find")));
    std::unique_ptr<DataSet> found(m_dm->createPlaneringSok(nullptr));
    found->setParam(QStringLiteral("VisaAlla"), visaAlla);
    Tdm::setSokText(found.get(), text);
    found->open();
    QCOMPARE(ids(*found, PlanRows::all(*found)), expected);
    for (int r = 1; r < found->recordCount(); ++r) {
        const DataRow a = found->row(r - 1), b = found->row(r);
        const QString before = a.asString(QStringLiteral("Starttid")), after = b.asString(QStringLiteral("Starttid"));
        QVERIFY2(before < after
                     || (before == after && a.asInteger(QStringLiteral("Id")) < b.asInteger(QStringLiteral("Id"))),
                 qPrintable(before + QStringLiteral(" / ") + after));
    }

    // The same rows, every column, as the whole plan holds them.
    std::unique_ptr<DataSet> whole(m_dm->createPlaneringHela(nullptr));
    DataSet *today = whole.get();
    today->setParam(QStringLiteral("VisaAlla"), visaAlla);
    today->open();
    std::vector<int> matching;
    for (int r = 0; r < today->recordCount(); ++r) {
        const DataRow row = today->row(r);
        if (PlanFinder::matches(row.asString(QStringLiteral("OrderhuvudId")),
                                row.asString(QStringLiteral("Beteckning")), text))
            matching.push_back(r);
    }
    QCOMPARE(PlanRows::texts(*found, PlanRows::all(*found)), PlanRows::texts(*today, matching));
}

void TestPlanningReads::findStopsAtItsRowCount_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sqlite") << "sqlite";
    QTest::newRow("odbc") << "odbc";
}

// At most kSokRows rows, the earliest; fewer when asked.
void TestPlanningReads::findStopsAtItsRowCount()
{
    QFETCH(QString, kind);
    const QString path = m_dir.filePath(QStringLiteral("many-%1.sqlite").arg(kind));
    QVERIFY(!QFile::exists(path));
    // Serie 1 to 250, the later the number the earlier the start.
    QString error = DataFixture::createDatabase(
        path, DataFixture::sampleRows()
                  + QStringList{"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 250)"
                                " INSERT INTO Planering (Id, Starttid, Sluttid, Beteckning, OrderhuvudId, ResursId)"
                                " SELECT 1000 + i, datetime('2026-12-14 07:00:00', '-' || i || ' hours'),"
                                " datetime('2026-12-14 08:00:00', '-' || i || ' hours'),"
                                " 'Serie ' || i, 100, 1 FROM n"});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    connect(kind, path);
    std::unique_ptr<DataSet> found(m_dm->createPlaneringSok(nullptr));
    Tdm::setSokText(found.get(), QStringLiteral("serie"));
    found->open();
    QCOMPARE(found->recordCount(), Tdm::kSokRows);
    QCOMPARE(found->row(0).asString(QStringLiteral("Beteckning")), QStringLiteral("Serie 250"));
    QCOMPARE(found->row(Tdm::kSokRows - 1).asString(QStringLiteral("Beteckning")), QStringLiteral("Serie 51"));
    found->close();
    found->setParam(QStringLiteral("Antal"), 3);
    found->open();
    QCOMPARE(found->recordCount(), 3);
    QCOMPARE(found->row(2).asString(QStringLiteral("Beteckning")), QStringLiteral("Serie 248"));
}

QTEST_MAIN(TestPlanningReads)
#include "tst_planningreads.moc"
