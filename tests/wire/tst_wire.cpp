#include "board/DaySource.h"
#include "board/Planner.h"
#include "board/PlannerItem.h"
#include "board/PlannerAccessible.h"
#include "core/AppError.h"
#include "core/Clock.h"
#include "core/funclib.h"
#include "core/Termination.h"
#include "data/BackgroundFetch.h"
#include "data/ChangeCheck.h"
#include "data/Connection.h"
#include "data/Datamodule.h"
#include "data/OdbcStatement.h"
#include "data/SqlTexts.h"
#include "planner/fPlanner.h"
#include "planner/PlanFinder.h"
#include "tests/common/ProgramSettings.h"
#include "tests/common/RecordingMessageSink.h"
#include "tests/data/DataFixture.h"
#include "tests/data/PlanRows.h"
#include "tests/tdspeer/TdsPeer.h"

#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QSqlDriver>
#include <QTest>

#include "data/OdbcApi.h"

using TdsPeerTypes::Param;
using TdsPeerTypes::Request;

// The SQL Server path through the real FreeTDS ODBC driver and Qt's ODBC
// driver, against the TDS test peer on 127.0.0.1 serving a SQLite fixture
// written to the database contract. Every peer stops by itself after a
// minute, and every login waits at most a few seconds.
class TestWire : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init and cleanup around each row of a data table, not just around each
    // function, so no peer, data module or window passes from one row to the next.
    void init();
    void cleanup();
    void cleanupTestCase();

    // Qt Test pairs a slot with the one of the same name ending in _data: that one fills a table,
    // and the test runs once for each row, taking its cells by column name with QFETCH.
    void valuesOfTheDataSets_data();
    void valuesOfTheDataSets();
    void valuesOfEveryColumnType();
    void planOfSomeDaysOnThePeer_data();
    void planOfSomeDaysOnThePeer();
    void findOnThePeer_data();
    void findOnThePeer();
    void parametersOnTheWire();
    void updateRowCount_data();
    void updateRowCount();
    void rowCountOfABatch_data();
    void rowCountOfABatch();
    void cancelledStatement();
    void lockTimeoutOfAMove_data();
    void lockTimeoutOfAMove();
    void serverStopsAnsweringDuringAMove_data();
    void serverStopsAnsweringDuringAMove();
    void planWindowOnThePeer();
    void roundTrips();
    void anotherPlannersMoveOverTheWire();
    void messages_data();
    void messages();
    void connectionStringReachesTheServer_data();
    void connectionStringReachesTheServer();

private:
    // Waits for the window's background fetch to become idle. Call it after the step that starts
    // the fetch, since an idle fetch gives true at once.
    bool refreshed();
    void startPeer(TdsPeer::Options options = {}, const QStringList &extra = {});
    // Needs a started peer, because the port is read from it.
    QStringList params(bool mars = true) const;
    void openPlanWindow();
    QVector<Request> ran() const; // requests that ran a statement
    // Reads the database file itself, so it shows what was really stored, whatever the connection
    // under test believes.
    QString db(const QString &sql) const { return DataFixture::scalar(m_path, sql); }

    // Holds the database files and the settings file. Declared first, so it is destroyed after the
    // members that use the files in it.
    QTemporaryDir m_dir;
    QString m_path;
    // Grows with each startPeer and numbers the file, so a row never opens the database an earlier
    // row changed.
    int m_n = 0;
    std::unique_ptr<TdsPeer> m_peer;
    std::unique_ptr<RecordingMessageSink> m_sink;
    std::unique_ptr<Tdm> m_dm;
    std::unique_ptr<TfrmPlanner> m_w;
    // The installation's settings of the next startPeer: the change check
    // (seconds, 0: none) and more lines in its group.
    int m_changeCheck = 0;
    // Raw lines, each with its own line end, as in "BusyTimeout=3\n".
    QString m_settings;
    QStringList m_texts; // every statement text seen, for the T-SQL parse check
    // What the peer expects when a test's options name no password, and what params() always
    // offers.
    const QString m_password = QStringLiteral("Hemligt-7");
};

namespace {
// Gives one logged parameter as name, type and value, for example "@P1 int = 200", so that a whole
// request can be compared as a list of texts and a mismatch can be read.
QString paramText(const Param &p)
{
    QString v;
    // An invalid and a null variant both read as NULL, and the type still stands before it: a
    // typed NULL gives "@P1 datetime2(7) = NULL".
    if (!p.value.isValid() || p.value.isNull())
        v = QStringLiteral("NULL");
    else if (p.value.typeId() == QMetaType::QDateTime)
        v = p.value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    else
        v = p.value.toString();
    // Three strings in one arg call are filled in a single pass, so percent signs in a value such
    // as %50[%]% stay as they are.
    return QStringLiteral("%1 %2 = %3").arg(p.name, p.type, v);
}

// Keeps the order of the markers, so expected lists go from @P1 upwards.
QStringList paramTexts(const Request &r)
{
    QStringList out;
    for (const Param &p : r.params)
        out << paramText(p);
    return out;
}

// Runs f and gives the message of an AppError it throws, or a fixed text if it throws nothing, so
// that success can be compared too. ConflictError is caught here as well; an exception of another
// kind passes through to the test.
QString firstError(const std::function<void()> &f)
{
    try {
        f();
    } catch (const AppError &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}
}

void TestWire::init()
{
    // The request to terminate is state of the whole program. A row that ends in a database error
    // leaves it set, and a later check that nothing asked to terminate would fail.
    Termination::reset();
    // Swedish writes a decimal comma. With this locale as the default, an expected text such as
    // "12.75" shows that the values of a data set do not follow it.
    QLocale::setDefault(QLocale(QStringLiteral("sv_SE")));
    // A new sink begins with an empty list, so a check for no messages speaks of this row alone.
    m_sink = std::make_unique<RecordingMessageSink>();
}

void TestWire::cleanup()
{
    // The log goes with the peer, so its texts are gathered before the peer is destroyed. The peer
    // is null when a row ended before making one.
    if (m_peer) {
        for (const Request &r : m_peer->requests()) {
            // Requests without a text, such as an ATTENTION, are left out, and a text met before
            // is not taken again.
            if (!r.text.isEmpty() && !m_texts.contains(r.text))
                m_texts << r.text;
        }
    }
    // From user to used: the window works on the data module, and both hold connections to the
    // peer. The sink stays until the others are gone.
    m_w.reset();
    m_dm.reset();
    m_peer.reset();
    m_sink.reset();
    // openPlanWindow fixes the clock; left fixed, it would give later tests its date.
    Clock::clearFixed();
    QLocale::setDefault(QLocale::c());
}

// The texts go to the T-SQL parse check when it asks for them.
void TestWire::cleanupTestCase()
{
    // With the variable unset or empty nothing is written and the test run is unaffected.
    // Otherwise an existing file is replaced by a JSON array of the texts.
    const QString path = qEnvironmentVariable("ZURIVEDUR2_TSQL_TEXTS");
    if (path.isEmpty())
        return;
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QJsonDocument(QJsonArray::fromStringList(m_texts)).toJson());
}

// The order is fixed by what each step needs: the peer needs the database file, the data module
// the settings file, and params() the port of the running peer. Nothing logs in yet, so a test can
// still change Params before the first open.
void TestWire::startPeer(TdsPeer::Options options, const QStringList &extra)
{
    m_path = m_dir.filePath(QStringLiteral("wire%1.db").arg(++m_n));
    // The extra statements come after the sample rows, so they can change or drop what those
    // created. An empty text means success.
    const QString error = DataFixture::createDatabase(m_path, DataFixture::sampleRows() + extra);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    options.databasePath = m_path;
    // A test of passwords brings its own; for the others the peer expects the one params() sends.
    if (options.password.isEmpty())
        options.password = m_password;
    options.lifetimeMs = 60000;
    m_peer = std::make_unique<TdsPeer>(options);
    QString failure;
    QVERIFY2(m_peer->start(&failure), qPrintable(failure));
    // The settings of this start only.
    const bool written = writeProgramSettings(m_dir.path(), m_changeCheck, m_settings);
    // Cleared before the check of written: QVERIFY returns from here on failure, and the next row
    // would otherwise start with these settings.
    m_changeCheck = 0;
    m_settings.clear();
    QVERIFY(written);
    // Given the directory writeProgramSettings has just written to, so the settings must be in
    // place before this line.
    m_dm = std::make_unique<Tdm>(QStringList(), m_dir.path());
    m_dm->FDConnection1->Params = params();
}

// Tests change single entries by looking up their exact text, among them "Password=" with
// m_password, "Database=Tavik" and "LoginTimeout=5". If a literal here changes, those look-ups
// must change with it, as indexOf would find nothing.
QStringList TestWire::params(bool mars) const
{
    return {QStringLiteral("DriverID=MSSQL"), QStringLiteral("Server=127.0.0.1"), QStringLiteral("Database=Tavik"),
            QStringLiteral("OSAuthent=No"), QStringLiteral("User_Name=planner"), QStringLiteral("Password=") + m_password,
            QStringLiteral("MARS=") + (mars ? "yes" : "no"), QStringLiteral("LoginTimeout=5"),
            QStringLiteral("ODBCAdvanced=PORT=%1").arg(m_peer->port())};
}

// Keeps the order of the log, so r[0] is the first statement since the log was last cleared. What
// a connection sends for itself when it opens is among them if the log was not cleared after that.
QVector<Request> TestWire::ran() const
{
    QVector<Request> out;
    for (const Request &r : m_peer->requests()) {
        if (!r.text.isEmpty())
            out << r;
    }
    return out;
}

void TestWire::openPlanWindow()
{
    // Must come before the window is made. This is a Wednesday, so the first board starts on
    // Monday 2026-12-14, the week that holds the sample jobs the tests move.
    Clock::setFixed(wallClock(QDate(2026, 12, 16), QTime(10, 0)));
    // Opened before the window exists, so this connection is the first login in the peer's log;
    // roundTrips tells the two connections apart by that order.
    m_dm->FDConnection1->open();
    m_w = std::make_unique<TfrmPlanner>();
    m_w->resize(1147, 811);
    m_w->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_w.get()));
    // The first read runs on the fetching thread: the boards fill when it is in.
    QVERIFY(refreshed());
}

void TestWire::valuesOfTheDataSets_data()
{
    QTest::addColumn<bool>("mars");
    // With MARS the TDS packets travel inside SMP frames, a layer the driver and the peer must
    // both handle; the rows and values must be the same either way.
    QTest::newRow("MARS: SMP framing") << true;
    QTest::newRow("plain TDS") << false;
}

// Opens the plan, the working hours, the resource procedure and the order procedure one after the
// other and compares them with the sample rows. The expected values do not depend on the MARS row,
// only the framing does.
void TestWire::valuesOfTheDataSets()
{
    QFETCH(bool, mars);
    // A name of two characters makes the padding of the char(5) column visible: "AB" has to come
    // back with three blanks.
    startPeer({}, {"UPDATE Kund SET Kundnamn = 'AB'"});
    // startPeer has set Params with MARS on; the row's choice must be in place before open, as the
    // login carries it.
    m_dm->FDConnection1->Params = params(mars);
    m_dm->FDConnection1->open();
    QCOMPARE(m_dm->FDConnection1->dialect(), SqlDialect::SqlServer);
    QCOMPARE(m_peer->logins().size(), 1);
    QVERIFY(m_peer->logins().first().marsAsked == mars);
    QCOMPARE(m_peer->logins().first().tdsVersion, 0x74000004u);

    DataSet *p = m_dm->qryPlanering;
    // Id 2 is fully reported, 2 of 2, so the plan contains it only with VisaAlla set.
    p->setParam(QStringLiteral("VisaAlla"), true);
    p->open();
    QCOMPARE(p->recordCount(), 4);
    QVERIFY(p->locate(QStringLiteral("Id"), 2));
    QCOMPARE(p->asString(QStringLiteral("Starttid")), QStringLiteral("2026-12-15 09:00:00"));
    QCOMPARE(p->asString(QStringLiteral("Avrapporterad")), QStringLiteral("2026-12-09 10:00:00")); // datetime
    QCOMPARE(p->asString(QStringLiteral("Color")), QString());
    QVERIFY(!p->isNull(QStringLiteral("Color"))); // '' is no NULL
    QCOMPARE(p->asInteger(QStringLiteral("Destination")), 1);
    QCOMPARE(p->asInteger(QStringLiteral("ResursId")), 2);
    QCOMPARE(p->asInteger(QStringLiteral("OrderradAntal")), 2);
    QCOMPARE(p->asInteger(QStringLiteral("OrderradAvrapporteradAntal")), 2);
    QVERIFY(p->locate(QStringLiteral("Id"), 3));
    QCOMPARE(p->asString(QStringLiteral("Beteckning")), QString::fromUtf8("Städning"));
    QVERIFY(p->isNull(QStringLiteral("OrderhuvudId")));
    QVERIFY(p->isNull(QStringLiteral("Color")));
    QVERIFY(p->isNull(QStringLiteral("Avrapporterad")));

    m_dm->qryVecka->open();
    QCOMPARE(m_dm->qryVecka->recordCount(), 5);
    QCOMPARE(m_dm->qryVecka->asString(QStringLiteral("Beteckning")), QString::fromUtf8("Måndag"));
    QCOMPARE(m_dm->qryVecka->asString(QStringLiteral("Arbetsstart")), QStringLiteral("07:00"));
    QCOMPARE(m_dm->qryVecka->asInteger(QStringLiteral("AntalArbetstimmar")), 9);

    DataSet *r = m_dm->spResourceDatasource;
    r->open(); // @datum not yet set: NULL
    QCOMPARE(r->recordCount(), 3);
    // The date needs a new open to take effect: without one the procedure gives 3 resources, for
    // this Monday 2.
    r->close();
    r->setParam(QStringLiteral("@Datum"), wallClock(QDate(2026, 12, 14), QTime(0, 0)));
    r->open();
    QCOMPARE(r->recordCount(), 2);
    QCOMPARE(r->asString(QStringLiteral("Namn")), QStringLiteral("Laser"));

    std::unique_ptr<DataSet> o(m_dm->createOrderKvarAttTillverka(nullptr));
    // Parameter names match whatever their case: @Visaavrapporterade here fills
    // @VisaAvrapporterade in the statement that parametersOnTheWire expects.
    o->setParam(QStringLiteral("@Orderid"), 100);
    o->setParam(QStringLiteral("@Visaavrapporterade"), true);
    o->open();
    QCOMPARE(o->recordCount(), 8);
    QCOMPARE(o->asString(QStringLiteral("Beteckning")), QString::fromUtf8("Plåt"));
    QCOMPARE(o->asFloat(QStringLiteral("antal")), 2.5);
    QCOMPARE(o->asInteger(QStringLiteral("BockritningFinns")), 1);
    QCOMPARE(o->asString(QString::fromUtf8("Förnamn")), QStringLiteral("Anna"));
    QCOMPARE(o->asString(QStringLiteral("Kundnamn")), QStringLiteral("AB   ")); // char(5), padded
    QCOMPARE(o->asString(QString::fromUtf8("Godsmärke")), QStringLiteral("Hall 3"));
    QVERIFY(o->locate(QStringLiteral("radnr"), 3));
    QVERIFY(o->isNull(QStringLiteral("BockritningFinns")));
    QVERIFY(o->locate(QStringLiteral("radnr"), 6));
    QCOMPARE(o->asString(QStringLiteral("antal")), QStringLiteral("12.75"));
    QVERIFY(o->isNull(QString::fromUtf8("Förnamn")));
    o->close();
    // The same set reopened without the finished lines: 5 of the 8 remain.
    o->setParam(QStringLiteral("@Visaavrapporterade"), false);
    o->open();
    QCOMPARE(o->recordCount(), 5);

    // With MARS every request after the login came in SMP frames.
    QVERIFY(!m_peer->requests().isEmpty());
    for (const Request &req : m_peer->requests()) {
        QVERIFY2(req.error.isEmpty(), qPrintable(req.error));
        QCOMPARE(req.smp, mars);
    }
    QVERIFY(m_sink->messages.isEmpty());
}

void TestWire::valuesOfEveryColumnType()
{
    // The values are picked to show a loss: 9000000000 does not fit in 32 bits, -1234.5 must gain
    // its second decimal, 'ab' must be padded to six characters, and the NVARCHAR text has signs
    // outside Latin-1. The second row tries NULL in each type.
    startPeer({}, {"CREATE TABLE Typer (i INT, s SMALLINT, b BIGINT, t BIT, d DECIMAL(19,2), dt DATETIME, dt2 DATETIME2,"
                   " v VARCHAR(20), n NVARCHAR(20), c CHAR(6))",
                   "INSERT INTO Typer VALUES (-7, 300, 9000000000, 1, -1234.5, '2026-12-14 07:05:00', '2026-12-14 07:05:30.250',"
                   " 'åäö ÅÄÖ', 'åäö € ẞ', 'ab')",
                   "INSERT INTO Typer VALUES (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)"});
    m_dm->FDConnection1->open();
    // Uses the data module's own database connection, so the rows pass the same driver settings as
    // the data sets' rows.
    OdbcStatement q(m_dm->FDConnection1->database());
    QVERIFY2(q.execute(QStringLiteral("SELECT i, s, b, t, d, dt, dt2, v, n, c FROM Typer"), {}), qPrintable(q.lastError()));
    QCOMPARE(q.columnCount(), 10);
    // ODBC's types: INTEGER, SMALLINT, BIGINT, BIT, NUMERIC (FreeTDS's for decimal), TIMESTAMP (ODBC 2's code), the same, VARCHAR, WVARCHAR, CHAR.
    const QList<int> types{4, 5, -5, -7, 2, 11, 11, 12, -9, 1};
    for (int c = 0; c < 10; ++c)
        QCOMPARE(q.columnSqlType(c), types[c]);
    QVERIFY(q.fetch());
    // INT, SMALLINT, BIGINT and BIT are all expected as qint64, so callers meet one integer type.
    QCOMPARE(q.value(0), QVariant(qint64(-7)));
    QCOMPARE(q.value(1), QVariant(qint64(300)));
    QCOMPARE(q.value(2), QVariant(qint64(9000000000)));
    QCOMPARE(q.value(3), QVariant(qint64(1)));
    // A decimal is compared as text, which keeps its scale of two digits.
    QCOMPARE(q.value(4).toString(), QStringLiteral("-1234.50"));
    QCOMPARE(q.value(5).toDateTime(), wallClock(QDate(2026, 12, 14), QTime(7, 5)));
    QCOMPARE(q.value(6).toDateTime(), wallClock(QDate(2026, 12, 14), QTime(7, 5, 30, 250)));
    QCOMPARE(q.value(7).toString(), QString::fromUtf8("åäö ÅÄÖ"));
    QCOMPARE(q.value(8).toString(), QString::fromUtf8("åäö € ẞ"));
    QCOMPARE(q.value(9).toString(), QStringLiteral("ab    "));
    QVERIFY(q.fetch());
    for (int c = 0; c < 10; ++c)
        QVERIFY2(q.value(c).isNull(), qPrintable(QString::number(c)));
    // fetch gives false at the end of the rows; the empty lastError then shows that it was the end
    // and not a failed read.
    QVERIFY(!q.fetch());
    QCOMPARE(q.lastError(), QString());
}

void TestWire::planOfSomeDaysOnThePeer_data()
{
    QTest::addColumn<bool>("visaAlla");
    QTest::newRow("unfinished orders") << false;
    QTest::newRow("VisaAlla") << true;
}

// The plan of three weeks through FreeTDS: the period's SQL Server text with
// its dates and VisaAlla typed as the server takes them, and in the data set
// exactly the whole plan's rows that must come for the weeks, every column
// as read over TDS. (The peer runs the text's SQLite form: what the server's
// own conversions do is for a real server to show.)
void TestWire::planOfSomeDaysOnThePeer()
{
    QFETCH(bool, visaAlla);
    startPeer({}, DataFixture::periodRows());
    m_dm->FDConnection1->open();
    // The reference is the whole plan, read with no range but the same VisaAlla. The rows expected
    // of the period are picked from it in memory.
    DataSet *today = m_dm->qryPlanering;
    today->setParam(QStringLiteral("VisaAlla"), visaAlla);
    today->open();
    // Monday to Monday over the turn of the year, 21 days.
    const QDateTime from = wallClock(QDate(2026, 12, 14)), to = wallClock(QDate(2027, 1, 4));
    std::unique_ptr<DataSet> period(m_dm->createPlaneringPeriod(nullptr));
    period->setParam(QStringLiteral("VisaAlla"), visaAlla);
    period->setParam(QStringLiteral("Fran"), from);
    period->setParam(QStringLiteral("Till"), to);
    // Drops the login and the reference's read, so that the log holds the period's request alone.
    m_peer->clearLog();
    period->open();

    const QVector<Request> r = ran();
    QCOMPARE(r.size(), 1);
    QCOMPARE(r[0].error, QString());
    QStringList names;
    // positional puts a ? for each named parameter and lists the names in the order of the
    // markers. Till occurs twice in the text, so it is listed and bound twice, as @P2 and @P3.
    const QString marks = OdbcStatement::positional(SqlTexts::qryPlaneringPeriodSqlServer(), &names);
    QCOMPARE(names, (QStringList{"Fran", "Till", "Till", "VisaAlla"}));
    QString numbered;
    int n = 0;
    // Numbers the markers as they arrive at the server: the first ? becomes @P1 and the fourth
    // @P4.
    for (const QChar c : marks)
        numbered += c == QLatin1Char('?') ? QStringLiteral("@P%1").arg(++n) : QString(c);
    QCOMPARE(r[0].text, numbered);
    QCOMPARE(paramTexts(r[0]), (QStringList{"@P1 datetime2(7) = 2026-12-14 00:00:00.000",
                                            "@P2 datetime2(7) = 2027-01-04 00:00:00.000",
                                            "@P3 datetime2(7) = 2027-01-04 00:00:00.000",
                                            QStringLiteral("@P4 bit = %1").arg(visaAlla ? "true" : "false")}));
    QCOMPARE(r[0].rowCount, period->recordCount());

    // The range must have left out at least one row; without that the comparison below could pass
    // with a range that does nothing.
    QVERIFY(period->recordCount() < today->recordCount());
    // Compares row by row in order, so the period must also be sorted as the whole plan is.
    QCOMPARE(PlanRows::texts(*period, PlanRows::all(*period)),
             PlanRows::texts(*today, PlanRows::reachingPeriod(*today, from, to)));
    QVERIFY(m_sink->messages.isEmpty());
}

void TestWire::findOnThePeer_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("visaAlla");
    QTest::addColumn<QStringList>("params");
    // In the params column the length of the varchar is that of the pattern, brackets and outer
    // percent signs included.
    QTest::addColumn<QList<int>>("expected"); // Ids in the order found
    // "50%" becomes %50[%]%, seven characters: the typed percent sign stands in brackets and
    // matches itself, while the outer two match any text around it. @P2 is NULL because the text
    // is no whole number.
    QTest::newRow("percent") << "50%" << false
                             << QStringList{"@P1 int = 200", "@P2 int = NULL", "@P3 varchar(7) = %50[%]%",
                                            "@P4 bit = false"}
                             << QList<int>{201};
    QTest::newRow("underscore") << "r_4" << false
                                << QStringList{"@P1 int = 200", "@P2 int = NULL", "@P3 varchar(7) = %r[_]4%",
                                               "@P4 bit = false"}
                                << QList<int>{203};
    QTest::newRow("quote") << "d's" << false
                           << QStringList{"@P1 int = 200", "@P2 int = NULL", "@P3 varchar(5) = %d's%",
                                          "@P4 bit = false"}
                           << QList<int>{205};
    QTest::newRow("bracket") << "[h" << false
                             << QStringList{"@P1 int = 200", "@P2 int = NULL", "@P3 varchar(6) = %[[]h%", "@P4 bit = false"}
                             << QList<int>{209};
    // Case makes no difference, for Ä either: STÄD finds "Städning", the job with Id 3. Id 211
    // stands first because the order is by start and not by Id.
    QTest::newRow("other case, finished too") << QString::fromUtf8("STÄD") << true
                                              << QStringList{"@P1 int = 200", "@P2 int = NULL",
                                                             QString::fromUtf8("@P3 varchar(6) = %STÄD%"), "@P4 bit = true"}
                                              << QList<int>{211, 3};
    // A text that is a whole number goes to the server twice, as the integer @P2 and inside the
    // pattern @P3.
    QTest::newRow("finished order, VisaAlla") << "200" << true
                                              << QStringList{"@P1 int = 200", "@P2 int = 200", "@P3 varchar(5) = %200%",
                                                             "@P4 bit = true"}
                                              << QList<int>{2, 214};
}

// The find by the database through FreeTDS: the user's text reaches the
// server as a bound LIKE pattern with its wildcards in brackets, and the
// rows are those the find among read rows would find, by start.
void TestWire::findOnThePeer()
{
    QFETCH(QString, text);
    QFETCH(bool, visaAlla);
    QFETCH(QStringList, params);
    QFETCH(QList<int>, expected);
    startPeer({}, DataFixture::periodRows() + DataFixture::findRows());
    m_dm->FDConnection1->open();
    std::unique_ptr<DataSet> found(m_dm->createPlaneringSok(nullptr));
    found->setParam(QStringLiteral("VisaAlla"), visaAlla);
    // Gets the text just as a user would type it; making the pattern and its brackets is the work
    // of setSokText, which the expected parameters then check.
    Tdm::setSokText(found.get(), text);
    m_peer->clearLog();
    found->open();
    const QVector<Request> r = ran();
    QCOMPARE(r.size(), 1);
    QCOMPARE(r[0].error, QString());
    QCOMPARE(paramTexts(r[0]), params);
    QList<int> got;
    // Ids are gathered in the order of the set, so the comparison covers sorting as well as
    // matching.
    for (found->first(); !found->eof(); found->next())
        got << int(found->asInteger(QStringLiteral("Id")));
    QCOMPARE(got, expected);

    DataSet *today = m_dm->qryPlanering;
    today->setParam(QStringLiteral("VisaAlla"), visaAlla);
    today->open();
    // The second proof: PlanFinder runs over the rows of the whole plan, and the hits, as row
    // numbers in plan order, must equal the database's answer column by column. If the two ways of
    // finding ever part, this fails.
    std::vector<int> matching;
    for (int row = 0; row < today->recordCount(); ++row) {
        const DataRow d = today->row(row);
        if (PlanFinder::matches(d.asString(QStringLiteral("OrderhuvudId")), d.asString(QStringLiteral("Beteckning")), text))
            matching.push_back(row);
    }
    QCOMPARE(PlanRows::texts(*found, PlanRows::all(*found)), PlanRows::texts(*today, matching));
    QVERIFY(m_sink->messages.isEmpty());
}

// Makes five requests in a fixed order: the plan, the resource list without and with a date, an
// order's lines, and a move's write. The checks below go by index, so a further read in between
// would shift them all.
void TestWire::parametersOnTheWire()
{
    // The installation's lock wait for a move's write: 3 s.
    m_settings = QStringLiteral("BusyTimeout=3\n");
    startPeer();
    m_dm->FDConnection1->open();
    // Opening the connection sends a request of the driver's own, which would otherwise be counted
    // as the first.
    m_peer->clearLog();
    m_dm->qryPlanering->setParam(QStringLiteral("VisaAlla"), true);
    m_dm->qryPlanering->open();
    m_dm->spResourceDatasource->open();
    m_dm->spResourceDatasource->close();
    m_dm->spResourceDatasource->setParam(QStringLiteral("@Datum"), wallClock(QDate(2026, 12, 14), QTime(0, 0)));
    m_dm->spResourceDatasource->open();
    std::unique_ptr<DataSet> o(m_dm->createOrderKvarAttTillverka(nullptr));
    o->setParam(QStringLiteral("@Orderid"), 100);
    o->setParam(QStringLiteral("@Visaavrapporterade"), false);
    o->open();
    DataSet *p = m_dm->qryPlanering;
    QVERIFY(p->locate(QStringLiteral("Id"), 3));
    p->edit();
    // The start is given as a date and time and the end as text. Both go out as varchar(19) in one
    // form, as @P1 and @P2 below show.
    p->setValue(QStringLiteral("Starttid"), wallClock(QDate(2026, 12, 16), QTime(11, 15)));
    p->setValue(QStringLiteral("Sluttid"), QString::fromUtf8("2026-12-16 13:15:00"));
    p->setValue(QStringLiteral("ResursId"), 2);
    p->post();

    const QVector<Request> r = ran();
    QCOMPARE(r.size(), 5);
    for (const Request &req : r)
        QCOMPARE(req.procedure, QStringLiteral("sp_executesql"));
    // The plan with no range set: open on both sides, as typed NULLs.
    QCOMPARE(r[0].text.section(QLatin1Char('\n'), 0, 0), QStringLiteral("with Urval (Id) as ("));
    QVERIFY(r[0].text.endsWith(QLatin1String("where @P4 = 1 or r.Avrapporterade < r.Antal")));
    QCOMPARE(r[0].declaration, QStringLiteral("@P1 DATETIME2,@P2 DATETIME2,@P3 DATETIME2,@P4 BIT"));
    QCOMPARE(paramTexts(r[0]), (QStringList{"@P1 datetime2(7) = NULL", "@P2 datetime2(7) = NULL",
                                            "@P3 datetime2(7) = NULL", "@P4 bit = true"}));
    QCOMPARE(r[1].text, QStringLiteral("EXEC ResourceDatasource @datum = @P1"));
    QCOMPARE(r[1].declaration, QStringLiteral("@P1 DATETIME2"));
    QCOMPARE(paramTexts(r[1]), QStringList{"@P1 datetime2(7) = NULL"}); // a typed NULL
    QCOMPARE(paramTexts(r[2]), QStringList{"@P1 datetime2(7) = 2026-12-14 00:00:00.000"});
    QCOMPARE(r[3].text, QStringLiteral("EXEC Tavik.dbo.OrderKvarAttTillverka @Orderid = @P1, @VisaAvrapporterade = @P2"));
    QCOMPARE(paramTexts(r[3]), (QStringList{"@P1 int = 100", "@P2 bit = false"}));
    // The move's write: only while the row still holds what was read, waiting
    // for a lock at most as long as configured; the reads carry no lock wait.
    QCOMPARE(r[4].text, QStringLiteral("SET LOCK_TIMEOUT 3000;\nUPDATE Planering SET Starttid = @P1, Sluttid = @P2, ResursId = @P3"
                                       " WHERE Id = @P4 AND Starttid = @P5 AND Sluttid = @P6 AND ResursId = @P7;\nSET LOCK_TIMEOUT -1;"));
    // @P1 to @P3 are the new values, @P4 the key and @P5 to @P7 the values as they were read. SQL
    // Server counts the lock wait in milliseconds, so 3 s gives 3000, and the closing -1 puts back
    // the wait without limit for later statements on the connection.
    QCOMPARE(paramTexts(r[4]), (QStringList{"@P1 varchar(19) = 2026-12-16 11:15:00", "@P2 varchar(19) = 2026-12-16 13:15:00",
                                            "@P3 int = 2", "@P4 int = 3", "@P5 varchar(19) = 2026-12-16 10:00:00",
                                            "@P6 varchar(19) = 2026-12-16 12:00:00", "@P7 int = 1"}));
    for (int i = 0; i < 4; ++i)
        QVERIFY(!r[i].text.contains(QLatin1String("LOCK_TIMEOUT")));
    QCOMPARE(r[4].rowCount, 1);
    QCOMPARE(db("SELECT Starttid || ' ' || ResursId FROM Planering WHERE Id = 3"), QStringLiteral("2026-12-16 11:15:00 2"));
    QVERIFY(m_sink->messages.isEmpty());
}

void TestWire::updateRowCount_data()
{
    // Statements run on the file after the plan is read and before the write, in the place of
    // another user.
    QTest::addColumn<QStringList>("before");
    // Row count the peer reports for a trigger ahead of the update's own count.
    QTest::addColumn<int>("triggerRows");
    QTest::addColumn<QString>("message");
    QTest::newRow("stored row: 1") << QStringList() << 0 << "";
    QTest::newRow("a trigger's own counts come first: still 1") << QStringList() << 3 << "";
    QTest::newRow("deleted row: 0, and the probe finds none")
        << QStringList{"DELETE FROM Planering WHERE Id = 1"} << 0
        << "qryPlanering: the row with Id 1 was deleted by another user; nothing was stored";
    // The other user changed Sluttid while the edit touches Starttid alone. It is a conflict all
    // the same, as the condition of the update also covers values that were read and not edited.
    QTest::newRow("changed row: 0, and the probe finds it")
        << QStringList{"UPDATE Planering SET Sluttid = '2026-12-14 09:00:00' WHERE Id = 1"} << 3
        << "qryPlanering: the row with Id 1 was changed by another user since it was read; nothing was stored";
}

void TestWire::updateRowCount()
{
    QFETCH(QStringList, before);
    QFETCH(int, triggerRows);
    QFETCH(QString, message);
    TdsPeer::Options o;
    o.triggerRowCount = triggerRows;
    startPeer(o);
    DataSet *p = m_dm->qryPlanering;
    p->open();
    // Comes after p->open(), so the set holds values the file no longer has.
    QCOMPARE(DataFixture::exec(m_path, before), QString());
    QVERIFY(p->locate(QStringLiteral("Id"), 1));
    p->edit();
    p->setValue(QStringLiteral("Starttid"), QStringLiteral("2026-12-14 09:00:00"));
    m_peer->clearLog();
    // Exactly the post is caught here; its message, or the text for no error, decides between the
    // two outcomes below.
    const QString error = firstError([&] { p->post(); });
    const QVector<Request> r = ran();
    // No BusyTimeout was given to startPeer, so the lock wait is the default of 5 s, sent as 5000.
    QVERIFY(r.first().text.startsWith(QLatin1String("SET LOCK_TIMEOUT 5000;\nUPDATE Planering SET Starttid = @P1 WHERE Id = @P2 AND")));
    if (message.isEmpty()) {
        QCOMPARE(error, QStringLiteral("<no error>"));
        QCOMPARE(db("SELECT Starttid FROM Planering WHERE Id = 1"), QStringLiteral("2026-12-14 09:00:00"));
        QVERIFY(m_sink->messages.isEmpty());
        QCOMPARE(r.size(), 1);
        QCOMPARE(r.first().rowCount, 1);
    } else {
        // No row changed: one more request asks whether the row is still there.
        QCOMPARE(r.size(), 2);
        // A count of 0 does not tell a deleted row from a changed one. The probe asks by key
        // alone: 0 means deleted, 1 means it is there with other values.
        QCOMPARE(r.last().text, QStringLiteral("SELECT COUNT(*) FROM Planering WHERE Id = @P1"));
        // In both cases the new start must not be in the file.
        QCOMPARE(db("SELECT count(*) FROM Planering WHERE Id = 1 AND Starttid = '2026-12-14 09:00:00'"), QStringLiteral("0"));
        if (message.startsWith(QLatin1String("TavikConnection-Exception:"))) {
            QCOMPARE(m_sink->messages, QStringList{message});
            QVERIFY(Termination::requested());
        } else {
            QCOMPARE(error, message); // a conflict: nothing reported here, nothing stored
            QVERIFY(m_sink->messages.isEmpty());
            QVERIFY(!Termination::requested());
        }
    }
}

void TestWire::rowCountOfABatch_data()
{
    QTest::addColumn<int>("triggerRows");
    QTest::addColumn<int>("id");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("lock wait around the update") << 0 << 1 << qint64(1);
    QTest::newRow("and a trigger's counts before the update's") << 3 << 1 << qint64(1);
    // The trigger's 3 comes first and the update's 0 after it, so a reader that takes the first
    // count would give 3 here.
    QTest::newRow("no such row") << 3 << 99 << qint64(0);
}

// A batch of several statements (a lock wait set around the update) still
// gives the update's own count.
void TestWire::rowCountOfABatch()
{
    QFETCH(int, triggerRows);
    QFETCH(int, id);
    QFETCH(qint64, expected);
    TdsPeer::Options o;
    o.triggerRowCount = triggerRows;
    startPeer(o);
    m_dm->FDConnection1->open();
    OdbcStatement q(m_dm->FDConnection1->database());
    // Goes to the driver directly with plain ? markers, bound in order: the time, then the Id. The
    // two SET statements give no row count, so the update's has to be found between them.
    QVERIFY2(q.execute(QStringLiteral("SET LOCK_TIMEOUT 5000;\nUPDATE Planering SET Starttid = ? WHERE Id = ?;\nSET LOCK_TIMEOUT -1;"),
                       {QStringLiteral("2026-12-14 10:00:00"), id}),
             qPrintable(q.lastError()));
    QCOMPARE(q.rowsAffected(), expected);
    QCOMPARE(q.lastError(), QString());
    QCOMPARE(m_peer->roundTrips(), 2); // Qt's own request while opening, and the batch
}

// A statement closed before its rows are read is cancelled (ATTENTION); the
// connection goes on.
void TestWire::cancelledStatement()
{
    startPeer();
    m_dm->FDConnection1->open();
    // Qt hands out the native ODBC handle inside a variant, and constData points into that
    // temporary. The handle is therefore copied out within this one statement. The calls below
    // then run on the same connection as the data sets.
    SQLHDBC dbc = *static_cast<const SQLHDBC *>(m_dm->FDConnection1->database().driver()->handle().constData());
    SQLHSTMT stmt = nullptr;
    QVERIFY(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt)));
    const QString sql = QStringLiteral("SELECT Id FROM Planering");
    // SQL_NTS tells the driver to read up to the terminating zero, which utf16() provides. The
    // cast only drops const to fit the ODBC signature.
    QVERIFY(SQL_SUCCEEDED(SQLExecDirectW(stmt, reinterpret_cast<SQLWCHAR *>(const_cast<ushort *>(sql.utf16())), SQL_NTS)));
    // One row is taken and others remain, so the statement is still active when it is cancelled.
    QVERIFY(SQL_SUCCEEDED(SQLFetch(stmt)));
    QVERIFY(SQL_SUCCEEDED(SQLCancel(stmt)));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    QStringList kinds;
    // Reads the whole log instead of ran(), which drops entries without a statement text.
    for (const Request &r : m_peer->requests())
        kinds << r.kind;
    QCOMPARE(kinds.count(QStringLiteral("attention")), 1);
    // A new read on the same connection gets its full 5 rows, so nothing of the cancelled result
    // was left in its way.
    m_dm->qryVecka->open();
    QCOMPARE(m_dm->qryVecka->recordCount(), 5);
    QVERIFY(m_sink->messages.isEmpty());
}

void TestWire::lockTimeoutOfAMove_data()
{
    QTest::addColumn<bool>("mars");
    QTest::newRow("MARS") << true;
    QTest::newRow("plain TDS") << false;
}

// Another session holds the row past the move's lock wait: the server's
// error 1222, read by its number, makes it a refused write that the plan
// window answers as a conflict (proven there); nothing is reported here
// and the connection goes on.
void TestWire::lockTimeoutOfAMove()
{
    QFETCH(bool, mars);
    TdsPeer::Options o;
    // The peer answers the update with the lock error, so no second session has to hold a lock.
    o.updateMode = TdsPeer::UpdateMode::LockTimeout;
    startPeer(o);
    m_dm->FDConnection1->Params = params(mars);
    DataSet *p = m_dm->qryPlanering;
    p->open();
    QVERIFY(p->locate(QStringLiteral("Id"), 1));
    p->edit();
    p->setValue(QStringLiteral("ResursId"), 2);
    m_peer->clearLog();
    // Starts as a kind that is not expected: if post threw nothing, the comparison with Locked
    // below would fail.
    ConflictError::Kind kind = ConflictError::Kind::Changed;
    QString text;
    // Caught here and not through firstError, because the kind is needed as well as the text.
    // Another exception would end the test.
    try {
        p->post();
    } catch (const ConflictError &e) {
        kind = e.kind();
        text = e.message();
    }
    // Gives up the edit that the refused post left behind.
    p->cancel();
    QCOMPARE(kind, ConflictError::Kind::Locked);
    QCOMPARE(text, QStringLiteral("qryPlanering: the row with Id 1 is held by another user's lock; the wait of 5 s ran out "
                                  "([FreeTDS][SQL Server]Lock request time out period exceeded.); nothing was stored"));
    QVERIFY(m_sink->messages.isEmpty());
    QVERIFY(!Termination::requested());
    const QVector<Request> r = ran();
    // One request and no probe: the error already says why nothing was stored.
    QCOMPARE(r.size(), 1);
    QVERIFY(r.first().text.startsWith(QLatin1String("SET LOCK_TIMEOUT 5000;\nUPDATE Planering SET ")));
    QCOMPARE(r.first().error, QStringLiteral("Lock request time out period exceeded."));
    QCOMPARE(db("SELECT ResursId FROM Planering WHERE Id = 1"), QStringLiteral("1"));
    // The same connection reads on.
    m_dm->qryVecka->open();
    QCOMPARE(m_dm->qryVecka->recordCount(), 5);
}

void TestWire::serverStopsAnsweringDuringAMove_data()
{
    QTest::addColumn<bool>("mars");
    QTest::newRow("MARS") << true;
    QTest::newRow("plain TDS") << false;
}

// The server stops answering while a move's write waits for it: the write
// gives up after its statement timeout and takes the database error path,
// instead of holding the window for good.
void TestWire::serverStopsAnsweringDuringAMove()
{
    QFETCH(bool, mars);
    m_settings = QStringLiteral("BusyTimeout=1\n");
    TdsPeer::Options o;
    o.updateMode = TdsPeer::UpdateMode::Stall;
    startPeer(o);
    // The statement timeout is the lock wait plus a margin. That leaves a server that does answer
    // time to report the lock error after 1 s, before the client gives up.
    QCOMPARE(m_dm->settings().writeTimeoutSeconds(), 1 + AppSettings::writeAnswerMarginSeconds);
    m_dm->FDConnection1->Params = params(mars);
    DataSet *p = m_dm->qryPlanering;
    p->open();
    QVERIFY(p->locate(QStringLiteral("Id"), 1));
    p->edit();
    p->setValue(QStringLiteral("Starttid"), QStringLiteral("2026-12-14 09:00:00"));
    // Times the post alone; opening and reading are done by now.
    QElapsedTimer t;
    t.start();
    const QString error = firstError([&] { p->post(); });
    const qint64 ms = t.elapsed();
    qInfo("the write gave up after %lld ms (statement timeout %d s): %s", ms, m_dm->settings().writeTimeoutSeconds(), qPrintable(error));
    // Well before the peer itself would end the connection (a minute).
    QVERIFY2(ms < 30000, qPrintable(QString::number(ms)));
    // Unlike a lock conflict, this is reported, exactly once, and the program is asked to
    // terminate.
    QCOMPARE(m_sink->messages.size(), 1);
    QVERIFY2(m_sink->messages.first().startsWith(QStringLiteral("TavikConnection-Exception:[FreeTDS][SQL Server]Timeout expired")),
             qPrintable(m_sink->messages.first()));
    // The thrown error and the reported message carry the same text; the report adds the prefix.
    QCOMPARE(QStringLiteral("TavikConnection-Exception:") + error, m_sink->messages.first());
    QVERIFY(Termination::requested());
    QCOMPARE(db("SELECT Starttid FROM Planering WHERE Id = 1"), QStringLiteral("2026-12-14 07:05:00"));
}

void TestWire::planWindowOnThePeer()
{
    startPeer();
    openPlanWindow();
    QVERIFY(m_sink->messages.isEmpty());
    // An item is found by its row's Id as text. ItemPos counts the resource columns from 0.
    PlannerItem *i = m_w->PL1->findItem(QStringLiteral("1"));
    QVERIFY(i);
    QCOMPARE(i->ItemPos, 0);
    QCOMPARE(m_w->dbday1->NumberOfResources(), 2);
    QCOMPARE(m_w->PL1->Header.Captions.value(1), QStringLiteral("Kant"));
    // A move by key, stored over the wire.
    m_w->PL1->selectItem(i);
    // Keys move the selected item of the board that has the focus, so both are set before the key
    // is sent.
    m_w->PL1->setFocus();
    QTest::keyClick(m_w->PL1, Qt::Key_Right);
    QCOMPARE(db("SELECT ResursId FROM Planering WHERE Id = 1"), QStringLiteral("2"));
    // Changed elsewhere meanwhile; Refresh reads both back.
    QCOMPARE(DataFixture::exec(m_path, {"UPDATE Planering SET Beteckning = 'Ändrad' WHERE Id = 1"}), QString());
    m_w->Button4->click();
    QVERIFY(refreshed());
    PlannerItem *after = m_w->PL1->findItem(QStringLiteral("1"));
    QVERIFY(after);
    // The column follows the resource stored by the key, from 0 to 1, while the new caption comes
    // from the change made past the window.
    QCOMPARE(after->ItemPos, 1);
    QVERIFY2(after->CaptionText.contains(QString::fromUtf8("Ändrad")), qPrintable(after->CaptionText));
    QVERIFY(m_sink->messages.isEmpty());
}

bool TestWire::refreshed()
{
    // A refresh's rows come from the background: true once they are taken.
    const BackgroundFetch *f = m_w ? m_w->backgroundFetch() : nullptr;
    // Without a window there is nothing to wait for and the answer is true. Otherwise qWaitFor
    // keeps handling events while it polls, so fetched rows can be delivered to this thread; after
    // 20 s it gives false.
    return QTest::qWaitFor([f] { return !f || (f->idle()); }, 20000);
}

// What the plan window asks the server and on which connection: its own
// (the window's thread) only for a move's write; the start-up's read, a
// refresh and a week step on the fetch's connection, each one round: the
// plan, the working hours the first time, then each board's resource list
// for its Monday, shown or not.
void TestWire::roundTrips()
{
    startPeer();
    openPlanWindow();
    QVERIFY(m_sink->messages.isEmpty());
    // The window's connection logs in first, before the window; the fetch's at the first read.
    QCOMPARE(m_peer->logins().size(), 2);
    // The numbers are taken from the order of the logins, and are kept because clearLog empties
    // that list.
    const int window = m_peer->logins().at(0).connection;
    const int fetch = m_peer->logins().at(1).connection;
    QVERIFY(window != fetch);
    // Turns the logged statements into short lines of connection and purpose, such as "fetch:
    // plan", so that a whole exchange can be compared as one list. It reads the log anew at each
    // call.
    auto asked = [&] {
        QStringList out;
        for (const Request &r : ran()) {
            const QString on = r.connection == window ? QStringLiteral("window: ")
                               : r.connection == fetch ? QStringLiteral("fetch: ")
                                                       : QStringLiteral("connection %1: ").arg(r.connection);
            // Line breaks become single blanks, so the prefixes below can be written on one line.
            const QString text = r.text.simplified();
            // A statement that fits no case shows its first 24 characters. That is exactly the
            // length of "SET QUOTED_IDENTIFIER ON", which the start-up list expects in full, and
            // it makes an unexpected statement readable in a failure.
            QString what = text.left(24);
            if (text.startsWith(QLatin1String("EXEC ResourceDatasource ")) && r.params.size() == 1) {
                const QVariant day = r.params.first().value;
                // The first ten characters of the ISO form are the date: "2026-12-14".
                what = QStringLiteral("resources ") + (day.isNull() ? QStringLiteral("NULL") : day.toDateTime().toString(Qt::ISODate).left(10));
            } else if (text.startsWith(QLatin1String("with Urval (Id) as ("))) {
                what = QStringLiteral("plan");
            } else if (text.contains(QLatin1String("[Veckodagar]"))) {
                what = QStringLiteral("hours");
            } else if (text.startsWith(QLatin1String("SET LOCK_TIMEOUT 5000; UPDATE Planering SET "))) {
                what = QStringLiteral("write");
            }
            out << on + what;
        }
        return out;
    };

    // Start-up: each connection's driver setting at login; the first read.
    QCOMPARE(asked(), (QStringList{"window: SET QUOTED_IDENTIFIER ON", "fetch: SET QUOTED_IDENTIFIER ON", "fetch: plan",
                                   "fetch: hours", "fetch: resources 2026-12-14", "fetch: resources 2026-12-21",
                                   "fetch: resources 2026-12-28"}));

    // Three boards shown: their lists came with the read, nothing is asked.
    m_peer->clearLog();
    QTest::mouseClick(m_w->RadioButton3, Qt::LeftButton);
    QVERIFY(refreshed());
    QCOMPARE(asked(), QStringList());
    // The second board has its 3 resources although nothing was asked for it after the click.
    QCOMPARE(m_w->dbday2->NumberOfResources(), 3);

    m_peer->clearLog();
    m_w->Button4->click(); // "&Refresh"
    QVERIFY(refreshed());
    // The working hours are missing here: they were read at start-up and are kept.
    QCOMPARE(asked(), (QStringList{"fetch: plan", "fetch: resources 2026-12-14", "fetch: resources 2026-12-21",
                                   "fetch: resources 2026-12-28"}));
    QCOMPARE(m_peer->roundTrips(), 4);

    m_peer->clearLog();
    m_w->Button1->click(); // "V  >"
    QVERIFY(refreshed());
    // All three Mondays move on by a week, and the lists for the 21st and the 28th are asked again
    // although the read before had them.
    QCOMPARE(asked(), (QStringList{"fetch: plan", "fetch: resources 2026-12-21", "fetch: resources 2026-12-28",
                                   "fetch: resources 2027-01-04"}));
    QCOMPARE(m_peer->roundTrips(), 4);
    QCOMPARE(m_w->dbday1->Day(), QDate(2026, 12, 21));
    QCOMPARE(m_w->dbDay3->NumberOfResources(), 3);

    m_w->Button2->click(); // "< V"
    // Waits for the step back to finish before the log is cleared, or its requests would be
    // counted with the move.
    QVERIFY(refreshed());
    m_peer->clearLog();
    PlannerItem *i = m_w->PL1->findItem(QStringLiteral("1"));
    QVERIFY(i);
    m_w->PL1->selectItem(i);
    m_w->PL1->setFocus();
    // One key press moves the job down by ten minutes, from 07:05 to 07:15.
    QTest::keyClick(m_w->PL1, Qt::Key_Down);
    QCOMPARE(db("SELECT Starttid FROM Planering WHERE Id = 1"), QStringLiteral("2026-12-14 07:15:00"));
    QVERIFY(refreshed());
    // The write alone goes out, and no read of the plan follows the window's own move.
    QCOMPARE(asked(), QStringList{"window: write"});
    QCOMPARE(m_peer->roundTrips(), 1);
    // Nothing is prepared, so nothing is unprepared.
    for (const Request &r : m_peer->requests())
        QVERIFY(r.procedure != QLatin1String("sp_prepexec") && r.procedure != QLatin1String("sp_unprepare"));
    QVERIFY(m_peer->logins().isEmpty()); // since start-up: neither connection logged in again
    QVERIFY(m_sink->messages.isEmpty());
}

// Two programs on one server: another planner's move, written through a
// connection of its own, reaches this window through the check statement
// within its interval and one read, outlined; this window's own move is
// read no second time. Between reads an idle window asks nothing but the
// check, one round trip each.
void TestWire::anotherPlannersMoveOverTheWire()
{
    // A check each second, set before startPeer because the settings are written there.
    m_changeCheck = 1;
    // Job 5 starts on a Thursday in the week shown, so its move to Friday stays on the first
    // board.
    startPeer({}, {"INSERT INTO Planering (Id, Starttid, Sluttid, Beteckning, OrderhuvudId, ResursId) VALUES"
                   " (5, '2026-12-17 10:00:00', '2026-12-17 12:00:00', 'Fräsning', 100, 2)"});
    openPlanWindow();
    ChangeCheck *check = m_w->changeCheck();
    QVERIFY(check);
    // Two answers show that the check is running before its requests are examined.
    QVERIFY(QTest::qWaitFor([check] { return check->answers() >= 2; }, 10000));
    const int fetch = m_peer->logins().at(1).connection;
    // Both statements begin with "with Urval"; what follows, "as ( select" or "(Id) as (", tells
    // the check from a read of the plan.
    auto isCheck = [](const Request &r) { return r.text.simplified().startsWith(QLatin1String("with Urval as ( select Id, Starttid")); };
    auto isPlan = [](const Request &r) { return r.text.simplified().startsWith(QLatin1String("with Urval (Id) as (")); };

    // Idle: only checks, each on the fetch's connection in one round trip.
    m_peer->clearLog();
    const int before = check->answers();
    // Waits for three more answers counted from before, not for a time, so that a slow machine
    // does not spoil the test.
    QVERIFY(QTest::qWaitFor([&] { return check->answers() >= before + 3; }, 10000));
    const QVector<Request> idle = ran();
    QVERIFY(!idle.isEmpty());
    for (const Request &r : idle) {
        QVERIFY2(isCheck(r), qPrintable(r.text.left(60)));
        QCOMPARE(r.connection, fetch);
        QCOMPARE(r.params.size(), 2);
    }
    // As many round trips as statements: no request without a text of its own went out in between.
    QCOMPARE(m_peer->roundTrips(), int(idle.size()));

    // Another planner's program moves job 5 to Friday 08:00.
    Connection other;
    other.Params = params();
    other.setSettings(m_dm->settings());
    // Declared after the connection it uses, so it is destroyed first.
    std::unique_ptr<DataSet> plan(m_dm->createPlaneringPeriod(nullptr));
    // The set was made by this window's data module, so it must be given the other connection
    // before it opens.
    plan->setConnection(&other);
    plan->open();
    QVERIFY(plan->locate(QStringLiteral("Id"), 5));
    plan->edit();
    plan->setValue(QStringLiteral("Starttid"), wallClock(QDate(2026, 12, 18), QTime(8, 0)));
    plan->setValue(QStringLiteral("Sluttid"), wallClock(QDate(2026, 12, 18), QTime(10, 0)));
    plan->post();
    QCOMPARE(db("SELECT Starttid FROM Planering WHERE Id = 5"), QStringLiteral("2026-12-18 08:00:00"));
    // The latest login is the one the other planner's set has just caused.
    const int otherConnection = m_peer->logins().last().connection;
    QVERIFY(otherConnection != fetch);

    Planner *pl = m_w->PL1;
    // The item is looked up again at each poll, so no pointer is held across a read that may
    // change the board, and a missing item counts as not yet there.
    QVERIFY(QTest::qWaitFor([pl] {
        const PlannerItem *job = pl->findItem(QStringLiteral("5"));
        return job && job->ItemRealStartTime.date() == QDate(2026, 12, 18);
    }, 10000));
    QVERIFY(refreshed());
    const PlannerItem *moved = pl->findItem(QStringLiteral("5"));
    // The job another planner moved is marked, on the board and in the text for assistive tools,
    // while job 1, which nobody touched, is not.
    QVERIFY(pl->isMarkedChanged(moved));
    QVERIFY(PlannerAccessibility::jobDescription(moved).endsWith(QStringLiteral("ändrad av någon annan")));
    QVERIFY(!pl->isMarkedChanged(pl->findItem(QStringLiteral("1"))));

    // This window's own move: written, then checks, and no read of the plan.
    QVERIFY(QTest::qWaitFor([check] { return !check->asking(); }, 5000));
    // Cleared when no check is under way, so the log begins between two checks.
    m_peer->clearLog();
    pl->setFocus();
    pl->selectItem(pl->findItem(QStringLiteral("1")));
    QTest::keyClick(pl, Qt::Key_Down);
    QCOMPARE(db("SELECT Starttid FROM Planering WHERE Id = 1"), QStringLiteral("2026-12-14 07:15:00"));
    const int afterMove = check->answers();
    // Three checks after the move have had the chance to take the window's own write for a change;
    // had one done so, a read of the plan would be in the log.
    QVERIFY(QTest::qWaitFor([&] { return check->answers() >= afterMove + 3; }, 10000));
    int plans = 0, writes = 0;
    for (const Request &r : ran()) {
        // A bool adds 0 or 1, so this counts the requests that match.
        plans += isPlan(r);
        writes += r.text.contains(QLatin1String("UPDATE Planering SET"));
    }
    QCOMPARE(writes, 1);
    QCOMPARE(plans, 0);
    QVERIFY(m_sink->messages.isEmpty());
}

void TestWire::messages_data()
{
    QTest::addColumn<int>("mode"); // 0 wrong password, 1 closes during login, 2 silent, 3 unknown object
    QTest::addColumn<QString>("message");
    // Behind the program's prefix stand the driver's messages in its own order, joined by a blank.
    // They are compared whole, so the wording of FreeTDS is part of what is expected.
    QTest::newRow("failed login") << 0
        << "TavikConnection-Exception:[FreeTDS][SQL Server]Unable to connect to data source [FreeTDS][SQL Server]Login failed for user 'planner'.";
    QTest::newRow("server closes during login") << 1
        << "TavikConnection-Exception:[FreeTDS][SQL Server]Unable to connect to data source [FreeTDS][SQL Server]Unexpected EOF from the server [FreeTDS][SQL Server]Adaptive Server connection failed";
    QTest::newRow("silent server: login timeout") << 2
        << "TavikConnection-Exception:[FreeTDS][SQL Server]Timeout expired [FreeTDS][SQL Server]Unable to connect to data source";
    QTest::newRow("server error: unknown object") << 3
        << "TavikConnection-Exception:[FreeTDS][SQL Server]Invalid object name 'Veckodagar'.";
}

// Modes 0 to 2 fail at the login. In mode 3 the login succeeds and the first read fails, as the
// table was dropped before the peer started.
void TestWire::messages()
{
    QFETCH(int, mode);
    QFETCH(QString, message);
    TdsPeer::Options o;
    if (mode == 1)
        o.loginMode = TdsPeer::LoginMode::CloseAfterPrelogin;
    if (mode == 2)
        o.loginMode = TdsPeer::LoginMode::Silent;
    startPeer(o, mode == 3 ? QStringList{"DROP TABLE Veckodagar"} : QStringList());
    QStringList p = params();
    // The client alone gets the wrong password; the peer goes on expecting m_password.
    if (mode == 0)
        p.replace(p.indexOf(QStringLiteral("Password=") + m_password), QStringLiteral("Password=wrong-one"));
    // A silent server is waited for up to the login timeout, so 1 s keeps the row short.
    if (mode == 2)
        p.replace(p.indexOf(QStringLiteral("LoginTimeout=5")), QStringLiteral("LoginTimeout=1"));
    m_dm->FDConnection1->Params = p;
    QElapsedTimer t;
    t.start();
    // The first error ends the lambda, so the read is tried only after a successful login.
    const QString error = firstError([&] {
        m_dm->FDConnection1->open();
        m_dm->qryVecka->open();
    });
    QVERIFY(t.elapsed() < 20000);
    // One failure gives one message, also when it passes through several layers.
    QCOMPARE(m_sink->messages, QStringList{message});
    QCOMPARE(QStringLiteral("TavikConnection-Exception:") + error, message);
    if (mode == 0)
        QCOMPARE(m_peer->logins().first().password, QStringLiteral("wrong-one"));
}

void TestWire::connectionStringReachesTheServer_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("database");
    // Empty when the value must arrive unchanged, otherwise the whole message that refuses it.
    QTest::addColumn<QString>("refusal");
    QTest::newRow("password with ; and =") << "a;b=c" << "" << "";
    QTest::newRow("password starting with {") << "{abc" << "" << "";
    QTest::newRow("password with ; and {") << "x;{y" << "" << "";
    QTest::newRow("password with }") << "ab}cd" << "" << "";
    QTest::newRow("password with }} and =") << "a}}b=c" << "" << "";
    QTest::newRow("password with .dsn") << "My.Dsn2026" << "" << "";
    QTest::newRow("database with .dsn") << "plain" << "plan.dsn" << "";
    QTest::newRow("database with ; and {") << "plain" << "x;y{z" << "";
    // The rule behind the rows: a value is refused if it has a ; or begins with {, and also has a
    // }. So "ab}cd" passes, having no ; and no leading {, and "x;{y" passes, having no }, but
    // "a;b}}c" is refused.
    const QString cannot = "TavikConnection-Exception:The %1 cannot be passed to the ODBC driver unchanged: it "
                           "contains \";\" or begins with \"{\", and also contains \"}\"";
    QTest::newRow("password with ; and }}: refused") << "a;b}}c" << "" << cannot.arg("password");
    // The order of the two signs does not matter: here the ; comes before the }.
    QTest::newRow("password with } and ;: refused") << "ab;c}d" << "" << cannot.arg("password");
    QTest::newRow("password ending with } after ;: refused") << "x;y}" << "" << cannot.arg("password");
    QTest::newRow("password naming a driver library: refused") << "x} ;DRIVER=No Such Library;y" << ""
                                                                 << cannot.arg("password");
    QTest::newRow("database with ; and }: refused") << "plain" << "x;y}z" << cannot.arg("database name");
}

void TestWire::connectionStringReachesTheServer()
{
    QFETCH(QString, password);
    QFETCH(QString, database);
    QFETCH(QString, refusal);
    TdsPeer::Options o;
    // The peer expects the password under test, so a value changed on the way would fail the
    // login.
    o.password = password;
    startPeer(o);
    QStringList p = params();
    p.replace(p.indexOf(QStringLiteral("Password=") + m_password), QStringLiteral("Password=") + password);
    if (!database.isEmpty())
        p.replace(p.indexOf(QStringLiteral("Database=Tavik")), QStringLiteral("Database=") + database);
    m_dm->FDConnection1->Params = p;
    const QString error = firstError([&] { m_dm->FDConnection1->open(); });
    // A refusal comes before any contact: the peer has seen no login at all.
    if (!refusal.isEmpty()) {
        QCOMPARE(m_sink->messages, QStringList{refusal});
        QVERIFY(m_peer->logins().isEmpty()); // nothing was sent
        return;
    }
    QCOMPARE(error, QStringLiteral("<no error>"));
    QCOMPARE(m_peer->logins().size(), 1);
    // Compares with what the peer read from the login itself, not with the text that was built for
    // the driver.
    QCOMPARE(m_peer->logins().first().password, password);
    QCOMPARE(m_peer->logins().first().user, QStringLiteral("planner"));
    // An empty cell means that params() was left with its own database name.
    QCOMPARE(m_peer->logins().first().database, database.isEmpty() ? QStringLiteral("Tavik") : database);
    QVERIFY(m_sink->messages.isEmpty());
}

// Makes the main function with the application object the plan window needs. The moc output is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestWire)
#include "tst_wire.moc"
