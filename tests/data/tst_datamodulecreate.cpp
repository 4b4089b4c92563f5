/*
 * Runs the data module's creation handler against prepared folders and checks what leaves it,
 * which messages were shown, whether the program was asked to end and how the connection is left.
 * Each test writes its files first, then builds a Tdm from command-line switches and the folder,
 * and then calls create(), which turns an exception into a text to compare. init() and cleanup()
 * give every test a fresh folder and message sink and clear the termination state. The SQL Server
 * cases are meant to fail, so no server is needed.
 */
#include "core/AppError.h"
#include "core/Termination.h"
#include "data/Connection.h"
#include "data/Datamodule.h"
#include "data/LoginPrompt.h"
#include "tests/common/RecordingMessageSink.h"
#include "tests/common/SystemErrorText.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Stands before the error text in messages that come from the connection's error handler, which
// tells them from other messages.
const QString kPrefix = QStringLiteral("TavikConnection-Exception:");

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Listening without a port number lets the system pick a free one. Closing the probe then leaves a
// port number with no listener behind it. Returns -1 when listening fails.
int closedLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return -1;
    const int port = probe.serverPort();
    probe.close();
    return port;
}

QString makeDatabase(const QString &path)
{
    QString error;
    {
        // The handle lives in a block of its own because removeDatabase() wants no QSqlDatabase
        // object left that uses the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
        db.setDatabaseName(path);
        // When open() fails the query is not run. The suffix keeps the returned text non-empty
        // even if the driver gives none, so the caller still notices the failure.
        if (!db.open() || !QSqlQuery(db).exec(QStringLiteral("CREATE TABLE t (x INTEGER)")))
            error = db.lastError().text() + QStringLiteral(" (fixture)");
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    return error;
}

// Runs the creation handler; returns what left it ("" when nothing did),
// prefixed by the kind of error.
QString create(Tdm &dm)
{
    try {
        dm.DataModuleCreate();
    } catch (const DatabaseError &e) {
        // This handler stands before the one for AppError, so a database error keeps its own
        // prefix even where the type is an AppError too.
        return QStringLiteral("DatabaseError:") + e.message();
    } catch (const AppError &e) {
        return QStringLiteral("AppError:") + e.message();
    }
    return QString();
}
}

class TestDatamoduleCreate : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void noConnectionFile();
    void connectionFileNamingSqlite();
    void freeTdsClosedPortEndsTheProgram();
    void missingCFileThenFirstDataAccess();
    void loginSwitchCancelled();
    void customerProfileWithoutSettings();

private:
    QTemporaryDir *m_dir = nullptr;
    RecordingMessageSink *m_sink = nullptr;
};

void TestDatamoduleCreate::init()
{
    // The termination request outlives a test: several tests here end with it set, and the next
    // one would start as if the program were ending.
    Termination::reset();
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_sink = new RecordingMessageSink;
}

void TestDatamoduleCreate::cleanup()
{
    // The prompt set by loginSwitchCancelled() refers to a local variable of that test and must
    // not stay installed after it.
    setLoginPrompt({});
    delete m_sink;
    m_sink = nullptr;
    delete m_dir;
    m_dir = nullptr;
}

void TestDatamoduleCreate::noConnectionFile()
{
    // The built-in list names the development host; here a loopback port nobody listens on.
    const int port = closedLoopbackPort();
    // The file has to exist before the Tdm is built, since the built-in list is checked for this
    // address straight after construction.
    writeFile(m_dir->filePath(QStringLiteral("Zurivedur2.ini")),
              QStringLiteral("[SqlServer]\nDevelopmentHost=\"127.0.0.1,%1\"\n").arg(port).toUtf8());
    Tdm dm({}, m_dir->path());
    // A copy, so that the comparison at the end shows that the failed attempt left the list
    // unchanged.
    const QStringList builtIn = dm.FDConnection1->Params;
    QVERIFY(builtIn.contains(QStringLiteral("SERVER=127.0.0.1,%1").arg(port)));

    const QString left = create(dm);
    QVERIFY2(left.startsWith(QLatin1String("DatabaseError:[FreeTDS]")), qPrintable(left));
    // Cuts the 14 characters that create() put in front, leaving the message as it was thrown.
    const QString client = left.mid(int(strlen("DatabaseError:")));
    // The message, then exactly one connection attempt with the built-in list.
    QCOMPARE(m_sink->messages, (QStringList{QString::fromUtf8("Inga inoggningsparameter är angivna"), kPrefix + client}));
    QVERIFY(client.contains(QLatin1String("Adaptive Server is unavailable or does not exist")));
    QVERIFY(Termination::requested());
    QCOMPARE(dm.FDConnection1->Params, builtIn);
    QVERIFY(!dm.FDConnection1->LoginPrompt);
    QVERIFY(!dm.FDConnection1->connected());
}

void TestDatamoduleCreate::connectionFileNamingSqlite()
{
    QCOMPARE(makeDatabase(m_dir->filePath(QStringLiteral("plan.db"))), QString());
    // No switch is passed, so the file must be found by its name in the folder. The database is
    // given without a path although it lies in that folder, so opening depends on the name being
    // resolved there.
    writeFile(m_dir->filePath(QStringLiteral("Tavik.con")), "DriverID=SQLite\r\nDatabase=plan.db\r\n");
    Tdm dm({}, m_dir->path());
    QCOMPARE(create(dm), QString());
    QVERIFY(dm.FDConnection1->connected());
    QCOMPARE(dm.FDConnection1->dialect(), SqlDialect::SQLite);
    QCOMPARE(dm.FDConnection1->Params, (QStringList{"DriverID=SQLite", "Database=plan.db"}));
    QVERIFY(!dm.FDConnection1->LoginPrompt);
    QVERIFY(m_sink->messages.isEmpty());
    QVERIFY(!Termination::requested());
}

void TestDatamoduleCreate::freeTdsClosedPortEndsTheProgram()
{
    const int port = closedLoopbackPort();
    writeFile(m_dir->filePath(QStringLiteral("site.con")),
              QStringLiteral("DriverID=MSSQL\r\nServer=127.0.0.1,%1\r\nDatabase=Tavik\r\nUser_Name=planner\r\n"
                             "Password=Very-Secret-77\r\n")
                  .arg(port)
                  .toUtf8());
    // The file name follows the /C switch directly and is looked up in the module's folder.
    Tdm dm({QStringLiteral("/Csite.con")}, m_dir->path());
    const QString left = create(dm);
    QVERIFY2(left.startsWith(QLatin1String("DatabaseError:")), qPrintable(left));
    const QString client = left.mid(int(strlen("DatabaseError:")));
    QCOMPARE(m_sink->messages, QStringList{kPrefix + client});
    QVERIFY(client.startsWith(QLatin1String("[FreeTDS][SQL Server]Unable to connect")));
    // The client's error text is shown to the user, so the password from the connection file must
    // not appear in it.
    QVERIFY(!m_sink->messages.first().contains(QLatin1String("Very-Secret-77")));
    QVERIFY(Termination::requested());
    QVERIFY(!dm.FDConnection1->connected());
}

void TestDatamoduleCreate::missingCFileThenFirstDataAccess()
{
    Tdm dm({QStringLiteral("/Cmissing.con")}, m_dir->path());
    const QString path = m_dir->path() + QStringLiteral("/missing.con");
    // Failing to read the file is no database error: it bypasses the connection's handler, shows
    // no message and does not ask the program to end. Params stays empty.
    QCOMPARE(create(dm), QStringLiteral("AppError:Cannot open file \"%1\". %2").arg(path, missingFileText()));
    QVERIFY(dm.FDConnection1->Params.isEmpty());
    QVERIFY(!dm.FDConnection1->connected());
    QVERIFY(m_sink->messages.isEmpty());
    QVERIFY(!Termination::requested());

    // The first data set opened connects with the empty list; the error handler ends the program.
    try {
        dm.qryPlanering->open();
        QFAIL("opened");
    } catch (const DatabaseError &e) {
        QCOMPARE(m_sink->messages, QStringList{kPrefix + e.message()});
    }
    QVERIFY(Termination::requested());
    QVERIFY(!dm.qryPlanering->active());
}

void TestDatamoduleCreate::loginSwitchCancelled()
{
    int prompts = 0;
    // An answer left at its default values counts as a cancelled login. The counter proves that
    // the user is asked once and not again after cancelling.
    setLoginPrompt([&](const QString &, const QString &) {
        ++prompts;
        return LoginAnswer();
    });
    Tdm dm({QStringLiteral("/L"), QStringLiteral("/Ssrv")}, m_dir->path());
    QCOMPARE(create(dm), QString::fromUtf8("DatabaseError:Inloggningen avbröts"));
    QCOMPARE(prompts, 1);
    QVERIFY(dm.FDConnection1->LoginPrompt);
    QCOMPARE(dm.FDConnection1->Params, (QStringList{"DriverID=MSSQL", "Server=srv", "OSAuthent=No"}));
    // Cancelling takes the same route as a failed connection: one message with the prefix, then
    // the request to end.
    QCOMPARE(m_sink->messages, QStringList{kPrefix + QString::fromUtf8("Inloggningen avbröts")});
    QVERIFY(Termination::requested());
}

void TestDatamoduleCreate::customerProfileWithoutSettings()
{
    // No settings file is written, yet /A still builds a list of seven entries. It names no usable
    // server, so the client library refuses it.
    Tdm dm({QStringLiteral("/A")}, m_dir->path());
    const QString left = create(dm);
    QCOMPARE(left, QStringLiteral("DatabaseError:[FreeTDS][SQL Server]Could not find Servername or server parameter"));
    QCOMPARE(dm.FDConnection1->Params.size(), 7);
    QCOMPARE(m_sink->messages,
             QStringList{kPrefix + QStringLiteral("[FreeTDS][SQL Server]Could not find Servername or server parameter")});
    QVERIFY(Termination::requested());
}

QTEST_MAIN(TestDatamoduleCreate)
#include "tst_datamodulecreate.moc"
