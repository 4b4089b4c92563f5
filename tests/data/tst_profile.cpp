/*
 * Checks how command-line arguments, settings and a connection file are turned into a list of
 * connection parameters. Most cases are rows of one table: each row gives the arguments, at most
 * one file and every expected result field, and a single test puts the file in memory, makes the
 * choice and compares. The fake file source also logs its reads, so the table proves which file
 * was asked for as well as what came out. The built-in list is handed to the choice by the caller,
 * so its contents are pinned by a test of their own. The last two tests use the real file class on
 * a temporary directory, to get errors that memory cannot imitate.
 */
#include "core/AppError.h"
#include "data/ConnectionFile.h"
#include "data/ConnectionProfile.h"

#include <QDir>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Connection files served from memory; "<unreadable>" stands for a file that
// exists but cannot be opened.
class MemoryFiles : public ConnectionFile
{
public:
    // Keyed by the full path as plain text with no clean-up, so "/prog//etc/tavik.con" and
    // "/prog/etc/tavik.con" are different files here.
    QHash<QString, QByteArray> files;
    // Paths passed to readAll, in call order. Mutable because readAll is const.
    mutable QStringList reads;

    bool exists(const QString &path) const override { return files.contains(path); }
    QByteArray readAll(const QString &path) const override
    {
        // Logged before the checks that throw, so a failed open counts as a read too; the rows
        // with a missing or unreadable file rely on that.
        reads << path;
        if (!files.contains(path))
            throw AppError(openErrorText(path, QStringLiteral("No such file or directory")));
        // exists() still answers true for such a file. That separates a present but unreadable
        // Tavik.con (error, empty list) from an absent one (message, termination, built-in list).
        if (files.value(path) == "<unreadable>")
            throw AppError(openErrorText(path, QStringLiteral("Permission denied")));
        return files.value(path);
    }
};

// Ends with the separator, because the table's file names are appended to it as they stand.
const QString kFolder = QStringLiteral("/prog/");

AppSettings customerSettings()
{
    AppSettings s;
    s.developmentHost = QStringLiteral("devbox");
    s.customerServer = QStringLiteral("kundserver\\SQLEXPRESS");
    s.customerUser = QStringLiteral("kundlogin");
    s.customerPassword = QStringLiteral("kund-l0sen");
    return s;
}

// Leaves server, user and password as AppSettings initialises them; the /A row without settings
// expects those to come out empty.
AppSettings defaultSettings()
{
    AppSettings s;
    s.developmentHost = QStringLiteral("devbox");
    return s;
}

// Made from the customer settings even for rows that choose with the default ones. The expected
// list holds the development host twice and none of the customer values.
QStringList builtIn()
{
    return ConnectionProfile::builtInParams(customerSettings());
}
}

// Qt Test runs the private slots as tests and pairs choose_data with choose by name, so renaming
// one means renaming the other.
class TestProfile : public QObject
{
    Q_OBJECT
private slots:
    void builtInList();
    void choose_data();
    void choose();
    void folderWithoutTrailingSeparator();
    void directoryGivenToC();
    void emptyCGivesTheFolderItself();
};

void TestProfile::builtInList()
{
    QCOMPARE(builtIn(), (QStringList{"Database=Tavik", "SERVER=devbox", "OSAuthent=Yes", "ApplicationName=Client/Server",
                                     "Workstation=devbox", "MARS=yes", "DriverID=MSSQL"}));
}

// Each row streams its ten values in the order the columns are added here, and choose() fetches
// them by these names and types. A new column needs a value in every row.
void TestProfile::choose_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("withCustomerSettings");
    QTest::addColumn<QString>("fileName");     // relative to the program folder, joined as text
    // Ignored when fileName is empty. A name with empty content means a file that exists and has
    // no lines.
    QTest::addColumn<QByteArray>("fileContent");
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<bool>("loginPrompt");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("termination");
    // The path that was tried, set even when opening it failed. Empty means that no file may be
    // read at all.
    QTest::addColumn<QString>("connectionFile");
    QTest::addColumn<QString>("fileError");

    // Windows line ends with one after the last line: the two expected entries carry no carriage
    // return, and no empty third entry follows.
    const QByteArray sqliteFile("DriverID=SQLite\r\nDatabase=demo.db\r\n");
    const QStringList sqliteList{"DriverID=SQLite", "Database=demo.db"};
    const QStringList none;
    const QStringList missing{QString::fromUtf8("Inga inoggningsparameter är angivna")};
    // Joined with fifty this gives 150 characters with the boundary at 100, so a single "b" in a
    // result shows a cut in the wrong place.
    const QString hundred = QString(100, QLatin1Char('a'));
    const QString fifty = QString(50, QLatin1Char('b'));
    // The seven built-in entries followed by three more, ten in all; the repeats are kept, not
    // merged.
    const QStringList h10 = builtIn() + QStringList{"Server=devbox", "Database=Tavik", "OSAuthent=Yes"};
    // Server, login and password come from the settings; the other four entries stay the same
    // without them.
    const QStringList a7{"DriverID=MSSQL", "Server=kundserver\\SQLEXPRESS", "Database=Tavik", "OSAutent=No",
                         "User_name=kundlogin", "Password=kund-l0sen", "Trusted_Connection=Yes"};

    // No argument.
    QTest::newRow("none, Tavik.con present: exactly its lines")
        << QStringList() << true << "Tavik.con" << sqliteFile << sqliteList << false << none << false
        << "/prog/Tavik.con" << "";
    // No read is expected either, so absence has to be found without calling readAll.
    QTest::newRow("none, no Tavik.con: message, termination, built-in list")
        << QStringList() << true << "" << QByteArray() << builtIn() << false << missing << true << "" << "";
    QTest::newRow("none, Tavik.con cannot be opened: file-open error, empty list")
        << QStringList() << true << "Tavik.con" << QByteArray("<unreadable>") << none << false << none << false
        << "/prog/Tavik.con" << "Cannot open file \"/prog/Tavik.con\". Permission denied";
    // An empty file still counts as found, so there is no fall-back to the built-in list.
    QTest::newRow("none, empty Tavik.con: empty list")
        << QStringList() << true << "Tavik.con" << QByteArray() << none << false << none << false << "/prog/Tavik.con" << "";

    // One argument.
    QTest::newRow("/C file") << QStringList{"/Cother.con"} << true << "other.con" << sqliteFile << sqliteList << false
                             << none << false << "/prog/other.con" << "";
    QTest::newRow("/c behaves as /C") << QStringList{"/cother.con"} << true << "other.con" << sqliteFile << sqliteList
                                      << false << none << false << "/prog/other.con" << "";
    QTest::newRow("/C file in a subfolder") << QStringList{"/Cconf/site.con"} << true << "conf/site.con" << sqliteFile
                                            << sqliteList << false << none << false << "/prog/conf/site.con" << "";
    // A leading slash does not replace the folder: "/prog/" plus "/etc/tavik.con" keeps both
    // slashes.
    QTest::newRow("/C full path is joined to the folder as text")
        << QStringList{"/C/etc/tavik.con"} << true << "/etc/tavik.con" << sqliteFile << sqliteList << false << none
        << false << "/prog//etc/tavik.con" << "";
    // Unlike a missing Tavik.con, a file named with /C has no fall-back: no built-in list, no
    // termination, just the error.
    QTest::newRow("/C missing file: error, empty list, no message")
        << QStringList{"/Cmissing.con"} << true << "" << QByteArray() << none << false << none << false
        << "/prog/missing.con" << "Cannot open file \"/prog/missing.con\". No such file or directory";
    QTest::newRow("/C with a drive letter cannot be opened")
        << QStringList{"/CC:\\Tavik\\Tavik.con"} << true << "" << QByteArray() << none << false << none << false
        << "/prog/C:\\Tavik\\Tavik.con" << "Cannot open file \"/prog/C:\\Tavik\\Tavik.con\". No such file or directory";
    // The limit counts the value without its switch: the argument has 152 characters, and the file
    // is stored under the 100 that remain.
    QTest::newRow("/C name of 150 characters: the first 100 are used")
        << QStringList{"/C" + hundred + fifty} << true << hundred << sqliteFile << sqliteList << false << none << false
        << kFolder + hundred << "";
    QTest::newRow("/H: ten entries, the appended three without effect")
        << QStringList{"/H"} << true << "" << QByteArray() << h10 << false << none << false << "" << "";
    QTest::newRow("/h with more text") << QStringList{"/hxyz"} << true << "" << QByteArray() << h10 << false << none
                                       << false << "" << "";
    QTest::newRow("/A: exactly the seven entries") << QStringList{"/A"} << true << "" << QByteArray() << a7 << false
                                                    << none << false << "" << "";
    QTest::newRow("/a with more text") << QStringList{"/aXYZ"} << true << "" << QByteArray() << a7 << false << none
                                       << false << "" << "";
    // The keys stay in the list with nothing after the equals sign; they are not left out.
    QTest::newRow("/A without settings: empty server, login and password")
        << QStringList{"/A"} << false << "" << QByteArray()
        << QStringList{"DriverID=MSSQL", "Server=", "Database=Tavik", "OSAutent=No", "User_name=", "Password=",
                       "Trusted_Connection=Yes"}
        << false << none << false << "" << "";
    // Connection switches need a second argument to take effect. An empty string still counts as
    // one argument, so it brings neither the message nor the termination of the no-argument case.
    for (const char *lone : {"/Ssrv", "/Dtavik", "/Uanna", "/Phemligt", "/Oplan", "/L", "hello", "", "/", "C"})
        QTest::newRow(qPrintable(QStringLiteral("lone \"%1\": built-in list").arg(lone)))
            << QStringList{QString::fromLatin1(lone)} << true << "" << QByteArray() << builtIn() << false << none
            << false << "" << "";

    // Two or more arguments.
    QTest::newRow("two non-switches") << QStringList{"foo", "bar"} << true << "" << QByteArray()
                                      << QStringList{"DriverID=MSSQL", "Server=", "OSAuthent=Yes"} << false << none
                                      << false << "" << "";
    QTest::newRow("/S and /D") << QStringList{"/Ssrv\\inst", "/DTavik"} << true << "" << QByteArray()
                               << QStringList{"DriverID=MSSQL", "Server=srv\\inst", "Database=Tavik", "OSAuthent=Yes"}
                               << false << none << false << "" << "";
    QTest::newRow("/U and /P") << QStringList{"/Uanna", "/Phemligt"} << true << "" << QByteArray()
                               << QStringList{"DriverID=MSSQL", "Server=", "OSAuthent=No", "User_Name=anna",
                                              "Password=hemligt"}
                               << false << none << false << "" << "";
    // The presence of /U selects SQL login, not its value. The "x" just brings the count to two,
    // so that the rules for several arguments apply.
    QTest::newRow("/U without value: SQL login, no User_Name")
        << QStringList{"/U", "x"} << true << "" << QByteArray()
        << QStringList{"DriverID=MSSQL", "Server=", "OSAuthent=No"} << false << none << false << "" << "";
    QTest::newRow("/P without /U: integrated, password dropped")
        << QStringList{"/Phemligt", "x"} << true << "" << QByteArray()
        << QStringList{"DriverID=MSSQL", "Server=", "OSAuthent=Yes"} << false << none << false << "" << "";
    // With /O the server moves into ODBCAdvanced, and Password is listed even when empty, which
    // the MSSQL rows do not do.
    QTest::newRow("/O and /S") << QStringList{"/Oplan", "/Ssrv"} << true << "" << QByteArray()
                               << QStringList{"DriverID=ODBC", "Datasource=plan", "ODBCDriver=SQL Server",
                                              "ODBCAdvanced=MARS_Connection=yes;Server=srv", "OSAuthent=Yes", "Password="}
                               << false << none << false << "" << "";
    // A semicolon separates attributes in an ODBC connection string, so the value is put in
    // braces; bare, its tail would read as a DATABASE attribute.
    QTest::newRow("/O and /S with ;: the server name is one value")
        << QStringList{"/Oplan", "/Sx;DATABASE=master"} << true << "" << QByteArray()
        << QStringList{"DriverID=ODBC", "Datasource=plan", "ODBCDriver=SQL Server",
                       "ODBCAdvanced=MARS_Connection=yes;Server={x;DATABASE=master}", "OSAuthent=Yes", "Password="}
        << false << none << false << "" << "";
    // A closing brace would end the quoted value early. Dropping it leaves x;DATABASE=master;{ and
    // the added braces give {x;DATABASE=master;{}, where the last brace is the closing one.
    QTest::newRow("/O and /S with };: its } dropped, still one value")
        << QStringList{"/Oplan", "/Sx};DATABASE=master;{"} << true << "" << QByteArray()
        << QStringList{"DriverID=ODBC", "Datasource=plan", "ODBCDriver=SQL Server",
                       "ODBCAdvanced=MARS_Connection=yes;Server={x;DATABASE=master;{}", "OSAuthent=Yes", "Password="}
        << false << none << false << "" << "";
    QTest::newRow("/O, /L and /P: Password twice")
        << QStringList{"/Oplan", "/L", "/Phemligt"} << true << "" << QByteArray()
        << QStringList{"DriverID=ODBC", "Datasource=plan", "ODBCDriver=SQL Server",
                       "ODBCAdvanced=MARS_Connection=yes;Server=", "OSAuthent=No", "Password=hemligt",
                       "Password=hemligt"}
        << true << none << false << "" << "";
    QTest::newRow("/O, /U and /P: one Password")
        << QStringList{"/Oplan", "/Uanna", "/Phemligt"} << true << "" << QByteArray()
        << QStringList{"DriverID=ODBC", "Datasource=plan", "ODBCDriver=SQL Server",
                       "ODBCAdvanced=MARS_Connection=yes;Server=", "OSAuthent=No", "User_Name=anna", "Password=hemligt"}
        << false << none << false << "" << "";
    // /L turns integrated login off without naming a user, and asks for the login prompt.
    QTest::newRow("/L with one other: SQL login and prompt")
        << QStringList{"/L", "/Ssrv"} << true << "" << QByteArray()
        << QStringList{"DriverID=MSSQL", "Server=srv", "OSAuthent=No"} << true << none << false << "" << "";
    // Entries follow a fixed order, not that of the arguments: /D comes last here, yet Database
    // precedes User_Name.
    QTest::newRow("/L with everything, rest of /L ignored")
        << QStringList{"/Ssrv", "/Lanything", "/Uanna", "/Phemligt", "/DTavik"} << true << "" << QByteArray()
        << QStringList{"DriverID=MSSQL", "Server=srv", "Database=Tavik", "OSAuthent=No", "User_Name=anna",
                       "Password=hemligt"}
        << true << none << false << "" << "";
    QTest::newRow("a switch given twice: the later value")
        << QStringList{"/Sone", "/Stwo", "/Dfirst", "/Dsecond"} << true << "" << QByteArray()
        << QStringList{"DriverID=MSSQL", "Server=two", "Database=second", "OSAuthent=Yes"} << false << none << false
        << "" << "";
    QTest::newRow("lower-case switches, values keep their case")
        << QStringList{"/sSrv", "/dTaVik", "/uAnna", "/pHeMligt"} << true << "" << QByteArray()
        << QStringList{"DriverID=MSSQL", "Server=Srv", "Database=TaVik", "OSAuthent=No", "User_Name=Anna",
                       "Password=HeMligt"}
        << false << none << false << "" << "";
    QTest::newRow("a value of 150 characters: the first 100")
        << QStringList{"/S" + hundred + fifty, "/D" + fifty} << true << "" << QByteArray()
        << QStringList{"DriverID=MSSQL", "Server=" + hundred, "Database=" + fifty, "OSAuthent=Yes"} << false << none
        << false << "" << "";
    QTest::newRow("a value with spaces (quoted on the command line)")
        << QStringList{"/SMy Server", "/DPlan Data"} << true << "" << QByteArray()
        << QStringList{"DriverID=MSSQL", "Server=My Server", "Database=Plan Data", "OSAuthent=Yes"} << false << none
        << false << "" << "";
    // other.con exists and would be readable, so the empty read log shows that /C was not acted
    // on.
    QTest::newRow("/C, /H and /A are ignored among two or more")
        << QStringList{"/Cother.con", "/H", "/A"} << true << "other.con" << sqliteFile
        << QStringList{"DriverID=MSSQL", "Server=", "OSAuthent=Yes"} << false << none << false << "" << "";
    // A dash does not introduce a switch, so "-Dbar" yields no Database entry.
    QTest::newRow("unknown switches among others are ignored")
        << QStringList{"/Xfoo", "/Ssrv", "-Dbar"} << true << "" << QByteArray()
        << QStringList{"DriverID=MSSQL", "Server=srv", "OSAuthent=Yes"} << false << none << false << "" << "";
}

void TestProfile::choose()
{
    QFETCH(QStringList, args);
    QFETCH(bool, withCustomerSettings);
    QFETCH(QString, fileName);
    QFETCH(QByteArray, fileContent);
    QFETCH(QStringList, params);
    QFETCH(bool, loginPrompt);
    QFETCH(QStringList, messages);
    QFETCH(bool, termination);
    QFETCH(QString, connectionFile);
    QFETCH(QString, fileError);

    MemoryFiles files;
    // Without a name the map stays empty and every path is missing.
    if (!fileName.isEmpty())
        files.files.insert(kFolder + fileName, fileContent);
    const AppSettings settings = withCustomerSettings ? customerSettings() : defaultSettings();

    const ConnectionProfile p = ConnectionProfile::choose(args, kFolder, files, settings, builtIn());
    // QCOMPARE leaves the test at the first mismatch, so a wrong parameter list hides differences
    // in the fields below.
    QCOMPARE(p.params, params);
    QCOMPARE(p.loginPrompt, loginPrompt);
    QCOMPARE(p.messages, messages);
    QCOMPARE(p.terminationRequested, termination);
    QCOMPARE(p.connectionFile, connectionFile);
    QCOMPARE(p.fileError, fileError);
    QCOMPARE(p.hasFileError(), !fileError.isEmpty());
    // A file is read only by the file profiles, and then once.
    QCOMPARE(files.reads, connectionFile.isEmpty() ? QStringList() : QStringList{connectionFile});
}

// The separator has to be added when the folder lacks one; plain joining would look for
// "/progTavik.con", which is not in the map.
void TestProfile::folderWithoutTrailingSeparator()
{
    MemoryFiles files;
    files.files.insert(QStringLiteral("/prog/Tavik.con"), "DriverID=SQLite");
    const ConnectionProfile p = ConnectionProfile::choose({}, QStringLiteral("/prog"), files, defaultSettings(), builtIn());
    QCOMPARE(p.connectionFile, QStringLiteral("/prog/Tavik.con"));
    // The file's single line has no line end and still counts as an entry.
    QCOMPARE(p.params, QStringList{"DriverID=SQLite"});
}

// A directory must give the same outcome as any other /C file that cannot be opened: an empty list
// and an error, with no message or termination.
void TestProfile::directoryGivenToC()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("conf")));
    const ConnectionFile disk;
    const ConnectionProfile p = ConnectionProfile::choose({QStringLiteral("/Cconf")}, dir.path(), disk,
                                                          defaultSettings(), builtIn());
    QVERIFY(p.params.isEmpty());
    QVERIFY(p.messages.isEmpty());
    QVERIFY(!p.terminationRequested);
    QCOMPARE(p.fileError, QStringLiteral("Cannot open file \"%1/conf\". Is a directory").arg(dir.path()));
}

// With nothing after /C the path is the folder plus a separator, hence the slash before the
// closing quote. It does not fall back to Tavik.con.
void TestProfile::emptyCGivesTheFolderItself()
{
    QTemporaryDir dir;
    const ConnectionFile disk;
    const ConnectionProfile p = ConnectionProfile::choose({QStringLiteral("/C")}, dir.path(), disk, defaultSettings(), builtIn());
    QCOMPARE(p.fileError, QStringLiteral("Cannot open file \"%1/\". Is a directory").arg(dir.path()));
}

// Runs the tests with a core application, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestProfile)
#include "tst_profile.moc"
