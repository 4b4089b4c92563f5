/*
 * Checks how the bytes of a connection file become a list of text entries, and how a named setting
 * is then found in such a list. The data-driven tests come in pairs: a function ending in _data
 * fills a table, and Qt Test runs the slot of the same name once for each row. Decoding and lookup
 * work on values in memory, while the disk tests build their own temporary folder, so no test
 * relies on what another one left behind.
 */
#include "core/AppError.h"
#include "data/ConnectionFile.h"
#include "data/ConnectionParams.h"
#include "tests/common/SystemErrorText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestConnectionFile : public QObject
{
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void windows1252CoversTheWholeHighHalf();
    void megabyteLine();

    void readsFromDisk();
    void cannotOpen_data();
    void cannotOpen();
    void existsOnlyForFiles();

    void lookup_data();
    void lookup();
};

// Writes each code unit low byte first and adds no BOM, so callers put FF FE in front themselves.
// U+4E2D becomes 2D 4E.
static QByteArray utf16le(const QString &s)
{
    QByteArray b;
    for (QChar c : s) {
        b.append(char(c.unicode() & 0xFF));
        b.append(char(c.unicode() >> 8));
    }
    return b;
}

// The high byte goes first here: U+20AC becomes 20 AC. Callers prepend FE FF.
static QByteArray utf16be(const QString &s)
{
    QByteArray b;
    for (QChar c : s) {
        b.append(char(c.unicode() >> 8));
        b.append(char(c.unicode() & 0xFF));
    }
    return b;
}

void TestConnectionFile::decode_data()
{
    // The column names and types must agree with the QFETCH calls in decode(); they are matched at
    // run time, not by the compiler.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("entries");

    // Both special characters differ between the encodings: å is two bytes in UTF-8 and one in
    // Windows-1252, the euro sign three and one. Reading with the wrong encoding therefore changes
    // the text.
    const QString aao = QString::fromUtf8("Password=råg€");

    QTest::newRow("empty file") << QByteArray() << QStringList();
    QTest::newRow("one line, no break") << QByteArray("DriverID=SQLite") << QStringList{"DriverID=SQLite"};
    QTest::newRow("CR LF, final break adds nothing")
        << QByteArray("DriverID=MSSQL\r\nServer=srv\r\n") << QStringList{"DriverID=MSSQL", "Server=srv"};
    QTest::newRow("LF") << QByteArray("a=1\nb=2\n") << QStringList{"a=1", "b=2"};
    QTest::newRow("CR") << QByteArray("a=1\rb=2\r") << QStringList{"a=1", "b=2"};
    QTest::newRow("mixed line ends") << QByteArray("a=1\r\nb=2\nc=3\rd=4") << QStringList{"a=1", "b=2", "c=3", "d=4"};
    // A break ends an entry rather than separating two. The four breaks here give four entries,
    // and nothing follows the last one.
    QTest::newRow("empty lines are entries") << QByteArray("a=1\n\nb=2\n\n") << QStringList{"a=1", "", "b=2", ""};
    // Only CR directly followed by LF counts as a single break. Here LF ends "a" and CR then ends
    // an empty entry.
    QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << QStringList{"a", "", "b"};
    QTest::newRow("CR CR LF") << QByteArray("a\r\r\nb") << QStringList{"a", "", "b"};
    QTest::newRow("a lone break is one empty entry") << QByteArray("\r\n") << QStringList{""};
    QTest::newRow("lines are kept unchanged")
        << QByteArray("  Server = srv \t\nno equals sign") << QStringList{"  Server = srv \t", "no equals sign"};

    QTest::newRow("UTF-8 BOM") << (QByteArray("\xEF\xBB\xBF") + aao.toUtf8() + "\r\nx=1")
                               << QStringList{aao, "x=1"};
    QTest::newRow("UTF-8 BOM only") << QByteArray("\xEF\xBB\xBF") << QStringList();
    QTest::newRow("UTF-16 LE BOM") << (QByteArray("\xFF\xFE") + utf16le(aao + "\r\nServer=\u4E2D\r\n"))
                                   << QStringList{aao, QString::fromUtf8("Server=中")};
    QTest::newRow("UTF-16 BE BOM") << (QByteArray("\xFE\xFF") + utf16be(aao + "\nx=1"))
                                   << QStringList{aao, "x=1"};
    // Seven bytes follow the BOM's two... the three code units of a=1 take six, and the seventh
    // has no partner to form a unit with.
    QTest::newRow("UTF-16 LE, odd last byte dropped") << (QByteArray("\xFF\xFE") + utf16le("a=1") + "\x41")
                                                      << QStringList{"a=1"};
    // The NUL must be looked for as a whole code unit. The high byte of each ASCII letter is zero
    // as well, so a search by bytes would cut the text after its first letter.
    QTest::newRow("UTF-16 LE, NUL ends the text") << (QByteArray("\xFF\xFE") + utf16le(QString("a=1\nb=2") + QChar(0) + "c=3"))
                                                  << QStringList{"a=1", "b=2"};

    QTest::newRow("no BOM, valid UTF-8") << aao.toUtf8() << QStringList{aao};
    // E5 followed by "g" is not valid UTF-8, which makes the decoder fall back to Windows-1252,
    // where 80 is the euro sign.
    QTest::newRow("no BOM, Windows-1252") << QByteArray("Password=r\xE5g\x80\r\nUser_Name=\xD6sten")
                                          << QStringList{aao, QString::fromUtf8("User_Name=Östen")};
    // The first ä is stored as C3 A4 and the second as a lone E4. The lone byte spoils the UTF-8
    // check, so C3 A4 is read as two characters too.
    QTest::newRow("one bad byte makes the whole file 1252")
        << (QString::fromUtf8("a=ä\n").toUtf8() + "b=\xE4") << QStringList{QString::fromUtf8("a=Ã¤"), QString::fromUtf8("b=ä")};

    // The explicit length carries bytes past the NUL into the array; without it the constructor
    // would stop at the first zero byte and the case would test nothing.
    QTest::newRow("NUL in the middle of a line") << QByteArray("a=1\nb=2\0c=3\nd=4", 14) << QStringList{"a=1", "b=2"};
    QTest::newRow("NUL first") << QByteArray("\0a=1", 4) << QStringList();
    // FF and FE are not valid in UTF-8, yet å is still read as UTF-8. The text must be cut at the
    // NUL before the encoding is chosen.
    QTest::newRow("bytes after NUL do not choose the encoding")
        << QByteArray("Server=\xC3\xA5\0\xFF\xFE", 12) << QStringList{QString::fromUtf8("Server=å")};

    // Nothing but bytes that are no UTF-8: read as 1252, one entry per line, no error.
    QTest::newRow("only garbage bytes")
        << QByteArray("\x9D\xFF\x81\xC3\x28\xA0\x8F\r\x90\xBF\xF8\x88\x80\x80\x80")
        << QStringList{QString(QChar(0x9D)) + QChar(0xFF) + QChar(0x81) + QChar(0xC3) + QChar(0x28) + QChar(0xA0) + QChar(0x8F),
                       QString(QChar(0x90)) + QChar(0xBF) + QChar(0xF8) + QChar(0x02C6) + QChar(0x20AC) + QChar(0x20AC) + QChar(0x20AC)};
}

void TestConnectionFile::decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, entries);
    QCOMPARE(ConnectionFile::decode(bytes), entries);
}

void TestConnectionFile::windows1252CoversTheWholeHighHalf()
{
    QByteArray all;
    // Byte b lands at index b - 0x80, which the checks below rely on. The counter is an int
    // because a one-byte counter could not pass 0xFF to end the loop.
    for (int b = 0x80; b <= 0xFF; ++b)
        all.append(char(b));
    const QString text = ConnectionFile::fromWindows1252(all);
    QCOMPARE(text.size(), 128);
    QCOMPARE(text.at(0x80 - 0x80), QChar(0x20AC)); // euro
    QCOMPARE(text.at(0x8A - 0x80), QChar(0x0160)); // S caron
    QCOMPARE(text.at(0x96 - 0x80), QChar(0x2013)); // en dash
    QCOMPARE(text.at(0x9F - 0x80), QChar(0x0178)); // Y diaeresis
    // Windows-1252 assigns no character to these five bytes; each is kept as the code point of the
    // same number, so no byte is lost.
    for (int undefinedByte : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
        QCOMPARE(text.at(undefinedByte - 0x80), QChar(undefinedByte));
    for (int b = 0xA0; b <= 0xFF; ++b)
        QCOMPARE(text.at(b - 0x80), QChar(b));
}

void TestConnectionFile::megabyteLine()
{
    QByteArray bytes("DriverID=SQLite\r\nODBCAdvanced=");
    bytes.append(QByteArray(1024 * 1024, 'x'));
    bytes.append("\r\nDatabase=demo.db\r\n");
    const QStringList entries = ConnectionFile::decode(bytes);
    QCOMPARE(entries.size(), 3);
    // "ODBCAdvanced=" is 13 characters long, and the megabyte of x follows it uncut.
    QCOMPARE(entries.at(1).size(), 13 + 1024 * 1024);
    QCOMPARE(entries.at(2), QStringLiteral("Database=demo.db"));
}

void TestConnectionFile::readsFromDisk()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Tavik.con"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The literal is split after the BOM because a hex escape takes in every hex digit that
    // follows: the D of DriverID would otherwise become part of \xBF.
    f.write("\xEF\xBB\xBF" "DriverID=SQLite\r\nDatabase=demo.db\r\n");
    f.close();
    const ConnectionFile files;
    QVERIFY(files.exists(path));
    QCOMPARE(files.read(path), (QStringList{"DriverID=SQLite", "Database=demo.db"}));
}

void TestConnectionFile::cannotOpen_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "missing.con" << missingFileText();
    QTest::newRow("missing folder") << "no/such/folder.con" << missingFolderText();
    QTest::newRow("a directory") << "subdir" << "Is a directory";
}

void TestConnectionFile::cannotOpen()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    // The folder exists for every row, but only the "a directory" row asks for it. The other names
    // stay missing.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("subdir")));
    const QString path = dir.filePath(name);
    try {
        ConnectionFile().read(path);
        QFAIL("no error");
    } catch (const AppError &e) {
        // Both values go into one arg() call, which fills the places in a single pass, so a
        // percent sign in the path cannot be taken for a place marker.
        QCOMPARE(e.message(), QStringLiteral("Cannot open file \"%1\". %2").arg(path, reason));
    }
}

// A directory bearing the connection file's name must not count as the file, or the caller would
// go on to read it and fail.
void TestConnectionFile::existsOnlyForFiles()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Tavik.con")));
    const ConnectionFile files;
    QVERIFY(!files.exists(dir.filePath(QStringLiteral("Tavik.con"))));
    QVERIFY(!files.exists(dir.filePath(QStringLiteral("missing.con"))));
}

void TestConnectionFile::lookup_data()
{
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("value");

    const QStringList twice{"Password=first", "password=second"};
    QTest::newRow("first entry wins") << twice << "Password" << 0 << "first";
    QTest::newRow("name without regard to case") << QStringList{"SERVER=srv"} << "Server" << 0 << "srv";
    // Blanks, the tab, the 0x01 and the CR all go from the two ends, which leaves "srv".
    QTest::newRow("value trimmed of spaces and controls")
        << QStringList{QString("Server= \t srv \x01\r")} << "server" << 0 << "srv";
    QTest::newRow("inner spaces kept") << QStringList{"ODBCDriver= SQL Server "} << "ODBCDriver" << 0 << "SQL Server";
    QTest::newRow("value after the first =") << QStringList{"ODBCAdvanced=MARS_Connection=yes;Server=x"}
                                             << "ODBCAdvanced" << 0 << "MARS_Connection=yes;Server=x";
    // The index counts positions in the whole list, including the skipped entry, so the match is
    // at 1.
    QTest::newRow("entry without = never found") << QStringList{"Server", "Server=srv"} << "Server" << 1 << "srv";
    QTest::newRow("name is not trimmed") << QStringList{" Server=srv"} << "Server" << -1 << "";
    // The first match decides even when its value is empty; "later" is not used as a fallback.
    QTest::newRow("empty value") << QStringList{"Server=", "Server=later"} << "Server" << 0 << "";
    // An absent name and an empty value both read as "", so only indexOf() and contains() tell
    // them apart.
    QTest::newRow("absent") << QStringList{"Database=Tavik"} << "Server" << -1 << "";
    QTest::newRow("prefix is no match") << QStringList{"ServerName=x"} << "Server" << -1 << "";
}

void TestConnectionFile::lookup()
{
    QFETCH(QStringList, params);
    QFETCH(QString, name);
    QFETCH(int, index);
    QFETCH(QString, value);
    QCOMPARE(ConnectionParams::indexOf(params, name), index);
    QCOMPARE(ConnectionParams::contains(params, name), index >= 0);
    QCOMPARE(ConnectionParams::value(params, name), value);
}

QTEST_GUILESS_MAIN(TestConnectionFile)
#include "tst_connectionfile.moc"
