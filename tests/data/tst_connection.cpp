/*
 * Tests how a list of "Name=value" connection parameters becomes an open database connection, and
 * what the user is told when it does not. The table-driven part feeds lists to ConnectionTarget
 * and compares the texts meant for Qt and the ODBC driver. The rest opens real Connection objects
 * on temporary SQLite files, on unixODBC, or on local ports that refuse or stay silent. An
 * ErrorLog attached to a connection collects what its handler hears, and failingOpen returns what
 * was thrown, so a test can demand that both are the same text. The wait cursor and the login
 * prompt are process-wide settings: the cursor is installed for the whole run, while prompts and
 * recorded shapes are reset after each test.
 */
#include "app/LoginDialog.h"
#include "app/WaitCursor.h"
#include "core/AppError.h"
#include "data/Connection.h"
#include "data/ConnectionFile.h"
#include "data/ConnectionProfile.h"
#include "data/ConnectionTarget.h"
#include "data/LoginPrompt.h"
#include "db/ContractSchema.h"
#include "tests/data/DataFixture.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <thread>

#ifndef Q_OS_WIN
#include <dlfcn.h>
#endif

namespace {
// Where an absolute path begins, and its file URL: Windows names the drive.
#ifdef Q_OS_WIN
const QString kRoot = QStringLiteral("C:/");
// The third slash closes an empty host part, so the drive letter begins the path instead of being
// taken for a host.
const QString kRootUrl = QStringLiteral("file:///C:/");
#else
const QString kRoot = QStringLiteral("/");
const QString kRootUrl = QStringLiteral("file:///");
#endif

// A SQLite file in the schema with one resource, made without the code under test.
QString makeDatabase(const QString &path)
{
    // Empty means success. Callers compare the result with QString(), so a failing fixture shows
    // its reason in the test output.
    QString error;
    {
        // The handle and the query live in this inner block because Qt wants them all gone before
        // removeDatabase; otherwise it warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
        db.setDatabaseName(path);
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            // A failing schema arrives as an exception and a failing INSERT as a return value;
            // both end up in the same error text.
            try {
                ContractSchema::create(db);
                QSqlQuery q(db);
                if (!q.exec(QStringLiteral("INSERT INTO Resurs (Id, Namn, Sortering, GiltigFran) VALUES (1, 'Svarv', 1, '1900-01-01')")))
                    error = q.lastError().text();
            } catch (const AppError &e) {
                error = e.message();
            }
        }
        db.close();
    }
    // Frees the fixed name "fixture", so the next call can register it again without replacing a
    // live connection.
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    return error;
}

// Reads the name back through the connection under test. A failure comes back as text too, so
// comparing with "Svarv" prints the driver's message rather than an empty string.
QString firstResource(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT Namn FROM Resurs")) || !q.next())
        return QStringLiteral("<query failed: %1>").arg(q.lastError().text());
    return q.value(0).toString();
}

// Gives a port nobody listens on: the system picks a free one for the probe, which then stops
// listening. Returns -1 if even that fails, which is why the caller checks for a value above 0.
int closedLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return -1;
    // Read before close(), since a closed server reports port 0.
    const int port = probe.serverPort();
    probe.close();
    return port;
}

// Records what the error handler was given.
struct ErrorLog
{
    // Messages in order of arrival; comparing the whole list also proves that an error was
    // reported once and not twice.
    QStringList messages;
    // Sticks once set: a single report made under an override cursor is enough, whatever later
    // reports look like.
    bool cursorWasOverridden = false;
    void attach(Connection &c)
    {
        // The handler captures this log by address, so the log must stay where it is and be alive
        // whenever the connection reports an error.
        c.setOnError([this](const QString &m) {
            messages << m;
            cursorWasOverridden = cursorWasOverridden || QApplication::overrideCursor();
        });
    }
};

// The program's wait cursor, noting what the pointer was each time the data
// layer started it.
class WatchedWaitCursor : public WaitCursor
{
public:
    void busyStarted() override
    {
        WaitCursor::busyStarted();
        shapes << (QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::BlankCursor);
    }
    // Grows by one entry per start; cleanup() empties it, so a test sees its own starts and can
    // check their number as well as their shape.
    QList<Qt::CursorShape> shapes;
};

// Opens c, expecting a failure; returns the thrown message.
QString failingOpen(Connection &c)
{
    // Catches DatabaseError alone, so another kind of exception still fails the test. If nothing
    // is thrown, the marker text below makes the caller's comparison fail visibly.
    try {
        c.open();
    } catch (const DatabaseError &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}
}

#ifndef Q_OS_WIN
// Where unixODBC finds a driver that odbcinst.ini names: the file given, or
// beside the driver manager in the system's odbc folder.
QString odbcDriverPath(const QString &driver)
{
    // Asks unixODBC's own tool for the driver's section of odbcinst.ini instead of guessing where
    // that file lies.
    QProcess p;
    p.start(QStringLiteral("odbcinst"), {QStringLiteral("-q"), QStringLiteral("-d"), QStringLiteral("-n"), driver});
    // False when the tool is not installed as well as when it takes over ten seconds. Either way
    // the answer is an empty path, which the caller takes as "nothing to hold".
    if (!p.waitForFinished(10000))
        return QString();
    for (const QString &line : QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("Driver=")))
            continue;
        // Skips the seven characters of "Driver=", so "Driver=/opt/x.so" leaves "/opt/x.so".
        const QString file = line.mid(7).trimmed();
        if (QFileInfo(file).isAbsolute())
            return file;
        // A bare file name is looked for one level below /usr/lib, where distributions keep a
        // folder per architecture, as in /usr/lib/x86_64-linux-gnu/odbc/. The first existing file
        // wins.
        for (const QFileInfo &dir : QDir(QStringLiteral("/usr/lib")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString candidate = dir.filePath() + QStringLiteral("/odbc/") + file;
            if (QFileInfo::exists(candidate))
                return candidate;
        }
    }
    return QString();
}
#endif

// Holds the one piece of state that outlasts a single test, the cursor watcher. Connections,
// folders and logs are locals of each test and disappear with it.
class TestConnection : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void target_data();
    void target();
    void scrub_data();
    void scrub();

    void odbcDataSourceName();
    void missingSqliteFileFailsAndCreatesNothing();
    void existingSqliteFileOpens();
    void sqlitePathNeedingEncoding();
    void fileThatIsNoDatabase();
    void eachConnectionHasItsOwnName();
    void odbcThroughConnectionFile();
    void listWithoutDriverFails_data();
    void listWithoutDriverFails();
    void freeTdsClosedPort();
    void freeTdsSilentServerTimesOut();
    void unknownOdbcDriverSetting();
    void passwordCannotChooseTheDriverLibrary();
    void laterErrorsAreScrubbedToo();
    void waitCursorWhileConnecting_data();
    void waitCursorWhileConnecting();
    void noWaitCursorOffTheWindowsThread();

    void loginPromptPutsTypedValuesInForce();
    void loginPromptCancelled_data();
    void loginPromptCancelled();
    void loginPromptOffShowsNothing();
    void loginDialogWidget();
    void loginDialogShownWhenConnectionOpens();

private:
    // Registered by address in initTestCase and taken out in cleanupTestCase, so the data layer
    // holds no pointer to it once this object is destroyed.
    WatchedWaitCursor m_waitCursor;
};

void TestConnection::initTestCase()
{
#ifndef Q_OS_WIN
    // unixODBC unloads a driver when its last connection closes; what the
    // driver keeps (its odbcinst.ini settings) then has no module to be
    // named by in the leak report, and the report's suppressions cannot
    // match it. Held here, the drivers stay loaded to the end.
    for (const char *driver : {"FreeTDS", "SQLite3"}) {
        const QString path = odbcDriverPath(QString::fromLatin1(driver));
        // The returned handle can be dropped, because RTLD_NODELETE keeps the library mapped
        // whatever is closed later. A driver that was not found is passed over; its tests then
        // report the problem themselves.
        if (!path.isEmpty())
            dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NODELETE);
    }
#endif
    // As the program runs: the pointer shows when the database keeps it waiting.
    setBusyIndicator(&m_waitCursor);
}

void TestConnection::cleanupTestCase()
{
    setBusyIndicator(nullptr);
}

void TestConnection::cleanup()
{
    // Runs after each test and each data row. A prompt installed by a test may refer to that
    // test's locals, so it must not survive it, and the row "no prompt installed" relies on
    // starting without one.
    setLoginPrompt({});
    m_waitCursor.shapes.clear();
}

// Each row gives a parameter list and the SQL Server driver setting, then the expected result.
// "connectionString" is the full text the driver gets, login included, while "databaseName" is the
// part handed to Qt before Qt adds the login. For "UID=sa;PWD=x;" the first ends with those
// attributes and the second stops before them. A row expecting an error with an empty databaseName
// is judged by its error alone.
void TestConnection::target_data()
{
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QString>("odbcDriver");
    QTest::addColumn<QString>("qtDriver");
    QTest::addColumn<QString>("connectionString");
    QTest::addColumn<QString>("databaseName");
    QTest::addColumn<QString>("connectOptions");
    QTest::addColumn<QString>("error");

    const QString freeTds = QStringLiteral("FreeTDS");
    const QString t15 = QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=15");
    AppSettings dev;
    dev.developmentHost = QStringLiteral("devbox");

    {
        // The host set above is expected back twice, as SERVER and as WSID. Without a login the
        // database name carries the closing ";" itself, which is why the row expects s and s +
        // ";".
        const QString s = "DRIVER={FreeTDS};SERVER=devbox;DATABASE=Tavik;Trusted_Connection=Yes;APP=Client/Server;"
                          "WSID=devbox;MARS_Connection=Yes;TDS_Version=7.4";
        QTest::newRow("built-in list: integrated login") << ConnectionProfile::builtInParams(dev) << freeTds << "QODBC"
                                                         << s << s + ";" << t15 << "";
    }
    {
        // "OSAutent" and "Trusted_Connection" are no parameters: dropped, so SQL login.
        const QStringList a{"DriverID=MSSQL", "Server=kund\\SQLEXPRESS", "Database=Tavik", "OSAutent=No",
                            "User_name=kundlogin", "Password=kund-l0sen", "Trusted_Connection=Yes"};
        // The text ends without ";" here because Qt adds the login after it: the closing ";" sits
        // at the end of the password instead.
        const QString s = "DRIVER={FreeTDS};SERVER=kund\\SQLEXPRESS;DATABASE=Tavik;TDS_Version=7.4";
        QTest::newRow("/A list: unknown entries dropped") << a << freeTds << "QODBC" << s + ";UID=kundlogin;PWD=kund-l0sen;" << s << t15 << "";
    }
    {
        // FreeTDS gets braces only for a value that contains ";" or begins with "{". Here "p;w{d"
        // has a ";" and becomes "{p;w{d}".
        const QString s = "DRIVER={FreeTDS};SERVER=127.0.0.1,1533;TDS_Version=7.4";
        QTest::newRow("DriverID=1, host,port, password needing braces")
            << QStringList{"DriverID=1", "Server=127.0.0.1,1533", "OSAuthent=No", "User_Name=sa", "Password=p;w{d"}
            << freeTds << "QODBC" << s + ";UID=sa;PWD={p;w{d};" << s << t15 << "";
        // Braces inside a value do no harm as long as it neither holds ";" nor starts with "{", so
        // "p}w}}d" is sent as it is.
        QTest::newRow("password with } needs no braces")
            << QStringList{"DriverID=1", "Server=127.0.0.1,1533", "OSAuthent=No", "User_Name=sa", "Password=p}w}}d"}
            << freeTds << "QODBC" << s + ";UID=sa;PWD=p}w}}d;" << s << t15 << "";
        // A leading "{" would be read as the start of a braced value, so "{pw" is wrapped once
        // more into "{{pw}".
        QTest::newRow("password beginning with {")
            << QStringList{"DriverID=1", "Server=127.0.0.1,1533", "OSAuthent=No", "User_Name=sa", "Password={pw"}
            << freeTds << "QODBC" << s + ";UID=sa;PWD={{pw};" << s << t15 << "";
    }
    {
        const QString s = "DRIVER={FreeTDS};SERVER=srv;Trusted_Connection=Yes;MARS_Connection=No;TDS_Version=7.4;"
                          "PORT=1533;Encrypt=No";
        // With OSAuthent on, user name and password are left out altogether. The advanced text
        // ends in ";" in the list, but the result still has just one at its end. Datasource and
        // ODBCDriver have no effect under DriverID=MSSQL.
        QTest::newRow("OSAuthent wins over a login, ODBCAdvanced appended")
            << QStringList{"DriverID=MSSQL", "Server=srv", "OSAuthent=yes", "User_Name=sa", "Password=x", "MARS=no",
                           "ODBCAdvanced=PORT=1533;Encrypt=No;", "Datasource=ignored", "ODBCDriver=ignored"}
            << freeTds << "QODBC" << s << s + ";" << t15 << "";
    }
    {
        const QString s = "DRIVER={ODBC Driver 18 for SQL Server};SERVER=";
        // A missing server still yields an empty SERVER=. The TDS_Version entry depends on the
        // FreeTDS driver and is absent here, and LoginTimeout=3 replaces the 15 of the other rows.
        QTest::newRow("other SQL Server driver, empty server named, no FreeTDS extras")
            << QStringList{"DriverID=MSSQL", "User_Name=anna", "LoginTimeout=3"} << "ODBC Driver 18 for SQL Server"
            << "QODBC" << s + ";UID=anna;" << s << "SQL_ATTR_LOGIN_TIMEOUT=3" << "";
    }
    {
        // Microsoft's drivers read braces as the grammar says: any value can
        // be carried, "}" doubled, and none can add an attribute of its own.
        const QString ms = QStringLiteral("ODBC Driver 18 for SQL Server");
        const QString s = "DRIVER={ODBC Driver 18 for SQL Server};SERVER=srv";
        // Both closing braces are doubled: "a;b}}c" becomes "{a;b}}}}c}". The FreeTDS rows further
        // down refuse this same password.
        QTest::newRow("Microsoft driver: password with ; and }} braced, } doubled")
            << QStringList{"DriverID=MSSQL", "Server=srv", "User_Name=u", "Password=a;b}}c"} << ms << "QODBC"
            << s + ";UID=u;PWD={a;b}}}}c};" << s << t15 << "";
        // Undoubled, the "}" after x would end the value and turn ";DRIVER=" into an attribute.
        // Doubled, everything up to the last brace remains the password.
        QTest::newRow("Microsoft driver: password naming a driver library stays one value")
            << QStringList{"DriverID=MSSQL", "Server=srv", "User_Name=u", "Password=x} ;DRIVER=/tmp/lib.so;y"} << ms
            << "QODBC" << s + ";UID=u;PWD={x}} ;DRIVER=/tmp/lib.so;y};" << s << t15 << "";
        // The outer pair is added and the inner "}" doubled, so "{u}" becomes "{{u}}}". The
        // password needs no braces, and as the last attribute it carries the closing ";".
        QTest::newRow("Microsoft driver: login name beginning with {")
            << QStringList{"DriverID=MSSQL", "Server=srv", "User_Name={u}", "Password=x"} << ms << "QODBC"
            << s + ";UID={{u}}};PWD=x;" << s << t15 << "";
        const QString w = "DRIVER={SQL Server};SERVER={a}};b};DATABASE={x;y}}z};Trusted_Connection=Yes";
        // The rule covers server and database as well: "a};b" becomes "{a}};b}" and "x;y}z"
        // becomes "{x;y}}z}".
        QTest::newRow("Windows' own driver: server and database with } and ;, Windows login")
            << QStringList{"DriverID=MSSQL", "Server=a};b", "Database=x;y}z", "OSAuthent=Yes"} << "SQL Server" << "QODBC" << w
            << w + ";" << t15 << "";
        QTest::newRow("driver name with } and ;: braced, } doubled")
            << QStringList{"DriverID=MSSQL", "Server=srv", "OSAuthent=Yes"} << "My;Driver}" << "QODBC"
            << "DRIVER={My;Driver}}};SERVER=srv;Trusted_Connection=Yes"
            << "DRIVER={My;Driver}}};SERVER=srv;Trusted_Connection=Yes;" << t15 << "";
    }
    // Qt puts "DSN=" before a database name that holds neither "DRIVER=" nor "SERVER=", so the
    // name must start with the bare "plan". Unlike under MSSQL, OSAuthent=Yes does not suppress
    // the login here, and ODBCDriver gives way to the data source.
    QTest::newRow("ODBC data source: Qt adds DSN= itself")
        << QStringList{"DriverID=ODBC", "Datasource=plan", "ODBCDriver=SQL Server", "Database=Tavik",
                       "OSAuthent=Yes", "User_Name=anna", "Password=x", "Server=ignored", "MARS=yes"}
        << freeTds << "QODBC" << "DSN=plan;DATABASE=Tavik;UID=anna;PWD=x;" << "plan;DATABASE=Tavik" << t15 << "";
    // Qt sees "Server=" in the advanced text and takes the whole name as a finished connection
    // text, adding no "DSN=". The name therefore has to spell out "DSN=plan" itself.
    QTest::newRow("ODBC data source with a server in ODBCAdvanced")
        << QStringList{"DriverID=ODBC", "Datasource=plan", "ODBCDriver=SQL Server",
                       "ODBCAdvanced=MARS_Connection=yes;Server=srv", "OSAuthent=Yes", "Password="}
        << freeTds << "QODBC" << "DSN=plan;MARS_Connection=yes;Server=srv" << "DSN=plan;MARS_Connection=yes;Server=srv;"
        << t15 << "";
    // "DRIVER=" also makes Qt pass the text on unchanged, so what the driver receives and the name
    // differ only in the closing ";".
    QTest::newRow("ODBC driver without data source")
        << QStringList{"DriverID=ODBC", "ODBCDriver=SQLite3", "Database=/data/plan.db"} << freeTds << "QODBC"
        << "DRIVER={SQLite3};DATABASE=/data/plan.db" << "DRIVER={SQLite3};DATABASE=/data/plan.db;" << t15 << "";
    // The lone ";" becomes "DSN=;" once Qt has put its prefix in front: an empty data source, left
    // for the driver manager to judge.
    QTest::newRow("ODBC with neither") << QStringList{"DriverID=ODBC"} << freeTds << "QODBC" << "DSN=" << ";" << t15 << "";
    // The braces in the advanced text arrive unaltered, so the ";DATABASE=master" inside them
    // remains part of the server's value.
    QTest::newRow("/O with /S: the server name adds no attribute")
        << QStringList{"DriverID=ODBC", "Datasource=plan", "ODBCDriver=SQL Server",
                       "ODBCAdvanced=MARS_Connection=yes;Server={x;DATABASE=master}", "OSAuthent=Yes", "Password="}
        << freeTds << "QODBC" << "DSN=plan;MARS_Connection=yes;Server={x;DATABASE=master}"
        << "DSN=plan;MARS_Connection=yes;Server={x;DATABASE=master};" << t15 << "";
    // Qt turns a database name holding ".dsn" in any letter case into a file data source, so the
    // name is kept out of the text. The password may contain ".Dsn", because Qt tests the name
    // before it adds the login.
    QTest::newRow("database name with .dsn: chosen after connecting")
        << QStringList{"DriverID=MSSQL", "Server=srv", "Database=plan.dsn", "User_Name=u", "Password=My.Dsn2026"}
        << freeTds << "QODBC" << "DRIVER={FreeTDS};SERVER=srv;TDS_Version=7.4;UID=u;PWD=My.Dsn2026;"
        << "DRIVER={FreeTDS};SERVER=srv;TDS_Version=7.4" << t15 << "";
    // The match is on ".dsn" anywhere, not just at the end: "sql.dsnet.local" is caught. A
    // connection cannot do without its server, so unlike the database it cannot be left for later.
    QTest::newRow("server name with .dsn: refused")
        << QStringList{"DriverID=MSSQL", "Server=sql.dsnet.local"} << freeTds << "" << "" << "" << ""
        << "The server name \"sql.dsnet.local\" contains \".dsn\", which Qt's ODBC driver takes for the name of a file "
           "data source; use the server's address or another name for it";
    {
        // The driver manager would end the braced value at the first lone "}"
        // and read what follows as keywords of its own; FreeTDS 1.3 would not.
        const QString refused = "The %1 cannot be passed to the ODBC driver unchanged: it contains \";\" or begins "
                                "with \"{\", and also contains \"}\"";
        // Refused under FreeTDS, though the Microsoft row above sends the same password with
        // doubled braces. The ";" calls for braces and the "}" rules them out.
        QTest::newRow("password with ; and }}: refused")
            << QStringList{"DriverID=MSSQL", "Server=srv", "User_Name=u", "Password=a;b}}c"} << freeTds << "" << ""
            << "" << "" << refused.arg("password");
        QTest::newRow("password with ; and a lone }: refused")
            << QStringList{"DriverID=MSSQL", "Server=srv", "User_Name=u", "Password=ab;c}d"} << freeTds << "" << ""
            << "" << "" << refused.arg("password");
        QTest::newRow("password naming a driver library: refused")
            << QStringList{"DriverID=MSSQL", "Server=srv", "User_Name=u", "Password=x} ;DRIVER=/tmp/lib.so;y"}
            << freeTds << "" << "" << "" << "" << refused.arg("password");
        QTest::newRow("login name beginning with { and holding }: refused")
            << QStringList{"DriverID=MSSQL", "Server=srv", "User_Name={u}", "Password=x"} << freeTds << "" << ""
            << "" << "" << refused.arg("login name");
        QTest::newRow("database with ; and }: refused")
            << QStringList{"DriverID=MSSQL", "Server=srv", "Database=x;y}z"} << freeTds << "" << "" << "" << ""
            << refused.arg("database name");
        QTest::newRow("server with } and ;: refused")
            << QStringList{"DriverID=MSSQL", "Server=a};b"} << freeTds << "" << "" << "" << ""
            << refused.arg("server name");
        QTest::newRow("driver setting with } and ;: refused")
            << QStringList{"DriverID=MSSQL", "Server=srv"} << "FreeTDS;x}" << "" << "" << "" << ""
            << refused.arg("ODBC driver name");
        // The pair of conditions is needed for a refusal. "SQLite}3" has a "}" but neither ";" nor
        // a leading "{", so it goes through without braces.
        QTest::newRow("ODBC driver name with }: not braced")
            << QStringList{"DriverID=ODBC", "ODBCDriver=SQLite}3", "Database=/data/plan.db"} << freeTds << "QODBC"
            << "DRIVER=SQLite}3;DATABASE=/data/plan.db" << "DRIVER=SQLite}3;DATABASE=/data/plan.db;" << t15 << "";
    }
    QTest::newRow("ODBC name with .dsn")
        << QStringList{"DriverID=ODBC", "Datasource=plan.dsn"} << freeTds << "QODBC" << "DSN=plan.dsn" << "" << t15
        << "The connection parameters must not contain \".dsn\" (it would be read as the name of a file data source)";
    // A relative file is taken from the program folder, not the working directory. "mode=rw" lets
    // SQLite open an existing file for writing without creating a missing one.
    QTest::newRow("SQLite, relative to the program folder")
        << QStringList{"DriverID=SQLite", "Database=demo.db", "Server=ignored"} << freeTds << "QSQLITE" << ""
        << kRootUrl + "prog/demo.db?mode=rw" << "QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000" << "";
    // In a file URL a bare "?" would start the options and "#" a fragment, and "%" an escape, so
    // they become %3F, %23 and %25; "ä" is encoded as its two UTF-8 bytes. The lower-case key and
    // value show that letter case does not matter for DriverID.
    QTest::newRow("SQLite, path needing percent-encoding")
        << QStringList{"driverid=sqlite", "Database=" + kRoot + QString::fromUtf8("data/a b#?%ä.db")} << freeTds
        << "QSQLITE" << "" << kRootUrl + "data/a%20b%23%3F%25%C3%A4.db?mode=rw" << "QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000" << "";
    // An entry of blanks counts as missing, so it is not resolved to the program folder itself.
    QTest::newRow("SQLite without file") << QStringList{"DriverID=SQLite", "Database= "} << freeTds << "" << "" << ""
                                         << "" << "No database file is given (the entry Database is missing or empty)";
    QTest::newRow("no DriverID") << QStringList{"Server=srv"} << freeTds << "" << "" << "" << ""
                                 << "No database driver is given (the connection parameters have no DriverID)";
    QTest::newRow("unknown DriverID") << QStringList{"DriverID=Oracle"} << freeTds << "" << "" << "" << ""
                                      << "Unknown DriverID \"Oracle\" (known: MSSQL, 1, ODBC, SQLite)";
    QTest::newRow("LoginTimeout not a number") << QStringList{"DriverID=MSSQL", "LoginTimeout=soon"} << freeTds << ""
                                               << "" << "" << ""
                                               << "LoginTimeout \"soon\" is not a whole number of seconds of 1 or more";
    // Zero is a whole number but still rejected, since ODBC reads a login timeout of 0 as no
    // limit.
    QTest::newRow("LoginTimeout 0 would wait forever") << QStringList{"DriverID=MSSQL", "LoginTimeout=0"} << freeTds
                                                       << "" << "" << "" << ""
                                                       << "LoginTimeout \"0\" is not a whole number of seconds of 1 or more";
}

void TestConnection::target()
{
    QFETCH(QStringList, params);
    QFETCH(QString, odbcDriver);
    QFETCH(QString, qtDriver);
    QFETCH(QString, connectionString);
    QFETCH(QString, databaseName);
    QFETCH(QString, connectOptions);
    QFETCH(QString, error);

    AppSettings settings;
    settings.sqlServerOdbcDriver = odbcDriver;
    // The program folder is fixed here, so the rows with relative file names expect "prog/" below
    // the root on either platform.
    const ConnectionTarget t = ConnectionTarget::fromParams(params, settings, kRoot + QStringLiteral("prog"));
    QCOMPARE(t.error, error);
    // When the list is refused there is nothing further to compare; the error text above was the
    // whole expectation.
    if (!error.isEmpty() && databaseName.isEmpty())
        return;
    QCOMPARE(t.qtDriver, qtDriver);
    // What the driver receives: Qt appends the login to the connection text.
    QString sent = t.connectionString;
    // Builds the text the way Qt's ODBC driver does, empty parts left out. User name and password
    // already carry their braces and closing ";": a password "{p;w{d};" gives ";PWD={p;w{d};".
    if (!t.userName.isEmpty())
        sent += QStringLiteral(";UID=") + t.userName;
    if (!t.password.isEmpty())
        sent += QStringLiteral(";PWD=") + t.password;
    QCOMPARE(sent, connectionString);
    QCOMPARE(t.databaseName, databaseName);
    QCOMPARE(t.connectOptions, connectOptions);
}

// "%CS%" is a placeholder that scrub() replaces with the target's own connection text, which the
// rows cannot know in advance.
void TestConnection::scrub_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");
    QTest::newRow("connection string echoed")
        << "Cannot connect with %CS% at all"
        << "Cannot connect with <connection string> at all";
    // Attribute values are hidden whether or not they are this connection's own. In "pwd = {a;b}}
    // c}" the doubled brace belongs to the value and the single one ends it, so " end" is kept;
    // the spaces around "=" and the small letters are kept too.
    QTest::newRow("attributes echoed") << "bad PWD=Geheim-42;UID=sa; and pwd = {a;b}} c} end"
                                       << "bad PWD=****;UID=****; and pwd = **** end";
    // No attribute name helps here: the password is recognised by its own text.
    QTest::newRow("password alone") << "Login failed: password 'Geheim-42' expired" << "Login failed: password '****' expired";
    QTest::newRow("nothing to hide") << "[FreeTDS][SQL Server]Unable to connect" << "[FreeTDS][SQL Server]Unable to connect";
    // Half a surrogate pair is not valid Unicode, yet it must not stop the value from being
    // recognised and hidden.
    QTest::newRow("unpaired surrogate in a braced password")
        << QStringLiteral("bad ;PWD={{") + QChar(0xDC4C) + QStringLiteral("}; here") << "bad ;PWD=****; here";
    // The lone surrogate comes out as the replacement character, and both the PWD attribute and
    // the bare password after it are still hidden.
    QTest::newRow("unpaired surrogate before a password")
        << QString(QChar(0xD83D)) + QStringLiteral(" PWD=x1 and 'Geheim-42'") << QString(QChar::ReplacementCharacter) + " PWD=**** and '****'";
}

void TestConnection::scrub()
{
    QFETCH(QString, message);
    QFETCH(QString, expected);
    const ConnectionTarget t = ConnectionTarget::fromParams(
        {"DriverID=MSSQL", "Server=srv", "User_Name=sa", "Password=Geheim-42"}, AppSettings(), QString());
    // Makes sure the list was accepted: scrub() is meant to be tested with a real password and
    // connection text, not with a refused target.
    QVERIFY(t.isValid());
    QString m = message;
    m.replace(QLatin1String("%CS%"), t.connectionString);
    QCOMPARE(t.scrub(m), expected);
}

void TestConnection::odbcDataSourceName()
{
#ifndef Q_OS_UNIX
    // Windows keeps data sources in the registry and has no SQLite ODBC
    // driver of its own; under Wine the host's unixODBC answers, and it reads
    // the host environment of the process's start, not a variable set here.
    QSKIP("a data source for this process alone is a unixODBC feature ($ODBCINI)");
#endif
    // A user data source defined for this process only (unixODBC reads $ODBCINI).
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("dsn.db"));
    QCOMPARE(makeDatabase(db), QString());
    QFile ini(dir.filePath(QStringLiteral("odbc.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[TavikTest]\nDriver=SQLite3\nDatabase=%1\n").arg(db).toUtf8());
    // Closing writes the buffered text to disk, where the driver manager looks for it when the
    // connection opens.
    ini.close();
    // A null result means the variable was not set, which differs from set but empty. The end of
    // the test uses this to choose between removing and restoring it.
    const QByteArray oldIni = qgetenv("ODBCINI");
    qputenv("ODBCINI", ini.fileName().toLocal8Bit());

    Connection c;
    ErrorLog log;
    log.attach(c);
    // The list names "SQL Server" as its driver, but the data source decides. That the dialect
    // below is SQLite shows it was learned from the connection and not from this entry.
    c.Params = {"DriverID=ODBC", "Datasource=TavikTest", "ODBCDriver=SQL Server", "OSAuthent=Yes"};
    c.open();
    QVERIFY(c.connected());
    QCOMPARE(c.database().driverName(), QStringLiteral("QODBC"));
    QCOMPARE(c.dialect(), SqlDialect::SQLite);
    QCOMPARE(firstResource(c.database()), QStringLiteral("Svarv"));
    QVERIFY(log.messages.isEmpty());
    c.close();
    if (oldIni.isNull())
        qunsetenv("ODBCINI");
    else
        qputenv("ODBCINI", oldIni);
}

// The error names the full path although the list held a relative one, so the user can see which
// folder was searched. The folder must stay empty afterwards: neither the database nor a side file
// may appear.
void TestConnection::missingSqliteFileFailsAndCreatesNothing()
{
    QTemporaryDir dir;
    Connection c;
    ErrorLog log;
    log.attach(c);
    c.setProgramFolder(dir.path());
    c.Params = {"DriverID=SQLite", "Database=missing.db"};
    const QString thrown = failingOpen(c);
    const QString path = dir.filePath(QStringLiteral("missing.db"));
    QCOMPARE(log.messages, QStringList{thrown});
    QCOMPARE(thrown, QStringLiteral("unable to open database file: ") + path);
    QVERIFY(!QFile::exists(path));
    QVERIFY(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    QVERIFY(!c.connected());
    QVERIFY(!log.cursorWasOverridden);
    QVERIFY(!QApplication::overrideCursor());
}

void TestConnection::existingSqliteFileOpens()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("data")));
    QCOMPARE(makeDatabase(dir.filePath(QStringLiteral("data/plan.db"))), QString());

    Connection c;
    ErrorLog log;
    log.attach(c);
    int disconnects = 0;
    // Counts the signal, so the test can tell a close that ended a connection from one that had
    // nothing to end.
    connect(&c, &Connection::afterDisconnect, this, [&] { ++disconnects; });
    c.setProgramFolder(dir.path());
    c.Params = {"DriverID=SQLite", "Database=data/plan.db", "LoginTimeout=2"};
    QVERIFY(!c.connected());
    // Before opening there is no server to ask, so no dialect is claimed, even though the list
    // already says SQLite.
    QCOMPARE(c.dialect(), SqlDialect::None);
    c.ensureOpen();
    QVERIFY(c.connected());
    QCOMPARE(c.dialect(), SqlDialect::SQLite);
    QCOMPARE(firstResource(c.database()), QStringLiteral("Svarv"));
    QVERIFY(!QApplication::overrideCursor());

    // Writable: the file is opened read-write.
    QSqlQuery q(c.database());
    QVERIFY2(q.exec(QStringLiteral("UPDATE Resurs SET Namn = 'Fräs' WHERE Id = 1")), qPrintable(q.lastError().text()));
    // Assigning an empty query lets go of the statement and its hold on the database. A query
    // still alive at c.close() would keep the SQLite handle busy.
    q = QSqlQuery();

    c.ensureOpen(); // already open: no new connection
    QCOMPARE(disconnects, 0);
    c.close();
    QVERIFY(!c.connected());
    QCOMPARE(disconnects, 1);
    // Closing twice is allowed, and the second time emits nothing: the count stays at 1.
    c.close();
    QCOMPARE(disconnects, 1);

    // The renamed resource read below also proves that the UPDATE reached the file and did not
    // live in the first connection alone.
    c.ensureOpen(); // opens again with the list of that moment
    QVERIFY(c.connected());
    QCOMPARE(firstResource(c.database()), QString::fromUtf8("Fräs"));
    QVERIFY(log.messages.isEmpty());
}

void TestConnection::sqlitePathNeedingEncoding()
{
    QTemporaryDir dir;
#ifdef Q_OS_WIN
    // Windows allows no "?" in a file name.
    const QString name = QString::fromUtf8("plan #1 100% ä.db");
#else
    // Unencoded, the path would stop at "#", and SQLite would look for a file called "plan ".
    const QString name = QString::fromUtf8("plan #1 ?100% ä.db");
#endif
    QCOMPARE(makeDatabase(dir.filePath(name)), QString());
    // Listed before and after, so a file created under a cut or wrongly decoded name would show up
    // as a difference.
    const QStringList before = QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);

    Connection c;
    c.setProgramFolder(dir.path());
    c.Params = {"DriverID=SQLite", "Database=" + name};
    c.open();
    QCOMPARE(firstResource(c.database()), QStringLiteral("Svarv"));
    c.close();
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), before);
}

void TestConnection::fileThatIsNoDatabase()
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("Tavik.con")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The connection file names itself as the database: it exists and can be opened, but it has no
    // SQLite header. SQLite does not look at the content until the first read, so open() can only
    // report this by reading something.
    f.write("DriverID=SQLite\r\nDatabase=Tavik.con\r\n");
    f.close();

    Connection c;
    ErrorLog log;
    log.attach(c);
    c.setProgramFolder(dir.path());
    c.Params = {"DriverID=SQLite", "Database=Tavik.con"};
    const QString thrown = failingOpen(c);
    QCOMPARE(thrown, QStringLiteral("file is not a database: ") + f.fileName());
    QCOMPARE(log.messages, QStringList{thrown});
    QVERIFY(!c.connected());
}

// Qt keeps its connections in a table keyed by name, where a second one under the same name would
// replace the first. Two open Connections must therefore have different names, and closing one
// must leave the other usable.
void TestConnection::eachConnectionHasItsOwnName()
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("plan.db"));
    QCOMPARE(makeDatabase(db), QString());
    QString name;
    {
        Connection a;
        Connection b;
        a.Params = b.Params = QStringList{"DriverID=SQLite", "Database=" + db};
        a.open();
        b.open();
        // Copied while the connection lives, so the entry can still be looked up after the block.
        name = a.database().connectionName();
        QVERIFY(name != b.database().connectionName());
        a.close();
        QVERIFY(!a.connected());
        QVERIFY(b.connected());
        QCOMPARE(firstResource(b.database()), QStringLiteral("Svarv"));
        // close() keeps the entry in Qt's table, which is what lets the same object open again.
        // The destructor takes it out, as the check after the block shows.
        QVERIFY(QSqlDatabase::contains(name));
    }
    QVERIFY(!QSqlDatabase::contains(name));
}

void TestConnection::odbcThroughConnectionFile()
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("plan.db"));
    QCOMPARE(makeDatabase(db), QString());
    QFile f(dir.filePath(QStringLiteral("odbc.con")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Under Wine the host's SQLite ODBC driver opens the file, by its host path.
    const QString hostDb = DataFixture::wineHostPath(db);
    f.write(QStringLiteral("DriverID=ODBC\r\nODBCDriver=SQLite3\r\nDatabase=%1\r\nOSAuthent=Yes\r\n")
                .arg(hostDb.isEmpty() ? db : hostDb)
                .toUtf8());
    f.close();

    // The file name follows "/C" directly, without a blank, and is looked up in the folder given
    // as the second argument. From here on the list goes the same way as in the program: file,
    // profile, Params, open.
    const ConnectionProfile p = ConnectionProfile::choose({QStringLiteral("/Codbc.con")}, dir.path(), ConnectionFile(),
                                                          AppSettings(), {});
    QVERIFY(!p.hasFileError());
    Connection c;
    ErrorLog log;
    log.attach(c);
    c.Params = p.params;
    c.open();
    QVERIFY(c.connected());
    QCOMPARE(c.database().driverName(), QStringLiteral("QODBC"));
    QCOMPARE(c.dialect(), SqlDialect::SQLite);
    QCOMPARE(firstResource(c.database()), QStringLiteral("Svarv"));
    QVERIFY(log.messages.isEmpty());
}

void TestConnection::listWithoutDriverFails_data()
{
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty list (a \"/C\" file that could not be read)")
        << QStringList() << "No database driver is given (the connection parameters have no DriverID)";
    // A file that yields entries but no DriverID among them fails with the same text as an empty
    // list, so the user learns what is missing.
    QTest::newRow("entries of a garbage file")
        << ConnectionFile::decode("\x9D\xFF\x81\xC3\x28\r\n\xA0\x8F=\x90")
        << "No database driver is given (the connection parameters have no DriverID)";
    QTest::newRow("unknown driver") << QStringList{"DriverID=Paradox"}
                                    << "Unknown DriverID \"Paradox\" (known: MSSQL, 1, ODBC, SQLite)";
}

// The refusal comes from the list alone, before any driver is involved, but takes the same route
// as a failed connection: reported once to the handler and thrown with the same text.
void TestConnection::listWithoutDriverFails()
{
    QFETCH(QStringList, params);
    QFETCH(QString, message);
    Connection c;
    ErrorLog log;
    log.attach(c);
    c.Params = params;
    QCOMPARE(failingOpen(c), message);
    QCOMPARE(log.messages, QStringList{message});
    QVERIFY(!c.connected());
}

void TestConnection::freeTdsClosedPort()
{
    const int port = closedLoopbackPort();
    QVERIFY(port > 0);
    Connection c;
    ErrorLog log;
    log.attach(c);
    // The ";" in the password means it is sent in braces, so the checks below also cover a
    // password whose form in the connection text differs from the one typed.
    c.Params = {"DriverID=MSSQL", QStringLiteral("Server=127.0.0.1,%1").arg(port), "Database=Tavik", "OSAuthent=No",
                "User_Name=sa", "Password=Hemligt-9;x", "LoginTimeout=5"};
    const QString thrown = failingOpen(c);
    QCOMPARE(log.messages, QStringList{thrown});
    // Only the stable parts of the driver's message are compared. What matters more is that the
    // user sees the cause, but no password, PWD attribute or connection text.
    QVERIFY2(thrown.startsWith(QLatin1String("[FreeTDS][SQL Server]Unable to connect")), qPrintable(thrown));
    QVERIFY2(thrown.contains(QLatin1String("Adaptive Server is unavailable or does not exist")), qPrintable(thrown));
    QVERIFY(!thrown.contains(QLatin1String("Hemligt")));
    QVERIFY(!thrown.contains(QLatin1String("PWD"), Qt::CaseInsensitive));
    QVERIFY(!thrown.contains(QLatin1String("DRIVER="), Qt::CaseInsensitive));
    QVERIFY(!c.connected());
    QVERIFY(!QApplication::overrideCursor());
}

void TestConnection::freeTdsSilentServerTimesOut()
{
    // Accepts connections (the kernel completes them) and never answers.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    Connection c;
    ErrorLog log;
    log.attach(c);
    // One second instead of the default 15 keeps the test short, and shows that LoginTimeout
    // reaches the driver: nothing else would end the wait on a server that accepts and stays
    // quiet.
    c.Params = {"DriverID=MSSQL", QStringLiteral("Server=127.0.0.1,%1").arg(silent.serverPort()), "OSAuthent=No",
                "User_Name=sa", "Password=x-secret", "LoginTimeout=1"};
    const QString thrown = failingOpen(c);
    QCOMPARE(log.messages, QStringList{thrown});
    QVERIFY2(thrown.contains(QLatin1String("[FreeTDS][SQL Server]Timeout expired")), qPrintable(thrown));
}

void TestConnection::unknownOdbcDriverSetting()
{
    AppSettings settings;
    settings.sqlServerOdbcDriver = QStringLiteral("No Such Driver");
    Connection c;
    ErrorLog log;
    log.attach(c);
    // The driver name comes from the settings and not from the list, so it has to be set before
    // open().
    c.setSettings(settings);
    c.Params = {"DriverID=MSSQL", "Server=127.0.0.1"};
    const QString thrown = failingOpen(c);
    // unixODBC takes a name it cannot find in odbcinst.ini for a library file. Its message is
    // passed on as it stands, since the name in it is the very setting to correct.
    QCOMPARE(thrown, QStringLiteral("[unixODBC][Driver Manager]Can't open lib 'No Such Driver' : file not found"));
    QCOMPARE(log.messages, QStringList{thrown});
}

void TestConnection::passwordCannotChooseTheDriverLibrary()
{
    // Read by the driver manager, this password would end after "x" and
    // name another driver library for it to load.
    Connection c;
    ErrorLog log;
    log.attach(c);
    c.Params = {"DriverID=MSSQL", "Server=127.0.0.1", "OSAuthent=No", "User_Name=sa",
                "Password=x} ;DRIVER=No Such Library;y", "LoginTimeout=1"};
    // The message comes from the program's own check and not from unixODBC, so the driver manager
    // was never given the text. Nothing has to listen on the server address either.
    const QString thrown = failingOpen(c);
    QCOMPARE(thrown, QStringLiteral("The password cannot be passed to the ODBC driver unchanged: it contains \";\" "
                                    "or begins with \"{\", and also contains \"}\""));
    QCOMPARE(log.messages, QStringList{thrown});
    QVERIFY(!c.connected());
}

// Hiding the password is not limited to opening: raiseError applies it to any later message, then
// tells the handler and throws. The password stands here without "PWD=", so it must be found by
// its text.
void TestConnection::laterErrorsAreScrubbedToo()
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("plan.db"));
    QCOMPARE(makeDatabase(db), QString());
    Connection c;
    ErrorLog log;
    log.attach(c);
    c.Params = DataFixture::params(QStringLiteral("odbc"), db) + QStringList{"User_Name=anna", "Password=Geheim-42"};
    c.open();
    // As a data set reports a failing command.
    try {
        c.raiseError(QStringLiteral("near \"Geheim-42\": syntax error"));
        QFAIL("no error");
    } catch (const DatabaseError &e) {
        QCOMPARE(e.message(), QStringLiteral("near \"****\": syntax error"));
    }
    QCOMPARE(log.messages, QStringList{QStringLiteral("near \"****\": syntax error")});
}

void TestConnection::waitCursorWhileConnecting_data()
{
    QTest::addColumn<bool>("fileExists");
    QTest::newRow("opens") << true;
    QTest::newRow("fails") << false;
}

void TestConnection::waitCursorWhileConnecting()
{
    QFETCH(bool, fileExists);
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("plan.db"));
    if (fileExists)
        QCOMPARE(makeDatabase(db), QString());
    Connection c;
    ErrorLog log;
    log.attach(c);
    c.Params = {"DriverID=SQLite", "Database=" + db};
    if (fileExists)
        c.open();
    else
        failingOpen(c);
    QCOMPARE(c.connected(), fileExists);
    // A successful open reports nothing, a failed one exactly once.
    QCOMPARE(log.messages.size(), fileExists ? 0 : 1);
    // Shown while the client connected; gone before the error handler's message.
    QCOMPARE(m_waitCursor.shapes, QList<Qt::CursorShape>{Qt::WaitCursor});
    QVERIFY(!log.cursorWasOverridden);
    QVERIFY(!QApplication::overrideCursor());
}

void TestConnection::noWaitCursorOffTheWindowsThread()
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("plan.db"));
    QCOMPARE(makeDatabase(db), QString());
    // As the background fetch opens its own connection: the pointer belongs
    // to the window's thread and stays as it is.
    QString outcome;
    // Captures locals by reference, which works because join() comes before any of them is read or
    // destroyed. The checks are made afterwards on the main thread, and the thread only leaves a
    // text behind.
    std::thread opener([&] {
        // An exception leaving a thread function would end the whole process, so it is turned into
        // the outcome text.
        try {
            // Created inside the thread because Qt allows a database connection to be used only by
            // the thread that made it.
            Connection c;
            c.Params = {"DriverID=SQLite", "Database=" + db};
            c.open();
            outcome = c.connected() ? QStringLiteral("connected") : QStringLiteral("not connected");
        } catch (const AppError &e) {
            outcome = e.message();
        }
    });
    opener.join();
    QCOMPARE(outcome, QStringLiteral("connected"));
    QVERIFY(m_waitCursor.shapes.isEmpty());
    QVERIFY(!QApplication::overrideCursor());
}

void TestConnection::loginPromptPutsTypedValuesInForce()
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("plan.db"));
    QCOMPARE(makeDatabase(db), QString());

    QList<QStringList> prompts;
    // Records what it was offered and answers with a different login. The typed password contains
    // ";", so it also has to pass through the brace rule that applies to passwords from a list.
    setLoginPrompt([&](const QString &user, const QString &password) {
        prompts << QStringList{user, password};
        LoginAnswer r;
        r.accepted = true;
        r.userName = QStringLiteral("typedUser");
        r.password = QStringLiteral("typed;Pw");
        return r;
    });

    Connection c;
    ErrorLog log;
    log.attach(c);
    const QStringList params =
        DataFixture::params(QStringLiteral("odbc"), db) + QStringList{"User_Name=listUser", "Password=listPw"};
    c.Params = params;
    c.LoginPrompt = true;
    c.open();
    QVERIFY(c.connected());
    QCOMPARE(prompts, (QList<QStringList>{{"listUser", "listPw"}}));
    // The typed login is what the driver received.
    // Qt appends ";UID=" + user name + ";PWD=" + password to the connection text.
    const QString sent = c.database().databaseName() + ";UID=" + c.database().userName() + ";PWD=" + c.database().password();
    QVERIFY2(sent.contains(QLatin1String("UID=typedUser;PWD={typed;Pw};")), qPrintable(sent));
    QVERIFY(!sent.contains(QLatin1String("listUser")));
    // The typed login counts for this opening alone: the list keeps its own values, which is why
    // the second prompt below is prefilled with them again.
    QCOMPARE(c.Params, params);

    // Shown whenever the connection opens, prefilled from the list again.
    c.close();
    c.ensureOpen();
    QCOMPARE(prompts.size(), 2);
    QCOMPARE(prompts.last(), (QStringList{"listUser", "listPw"}));
    QVERIFY(log.messages.isEmpty());
}

void TestConnection::loginPromptCancelled_data()
{
    QTest::addColumn<bool>("promptInstalled");
    QTest::newRow("cancelled by the user") << true;
    // A program without a way to ask (no widgets) cannot log in.
    QTest::newRow("no prompt installed") << false;
}

void TestConnection::loginPromptCancelled()
{
    QFETCH(bool, promptInstalled);
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("plan.db"));
    QCOMPARE(makeDatabase(db), QString());
    // A default LoginAnswer is not accepted, which is what pressing Cancel amounts to.
    if (promptInstalled)
        setLoginPrompt([](const QString &, const QString &) { return LoginAnswer(); });
    Connection c;
    ErrorLog log;
    log.attach(c);
    // The file exists and the list is complete, so the unanswered login is the one reason left for
    // the failure.
    c.Params = {"DriverID=SQLite", "Database=" + db};
    c.LoginPrompt = true;
    QCOMPARE(failingOpen(c), QString::fromUtf8("Inloggningen avbröts"));
    QCOMPARE(log.messages, QStringList{QString::fromUtf8("Inloggningen avbröts")});
    QVERIFY(!c.connected());
}

void TestConnection::loginPromptOffShowsNothing()
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("plan.db"));
    QCOMPARE(makeDatabase(db), QString());
    int prompts = 0;
    // Declines, so a prompt shown by mistake would be noticed twice: by the count and by a failed
    // opening.
    setLoginPrompt([&](const QString &, const QString &) {
        ++prompts;
        return LoginAnswer();
    });
    Connection c;
    c.Params = {"DriverID=SQLite", "Database=" + db, "User_Name=anna", "Password=x"};
    c.open();
    QVERIFY(c.connected());
    QCOMPARE(prompts, 0);
}

void TestConnection::loginDialogWidget()
{
    LoginDialog d;
    d.setUserName(QStringLiteral("anna"));
    d.setPassword(QStringLiteral("gammalt"));
    d.show();
    // Simulated keys and clicks need a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QCOMPARE(d.windowTitle(), QStringLiteral("Tavik Login"));

    const auto *form = d.findChild<QFormLayout *>();
    QVERIFY(form);
    QCOMPARE(form->rowCount(), 2);
    // Returns an empty text if the label cell holds something other than a QLabel, so the
    // comparison fails instead of crashing.
    const auto label = [&](int row) {
        auto *l = qobject_cast<QLabel *>(form->itemAt(row, QFormLayout::LabelRole)->widget());
        return l ? l->text() : QString();
    };
    QCOMPARE(label(0), QString::fromUtf8("Användarenamn"));
    QCOMPARE(label(1), QString::fromUtf8("Lösenord"));
    QCOMPARE(form->itemAt(0, QFormLayout::FieldRole)->widget(), d.userNameEdit());
    QCOMPARE(form->itemAt(1, QFormLayout::FieldRole)->widget(), d.passwordEdit());
    QCOMPARE(d.passwordEdit()->echoMode(), QLineEdit::Password);
    QCOMPARE(d.userNameEdit()->text(), QStringLiteral("anna"));

    // What is painted of the password does not show it.
    QVERIFY(d.passwordEdit()->displayText() != QStringLiteral("gammalt"));

    // The field is prefilled; without clearing it, the typed keys would be added to the old
    // password.
    d.passwordEdit()->clear();
    QTest::keyClicks(d.passwordEdit(), QStringLiteral("nytt-l0sen"));
    QCOMPARE(d.password(), QStringLiteral("nytt-l0sen"));
    QTest::mouseClick(d.buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    QCOMPARE(d.result(), int(QDialog::Accepted));

    // A fresh dialog, since the first already carries the result Accepted.
    LoginDialog e;
    e.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    QTest::keyClick(&e, Qt::Key_Escape);
    QCOMPARE(e.result(), int(QDialog::Rejected));
}

void TestConnection::loginDialogShownWhenConnectionOpens()
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("plan.db"));
    QCOMPARE(makeDatabase(db), QString());

    // Sets the process-wide prompt to the real dialog; cleanup() removes it again.
    installLoginDialog();
    // First opening: the real dialog, prefilled; a new password typed and OK pressed.
    QString prefilledUser, prefilledPassword;
    Qt::CursorShape cursorInDialog = Qt::BlankCursor;
    // open() does not return while the modal dialog is up, so the answer must be scheduled
    // beforehand. The timer fires inside the dialog's own event loop, when the dialog is the
    // active modal widget.
    QTimer::singleShot(0, this, [&] {
        auto *d = qobject_cast<LoginDialog *>(QApplication::activeModalWidget());
        QVERIFY(d);
        // Noted here and compared after open(), because the arrow is in force only while the
        // dialog is up.
        cursorInDialog = QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::BlankCursor;
        prefilledUser = d->userName();
        prefilledPassword = d->password();
        d->passwordEdit()->clear();
        QTest::keyClicks(d->passwordEdit(), QStringLiteral("typed"));
        QTest::mouseClick(d->buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    Connection c;
    ErrorLog log;
    log.attach(c);
    c.Params = DataFixture::params(QStringLiteral("odbc"), db) + QStringList{"User_Name=anna", "Password=fromList"};
    c.LoginPrompt = true;
    // Opened on behalf of a caller that shows the wait cursor: the dialog gets a pointer.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    c.open();
    QCOMPARE(cursorInDialog, Qt::ArrowCursor);
    // The arrow was laid over the caller's wait cursor and removed again. Once the caller's own
    // override is restored, nothing may be left, or the pointer would stay wrong for the rest of
    // the program.
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QApplication::restoreOverrideCursor();
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(c.connected());
    QCOMPARE(prefilledUser, QStringLiteral("anna"));
    QCOMPARE(prefilledPassword, QStringLiteral("fromList"));
    QCOMPARE(c.database().userName(), QStringLiteral("anna"));
    // The closing ";" belongs to the password Qt holds, because the password is the last thing Qt
    // appends to the connection text.
    QCOMPARE(c.database().password(), QStringLiteral("typed;"));

    // Next opening: the dialog again, cancelled.
    c.close();
    // A single-shot timer has fired once and is spent, so the second dialog needs one of its own.
    QTimer::singleShot(0, this, [] {
        auto *d = qobject_cast<LoginDialog *>(QApplication::activeModalWidget());
        QVERIFY(d);
        QCOMPARE(d->password(), QStringLiteral("fromList")); // nothing remembered
        QTest::mouseClick(d->buttons()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    });
    QCOMPARE(failingOpen(c), QString::fromUtf8("Inloggningen avbröts"));
    // The list holds this message alone, so the first opening reported nothing.
    QCOMPARE(log.messages, QStringList{QString::fromUtf8("Inloggningen avbröts")});
    QVERIFY(!c.connected());
}

QTEST_MAIN(TestConnection)
#include "tst_connection.moc"
