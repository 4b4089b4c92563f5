/*
 * Runs the program from its arguments and settings files to its exit, and compares the exit
 * status, the recorded messages and the log with what each case expects. Most tests put a
 * connection file into a fresh program folder, call run(), and look at the Run it gives back. The
 * log, the login prompt and the termination request belong to the whole process, so init() and
 * cleanup() reset them around each case. Where a login has to succeed, a TdsPeer on a local port
 * takes the server's place and keeps the logins it received. The process list can only be judged
 * from outside, so that test starts the real binary.
 */
#include "app/Application.h"
#include "app/Program.h"
#include "board/DaySource.h"
#include "board/Planner.h"
#include "core/AppLog.h"
#include "core/funclib.h"
#include "core/Termination.h"
#include "data/LoginPrompt.h"
#include "db/DemoDb.h"
#include "planner/FindBar.h"
#include "planner/fPlanner.h"
#include "tests/common/RecordingMessageSink.h"
#include "tests/tdspeer/TdsPeer.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>

// The whole run of the program in this process: a program folder with its
// settings and connection files, a log file, message boxes recorded. Servers
// are 127.0.0.1 port 1, where nothing listens, so a SQL Server login fails at once.
class TestProgram : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls initTestCase() once, and init() and cleanup() around each test function, or
    // around each of its rows when it has a _data function.
    void initTestCase();
    void init();
    void cleanup();

    void exitStatus_data();
    void exitStatus();
    void normalRunIsLogged();
    void logHoldsNoPassword_data();
    void logHoldsNoPassword();
    void missingConnectionFileIsLogged_data();
    void missingConnectionFileIsLogged();
    void unwritableLogChangesNothingElse_data();
    void unwritableLogChangesNothingElse();
    void hugeConnectionValueIsCut_data();
    void hugeConnectionValueIsCut();
    void passwordSwitchIsHidden_data();
    void passwordSwitchIsHidden();
    void hiddenPasswordStillLogsInTwice();
    void passwordNotInTheProcessList();
    void startsInTheChosenLanguage_data();
    void startsInTheChosenLanguage();
    void messagesInTheChosenLanguage_data();
    void messagesInTheChosenLanguage();

private:
    // What one run leaves behind. The log is read after it has been closed, and stays empty when
    // the file cannot be opened.
    struct Run
    {
        int status = -1;
        QStringList messages;
        QString log;
    };
    // Runs the program with args; when closeAfterMs >= 0 the user closes the
    // plan window then. logPath empty: the fixture's log.
    Run run(const QStringList &args, int closeAfterMs = -1, const QString &logPath = QString());
    // Called with the plan window up, just before the user closes it.
    std::function<void()> m_whileShown;
    // Replaces a file in m_folder. Folders within the name are not created, so callers pass plain
    // file names.
    void writeFile(const QString &name, const QByteArray &bytes);
    void setUpProfile(const QString &profile);

    // One temporary folder for the whole test, deleted with this object. m_folder is a new folder
    // in it for each case, while m_demoDb is made once and shared.
    QTemporaryDir m_dir;
    QString m_folder;
    QString m_demoDb;
};

namespace {
// The settings each case starts from. The language tests append a [Program] section, so the text
// has to end with a line break. The password of the customer profile is the one the "/A" row
// searches the log for.
const QByteArray kIni =
    "[Window]\nCaption=Provverkstaden\n"
    "[SqlServer]\nOdbcDriver=FreeTDS\nDevelopmentHost=127.0.0.1,1\n"
    "[CustomerProfile]\nServer=127.0.0.1,1\nUser=veltuser\nPassword=Kund-Hemlis-77\n";
}

void TestProgram::initTestCase()
{
    // When this fails, Qt Test runs none of the test functions; all their files would lie in this
    // folder.
    QVERIFY(m_dir.isValid());
    // The user's own settings (zoom, language) from this test's folder, never the real user's.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("user-config")));
    m_demoDb = m_dir.filePath(QStringLiteral("demo/Tavik.db"));
    QDir().mkpath(QFileInfo(m_demoDb).absolutePath());
    // The demo database gets the current date and is built only here. Whatever one run writes into
    // it, the next one finds.
    DemoDb::Options options;
    options.today = QDate::currentDate();
    DemoDb::createDemoFile(m_demoDb, options);
}

void TestProgram::init()
{
    Termination::reset();
    // The folder is named after the row and the function, with each character of the row's tag
    // that is not a letter or digit made an underscore: "/U /P" gives
    // "prog-_U__P-logHoldsNoPassword". Without rows the tag part is empty.
    m_folder = m_dir.filePath(QStringLiteral("prog-") + QString::fromLatin1(QTest::currentDataTag()).replace(
                                                           QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"))
                              + QLatin1Char('-') + QString::fromLatin1(QTest::currentTestFunction()));
    // Different tags can turn into the same name, so anything an earlier case left there goes
    // first.
    QDir(m_folder).removeRecursively();
    QVERIFY(QDir().mkpath(m_folder));
    // No connection file is written here. A case that does not add one runs with the file missing,
    // which setUpProfile("missing") relies on.
    writeFile(QStringLiteral("Zurivedur2.ini"), kIni);
}

// Runs after failed cases too, whose own last lines were skipped. The hook and the login prompt
// hold references to local variables of the test function, so they must not outlive it.
void TestProgram::cleanup()
{
    m_whileShown = {};
    setLoginPrompt({});
    AppLog::close();
    AppLog::clearSecrets();
    Termination::reset();
}

void TestProgram::writeFile(const QString &name, const QByteArray &bytes)
{
    QFile f(QDir(m_folder).filePath(name));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Runs the program to its end in this process. The recorder and the timers have to be in place
// before runProgram() is called, because it returns only when the run is over.
TestProgram::Run TestProgram::run(const QStringList &args, int closeAfterMs, const QString &logPath)
{
    Run r;
    RecordingMessageSink sink;
    const QString log = logPath.isEmpty() ? QDir(m_folder).filePath(QStringLiteral("log/zurivedur2.log")) : logPath;
    // runProgram() is not told of a log path, so the log is opened here, before it, and the first
    // lines of the run are caught.
    AppLog::open(log);
    // A run that never ends fails the test instead of hanging it.
    QTimer guard;
    guard.setSingleShot(true);
    // No test expects status 99, only 0 or 1, so a run stopped by the guard fails the status
    // check.
    connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
    guard.start(20000);
    QTimer closer;
    closer.setSingleShot(true);
    connect(&closer, &QTimer::timeout, qApp, [this] {
        if (m_whileShown)
            m_whileShown();
        if (frmPlanner)
            frmPlanner->close();
    });
    // The time counts from here, not from when the window appears. Timers fire only in a running
    // event loop, so if starting takes longer than 300 ms, the timer is already due when the loop
    // begins.
    if (closeAfterMs >= 0)
        closer.start(closeAfterMs);
    r.status = runProgram(*qApp, args, m_folder);
    AppLog::close();
    AppLog::clearSecrets();
    r.messages = sink.messages;
    // The log is a text file: Windows ends its lines with CR LF.
    QFile f(log);
    // Text mode turns CR LF into a plain line feed, which searches such as "exit status 0\n" need
    // on every platform. A log that could not be written leaves r.log empty without failing here.
    if (f.open(QIODevice::ReadOnly | QIODevice::Text))
        r.log = QString::fromUtf8(f.readAll());
    return r;
}

// profile: "ok" (the demo database), "failing" (a database that is not
// there), "missing" (no connection file).
void TestProgram::setUpProfile(const QString &profile)
{
    // Any other name falls through and writes nothing; with the empty folder from init() that is
    // the "missing" case.
    if (profile == QLatin1String("ok"))
        writeFile(QStringLiteral("Tavik.con"), "DriverID=SQLite\nDatabase=" + m_demoDb.toUtf8() + "\n");
    else if (profile == QLatin1String("failing"))
        writeFile(QStringLiteral("Tavik.con"), "DriverID=SQLite\nDatabase=nowhere/Tavik.db\n");
}

// An empty firstMessage means that no message at all may appear. unwritableLogChangesNothingElse()
// runs on these rows too, so a row added here is also run there.
void TestProgram::exitStatus_data()
{
    QTest::addColumn<QString>("profile");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("firstMessage");
    QTest::newRow("normal close") << "ok" << 0 << QString();
    QTest::newRow("failed connection") << "failing" << 1 << "TavikConnection-Exception:";
    QTest::newRow("missing connection file") << "missing" << 1 << QString::fromUtf8("Inga inoggningsparameter är angivna");
}

void TestProgram::exitStatus()
{
    QFETCH(QString, profile);
    QFETCH(int, status);
    QFETCH(QString, firstMessage);
    setUpProfile(profile);
    // Only a run that gets its window up needs a user to close it. The failing ones have to end by
    // themselves, or the guard's 99 shows up as their status.
    const Run r = run({}, profile == QLatin1String("ok") ? 300 : -1);
    QCOMPARE(r.status, status);
    if (firstMessage.isEmpty()) {
        QVERIFY2(r.messages.isEmpty(), qPrintable(r.messages.join(QLatin1Char('\n'))));
    } else {
        QVERIFY(!r.messages.isEmpty());
        QVERIFY2(r.messages.first().startsWith(firstMessage), qPrintable(r.messages.first()));
    }
    // The line break belongs to the search: without it, status 1 would also be found in a line
    // that ends with 10 or 12.
    QVERIFY2(r.log.contains(QStringLiteral("exit status %1\n").arg(status)), qPrintable(r.log));
}

void TestProgram::normalRunIsLogged()
{
    setUpProfile(QStringLiteral("ok"));
    const Run r = run({}, 300);
    QCOMPARE(r.status, 0);
    const QStringList lines = r.log.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // A date, a time with milliseconds and two spaces, as in "2026-12-16 10:00:00.000  ". Every
    // line of a normal run has to begin so.
    const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}  "));
    for (const QString &line : lines)
        QVERIFY2(stamp.match(line).hasMatch(), qPrintable(line));
    const QString folder = QDir(m_folder).absolutePath();
    const QStringList expected = {
        QStringLiteral("Zurivedur2 %1 started").arg(programVersion()),
        QStringLiteral("Settings: %1/Zurivedur2.ini, caption \"Provverkstaden\"").arg(folder),
        QStringLiteral("Arguments: (none)"),
        QStringLiteral("Profile: connection file %1/Tavik.con").arg(folder),
        QStringLiteral("Connecting: driver SQLite, database file %1").arg(m_demoDb),
        QStringLiteral("Connected (SQLite)"),
        QStringLiteral("Ended, exit status 0"),
    };
    // The position only moves forward, so a text that comes too early in the log is not found
    // again and the search runs off the end. It stays on the line it found, so two texts may share
    // one line; other lines may stand between them.
    int at = 0;
    for (const QString &text : expected) {
        while (at < lines.size() && !lines.at(at).contains(text))
            ++at;
        QVERIFY2(at < lines.size(), qPrintable(QStringLiteral("\"%1\" not in order in:\n%2").arg(text, r.log)));
    }
    // With an empty version the first expected text would be "Zurivedur2  started" and could still
    // match, so the version is checked by itself.
    QVERIFY(!programVersion().isEmpty());
}

// Each row brings a password in by another way: a switch, the login dialog, the settings file or a
// connection file. All these logins fail, so the error texts are searched for it as well.
void TestProgram::logHoldsNoPassword_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("connectionFile"); // Tavik.con or server.con (for /C)
    QTest::addColumn<QString>("typedPassword");     // login dialog, empty: no dialog
    QTest::addColumn<QStringList>("passwords");
    QTest::addColumn<QString>("connecting");

    const QString server = QStringLiteral("/S127.0.0.1,1");
    QTest::newRow("/U /P") << QStringList{server, "/DTavik", "/Uplanner", "/PHemligt-Losen-1"} << QByteArray()
                           << QString() << QStringList{"Hemligt-Losen-1"}
                           << "driver MSSQL, ODBC driver FreeTDS, server 127.0.0.1,1, database Tavik, login planner";
    QTest::newRow("/O /P") << QStringList{"/OIngenSadanKalla", server, "/PHemligt-Losen-2"} << QByteArray()
                           << QString() << QStringList{"Hemligt-Losen-2"}
                           << "driver ODBC, data source IngenSadanKalla";
    // The switch is in lower case here; the check on the arguments line accepts both.
    QTest::newRow("/O /U /P") << QStringList{"/OIngenSadanKalla", "/Uplanner", "/pHemligt-Losen-3"} << QByteArray()
                              << QString() << QStringList{"Hemligt-Losen-3"} << "login planner";
    // Two passwords are in play, the one from the switch and the one typed in the dialog, and
    // neither may be logged.
    QTest::newRow("/L typed") << QStringList{server, "/L", "/Uplanner", "/PHemligt-Losen-4"} << QByteArray()
                              << "Inskrivet-Losen-5" << QStringList{"Hemligt-Losen-4", "Inskrivet-Losen-5"}
                              << "server 127.0.0.1,1";
    // A password of only three characters has to be hidden like a long one.
    QTest::newRow("/P short") << QStringList{server, "/Uplanner", "/PQx7"} << QByteArray() << QString()
                              << QStringList{"Qx7"} << "login planner";
    QTest::newRow("/A") << QStringList{"/A"} << QByteArray() << QString() << QStringList{"Kund-Hemlis-77"}
                        << "server 127.0.0.1,1, database Tavik, login veltuser";
    QTest::newRow("Tavik.con") << QStringList{}
                               << QByteArray("DriverID=MSSQL\nServer=127.0.0.1,1\nDatabase=Tavik\n"
                                             "OSAuthent=No\nUser_Name=planner\nPassword=Fil-Losen-6\n")
                               << QString() << QStringList{"Fil-Losen-6"} << "login planner";
    // In an ODBC connection string braces keep a semicolon inside a value. Code that cuts at every
    // semicolon would hide only the first half of this password, so the part after the semicolon
    // is searched for on its own too.
    QTest::newRow("/C with ODBCAdvanced") << QStringList{"/Cserver.con"}
                                          << QByteArray("DriverID=MSSQL\nServer=127.0.0.1,1\nOSAuthent=No\n"
                                                        "User_Name=planner\nPassword=Fil-Losen-7\n"
                                                        "ODBCAdvanced=Encrypt=No;PWD={Adv;Losen-8}\n")
                                          << QString() << QStringList{"Fil-Losen-7", "Adv;Losen-8", "Losen-8"}
                                          << "server 127.0.0.1,1";
}

void TestProgram::logHoldsNoPassword()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, connectionFile);
    QFETCH(QString, typedPassword);
    QFETCH(QStringList, passwords);
    QFETCH(QString, connecting);

    // Without arguments the program looks for Tavik.con; the only row that has both arguments and
    // a file names server.con in its /C switch.
    if (!connectionFile.isEmpty())
        writeFile(args.isEmpty() ? QStringLiteral("Tavik.con") : QStringLiteral("server.con"), connectionFile);
    bool asked = false;
    if (!typedPassword.isEmpty()) {
        // Answers in place of the dialog, with the offered user name and the row's password. The
        // flag shows that the typed password really came into the run.
        setLoginPrompt([&](const QString &user, const QString &) {
            asked = true;
            LoginAnswer result;
            result.accepted = true;
            result.userName = user;
            result.password = typedPassword;
            return result;
        });
    }
    const Run r = run(args);
    QCOMPARE(r.status, 1);
    QCOMPARE(asked, !typedPassword.isEmpty());
    QVERIFY(!r.messages.isEmpty());
    // These lines have to be there first: in an empty log the search for passwords below would
    // find nothing and pass.
    QVERIFY2(r.log.contains(QStringLiteral("Connecting: ")) && r.log.contains(connecting), qPrintable(r.log));
    QVERIFY2(r.log.contains(QStringLiteral("Message: TavikConnection-Exception:")), qPrintable(r.log));
    QVERIFY2(r.log.contains(QStringLiteral("exit status 1")), qPrintable(r.log));
    for (const QString &password : passwords)
        QVERIFY2(!r.log.contains(password), qPrintable(QStringLiteral("%1 in:\n%2").arg(password, r.log)));
    // This is how an ODBC connection string names its driver, so finding it would mean that a
    // whole string, password field included, had reached the log.
    QVERIFY(!r.log.contains(QStringLiteral("DRIVER="), Qt::CaseInsensitive));
    // The password switch is named without its value.
    const bool passwordSwitch = std::any_of(args.cbegin(), args.cend(), [](const QString &a) {
        return a.startsWith(QLatin1String("/P"), Qt::CaseInsensitive);
    });
    // Four stars are asked for even in the row with three characters, so the mask does not follow
    // the password's length.
    if (passwordSwitch)
        QVERIFY2(r.log.contains(QRegularExpression(QStringLiteral("Arguments: .*/[Pp]\\*\\*\\*\\*"))), qPrintable(r.log));
}

void TestProgram::missingConnectionFileIsLogged_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("name");
    QTest::newRow("no argument") << QStringList{} << "Tavik.con";
    QTest::newRow("/C") << QStringList{"/Cplats/annan.con"} << "plats/annan.con";
}

void TestProgram::missingConnectionFileIsLogged()
{
    QFETCH(QStringList, args);
    QFETCH(QString, name);
    const Run r = run(args);
    QCOMPARE(r.status, 1);
    // A relative name after /C is taken from the program folder: "plats/annan.con" is logged as
    // the folder's absolute path followed by /plats/annan.con.
    const QString path = QDir(m_folder).absolutePath() + QLatin1Char('/') + name;
    QVERIFY2(r.log.contains(QStringLiteral("Profile: connection file %1, not found or not readable").arg(path)), qPrintable(r.log));
    // Every message shown is in the log, with its time.
    QVERIFY(!r.messages.isEmpty());
    for (const QString &message : r.messages) {
        // A message can have several lines, and only the first follows the time stamp. It is
        // escaped because dots, brackets or slashes in a path or driver text would otherwise act
        // as a pattern.
        const QString firstLine = message.section(QLatin1Char('\n'), 0, 0);
        const QRegularExpression line(QStringLiteral("\\d\\d:\\d\\d:\\d\\d\\.\\d{3}  Message: ")
                                      + QRegularExpression::escape(firstLine));
        QVERIFY2(line.match(r.log).hasMatch(), qPrintable(QStringLiteral("%1 not in:\n%2").arg(message, r.log)));
    }
    QVERIFY2(r.log.contains(QStringLiteral("Ended after a failure, exit status 1")), qPrintable(r.log));
}

void TestProgram::unwritableLogChangesNothingElse_data()
{
    exitStatus_data();
}

void TestProgram::unwritableLogChangesNothingElse()
{
    QFETCH(QString, profile);
    QFETCH(int, status);
    setUpProfile(profile);
    const int closeAfter = profile == QLatin1String("ok") ? 300 : -1;
    // The first run, with a working log, is the measure for the second; if it logged nothing, the
    // comparison would say nothing.
    const Run logged = run({}, closeAfter);
    QVERIFY(!logged.log.isEmpty());

    // The log's folder is a plain file: nothing can be written there.
    const QString blocker = QDir(m_folder).filePath(QStringLiteral("blocker"));
    // A file where a folder is needed stops the log even for a user with full rights, which a
    // write-protected folder would not.
    writeFile(QStringLiteral("blocker"), "not a folder");
    // init() runs once for a row, but this is the row's second run. A termination request still
    // standing would end its main loop as soon as it starts.
    Termination::reset();
    const Run unlogged = run({}, closeAfter, blocker + QStringLiteral("/zurivedur2.log"));
    QVERIFY(!QFileInfo(blocker).isDir());
    QCOMPARE(unlogged.status, status);
    // The same messages in the same order, so the user is not told of the failed log either.
    QCOMPARE(unlogged.messages, logged.messages);
}

// The first three rows lead to an error raised over the value itself or the file it names; in the
// last one the message begins with the ODBC driver's tag.
void TestProgram::hugeConnectionValueIsCut_data()
{
    QTest::addColumn<QByteArray>("before"); // the connection file's lines before the huge value
    QTest::addColumn<QByteArray>("entry");  // the entry that holds it
    QTest::addColumn<QString>("message");   // how the first message begins
    QTest::newRow("database file") << QByteArray("DriverID=SQLite\n") << QByteArray("Database")
                                   << "TavikConnection-Exception:";
    QTest::newRow("login timeout") << QByteArray("DriverID=MSSQL\nServer=127.0.0.1,1\n") << QByteArray("LoginTimeout")
                                   << "TavikConnection-Exception:LoginTimeout \"vvvv";
    QTest::newRow("driver") << QByteArray() << QByteArray("DriverID") << "TavikConnection-Exception:Unknown DriverID \"vvvv";
    QTest::newRow("database name") << QByteArray("DriverID=MSSQL\nServer=127.0.0.1,1\n") << QByteArray("Database")
                                   << "TavikConnection-Exception:[FreeTDS]";
}

// A connection file with a value of megabytes: the messages and the log
// show it cut short, and the log keeps its history.
void TestProgram::hugeConnectionValueIsCut()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, entry);
    QFETCH(QString, message);
    // 5 * 1024 * 1024 is 5,242,880 letters. One repeated letter makes any uncut piece easy to find
    // in the output.
    writeFile(QStringLiteral("Tavik.con"), before + entry + '=' + QByteArray(5 * 1024 * 1024, 'v') + '\n');
    QElapsedTimer t;
    t.start();
    const Run r = run({});
    // The time is only printed. The sole limit is the guard in run(), which would turn the status
    // into 99.
    qInfo("ended after %lld ms", t.elapsed());
    QCOMPARE(r.status, 1);
    QVERIFY(!r.messages.isEmpty());
    QVERIFY2(r.messages.first().startsWith(message), qPrintable(r.messages.first().left(200)));
    for (const QString &m : r.messages) {
        QVERIFY2(m.size() < 1000, qPrintable(m.left(200)));
        // Looks for a run of letters one longer than the allowed length, so a value cut to exactly
        // kShownValueLength passes and anything longer fails.
        QVERIFY(!m.contains(QString(kShownValueLength + 1, QLatin1Char('v'))));
    }
    QVERIFY2(r.log.size() < 8000, qPrintable(QString::number(r.log.size())));
    QVERIFY(r.log.contains(QStringLiteral("exit status 1")));
    // 0x2026 is the ellipsis character; right after the letters it shows that the value was cut
    // and marked as cut.
    QVERIFY(r.log.contains(QStringLiteral("vvvv") + QChar(0x2026)));
}

namespace {
// Arguments as main() gets them: writable strings in one block, as the
// operating system lays them out.
struct Argv
{
    explicit Argv(const QStringList &args)
    {
        for (const QString &a : args) {
            offsets.push_back(memory.size());
            memory += a.toLocal8Bit();
            memory += '\0';
        }
        // The pointers are taken only when all strings are in place, because appending to memory
        // can move its buffer.
        for (int offset : offsets)
            pointers.push_back(memory.data() + offset);
        // C++ promises a null pointer at argv[argc]. argc() counts the offsets, so it leaves this
        // entry out.
        pointers.push_back(nullptr);
    }
    int argc() const { return int(offsets.size()); }
    char **argv() { return pointers.data(); }
    // Reads each string again from memory up to its null byte, so it shows what was written
    // through argv() in the meantime.
    QStringList read() const
    {
        QStringList out;
        for (int offset : offsets)
            out << QString::fromLocal8Bit(memory.constData() + offset);
        return out;
    }
    // The pointers lead into this buffer, so nothing may resize it after the constructor.
    QByteArray memory;
    std::vector<int> offsets;
    std::vector<char *> pointers;
};

// Plain ASCII, so its length in characters equals its length in bytes; the process list test
// counts on that for the row of x.
const QString kArgvPassword = QStringLiteral("Hemligt-Argv-9");
}

void TestProgram::passwordSwitchIsHidden_data()
{
    QTest::addColumn<QStringList>("args");  // the program's name first
    QTest::addColumn<QStringList>("after"); // argv once hidden
    // Each character of the value becomes one x, so nine characters give nine. The switch itself
    // stays, in the case it was typed.
    QTest::newRow("switches") << QStringList{"/usr/bin/zurivedur2", "/Sdb,1433", "/Uplanner", "/PHemligt-7"}
                              << QStringList{"/usr/bin/zurivedur2", "/Sdb,1433", "/Uplanner", "/Pxxxxxxxxx"};
    QTest::newRow("lower case, and twice") << QStringList{"zurivedur2", "/pab;c", "/Sdb", "/Pq"}
                                           << QStringList{"zurivedur2", "/pxxxx", "/Sdb", "/Px"};
    QTest::newRow("no value") << QStringList{"zurivedur2", "/Sdb", "/P"} << QStringList{"zurivedur2", "/Sdb", "/P"};
    // The program's own name is never a switch, whatever folder it lies in.
    QTest::newRow("program in /Program") << QStringList{"/Program/zurivedur2", "/Cplats/annan.con"}
                                         << QStringList{"/Program/zurivedur2", "/Cplats/annan.con"};
}

void TestProgram::passwordSwitchIsHidden()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, after);
    Argv a(args);
    const QByteArray before = a.memory;
    hidePasswordArguments(a.argc(), a.argv());
    QCOMPARE(a.read(), after);
    QCOMPARE(a.memory.size(), before.size());
}

// What main does: the arguments read, then the password hidden in argv;
// the program's login and the background fetch's own login both still
// carry it.
void TestProgram::hiddenPasswordStillLogsInTwice()
{
    TdsPeer::Options o;
    o.databasePath = m_demoDb;
    o.password = kArgvPassword;
    o.lifetimeMs = 60000;
    TdsPeer peer(o);
    QString failure;
    QVERIFY2(peer.start(&failure), qPrintable(failure));
    Argv a({QStringLiteral("zurivedur2"), QStringLiteral("/S127.0.0.1,%1").arg(peer.port()), QStringLiteral("/DTavik"),
            QStringLiteral("/Uplanner"), QStringLiteral("/P") + kArgvPassword});
    // The order matters: read after the hiding, the arguments would hold only x and the peer would
    // receive the wrong password. mid(1) drops the program's name, which runProgram() does not
    // take.
    const QStringList args = a.read().mid(1);
    hidePasswordArguments(a.argc(), a.argv());
    QVERIFY(!a.memory.contains(kArgvPassword.toLocal8Bit()));

    // Once the window is up, a refresh: its first fetch logs in on a
    // connection of its own. Then the user closes the window.
    bool refreshed = false;
    QTimer user;
    // Looks every 100 ms instead of closing after a fixed time, since a close before the fetch has
    // logged in would leave only one login. The first look with the window visible clicks the
    // button, later ones close it once two logins are in. If the second never comes, the guard in
    // run() ends the test.
    connect(&user, &QTimer::timeout, qApp, [&] {
        if (!frmPlanner || !frmPlanner->isVisible())
            return;
        if (!refreshed) {
            refreshed = true;
            frmPlanner->Button4->click();
        } else if (peer.logins().size() >= 2) {
            frmPlanner->close();
        }
    });
    user.start(100);
    const Run r = run(args);
    QCOMPARE(r.status, 0);
    QVERIFY2(r.messages.isEmpty(), qPrintable(r.messages.join('\n')));
    const QVector<TdsPeerTypes::Login> logins = peer.logins();
    QCOMPARE(logins.size(), 2);
    for (const TdsPeerTypes::Login &l : logins) {
        QVERIFY(l.accepted);
        QCOMPARE(l.password, kArgvPassword);
    }
    QVERIFY(!r.log.contains(kArgvPassword));
}

// The real program, started as a planner would: while it runs, its command
// line as every local user can read it holds no password.
void TestProgram::passwordNotInTheProcessList()
{
#ifndef Q_OS_LINUX
    QSKIP("reads the process list from /proc");
#endif
    TdsPeer::Options o;
    o.databasePath = m_demoDb;
    o.password = kArgvPassword;
    o.lifetimeMs = 60000;
    TdsPeer peer(o);
    QString failure;
    QVERIFY2(peer.start(&failure), qPrintable(failure));
    // The program in a folder of its own, beside the fixture's settings.
    const QString program = QDir(m_folder).filePath(QStringLiteral("zurivedur2"));
    QVERIFY(QFile::copy(QStringLiteral(ZURIVEDUR2_BINARY), program));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child needs no display this way. QSettings::setPath() in initTestCase() holds only for
    // this process, so the child is kept from the real user's data and settings through its
    // environment.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), QDir(m_folder).filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(m_folder).filePath(QStringLiteral("config")));
    p.setProcessEnvironment(env);
    const QStringList args = {QStringLiteral("/S127.0.0.1,%1").arg(peer.port()), QStringLiteral("/DTavik"),
                              QStringLiteral("/Uplanner"), QStringLiteral("/P") + kArgvPassword};
    p.start(program, args);
    QVERIFY(p.waitForStarted());
    // A failed check returns from the test at once, so the child is stopped in a destructor. It is
    // declared after the peer and therefore runs before the peer is destroyed.
    struct Stop
    {
        QProcess &p;
        ~Stop()
        {
            p.kill();
            p.waitForFinished(10000);
        }
    } stop{p};

    // Logged in with the password, and reading the plan: it runs.
    QTRY_VERIFY_WITH_TIMEOUT(!peer.logins().isEmpty(), 20000);
    QVERIFY(peer.logins().first().accepted);
    QCOMPARE(peer.logins().first().password, kArgvPassword);
    QTRY_VERIFY_WITH_TIMEOUT(peer.statements().join('\n').contains(QLatin1String("Planering p")), 20000);
    // A process that has ended shows an empty command line on Linux, in which the search for the
    // password would pass without proving anything.
    QCOMPARE(p.state(), QProcess::Running);

    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(p.processId()));
    QVERIFY(cmdline.open(QIODevice::ReadOnly));
    const QByteArray seen = cmdline.readAll();
    QVERIFY2(!seen.contains(kArgvPassword.toLocal8Bit()), seen.constData());
    // The kernel puts a null byte after each argument, the last one too, so the split leaves an
    // empty piece at the end. What remains is the program and its four arguments.
    QList<QByteArray> parts = seen.split('\0');
    if (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    QCOMPARE(parts.size(), 5);
    QCOMPARE(parts.at(1), args.at(0).toLocal8Bit());
    QCOMPARE(parts.at(3), QByteArray("/Uplanner"));
    // The value is overwritten in place, so the argument keeps its length and only the characters
    // change.
    QCOMPARE(parts.at(4), QByteArray("/P") + QByteArray(kArgvPassword.size(), 'x'));
}

// The rows cover the order of choice: the user's file before the installation's, and Swedish when
// neither names a language or the one named has no translation.
void TestProgram::startsInTheChosenLanguage_data()
{
    QTest::addColumn<QByteArray>("installation"); // added to the settings file
    QTest::addColumn<QByteArray>("user");         // the user's own settings file
    QTest::addColumn<QStringList>("texts");       // heading, check box, button, find field, week caption
    QTest::addColumn<QString>("cancel");          // Qt's standard button
    QTest::addColumn<QString>("fitWidth");        // a tool of Qt's print preview
    QTest::addColumn<QString>("logged");

    const QStringList swedish = {"Produktionsplan", "Visa även avslutade", "> Nuvarande vecka <",
                                 "Sök order eller beteckning", "<b>Vecka %1</b>"};
    const QStringList english = {"Production plan", "Also show finished", "> Current week <", "Find order or description",
                                 "<b>Week %1</b>"};
    QTest::newRow("Swedish by default") << QByteArray() << QByteArray() << swedish << "Avbryt" << "Anpassa till bredden"
                                        << "Language sv, translations: ";
    QTest::newRow("English from the installation") << QByteArray("[Program]\nLanguage=en\n") << QByteArray() << english
                                                   << "Cancel" << "Fit width" << "Language en, translations: ";
    QTest::newRow("English from the user") << QByteArray("[Program]\nLanguage=sv\n") << QByteArray("[Program]\nLanguage=en\n")
                                           << english << "Cancel" << "Fit width" << "Language en, translations: ";
    QTest::newRow("the user's Swedish before the installation's English")
        << QByteArray("[Program]\nLanguage=en\n") << QByteArray("[Program]\nLanguage=sv\n") << swedish << "Avbryt"
        << "Anpassa till bredden" << "Language sv, translations: ";
    QTest::newRow("no translation: Swedish") << QByteArray("[Program]\nLanguage=fi\n") << QByteArray() << swedish << "Avbryt"
                                             << "Anpassa till bredden"
                                             << "Language \"fi\" has no translation: Swedish is used; Language sv";
}

void TestProgram::startsInTheChosenLanguage()
{
    QFETCH(QByteArray, installation);
    QFETCH(QByteArray, user);
    QFETCH(QStringList, texts);
    QFETCH(QString, cancel);
    QFETCH(QString, fitWidth);
    QFETCH(QString, logged);
    writeFile(QStringLiteral("Zurivedur2.ini"), kIni + installation);
    const QString userIni = m_dir.filePath(QStringLiteral("user-config/Zurivedur2/Zurivedur2.ini"));
    // This file lies outside m_folder, so init() does not clear it, and one left by an earlier row
    // would override the installation's language.
    QFile::remove(userIni);
    if (!user.isEmpty()) {
        QVERIFY(QDir().mkpath(QFileInfo(userIni).absolutePath()));
        QFile f(userIni);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(user);
    }
    setUpProfile(QStringLiteral("ok"));

    QStringList shown;
    QString cancelShown, fitWidthShown;
    int week = 0;
    m_whileShown = [&] {
        // A failure here only leaves the lambda; the list of texts then stays empty and the size
        // check after the run fails.
        QVERIFY(frmPlanner);
        // The week is taken from the day on the board, not from the clock, because the caption
        // names the week shown.
        week = IsoWeek(frmPlanner->dbday1->Day());
        shown << frmPlanner->Label1->text() << frmPlanner->cbVisaAvslutade->text() << frmPlanner->Button3->text()
              << frmPlanner->edtFind->field()->placeholderText() << frmPlanner->PL1->Caption.Title;
        // Qt's own dialogs in the same language.
        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        // Made while the program runs, since its language is in force only until the run ends.
        cancelShown = buttons.button(QDialogButtonBox::Cancel)->text();
        QPrinter printer;
        QPrintPreviewDialog preview(&printer);
        // The dialog is never shown; the action is found by its object name inside Qt. If it is
        // not there, the text stays empty and the comparison fails.
        if (const QAction *fit = preview.findChild<QAction *>(QStringLiteral("fitWidthAction")))
            fitWidthShown = fit->text();
    };
    const Run r = run({}, 300);
    // Removed before the checks, because a failed one returns and would leave the language to the
    // tests that follow.
    QFile::remove(userIni);
    QCOMPARE(r.status, 0);
    QVERIFY2(r.messages.isEmpty(), qPrintable(r.messages.join(QLatin1Char('\n'))));
    QCOMPARE(shown.size(), texts.size());
    // Only the last text has a place for the week: with week 51 the Swedish one becomes "<b>Vecka
    // 51</b>".
    for (int i = 0; i < texts.size(); ++i)
        QCOMPARE(shown.at(i), i == texts.size() - 1 ? texts.at(i).arg(week) : texts.at(i));
    QCOMPARE(cancelShown, cancel);
    QCOMPARE(fitWidthShown, fitWidth);
    QVERIFY2(r.log.contains(logged), qPrintable(r.log));
    // After the run the program's texts are Swedish again.
    QCOMPARE(QCoreApplication::translate("TfrmPlanner", "Visa även avslutade"), QString::fromUtf8("Visa även avslutade"));
}

void TestProgram::messagesInTheChosenLanguage_data()
{
    QTest::addColumn<QByteArray>("installation");
    QTest::addColumn<QString>("message");
    QTest::newRow("Swedish") << QByteArray() << QString::fromUtf8("Inga inoggningsparameter är angivna");
    QTest::newRow("English") << QByteArray("[Program]\nLanguage=en\n") << "No login parameters are given";
}

// A missing connection file is the quickest way to a message of the program's own. The whole text
// is compared here, where exitStatus() looks only at its beginning.
void TestProgram::messagesInTheChosenLanguage()
{
    QFETCH(QByteArray, installation);
    QFETCH(QString, message);
    writeFile(QStringLiteral("Zurivedur2.ini"), kIni + installation);
    setUpProfile(QStringLiteral("missing"));
    const Run r = run({});
    QCOMPARE(r.status, 1);
    QVERIFY(!r.messages.isEmpty());
    QCOMPARE(r.messages.first(), message);
}

// Creates the application object that run() hands to runProgram(). The include after it is needed
// because a class with Q_OBJECT is declared in this source file.
QTEST_MAIN(TestProgram)
#include "tst_program.moc"
