/*
 * Builds the SQLite schema once into a temporary file and checks it from several sides: against
 * the statements the program runs, against the SQL Server script, against the demo database, and
 * when creation has to fail. The script is not executed. Regular expressions turn it into
 * "|"-joined strings, and the same strings are queried from SQLite's own catalogue, so that
 * comparing two schemas becomes comparing two string lists. initTestCase must have run before the
 * data functions, since they read the schema file and the script text it leaves in the members.
 */
#include "core/AppError.h"
#include "core/funclib.h"
#include "core/Termination.h"
#include "data/Connection.h"
#include "data/Datamodule.h"
#include "data/SqlTexts.h"
#include "db/ContractSchema.h"
#include "db/DemoDb.h"
#include "tests/common/RecordingMessageSink.h"
#include "tests/db/TestDb.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <sqlite3.h>

#include <memory>
#include <utility>

namespace {

using Db = TestDb;

// Stops the whole run if the file cannot be read, since nothing could be compared without it. The
// file is opened without text translation, so line ends reach the patterns below exactly as they
// are stored.
QString readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return QString::fromUtf8(f.readAll());
}

// The tables of the SQL Server script, each column as it is declared there,
// in the form the SQLite side is compared in:
// "name|TYPE|notnull|pk|default" and "column -> Table.column" for a foreign key.
struct ServerTable
{
    QString name;
    // Kept in the order of the script, because the column order is part of the comparison.
    QStringList columns;
    QStringList foreignKeys;
};

// Reads the script by its layout, not by parsing SQL: the opening bracket ends its line, each
// column has a line of its own, and ");" starts the closing line. A table-level constraint on its
// own line would be taken for a column.
QList<ServerTable> serverTables(const QString &script)
{
    QList<ServerTable> tables;
    // The lazy match ends at the first line that starts with ");", so the brackets in a type such
    // as VARCHAR(50) do not end the table early.
    static const QRegularExpression table(QStringLiteral("CREATE TABLE dbo\\.(\\w+) \\(\\n(.*?)\\n\\);"),
                                          QRegularExpression::DotMatchesEverythingOption);
    // Splits a line into name, type and the rest, dropping square brackets and the final comma.
    // "[Namn] VARCHAR(10) NOT NULL," gives Namn, VARCHAR(10) and " NOT NULL", and so ends up as
    // "Namn|VARCHAR(10)|1|0|<null>".
    static const QRegularExpression column(QStringLiteral("^\\s*\\[?([^\\]\\s]+)\\]?\\s+(\\w+(?:\\(\\d+(?:,\\d+)?\\))?)(.*?),?$"));
    static const QRegularExpression reference(QStringLiteral("REFERENCES dbo\\.(\\w+) \\((\\w+)\\)"));
    // A default runs up to the next white space, so "DEFAULT 0 NOT NULL" gives 0.
    static const QRegularExpression defaultValue(QStringLiteral("DEFAULT (\\S+)"));
    for (auto it = table.globalMatch(script); it.hasNext();) {
        const auto t = it.next();
        ServerTable st{t.captured(1), {}, {}};
        for (const QString &line : t.captured(2).split(QLatin1Char('\n'))) {
            const auto c = column.match(line);
            // A line that does not fit stops the run. Skipping it would let a column drop out of
            // the comparison unnoticed.
            if (!c.hasMatch())
                qFatal("cannot read the column \"%s\" of %s", qPrintable(line), qPrintable(st.name));
            const QString rest = c.captured(3);
            // An identity column is SQLite's INTEGER PRIMARY KEY, the row id.
            const QString type = rest.contains(QLatin1String("IDENTITY")) ? QStringLiteral("INTEGER") : c.captured(2).toUpper();
            const auto d = defaultValue.match(rest);
            // The order of the parts and the "<null>" for a missing default must stay the same as
            // in the query of columnsAsInSqlServerScript.
            st.columns << QStringList{c.captured(1), type, rest.contains(QLatin1String("NOT NULL")) ? "1" : "0",
                                      rest.contains(QLatin1String("PRIMARY KEY")) ? "1" : "0",
                                      d.hasMatch() ? d.captured(1) : QStringLiteral("<null>")}
                              .join(QLatin1Char('|'));
            // Only a reference written on the column's own line is found: "KundId INT REFERENCES
            // dbo.Kund (Id)" becomes "KundId -> Kund.Id".
            const auto r = reference.match(rest);
            if (r.hasMatch())
                st.foreignKeys << QStringLiteral("%1 -> %2.%3").arg(c.captured(1), r.captured(1), r.captured(2));
        }
        tables << st;
    }
    return tables;
}

// "name|Table|unique|col,col" for each index the script creates.
QStringList serverIndexes(const QString &script)
{
    // Columns a SQL Server index only includes (INCLUDE) are no keys: SQLite has no such thing.
    static const QRegularExpression index(
        QStringLiteral("CREATE (UNIQUE )?INDEX (\\w+) ON dbo\\.(\\w+) \\(([^)]*)\\)(?:\\s+INCLUDE \\([^)]*\\))?;"));
    QStringList out;
    for (auto it = index.globalMatch(script); it.hasNext();) {
        const auto m = it.next();
        // Spaces are taken out of the column list because group_concat on the SQLite side joins
        // with a bare comma. "CREATE UNIQUE INDEX UX ON dbo.T (A, B);" gives "UX|T|1|A,B".
        out << QStringList{m.captured(2), m.captured(3), m.captured(1).isEmpty() ? "0" : "1",
                           m.captured(4).remove(QLatin1Char(' '))}
                   .join(QLatin1Char('|'));
    }
    out.sort();
    return out;
}

} // namespace

// The SQLite schema (db/sqlite/schema.sql): what the program reads is there
// with the declared types it checks, it agrees with the SQL Server script,
// and the demo database is made of exactly it.
class TestSchema : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void programStatementsReadDeclaredTypes_data();
    void programStatementsReadDeclaredTypes();
    void programDataSetsOpenOnTheSchema();

    void columnsAsInSqlServerScript_data();
    void columnsAsInSqlServerScript();
    void tablesAndIndexesAsInSqlServerScript();

    void demoDatabaseIsTheSchema();

    void createKeepsNothingWhenATableExists();
    void createNeedsAnOpenDatabase();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Holds every database file the tests make; the directory is deleted together with this
    // object.
    QTemporaryDir m_dir;
    // Path of the bare schema file. Tests open their own connections to it and must not write to
    // it, since they all share it.
    QString m_schema;
    QString m_script;
    // Renewed for each test, so messages recorded in one do not count in the next.
    std::unique_ptr<RecordingMessageSink> m_sink;
};

// Runs once, ahead of the data functions too, which is why those can already query m_schema and
// parse m_script. The local connection object is gone when this returns; only the file stays.
void TestSchema::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_schema = path(QStringLiteral("schema.sqlite"));
    Db db(m_schema);
    ContractSchema::create(db.db());
    m_script = readFile(QStringLiteral(ZURIVEDUR2_SOURCE_DIR "/db/sqlserver/create_tavik.sql"));
}

// Called before each data row as well as before each plain test, so no row inherits the state of
// the one before.
void TestSchema::init()
{
    Termination::reset();
    m_sink = std::make_unique<RecordingMessageSink>();
}

// Releasing the sink here means two never exist at once: the assignment in init would otherwise
// build the new one before destroying the old.
void TestSchema::cleanup()
{
    m_sink.reset();
}

// ---------------------------------------------------------------- what the program reads

void TestSchema::programStatementsReadDeclaredTypes_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("types");
    // Counts and sums are expressions: no declared type.
    QTest::newRow("planning rows") << SqlTexts::qryPlaneringSqlite()
        << QStringList{"Starttid", "Sluttid", "Beteckning", "Color", "Destination", "Hint", "Avrapporterad", "Id",
                       "OrderhuvudId", "ResursId", "OrderradAvrapporteradAntal", "OrderradAntal"}
        << QStringList{"VARCHAR(50)", "VARCHAR(50)", "VARCHAR(100)", "VARCHAR(10)", "INT", "VARCHAR(100)", "DATETIME",
                       "INTEGER", "INT", "SMALLINT", "<none>", "<none>"};
    // Both statements must deliver the same columns as the plain planning rows, so one expected
    // list serves the two.
    for (const auto &[name, sql] : {std::pair{"planning rows of a period", SqlTexts::qryPlaneringPeriodSqlite()},
                                    std::pair{"planning rows found", SqlTexts::qryPlaneringSokSqlite()}}) {
        QTest::newRow(name)
            << sql
            << QStringList{"Starttid", "Sluttid", "Beteckning", "Color", "Destination", "Hint", "Avrapporterad", "Id",
                           "OrderhuvudId", "ResursId", "OrderradAvrapporteradAntal", "OrderradAntal"}
            << QStringList{"VARCHAR(50)", "VARCHAR(50)", "VARCHAR(100)", "VARCHAR(10)", "INT", "VARCHAR(100)",
                           "DATETIME", "INTEGER", "INT", "SMALLINT", "<none>", "<none>"};
    }
    QTest::newRow("weekdays") << SqlTexts::qryVeckaSqlite()
        << QStringList{"ID", "Beteckning", "Kortbeteckning", "Arbetsstart", "Arbetsslut", "AntalArbetstimmar"}
        << QStringList{"INT", "VARCHAR(20)", "VARCHAR(5)", "VARCHAR(5)", "VARCHAR(5)", "<none>"};
    // The procedure bodies come from the schema file itself, so what is compiled later is the text
    // the schema really stores.
    const Db db(m_schema);
    // Descending order puts resourcedatasource first, so bodies.at(0) is the resource procedure
    // and bodies.at(1) the order rows.
    const QStringList bodies = db.rows(QStringLiteral(
        "SELECT Body FROM StoredProcedures WHERE Name IN ('resourcedatasource', 'ORDERKVARATTTILLVERKA') ORDER BY Name DESC"));
    // Returns early if a procedure is absent, before at(1) could reach past the end of the list.
    QCOMPARE(bodies.size(), 2);
    QTest::newRow("resource procedure") << bodies.at(0) << QStringList{"Id", "Namn"} << QStringList{"INT", "VARCHAR(10)"};
    QTest::newRow("order rows procedure") << bodies.at(1)
        << QStringList{"Positionnummer", "Artikelnummer", "Beteckning", "antal", "BockritningFinns", "Förnamn",
                       "Orderid", "Kundnamn", "Godsmärke", "radnr"}
        << QStringList{"INT", "VARCHAR(30)", "VARCHAR(200)", "DECIMAL(19,2)", "BIT", "VARCHAR(50)", "INT", "CHAR(5)",
                       "VARCHAR(50)", "INT"};
}

// The program's own statements and procedure bodies compile on the bare
// schema, and each result column has the declared type the data sets check.
void TestSchema::programStatementsReadDeclaredTypes()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, names);
    QFETCH(QStringList, types);
    QStringList gotNames, gotTypes;
    QString error;
    QVERIFY2(TestDb::declaredColumns(m_schema, sql, &gotNames, &gotTypes, &error), qPrintable(error));
    // Names go first: a missing or extra column is then reported by its name instead of as a
    // shifted list of types.
    QCOMPARE(gotNames, names);
    QCOMPARE(gotTypes, types);
}

// The data module's sets open on the bare schema: every field found, no
// type refused, no error shown.
void TestSchema::programDataSetsOpenOnTheSchema()
{
    Tdm module(QStringList(), m_dir.path());
    // The parameters have to be in place before open, which connects to the file they name.
    module.FDConnection1->Params = {QStringLiteral("DriverID=SQLite"), QStringLiteral("Database=") + m_schema};
    module.FDConnection1->open();
    // This set and the two below are created with a null argument and held by unique_ptr. Being
    // declared after the module, they are destroyed before it.
    std::unique_ptr<DataSet> orderRows(module.createOrderKvarAttTillverka(nullptr));
    // The values only need to be acceptable to the statements; with empty tables they select
    // nothing either way.
    orderRows->setParam(QStringLiteral("@Orderid"), 100);
    orderRows->setParam(QStringLiteral("@VisaAvrapporterade"), true);
    module.spResourceDatasource->setParam(QStringLiteral("@datum"), wallClock(QDate(2026, 12, 14)));
    module.qryPlanering->setParam(QStringLiteral("VisaAlla"), true);
    std::unique_ptr<DataSet> period(module.createPlaneringPeriod(nullptr));
    period->setParam(QStringLiteral("Fran"), wallClock(QDate(2026, 12, 14)));
    period->setParam(QStringLiteral("Till"), wallClock(QDate(2027, 1, 4)));
    std::unique_ptr<DataSet> found(module.createPlaneringSok(nullptr));
    Tdm::setSokText(found.get(), QStringLiteral("100"));
    for (DataSet *set : {module.qryPlanering, module.qryVecka, module.spResourceDatasource, orderRows.get(), period.get(),
                         found.get()}) {
        // An AppError is turned into a test failure that carries its message, so the log says what
        // was refused.
        try {
            set->open();
        } catch (const AppError &e) {
            QFAIL(qPrintable(e.message()));
        }
        QVERIFY(set->active());
        // The schema brings tables but no rows for these sets, not even weekdays.
        QCOMPARE(set->recordCount(), 0);
    }
    QCOMPARE(m_sink->messages, QStringList());
}

// ---------------------------------------------------------------- the other dialect

void TestSchema::columnsAsInSqlServerScript_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QStringList>("foreignKeys");
    const QList<ServerTable> tables = serverTables(m_script);
    // If the pattern no longer fitted the script there would be no rows and nothing compared; this
    // makes that a failure.
    QVERIFY(!tables.isEmpty());
    for (const ServerTable &t : tables)
        QTest::newRow(qPrintable(t.name)) << t.name << t.columns << t.foreignKeys;
}

// Column for column: name, type, nullability, key and default as the server
// declares them (an identity column is the row id here).
void TestSchema::columnsAsInSqlServerScript()
{
    QFETCH(QString, table);
    QFETCH(QStringList, columns);
    QFETCH(QStringList, foreignKeys);
    const Db db(m_schema);
    // pk holds the column's position within the key, counted from 1, so "pk > 0" reduces it to the
    // 0 or 1 that serverTables writes. Ordering by cid gives the order of declaration.
    QCOMPARE(db.rows(QStringLiteral("SELECT name, type, \"notnull\", pk > 0, coalesce(dflt_value, '<null>')"
                                    " FROM pragma_table_info('%1') ORDER BY cid").arg(table)),
             columns);
    // The quotes are needed because from, table and to are SQL keywords. A reference that names no
    // parent column has a null "to", which makes the whole string null and so fails the
    // comparison.
    QStringList sqliteKeys = db.rows(QStringLiteral("SELECT \"from\" || ' -> ' || \"table\" || '.' || \"to\""
                                                    " FROM pragma_foreign_key_list('%1')").arg(table));
    // SQLite lists foreign keys in an order of its own, so both sides are sorted before they are
    // compared.
    sqliteKeys.sort();
    foreignKeys.sort();
    QCOMPARE(sqliteKeys, foreignKeys);
}

// The same tables, plus SQLite's own home of the procedures, and the same
// indexes; SQLite's partial indexes aside, which a server's filtered index
// cannot say (its condition takes no function).
void TestSchema::tablesAndIndexesAsInSqlServerScript()
{
    QStringList expected{QStringLiteral("StoredProcedures")};
    for (const ServerTable &t : serverTables(m_script))
        expected << t.name;
    expected.sort();
    const Db db(m_schema);
    // In LIKE an underscore stands for any character; the escape makes it literal, so only
    // SQLite's internal sqlite_ tables are left out.
    QCOMPARE(db.rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"
                                    " AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name")),
             expected);

    const QStringList indexes = serverIndexes(m_script);
    QVERIFY(!indexes.isEmpty());
    // Origin 'c' keeps the indexes made by CREATE INDEX and drops those SQLite adds itself for
    // UNIQUE and PRIMARY KEY. The innermost query sorts by seqno so that the columns are joined in
    // key order, giving the same form as serverIndexes.
    QCOMPARE(db.rows(QStringLiteral(
                 "SELECT i.name || '|' || m.name || '|' || i.\"unique\" || '|'"
                 " || (SELECT group_concat(name, ',') FROM (SELECT name FROM pragma_index_info(i.name) ORDER BY seqno))"
                 " FROM sqlite_master m, pragma_index_list(m.name) i"
                 " WHERE m.type = 'table' AND i.origin = 'c' AND i.partial = 0 ORDER BY i.name")),
             indexes);
}

// ---------------------------------------------------------------- the demo

void TestSchema::demoDatabaseIsTheSchema()
{
    const QString demo = path(QStringLiteral("demo.sqlite"));
    DemoDb::Options options;
    // The day is fixed, not taken from the clock.
    options.today = QDate(2026, 12, 16);
    options.planningRows = 40;
    options.orderRows = 100;
    DemoDb::createDemoFile(demo, options);
    const QString master = QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name");
    const QString procedures = QStringLiteral("SELECT Name, Body FROM StoredProcedures ORDER BY Name");
    const QStringList schemaMaster = Db(m_schema).rows(master);
    // Guards against two empty lists comparing equal.
    QVERIFY(schemaMaster.size() > 10);
    // The sql column holds the text of each CREATE statement, so a difference in wording inside it
    // fails too, not only a missing table.
    QCOMPARE(Db(demo).rows(master), schemaMaster);
    // Procedure bodies are rows of a table and do not appear in sqlite_master, so they need a
    // comparison of their own.
    QCOMPARE(Db(demo).rows(procedures), Db(m_schema).rows(procedures));
    // And the demo fills what it was given.
    QCOMPARE(Db(demo).rows(QStringLiteral("SELECT count(*) FROM Planering")), QStringList{QStringLiteral("40")});
}

// ---------------------------------------------------------------- failures

// One transaction: a schema that cannot be completed leaves the file as it was.
void TestSchema::createKeepsNothingWhenATableExists()
{
    const QString file = path(QStringLiteral("half.sqlite"));
    const Db db(file);
    // Takes one of the schema's table names beforehand, so that creation must stop at that
    // statement.
    QVERIFY(QSqlQuery(db.db()).exec(QStringLiteral("CREATE TABLE Veckodagar (Dag TEXT)")));
    const QString master = QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY name");
    const QStringList before = db.rows(master);
    try {
        ContractSchema::create(db.db());
        QFAIL("the schema was created over an existing table");
    } catch (const AppError &e) {
        QVERIFY2(e.message().startsWith(QStringLiteral("Could not run \"CREATE TABLE Veckodagar (\":")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("already exists")), qPrintable(e.message()));
    }
    // A table created ahead of Veckodagar and not rolled back would show here as an extra row.
    QCOMPARE(db.rows(master), before);
    // The connection is usable afterwards: no transaction was left open.
    QVERIFY(db.db().transaction());
    QVERIFY(db.db().rollback());
}

void TestSchema::createNeedsAnOpenDatabase()
{
    // A named connection leaves the default one alone. It is given a file name but is not opened.
    QSqlDatabase closed = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("closed"));
    closed.setDatabaseName(path(QStringLiteral("never.sqlite")));
    QVERIFY_THROWS_EXCEPTION(AppError, ContractSchema::create(closed));
    // The handle must be let go before removeDatabase, or Qt warns that the connection is still in
    // use.
    closed = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("closed"));
    // SQLite creates a missing file when it opens it, so the absence of the file shows that create
    // did not open the connection on its own.
    QVERIFY(!QFile::exists(path(QStringLiteral("never.sqlite"))));
}

// The moc file is included below because a class with Q_OBJECT is defined in this source file and
// not in a header.
QTEST_MAIN(TestSchema)
#include "tst_schema.moc"
