/*
 * Runs the data module's sets, and DataSet objects built by hand, against SQLite files made for
 * each test: opening, typed reading, key lookup, editing, posting and search by time window. A
 * test either calls connect(), which takes the driver from the "kind" column, or fills the
 * connection's Params itself. Another user's work is played by DataFixture::exec(), which changes
 * the file behind an open set. Database errors reach the message sink and ask the program to end,
 * whereas contract errors and conflicts reach only the caller.
 */
#include "core/AppError.h"
#include "core/funclib.h"
#include "core/Termination.h"
#include "data/BusyIndicator.h"
#include "data/Connection.h"
#include "data/Datamodule.h"
#include "data/SqlTexts.h"
#include "tests/common/RecordingMessageSink.h"
#include "tests/data/DataFixture.h"

#include <QFile>
#include <algorithm>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

// The data sets against real files, once through QSQLITE and once through
// QODBC with the SQLite ODBC driver, so binding, fetching, row counts and the
// type checks are proven on both paths.
class TestDataSet : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void planningRowsFollowVisaAlla_data() { kinds(); }
    void planningRowsFollowVisaAlla();
    void parametersByNameWithoutCase_data() { kinds(); }
    void parametersByNameWithoutCase();
    void resourcesWithNullDateAndForAWeek_data() { kinds(); }
    void resourcesWithNullDateAndForAWeek();
    void openingAnOpenSetDoesNotRunItAgain_data() { kinds(); }
    void openingAnOpenSetDoesNotRunItAgain();
    void openOpensAClosedConnection_data() { kinds(); }
    void openOpensAClosedConnection();
    void noNewAttemptOnceEnding();
    void workingHoursReadAsTimes_data() { kinds(); }
    void workingHoursReadAsTimes();
    void orderRowsProcedure_data() { kinds(); }
    void orderRowsProcedure();
    void walkingRows_data() { kinds(); }
    void walkingRows();

    void contractViolationsFailTheOpen_data();
    void contractViolationsFailTheOpen();
    void serverErrorsGoThroughTheHandler_data();
    void serverErrorsGoThroughTheHandler();
    void startTextThatIsNoDate_data() { kinds(); }
    void startTextThatIsNoDate();

    void postSendsOnlyChangedColumns_data() { kinds(); }
    void postSendsOnlyChangedColumns();
    void postOfDeletedRowFails_data() { kinds(); }
    void postOfDeletedRowFails();
    void readOnlyColumnCannotBeAssigned();
    void locateOfMissingKey();
    void keyLookupInAnyRowOrder_data();
    void keyLookupInAnyRowOrder();
    void keyOrderedRowsWhateverTheStatementGives_data();
    void keyOrderedRowsWhateverTheStatementGives();
    void rowsFetchedElsewhereAreAReopen();
    void wholeNumbersOfEveryWidth();
    void dateTimeTextsReadBackAsStored();
    void rowsOverlappingAWindow_data();
    void rowsOverlappingAWindow();
    void postWithoutChangeSendsNothing();
    void busySignWhileTheDatabaseWorks_data();
    void busySignWhileTheDatabaseWorks();

    void sqlServerTextsLineForLine_data();
    void sqlServerTextsLineForLine();

private:
    // Shared by the _data slots that need no column but the driver; connect() fetches that column.
    void kinds();
    QString makeDb(const QStringList &extra = {});
    void connect(const QString &path);

    // One folder serves the whole run, so files of earlier tests are still there; the counter
    // below keeps their names apart.
    QTemporaryDir m_dir;
    int m_n = 0;
    // Built anew by init() for every test, so parameters, cursor positions and connections do not
    // carry over.
    std::unique_ptr<Tdm> m_dm;
    std::unique_ptr<RecordingMessageSink> m_sink;
};

void TestDataSet::kinds()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sqlite") << "sqlite";
    QTest::newRow("odbc") << "odbc";
}

void TestDataSet::init()
{
    Termination::reset();
    // Swedish writes a decimal comma, so conversions that followed the default locale would show
    // up in the number checks. The setting holds for the whole process, and cleanup() puts the C
    // locale back.
    QLocale::setDefault(QLocale(QStringLiteral("sv_SE")));
    m_sink = std::make_unique<RecordingMessageSink>();
    m_dm = std::make_unique<Tdm>(QStringList(), m_dir.path());
}

void TestDataSet::cleanup()
{
    // The module goes before the sink, so a message sent while it shuts down still has somewhere
    // to go.
    m_dm.reset();
    m_sink.reset();
    QLocale::setDefault(QLocale::c());
}

// Creates a new numbered database file and returns its path. The extra statements run after the
// sample rows, so a test can change, drop or replace what the fixture made. A failure stops the
// whole program through qFatal(), since a test without its data would say nothing.
QString TestDataSet::makeDb(const QStringList &extra)
{
    const QString path = m_dir.filePath(QStringLiteral("db%1.sqlite").arg(++m_n));
    const QString error = DataFixture::createDatabase(path, DataFixture::sampleRows() + extra);
    if (!error.isEmpty())
        qFatal("%s", qPrintable(error));
    return path;
}

// Works only in tests whose table has a "kind" column, because it fetches that column itself.
// Within this class the name hides QObject::connect.
void TestDataSet::connect(const QString &path)
{
    QFETCH(QString, kind);
    m_dm->FDConnection1->Params = DataFixture::params(kind, path);
    m_dm->FDConnection1->open();
    // The dialect follows the database and not the driver: through ODBC it must be SQLite as well,
    // or the sets would send the SQL Server texts.
    QCOMPARE(m_dm->FDConnection1->dialect(), SqlDialect::SQLite);
}

// Collects the Id values in ascending order, so a test can compare contents without fixing the row
// order. The walk leaves the cursor past the last row, so callers must go to a row again before
// reading fields.
static QList<qint64> ids(DataSet *set)
{
    QList<qint64> result;
    for (set->first(); !set->eof(); set->next())
        result << set->asInteger(QStringLiteral("Id"));
    std::sort(result.begin(), result.end());
    return result;
}

void TestDataSet::planningRowsFollowVisaAlla()
{
    connect(makeDb());
    DataSet *q = m_dm->qryPlanering;
    q->open();
    // Only order 100 still has work.
    QCOMPARE(q->recordCount(), 1);
    QCOMPARE(ids(q), QList<qint64>{1});
    q->first();
    // Three of the order's eight rows are reported, so five remain and the planning row is shown.
    QCOMPARE(q->asInteger(QStringLiteral("OrderradAvrapporteradAntal")), 3);
    QCOMPARE(q->asInteger(QStringLiteral("OrderradAntal")), 8);
    QCOMPARE(q->asString(QStringLiteral("COLOR")), QStringLiteral("#0080C0E0"));
    QCOMPARE(q->asString(QStringLiteral("Beteckning")), QStringLiteral("Laserskärning"));

    // A new parameter value takes effect only when the statement runs again, and open() on an open
    // set does not run it. Hence the close() first.
    q->close();
    q->setParam(QStringLiteral("VisaAlla"), true);
    q->open();
    QCOMPARE(ids(q), (QList<qint64>{1, 2, 3, 4}));
    QVERIFY(q->locate(QStringLiteral("Id"), 2)); // all reported: counts equal
    QCOMPARE(q->asInteger(QStringLiteral("OrderradAvrapporteradAntal")), 2);
    QCOMPARE(q->asInteger(QStringLiteral("OrderradAntal")), 2);
    QVERIFY(q->locate(QStringLiteral("Id"), 3)); // no order: null reads as "" and 0
    QVERIFY(q->isNull(QStringLiteral("OrderhuvudId")));
    QCOMPARE(q->asString(QStringLiteral("OrderhuvudId")), QString());
    QCOMPARE(q->asInteger(QStringLiteral("OrderhuvudId")), 0);
    QCOMPARE(q->asInteger(QStringLiteral("OrderradAntal")), 0);
    QVERIFY(q->locate(QStringLiteral("Id"), 4)); // order without rows
    QCOMPARE(q->asInteger(QStringLiteral("OrderradAvrapporteradAntal")), 0);
    QCOMPARE(q->asInteger(QStringLiteral("OrderradAntal")), 0);
    QVERIFY(m_sink->messages.isEmpty());
}

void TestDataSet::parametersByNameWithoutCase()
{
    connect(makeDb());
    DataSet *q = m_dm->qryPlanering;
    // The parameter is set in one spelling, read in another, and must still reach the statement:
    // four rows instead of one show that it did.
    q->setParam(QStringLiteral("visaalla"), true);
    QCOMPARE(q->param(QStringLiteral("VISAALLA")).toBool(), true);
    q->open();
    QCOMPARE(q->recordCount(), 4);

    m_dm->spResourceDatasource->setParam(QStringLiteral("@Datum"), wallClock(QDate(2026, 12, 14)));
    QCOMPARE(m_dm->spResourceDatasource->param(QStringLiteral("@datum")).toDateTime(), wallClock(QDate(2026, 12, 14)));
    try {
        // An unknown name fails at once in setParam(), so a misspelling is not carried along until
        // the statement runs.
        q->setParam(QStringLiteral("Finns"), 1);
        QFAIL("unknown parameter accepted");
    } catch (const AppError &e) {
        QCOMPARE(e.message(), QStringLiteral("Parameter 'Finns' not found"));
    }
}

void TestDataSet::resourcesWithNullDateAndForAWeek()
{
    connect(makeDb());
    DataSet *sp = m_dm->spResourceDatasource;
    sp->open(); // the very first opening: @datum unset
    QCOMPARE(sp->recordCount(), 3);
    sp->close();
    sp->setParam(QStringLiteral("@Datum"), wallClock(QDate(2026, 12, 14)));
    sp->open();
    QCOMPARE(sp->recordCount(), 2); // "Svets" only from the next week
    sp->first();
    QCOMPARE(sp->asInteger(QStringLiteral("id")), 1);
    QCOMPARE(sp->asString(QStringLiteral("NAMN")), QStringLiteral("Laser"));
    sp->close();
    sp->setParam(QStringLiteral("@Datum"), wallClock(QDate(2026, 12, 21)));
    sp->open();
    QCOMPARE(sp->recordCount(), 3);

    // Params keeps the database path as its last entry. section('=', 1) returns everything after
    // the first equals sign, so a path with such a sign in it stays whole.
    QCOMPARE(DataFixture::exec(m_dm->FDConnection1->Params.last().section('=', 1), {"DELETE FROM Resurs"}), QString());
    sp->close();
    sp->open();
    QCOMPARE(sp->recordCount(), 0);
    // With no rows the set is open and at its end at once, so a loop that tests eof() does not
    // run.
    QVERIFY(sp->eof());
}

void TestDataSet::openingAnOpenSetDoesNotRunItAgain()
{
    const QString path = makeDb();
    connect(path);
    DataSet *q = m_dm->qryPlanering;
    q->open();
    QCOMPARE(q->recordCount(), 1);
    // Clearing the reported date gives order 200 work left, so a fresh run would return two rows.
    // The open() that follows must still show one; only the close and open after it shows two.
    QCOMPARE(DataFixture::exec(path, {"UPDATE OrderRad SET avrapporteradDatum = NULL WHERE orderid = 200"}), QString());
    q->open();
    QCOMPARE(q->recordCount(), 1);
    q->close();
    // Closing a closed set must do no harm.
    q->close();
    QVERIFY(!q->active());
    q->open();
    QCOMPARE(q->recordCount(), 2);
}

void TestDataSet::openOpensAClosedConnection()
{
    QFETCH(QString, kind);
    const QString path = makeDb();
    // Params is only filled in, not used yet; the set's own open() has to bring the connection up.
    m_dm->FDConnection1->Params = DataFixture::params(kind, path);
    QVERIFY(!m_dm->FDConnection1->connected());
    m_dm->qryVecka->open();
    QVERIFY(m_dm->FDConnection1->connected());
    QCOMPARE(m_dm->qryVecka->recordCount(), 5);
}

void TestDataSet::noNewAttemptOnceEnding()
{
    // The connection failed and the program is ending: a data set opened
    // after that (the plan window's show handler) does not try again.
    m_dm->FDConnection1->Params = DataFixture::params(QStringLiteral("sqlite"), m_dir.filePath(QStringLiteral("absent.db")));
    try {
        m_dm->FDConnection1->open();
        QFAIL("missing file opened");
    } catch (const DatabaseError &) {
    }
    QCOMPARE(m_sink->messages.size(), 1);
    QVERIFY(Termination::requested());
    // The second attempt ends in AbortError instead of a DatabaseError, and the message count
    // stays at one: the user is not told of the same failure twice.
    QVERIFY_THROWS_EXCEPTION(AbortError, m_dm->qryPlanering->open());
    QCOMPARE(m_sink->messages.size(), 1);
    QVERIFY(!m_dm->qryPlanering->active());
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("absent.db"))));
}

void TestDataSet::workingHoursReadAsTimes()
{
    connect(makeDb());
    DataSet *v = m_dm->qryVecka;
    v->open();
    QCOMPARE(v->recordCount(), 5);
    v->first();
    // The hours are stored as clock texts such as 07:00 and have no date, so they are read as a
    // time on dayZero(). From 7 to 16 gives the 9 working hours checked below.
    QCOMPARE(v->asDateTime(QStringLiteral("Arbetsstart")), wallClock(dayZero(), QTime(7, 0)));
    QCOMPARE(v->asDateTime(QStringLiteral("Arbetsslut")), wallClock(dayZero(), QTime(16, 0)));
    QCOMPARE(v->asInteger(QStringLiteral("AntalArbetstimmar")), 9);
    // Row numbers start at 0, so 4 is the fifth and last row.
    v->setRecNo(4);
    QCOMPARE(v->asString(QStringLiteral("Kortbeteckning")), QStringLiteral("Fre"));
    QCOMPARE(v->asInteger(QStringLiteral("AntalArbetstimmar")), 6);
}

void TestDataSet::orderRowsProcedure()
{
    connect(makeDb());
    // The caller owns this set. The unique_ptr frees it when the test returns, before cleanup()
    // removes the module.
    std::unique_ptr<DataSet> sp(m_dm->createOrderKvarAttTillverka(nullptr));
    sp->setParam(QStringLiteral("@Orderid"), 100);
    sp->setParam(QStringLiteral("@Visaavrapporterade"), false);
    sp->open();
    // Five of the order's eight rows are unreported. With reported rows included, the second run
    // gives all eight.
    QCOMPARE(sp->recordCount(), 5);
    sp->first();
    QCOMPARE(sp->asInteger(QStringLiteral("radnr")), 4);
    QCOMPARE(sp->asInteger(QStringLiteral("Orderid")), 100);
    QCOMPARE(sp->asString(QStringLiteral("Kundnamn")).trimmed(), QStringLiteral("VOLVO"));
    QCOMPARE(sp->current().value(QStringLiteral("BockritningFinns")), QVariant(true));
    sp->close();
    sp->setParam(QStringLiteral("@VisaAvrapporterade"), true);
    sp->open();
    QCOMPARE(sp->recordCount(), 8);
    // Read straight after open(), which leaves the cursor on the first row. The value must come
    // out as 2.5 although the default locale writes a comma.
    QCOMPARE(sp->asFloat(QStringLiteral("antal")), 2.5);
    QCOMPARE(sp->asString(QString::fromUtf8("förnamn")), QStringLiteral("Anna"));
    sp->setRecNo(2);
    QVERIFY(sp->isNull(QStringLiteral("BockritningFinns")));
    sp->close();
    sp->setParam(QStringLiteral("@Orderid"), 300);
    sp->open();
    QCOMPARE(sp->recordCount(), 0);
}

void TestDataSet::walkingRows()
{
    connect(makeDb());
    DataSet *q = m_dm->qryPlanering;
    q->setParam(QStringLiteral("VisaAlla"), true);
    q->open();
    // open() already stands on the first row; first() is needed only to go back there after a
    // walk.
    QCOMPARE(q->recNo(), 0);
    int n = 0;
    for (q->first(); !q->eof(); q->next())
        ++n;
    QCOMPARE(n, 4);
    QVERIFY(q->eof());
    q->first();
    QVERIFY(!q->eof());
    QCOMPARE(q->fieldIndex(QStringLiteral("starttid")), 0);
    // Asking for the index of a missing column gives -1, while reading the column throws and names
    // the set, as the check below shows.
    QCOMPARE(q->fieldIndex(QStringLiteral("Fritext")), -1);
    try {
        q->asString(QStringLiteral("Fritext"));
        QFAIL("missing field read");
    } catch (const AppError &e) {
        QCOMPARE(e.message(), QStringLiteral("qryPlanering: Field 'Fritext' not found"));
    }
}

void TestDataSet::contractViolationsFailTheOpen_data()
{
    // Each case names a set, the statements that spoil its data and the exact text expected. Both
    // drivers must give the same text, so the type check may not depend on how a driver reports
    // its column types.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("set");
    QTest::addColumn<QStringList>("change");
    QTest::addColumn<QString>("error");
    // The wrong types come from tables that replace the schema's on purpose.
    const QStringList resursIdText = {
        "DROP TABLE Planering",
        "CREATE TABLE Planering (Starttid VARCHAR(50), Sluttid VARCHAR(50), Beteckning VARCHAR(100), Color VARCHAR(10),"
        " Destination INT, Hint VARCHAR(100), Avrapporterad DATETIME, Id INTEGER PRIMARY KEY, OrderhuvudId INT, ResursId VARCHAR(10))",
        "INSERT INTO Planering VALUES ('2026-12-14 07:00:00','2026-12-14 08:00:00','x',NULL,NULL,NULL,NULL,1,100,'Laser')"};
    const QStringList veckaIdText = {
        "DROP TABLE Veckodagar",
        "CREATE TABLE Veckodagar (ID VARCHAR(5), Beteckning VARCHAR(20), Kortbeteckning VARCHAR(5), Arbetsstart VARCHAR(5), Arbetsslut VARCHAR(5))",
        "INSERT INTO Veckodagar VALUES ('Mån','Måndag','Mån','07:00','16:00')"};
    // The fixture keeps procedure bodies as text in a table, so changing the Body column changes
    // what the procedure returns without touching its callers.
    const QStringList resWithout = {"UPDATE StoredProcedures SET Body = 'SELECT Id FROM Resurs' WHERE Name = 'ResourceDatasource'"};
    const QStringList resNameInt = {"UPDATE StoredProcedures SET Body = 'SELECT Id, Id * 2 AS Namn2, GiltigFran AS Namn FROM Resurs' WHERE Name = 'ResourceDatasource'",
                                    "UPDATE Resurs SET GiltigFran = NULL"};
    // The column is there under the right name but carries a text, which separates the type check
    // from the check for missing columns.
    const QStringList resIdText = {"UPDATE StoredProcedures SET Body = 'SELECT Namn AS Id, Namn FROM Resurs' WHERE Name = 'ResourceDatasource'"};
    const QStringList orderWithout = {"UPDATE StoredProcedures SET Body = 'SELECT radnr, Artikelnummer FROM OrderRad WHERE orderid = @Orderid' WHERE Name = 'OrderKvarAttTillverka'"};
    for (const char *kind : {"sqlite", "odbc"}) {
        const QString k = QString::fromLatin1(kind);
        QTest::newRow(qPrintable(k + " planering wrong type")) << k << "qryPlanering" << resursIdText
            << (k == "sqlite" ? "qryPlanering: Type mismatch for field 'ResursId', expecting: SmallInt actual: String"
                              : "qryPlanering: Type mismatch for field 'ResursId', expecting: SmallInt actual: String");
        QTest::newRow(qPrintable(k + " vecka wrong type")) << k << "qryVecka" << veckaIdText << "qryVecka: Type mismatch for field 'ID', expecting: Integer actual: String";
        QTest::newRow(qPrintable(k + " resources missing column")) << k << "spResourceDatasource" << resWithout << "spResourceDatasource: Field 'Namn' not found";
        QTest::newRow(qPrintable(k + " resources wrong type")) << k << "spResourceDatasource" << resIdText << "spResourceDatasource: Type mismatch for field 'Id', expecting: Integer actual: String";
        QTest::newRow(qPrintable(k + " order rows missing column")) << k << "spOrderKvarAttTillverka" << orderWithout << "spOrderKvarAttTillverka: Field 'Positionnummer' not found";
    }
}

void TestDataSet::contractViolationsFailTheOpen()
{
    QFETCH(QString, set);
    QFETCH(QStringList, change);
    QFETCH(QString, error);
    connect(makeDb(change));
    // Holds only the set created in this test; ds merely points at it or at one of the module's
    // own sets, which must not be deleted here.
    std::unique_ptr<DataSet> own;
    DataSet *ds = nullptr;
    if (set == QLatin1String("qryPlanering"))
        ds = m_dm->qryPlanering;
    else if (set == QLatin1String("qryVecka"))
        ds = m_dm->qryVecka;
    else if (set == QLatin1String("spResourceDatasource"))
        ds = m_dm->spResourceDatasource;
    else {
        own.reset(m_dm->createOrderKvarAttTillverka(nullptr));
        own->setParam(QStringLiteral("@Orderid"), 100);
        ds = own.get();
    }
    try {
        ds->open();
        QFAIL("open did not fail");
    } catch (const DatabaseError &e) {
        // A contract error must not come as a DatabaseError, because that type belongs to the
        // route that shows a message and ends the program. Hence a separate handler that fails the
        // test.
        QFAIL(qPrintable(QStringLiteral("went through the connection's handler: ") + e.message()));
    } catch (const AppError &e) {
        QCOMPARE(e.message(), error);
    }
    // The statement ran, but the failed check must not leave a half-open set behind.
    QVERIFY(!ds->active());
    QVERIFY(m_sink->messages.isEmpty()); // not the connection's error handler
    QVERIFY(!Termination::requested());
}

void TestDataSet::serverErrorsGoThroughTheHandler_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("set");
    QTest::addColumn<QStringList>("change");
    // Only a part of the text is compared, since the wording around the name comes from the
    // database and its driver.
    QTest::addColumn<QString>("fragment");
    for (const char *kind : {"sqlite", "odbc"}) {
        const QString k = QString::fromLatin1(kind);
        QTest::newRow(qPrintable(k + " missing table")) << k << "qryPlanering" << QStringList{"DROP TABLE OrderRad"} << "OrderRad";
        // A query naming a column its table lacks fails in the server.
        QTest::newRow(qPrintable(k + " missing column in table")) << k << "qryPlanering"
            << QStringList{"ALTER TABLE Planering DROP COLUMN Hint"} << "Hint";
        // The procedure's entry is deleted from the fixture's table, and the error has to name the
        // procedure that is gone.
        QTest::newRow(qPrintable(k + " missing procedure")) << k << "spResourceDatasource"
            << QStringList{"DELETE FROM StoredProcedures WHERE Name = 'ResourceDatasource'"} << "ResourceDatasource";
    }
}

void TestDataSet::serverErrorsGoThroughTheHandler()
{
    QFETCH(QString, set);
    QFETCH(QStringList, change);
    QFETCH(QString, fragment);
    connect(makeDb(change));
    DataSet *ds = set == QLatin1String("qryPlanering") ? m_dm->qryPlanering : m_dm->spResourceDatasource;
    try {
        ds->open();
        QFAIL("open did not fail");
    } catch (const DatabaseError &e) {
        QVERIFY2(e.message().contains(fragment), qPrintable(e.message()));
        QCOMPARE(m_sink->messages.size(), 1);
        // The user sees the thrown message behind the connection's prefix, and sees it once.
        QCOMPARE(m_sink->messages.first(), QStringLiteral("TavikConnection-Exception:") + e.message());
    }
    QVERIFY(!ds->active());
    QVERIFY(Termination::requested());
}

void TestDataSet::startTextThatIsNoDate()
{
    // The column takes any text, and opening checks types but not contents. The bad value
    // therefore surfaces only when the field is read as a date-time.
    connect(makeDb({"UPDATE Planering SET Starttid = 'måndag' WHERE Id = 1"}));
    DataSet *q = m_dm->qryPlanering;
    q->open();
    QVERIFY(q->locate(QStringLiteral("Id"), 1));
    try {
        q->asDateTime(QStringLiteral("Starttid"));
        QFAIL("no error");
    } catch (const ConvertError &e) {
        QCOMPARE(e.message(), QStringLiteral("'måndag' is not a valid date and time"));
    }
    // One unreadable field does not spoil the rest of its row: the end time still converts.
    QCOMPARE(q->asDateTime(QStringLiteral("Sluttid")), wallClock(QDate(2026, 12, 14), QTime(8, 10)));
}

void TestDataSet::postSendsOnlyChangedColumns()
{
    // A trigger records every column an update names, changed or not.
    const QString path = makeDb({"CREATE TABLE Sent (Col TEXT)",
                                 "CREATE TRIGGER s1 AFTER UPDATE OF Starttid ON Planering BEGIN INSERT INTO Sent VALUES ('Starttid'); END",
                                 "CREATE TRIGGER s2 AFTER UPDATE OF Sluttid ON Planering BEGIN INSERT INTO Sent VALUES ('Sluttid'); END",
                                 "CREATE TRIGGER s3 AFTER UPDATE OF ResursId ON Planering BEGIN INSERT INTO Sent VALUES ('ResursId'); END"});
    connect(path);
    DataSet *q = m_dm->qryPlanering;
    q->open();
    QVERIFY(q->locate(QStringLiteral("Id"), 1));
    // Another user changes what is no placement meanwhile: that stays, and
    // of the placement only what we change is sent.
    QCOMPARE(DataFixture::exec(path, {"UPDATE Planering SET Beteckning = 'Ändrad' WHERE Id = 1"}), QString());
    q->edit();
    q->setValue(QStringLiteral("Starttid"), wallClock(QDate(2026, 12, 14), QTime(7, 15)));
    q->setValue(QStringLiteral("Sluttid"), QStringLiteral("2026-12-14 08:10:00")); // unchanged from what was read
    // A text is assigned to a whole-number column and has to arrive as the number 2, both in the
    // table and in the set.
    q->setValue(QStringLiteral("ResursId"), QStringLiteral("2"));
    q->post();
    QVERIFY(!q->editing());
    QCOMPARE(DataFixture::scalar(path, "SELECT Starttid FROM Planering WHERE Id = 1"), QStringLiteral("2026-12-14 07:15:00"));
    QCOMPARE(DataFixture::scalar(path, "SELECT ResursId FROM Planering WHERE Id = 1"), QStringLiteral("2"));
    QCOMPARE(DataFixture::scalar(path, "SELECT Sluttid FROM Planering WHERE Id = 1"), QStringLiteral("2026-12-14 08:10:00"));
    QCOMPARE(DataFixture::scalar(path, "SELECT Beteckning FROM Planering WHERE Id = 1"), QStringLiteral("Ändrad"));
    // The inner query sorts the recorded names, so the expected text does not depend on the order
    // in which the triggers ran. Sluttid is missing from it because its value was assigned but had
    // not changed.
    QCOMPARE(DataFixture::scalar(path, "SELECT group_concat(Col, ',') FROM (SELECT Col FROM Sent ORDER BY Col)"),
             QStringLiteral("ResursId,Starttid"));
    // The set keeps what it stored.
    QCOMPARE(q->asString(QStringLiteral("Starttid")), QStringLiteral("2026-12-14 07:15:00"));
    QCOMPARE(q->asInteger(QStringLiteral("ResursId")), 2);
    QVERIFY(m_sink->messages.isEmpty());
}

void TestDataSet::postOfDeletedRowFails()
{
    const QString path = makeDb();
    connect(path);
    DataSet *q = m_dm->qryPlanering;
    q->setParam(QStringLiteral("VisaAlla"), true);
    q->open();
    QVERIFY(q->locate(QStringLiteral("Id"), 1));
    QCOMPARE(DataFixture::exec(path, {"DELETE FROM Planering WHERE Id = 1"}), QString());
    // A picture of all remaining rows before the post. Comparing it afterwards shows that the
    // failed update neither brought the row back nor touched another one.
    const QString before = DataFixture::scalar(path, "SELECT group_concat(Id || Starttid || ResursId) FROM Planering");
    q->edit();
    q->setValue(QStringLiteral("Starttid"), QStringLiteral("2026-12-14 09:00:00"));
    try {
        q->post();
        QFAIL("post of a deleted row succeeded");
    } catch (const ConflictError &e) {
        // The update matches no row, and the set has to find out why: the row is gone rather than
        // changed by someone else.
        QCOMPARE(e.kind(), ConflictError::Kind::Deleted);
    }
    // Someone else's doing: the caller tells the user, the program goes on.
    QVERIFY(m_sink->messages.isEmpty());
    QVERIFY(!Termination::requested());
    QCOMPARE(DataFixture::scalar(path, "SELECT group_concat(Id || Starttid || ResursId) FROM Planering"), before);
}

void TestDataSet::readOnlyColumnCannotBeAssigned()
{
    const QString path = makeDb();
    m_dm->FDConnection1->Params = DataFixture::params(QStringLiteral("sqlite"), path);
    DataSet *q = m_dm->qryPlanering;
    q->open();
    q->first();
    q->edit();
    try {
        // This column is computed by the query and has no place in the table to be written to, so
        // the assignment itself is refused, before a post could send anything.
        q->setValue(QStringLiteral("OrderradAntal"), 1);
        QFAIL("computed column assigned");
    } catch (const AppError &e) {
        QCOMPARE(e.message(), QStringLiteral("Field 'OrderradAntal' cannot be modified"));
    }
    q->cancel();
}

void TestDataSet::locateOfMissingKey()
{
    m_dm->FDConnection1->Params = DataFixture::params(QStringLiteral("sqlite"), makeDb());
    DataSet *q = m_dm->qryPlanering;
    q->open();
    q->first();
    QVERIFY(!q->locate(QStringLiteral("Id"), 999));
    // A search that finds nothing leaves the cursor where it was.
    QCOMPARE(q->recNo(), 0);
    // A key given as text is converted for the whole-number column, so "1" finds the row with Id 1
    // at index 0.
    QCOMPARE(q->findRow(QStringLiteral("Id"), QStringLiteral("1")), 0);
}

void TestDataSet::postWithoutChangeSendsNothing()
{
    const QString path = makeDb();
    m_dm->FDConnection1->Params = DataFixture::params(QStringLiteral("sqlite"), path);
    DataSet *q = m_dm->qryPlanering;
    q->open();
    q->first();
    // Deleted meanwhile: a post that changes nothing sends nothing, so no error.
    QCOMPARE(DataFixture::exec(path, {"DELETE FROM Planering WHERE Id = 1"}), QString());
    q->edit();
    // Assigning a value equal to the one read leaves nothing to send, so the post does not notice
    // that the row is gone. postOfDeletedRowFails() shows the error that a real change would
    // bring.
    q->setValue(QStringLiteral("Starttid"), q->asString(QStringLiteral("Starttid")));
    q->post();
    QVERIFY(m_sink->messages.isEmpty());
}

void TestDataSet::sqlServerTextsLineForLine_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QStringList>("lines");
    // The expected number of lines is given on its own, so a text and its fixture that lost the
    // same lines would still fail.
    QTest::addColumn<int>("count");
    QTest::newRow("qryPlanering") << "qryPlanering.sqlserver.txt" << SqlTexts::qryPlaneringSqlServerLines() << 29;
    QTest::newRow("qryVecka") << "qryVecka.sqlserver.txt" << SqlTexts::qryVeckaSqlServerLines() << 10;
}

void TestDataSet::sqlServerTextsLineForLine()
{
    QFETCH(QString, fixture);
    QFETCH(QStringList, lines);
    QFETCH(int, count);
    QFile f(QStringLiteral(FIXTURE_DIR "/") + fixture);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QStringList expected = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    expected.removeLast(); // the file ends with a line break
    QCOMPARE(expected.size(), count);
    // Both sizes are checked before the loop, which indexes the two lists by the same counter.
    QCOMPARE(lines.size(), count);
    for (int i = 0; i < count; ++i)
        QCOMPARE(lines.at(i), expected.at(i));
}


// The key lookup gives the same rows as a walk, whether the rows come in key
// order or not, also after a post changed a row.
void TestDataSet::keyLookupInAnyRowOrder_data()
{
    QTest::addColumn<QString>("order");
    QTest::newRow("key order") << "Id";
    QTest::newRow("reversed") << "Id DESC";
    // Gives an order that is neither rising nor falling: Ids 1, 2, 3 and 4 have the sort values 2,
    // 4, 1 and 3, so the rows come as 3, 1, 4, 2.
    QTest::newRow("mixed") << "(Id * 7) % 5, Id";
}

void TestDataSet::keyLookupInAnyRowOrder()
{
    QFETCH(QString, order);
    const QString path = makeDb();
    m_dm->FDConnection1->Params = DataFixture::params(QStringLiteral("sqlite"), path);
    DataSetSource src;
    // The order is part of the statement and the source does not ask for key order, so the set has
    // to cope with the rows as they come.
    src.sqliteText = QStringLiteral("SELECT Id, Starttid FROM Planering ORDER BY ") + order;
    src.updateTable = QStringLiteral("Planering");
    src.keyField = QStringLiteral("Id");
    DataSet set(m_dm->FDConnection1, QStringLiteral("q"), src,
                {{QStringLiteral("Id"), FieldType::Integer, true}, {QStringLiteral("Starttid"), FieldType::DateTime}});
    set.open();
    QVERIFY(set.recordCount() >= 4);
    // Each row's own key must lead back to that row's index; the lower-case name shows that the
    // field is found regardless of case.
    for (int r = 0; r < set.recordCount(); ++r)
        QCOMPARE(set.findRow(QStringLiteral("id"), set.row(r).asInteger(0)), r);
    // A key above the range, one below it and a text that is no number all give -1 instead of an
    // exception.
    QCOMPARE(set.findRow(QStringLiteral("Id"), 999), -1);
    QCOMPARE(set.findRow(QStringLiteral("Id"), -5), -1);
    QCOMPARE(set.findRow(QStringLiteral("Id"), QStringLiteral("x")), -1);
    QVERIFY(set.locate(QStringLiteral("Id"), 2));
    set.edit();
    set.setValue(QStringLiteral("Starttid"), wallClock(QDate(2026, 12, 15), QTime(6, 45)));
    set.post();
    const int row = set.findRow(QStringLiteral("Id"), 2);
    QCOMPARE(set.row(row).asInteger(0), 2);
    // The stored value is read back as a date-time too.
    QCOMPARE(set.row(row).asDateTime(1), wallClock(QDate(2026, 12, 15), QTime(6, 45)));
}

// A set that asks for key order gets its rows in key order, whatever order
// the statement gives them in: every column moved with its row (texts,
// nulls, date-times, wide numbers), rows without a key last as they came.
void TestDataSet::keyOrderedRowsWhateverTheStatementGives_data()
{
    QTest::addColumn<QString>("order");
    QTest::newRow("already in key order") << "k";
    QTest::newRow("reversed") << "k DESC";
    // A missing key sorts as 3 here. Keys 5, 2, 9 and 1 give 0, 4, 3 and 2 and the two null keys
    // both give 1, so the rows come as 5, null, null, 1, 9, 2. Sorting by t as well fixes the
    // order of the two null rows.
    QTest::newRow("mixed, null keys between") << "(coalesce(k, 3) * 7) % 5, t";
}

void TestDataSet::keyOrderedRowsWhateverTheStatementGives()
{
    QFETCH(QString, order);
    const QString path = makeDb();
    m_dm->FDConnection1->Params = DataFixture::params(QStringLiteral("sqlite"), path);
    // Every row has its own mix: a number too large for four bytes, nulls in different columns, an
    // empty text beside a null one, and a date text that is no date. A column that did not move
    // along with its row would show up in the comparison.
    const QString rows = QStringLiteral(
        "SELECT * FROM (SELECT 5 AS k, 'fem' AS t, '2026-12-15 07:00:00' AS d, 5000000000 AS w"
        " UNION ALL SELECT 2, NULL, '2026-12-14 08:00:00', 2"
        " UNION ALL SELECT NULL, 'utan a', 'måndag', NULL"
        " UNION ALL SELECT 9, 'nio', NULL, -9"
        " UNION ALL SELECT NULL, 'utan b', '2026-12-16 09:00:00', 7"
        " UNION ALL SELECT 1, '', '2026-12-13 10:00:00', 1) ORDER BY ");
    // Opens the same statement with or without key ordering and returns the set together with its
    // rows as texts. The set is handed back too because the lookups at the end need it open.
    auto read = [&](bool keyOrdered) {
        DataSetSource src;
        src.sqliteText = rows + order;
        src.keyField = QStringLiteral("k");
        src.keyOrdered = keyOrdered;
        src.dateTimeTexts = {QStringLiteral("d")}; // kept as parsed stamps, texts dropped
        auto set = std::make_unique<DataSet>(m_dm->FDConnection1, QStringLiteral("q"), src,
                                             QVector<FieldDef>{{QStringLiteral("k"), FieldType::Integer},
                                                               {QStringLiteral("t"), FieldType::String},
                                                               {QStringLiteral("d"), FieldType::String},
                                                               {QStringLiteral("w"), FieldType::LargeInt}});
        set->open();
        QStringList out;
        for (int r = 0; r < set->recordCount(); ++r) {
            const DataRow row = set->row(r);
            QStringList cells;
            for (int c = 0; c < 4; ++c)
                cells << (row.isNull(c) ? QStringLiteral("<null>") : row.asString(c));
            out << cells.join(QLatin1Char('|'));
        }
        return std::make_pair(std::move(set), out);
    };
    const auto [asGiven, given] = read(false);
    const auto [ordered, inOrder] = read(true);
    // The expected order is derived from the unordered read: rows are picked by key 1, 2, 5, 9,
    // and the rows without a key follow in the order they came. The bar after each key keeps it
    // from matching a longer number.
    QStringList expected;
    for (const char *key : {"1|", "2|", "5|", "9|"}) {
        for (const QString &r : given)
            if (r.startsWith(QLatin1String(key)))
                expected << r;
    }
    for (const QString &r : given)
        if (r.startsWith(QLatin1String("<null>")))
            expected << r;
    QCOMPARE(inOrder, expected);
    QCOMPARE(inOrder.size(), 6);
    const qint64 keys[] = {1, 2, 5, 9};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(ordered->findRow(QStringLiteral("k"), keys[i]), i);
    // Row 2 holds key 5. Its date-time must have moved with it, also in the form used for reading
    // times.
    QCOMPARE(ordered->row(2).asDateTime(2), wallClock(QDate(2026, 12, 15), QTime(7, 0)));
}

// Whole numbers are kept in four bytes while they fit; a larger one makes
// its column keep eight, and no value changes.
void TestDataSet::wholeNumbersOfEveryWidth()
{
    // The values sit at the edges of four bytes: -2147483648 and 2147483647 just fit, while
    // 4294967296 does not and would turn into 0 if its upper half were lost.
    const QString path = makeDb({"CREATE TABLE N (Id INTEGER PRIMARY KEY, V INT)",
                                 "INSERT INTO N VALUES (-2147483648, 1)",
                                 "INSERT INTO N VALUES (7, 2147483647)",
                                 "INSERT INTO N VALUES (8, -5)",
                                 "INSERT INTO N VALUES (4294967296, 0)"});
    m_dm->FDConnection1->Params = DataFixture::params(QStringLiteral("sqlite"), path);
    DataSetSource src;
    src.sqliteText = QStringLiteral("SELECT Id, V FROM N ORDER BY Id");
    src.updateTable = QStringLiteral("N");
    src.keyField = QStringLiteral("Id");
    DataSet set(m_dm->FDConnection1, QStringLiteral("n"), src,
                {{QStringLiteral("Id"), FieldType::LargeInt, true}, {QStringLiteral("V"), FieldType::Integer}});
    set.open();
    const QList<qint64> ids{-2147483648LL, 7, 8, 4294967296LL};
    const QList<qint64> values{1, 2147483647, -5, 0};
    for (int r = 0; r < set.recordCount(); ++r) {
        QCOMPARE(set.row(r).asInteger(0), ids[r]);
        QCOMPARE(set.row(r).asInteger(1), values[r]);
        QCOMPARE(set.findRow(QStringLiteral("Id"), ids[r]), r);
    }
    // One above the largest key, so the search must end without a match and without cutting the
    // number down to four bytes.
    QCOMPARE(set.findRow(QStringLiteral("Id"), 4294967297LL), -1);
    // The lookup also works on a column that is not the key.
    QCOMPARE(set.findRow(QStringLiteral("V"), 2147483647), 1);

    QVERIFY(set.locate(QStringLiteral("Id"), 8));
    set.edit();
    // The lowest value that four bytes can hold, written into a column that has been kept narrow
    // so far.
    set.setValue(QStringLiteral("V"), -2147483647LL - 1);
    set.post();
    QCOMPARE(set.row(2).asInteger(1), -2147483648LL);
    // value() hands out a 64-bit number however narrowly the column is kept, so callers see one
    // type.
    QCOMPARE(set.row(0).value(1), QVariant(qint64(1)));
    QCOMPARE(set.findRow(QStringLiteral("V"), -2147483648LL), 2);
    // A key beyond four bytes is found after the write as well.
    QCOMPARE(set.findRow(QStringLiteral("Id"), 4294967296LL), 3);
    // Reading again from the file shows that the post wrote the value to the table and not only to
    // the rows in memory.
    set.close();
    set.open();
    QCOMPARE(set.row(2).asInteger(1), -2147483648LL);
    QCOMPARE(set.row(3).asInteger(0), 4294967296LL);
}

// Date-time texts are kept compactly; every one reads back as it is stored.
void TestDataSet::dateTimeTextsReadBackAsStored()
{
    // Besides plain date-times the list holds near misses: no seconds, a month 13, a word, an
    // empty text, milliseconds and a leading blank. A compact form that tidied up any of them
    // would give back a different text.
    const QStringList texts{"2026-12-14 07:00:00", "2026-12-14 07:00", "0999-01-02 03:04:05",
                            "2026-13-01 00:00:00", QString::fromUtf8("måndag"), "", "9999-12-31 23:59:59",
                            "2026-12-14 07:00:00.250", " 2026-12-14 07:00:00"};
    // The null row has Id 100 so that it sorts last. Text i then stands in row i, and the null row
    // at index texts.size().
    QStringList sql{"CREATE TABLE T (Id INTEGER PRIMARY KEY, S TEXT)", "INSERT INTO T VALUES (100, NULL)"};
    for (int i = 0; i < texts.size(); ++i)
        sql << QStringLiteral("INSERT INTO T VALUES (%1, '%2')").arg(i).arg(texts[i]);
    m_dm->FDConnection1->Params = DataFixture::params(QStringLiteral("sqlite"), makeDb(sql));
    DataSetSource src;
    src.sqliteText = QStringLiteral("SELECT Id, S FROM T ORDER BY Id");
    src.dateTimeTexts = QStringList{QStringLiteral("S")};
    src.updateTable = QStringLiteral("T");
    src.keyField = QStringLiteral("Id");
    DataSet set(m_dm->FDConnection1, QStringLiteral("t"), src,
                {{QStringLiteral("Id"), FieldType::Integer, true}, {QStringLiteral("S"), FieldType::String}});
    set.open();
    QCOMPARE(set.recordCount(), texts.size() + 1);
    for (int i = 0; i < texts.size(); ++i) {
        const DataRow row = set.row(i);
        QVERIFY(!row.isNull(1));
        QCOMPARE(row.asString(1), texts[i]);
        QCOMPARE(row.value(1), QVariant(texts[i]));
        QDateTime expected;
        // The program's own conversion is the yardstick: where it accepts the text the field must
        // give the same moment, and where it refuses the field must throw ConvertError.
        if (TryStrToDateTime(texts[i], &expected)) {
            QCOMPARE(row.asDateTime(1), expected);
        } else {
            QVERIFY_THROWS_EXCEPTION(ConvertError, row.asDateTime(1));
        }
    }
    // Null stays distinct from the stored empty text, although both read as an empty string.
    QVERIFY(set.row(texts.size()).isNull(1));
    QCOMPARE(set.row(texts.size()).asString(1), QString());
    // A write in between keeps its neighbours' texts.
    QVERIFY(set.locate(QStringLiteral("Id"), 1));
    set.edit();
    set.setValue(QStringLiteral("S"), wallClock(QDate(2026, 12, 15), QTime(6, 45)));
    set.post();
    QCOMPARE(set.row(0).asString(1), texts[0]);
    QCOMPARE(set.row(1).asString(1), QStringLiteral("2026-12-15 06:45:00"));
    QCOMPARE(set.row(2).asString(1), texts[2]);
    QCOMPARE(set.row(1).asDateTime(1), wallClock(QDate(2026, 12, 15), QTime(6, 45)));
}

void TestDataSet::rowsOverlappingAWindow_data()
{
    QTest::addColumn<bool>("parsed");      // the two columns are read as date-times
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QList<int>>("expected"); // Ids
    // A row stays when its end is not before the window's start and its start is before the
    // window's end. Row 2 ends at 07:00 and stays; row 3 starts at 19:00 and is left out. Row 7
    // stays in both windows, because a start that cannot be read gives no reason to drop it.
    // Without parsed columns nothing can be ruled out, so every row comes back.
    const QList<int> all{1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Ids: 1 inside; 2 ends exactly at from; 3 starts exactly at to; 4 ends
    // before; 5 starts after; 6 spans the window; 7 start text no date;
    // 8 null start (day zero) ending inside; 9 null end (day zero).
    QTest::newRow("monday") << true << "2026-12-14 07:00:00" << "2026-12-14 19:00:00"
                            << QList<int>{1, 2, 6, 7, 8};
    QTest::newRow("empty window") << true << "2026-12-14 12:00:00" << "2026-12-14 12:00:00"
                                  << QList<int>{6, 7};
    QTest::newRow("texts not parsed") << false << "2026-12-14 07:00:00" << "2026-12-14 19:00:00" << all;
}

void TestDataSet::rowsOverlappingAWindow()
{
    QFETCH(bool, parsed);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QList<int>, expected);
    const QString path = makeDb({"CREATE TABLE W (Id INTEGER PRIMARY KEY, S TEXT, E TEXT)",
                                 "INSERT INTO W VALUES (1, '2026-12-14 08:00:00', '2026-12-14 09:00:00')",
                                 "INSERT INTO W VALUES (2, '2026-12-14 06:00:00', '2026-12-14 07:00:00')",
                                 "INSERT INTO W VALUES (3, '2026-12-14 19:00:00', '2026-12-14 20:00:00')",
                                 "INSERT INTO W VALUES (4, '2026-12-13 06:00:00', '2026-12-14 06:59:59')",
                                 "INSERT INTO W VALUES (5, '2026-12-15 07:00:00', '2026-12-15 08:00:00')",
                                 "INSERT INTO W VALUES (6, '2026-12-01 07:00:00', '2026-12-31 07:00:00')",
                                 "INSERT INTO W VALUES (7, 'måndag', '2026-12-14 09:00:00')",
                                 "INSERT INTO W VALUES (8, NULL, '2026-12-14 09:00:00')",
                                 "INSERT INTO W VALUES (9, '2026-12-14 08:00:00', NULL)"});
    m_dm->FDConnection1->Params = DataFixture::params(QStringLiteral("sqlite"), path);
    DataSetSource src;
    // The descending order makes row indexes and Ids differ, row 0 holding Id 9, so a mix-up of
    // the two would fail.
    src.sqliteText = QStringLiteral("SELECT Id, S, E FROM W ORDER BY Id DESC");
    if (parsed)
        src.dateTimeTexts = QStringList{QStringLiteral("S"), QStringLiteral("E")};
    DataSet set(m_dm->FDConnection1, QStringLiteral("w"), src,
                {{QStringLiteral("Id"), FieldType::Integer, true}, {QStringLiteral("S"), FieldType::String},
                 {QStringLiteral("E"), FieldType::String}});
    set.open();
    const QDateTime f = StrToDateTime(from), t = StrToDateTime(to);
    // The first two arguments are the column positions of start and end in the field list. The
    // result holds row indexes, not Ids, in ascending order.
    const std::vector<int> rows = set.rowsOverlapping(1, 2, f, t);
    QVERIFY(std::is_sorted(rows.begin(), rows.end()));
    QList<int> got;
    for (int r : rows)
        got << int(set.row(r).asInteger(0));
    std::sort(got.begin(), got.end());
    QCOMPARE(got, expected);
    // Every row left out is one that reads as lying outside the window.
    for (int r = 0; r < set.recordCount(); ++r) {
        // Only the rows left out are read here, so the unreadable start of row 7 is not converted
        // and cannot throw.
        if (std::find(rows.begin(), rows.end(), r) != rows.end())
            continue;
        const DataRow row = set.row(r);
        QVERIFY(row.asDateTime(2) < f || !(row.asDateTime(1) < t));
    }
    // A row being edited is judged by its reader, whatever it held.
    QVERIFY(set.locate(QStringLiteral("Id"), 5));
    set.edit();
    set.setValue(QStringLiteral("S"), wallClock(QDate(2026, 12, 14), QTime(8, 0)));
    const std::vector<int> editing = set.rowsOverlapping(1, 2, f, t);
    QVERIFY(std::find(editing.begin(), editing.end(), set.recNo()) != editing.end());
    set.cancel();
}

// Writes down each notice with the row count at that moment. The count in "closing" shows that the
// old rows can still be read then.
class ObserverLog : public DataSetObserver
{
public:
    QStringList events;
    void dataSetOpened(DataSet *s) override { events << QStringLiteral("opened %1").arg(s->recordCount()); }
    void dataSetClosing(DataSet *s) override { events << QStringLiteral("closing %1").arg(s->recordCount()); }
    void dataSetClosed(DataSet *) override { events << QStringLiteral("closed"); }
};

// Rows fetched by a clone on a connection of its own (with the parameter
// values of the moment) are taken over as a close and an open.
void TestDataSet::rowsFetchedElsewhereAreAReopen()
{
    const QString path = makeDb();
    m_dm->FDConnection1->Params = DataFixture::params(QStringLiteral("sqlite"), path);
    m_dm->FDConnection1->open();
    DataSet *q = m_dm->qryPlanering;
    q->open();
    const int shown = q->recordCount();
    ObserverLog log;
    q->addObserver(&log);

    // Declared before the clone, so it is destroyed after it and the clone does not outlive its
    // connection.
    Connection other;
    other.Params = m_dm->FDConnection1->Params;
    q->setParam(QStringLiteral("VisaAlla"), true);
    // The clone takes the parameter values with it, so setting VisaAlla back on the original does
    // not change what the clone fetches.
    std::unique_ptr<DataSet> clone = q->cloneOn(&other);
    q->setParam(QStringLiteral("VisaAlla"), false); // the clone keeps what it was given
    // The rows are handed over as an object of their own and the clone stays closed. Nobody who
    // shows the original set notices the fetch until adoptRows().
    std::shared_ptr<DataSet::Rows> rows = clone->fetchRows();
    QVERIFY(!clone->active());
    QCOMPARE(q->recordCount(), shown); // nothing changes until the rows are taken
    q->adoptRows(rows);
    const int all = DataFixture::scalar(path, "SELECT count(*) FROM Planering").toInt();
    QVERIFY(all > shown);
    QCOMPARE(q->recordCount(), all);
    // Observers see the old count while closing and the new count once opened, just as if the set
    // had been closed and opened by hand.
    QCOMPARE(log.events, (QStringList{QStringLiteral("closing %1").arg(shown), QStringLiteral("closed"),
                                      QStringLiteral("opened %1").arg(all)}));
    QVERIFY(q->locate(QStringLiteral("Id"), 1));
    QCOMPARE(q->asDateTime(QStringLiteral("Sluttid")), wallClock(QDate(2026, 12, 14), QTime(8, 10)));
    // The log is a local object and has to be taken off the set, which lives on until cleanup().
    q->removeObserver(&log);
    QVERIFY(m_sink->messages.isEmpty());
}

namespace {
// Counts what the data layer tells the busy sign; installs itself for its lifetime.
class RecordingBusySign : public BusyIndicator
{
public:
    RecordingBusySign() { setBusyIndicator(this); }
    // Takes the pointer away before the object is gone, so later database work does not call a
    // dead sign.
    ~RecordingBusySign() override { setBusyIndicator(nullptr); }
    void busyStarted() override
    {
        ++started;
        ++shown;
    }
    void busyEnded() override
    {
        ++ended;
        --shown;
    }
    int started = 0;
    int ended = 0;
    int shown = 0; // scopes open now
};
}

void TestDataSet::busySignWhileTheDatabaseWorks_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("signs");      // how often the sign was shown
    QTest::addColumn<QString>("outcome");
    // The trigger refuses each update of the table, so opening still works and the failure comes
    // from the post.
    const QStringList refuse{"CREATE TRIGGER refuse BEFORE UPDATE ON Planering BEGIN SELECT RAISE(ABORT, 'refused'); END"};
    for (const char *kind : {"sqlite", "odbc"}) {
        auto name = [kind](const char *what) { return QByteArray(kind) + ": " + what; };
        QTest::newRow(name("open")) << kind << QStringList() << "open" << 1 << "ok";
        QTest::newRow(name("open fails")) << kind << QStringList{"DROP TABLE OrderRad"} << "open" << 1 << "database error";
        // The open's, then the update's.
        QTest::newRow(name("post")) << kind << QStringList() << "post" << 2 << "ok";
        QTest::newRow(name("post fails")) << kind << refuse << "post" << 2 << "database error";
        // The open's, the update's, and the count's that tells a deleted row from a changed one.
        QTest::newRow(name("post of a deleted row")) << kind << QStringList() << "post deleted" << 3 << "conflict";
        // A fetch on its own thread, as in the background: the sign is the window's.
        QTest::newRow(name("fetch on another thread")) << kind << QStringList() << "thread" << 0 << "ok";
    }
}

void TestDataSet::busySignWhileTheDatabaseWorks()
{
    QFETCH(QStringList, extra);
    QFETCH(QString, action);
    QFETCH(int, signs);
    QFETCH(QString, outcome);
    const QString path = makeDb(extra);
    connect(path);
    RecordingBusySign sign;
    // Stays at -1 unless the error handler runs. Otherwise it holds the number of busy scopes open
    // at that moment, which has to be 0.
    int shownWhenTold = -1;
    m_dm->FDConnection1->setOnError([&](const QString &) { shownWhenTold = sign.shown; });
    DataSet *q = m_dm->qryPlanering;
    QString result = QStringLiteral("ok");
    try {
        if (action == QLatin1String("thread")) {
            // The clone is made without a connection and the Params are copied here, so the thread
            // needs nothing from the module's connection.
            std::unique_ptr<DataSet> clone = q->cloneOn(nullptr);
            const QStringList params = m_dm->FDConnection1->Params;
            std::shared_ptr<DataSet::Rows> rows;
            std::thread fetcher([&] {
                try {
                    // The connection is created, used and destroyed inside the thread, because Qt
                    // allows a database connection to be used only in the thread that made it.
                    Connection own;
                    own.Params = params;
                    clone->setConnection(&own);
                    rows = clone->fetchRows();
                    // The clone outlives this connection, so it must let go of it before the block
                    // ends.
                    clone->setConnection(nullptr);
                } catch (const AppError &e) {
                    // An exception that left the thread's function would end the program, so it is
                    // turned into a result text that fails the comparison below.
                    result = e.message();
                }
            });
            // The join comes before rows and result are read, since the thread writes both.
            fetcher.join();
            QVERIFY(rows);
        } else {
            q->open();
        }
        if (action.startsWith(QLatin1String("post"))) {
            QVERIFY(q->locate(QStringLiteral("Id"), 1));
            if (action == QLatin1String("post deleted"))
                QCOMPARE(DataFixture::exec(path, {"DELETE FROM Planering WHERE Id = 1"}), QString());
            q->edit();
            q->setValue(QStringLiteral("ResursId"), 2);
            q->post();
        }
    } catch (const DatabaseError &) {
        result = QStringLiteral("database error");
    } catch (const ConflictError &) {
        result = QStringLiteral("conflict");
    }
    QCOMPARE(result, outcome);
    QCOMPARE(sign.started, signs);
    // As many ends as starts, also when the work failed: no error path may leave the sign showing.
    QCOMPARE(sign.ended, signs);
    // The user reads an error with the normal pointer.
    QCOMPARE(shownWhenTold, outcome == QLatin1String("database error") ? 0 : -1);
}

QTEST_MAIN(TestDataSet)
#include "tst_dataset.moc"
