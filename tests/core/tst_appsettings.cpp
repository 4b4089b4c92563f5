/*
 * Checks which values AppSettings::load() takes from the settings file in a folder, and what it
 * logs about input it cannot use. Except for the missing-file case, the tests write raw bytes into
 * a temporary folder, load from there and compare the returned fields. Tests that also look at the
 * log go through loadLogged(), which keeps the log open only during the load, so its text comes
 * from that load alone. The rule throughout is that an unusable number falls back to its own
 * default, while an unreadable encoding gives defaults for the whole file.
 */
#include "core/AppLog.h"
#include "core/AppSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestAppSettings : public QObject
{
    Q_OBJECT
private slots:
    void missingFileGivesDefaults();
    void values_data();
    void values();
    void numbers_data();
    void numbers();
    void badNumbersAreLogged_data();
    void badNumbersAreLogged();
    void encodingsTheReaderCannotRead_data();
    void encodingsTheReaderCannotRead();

private:
    // Loads the file with bytes from a folder of its own and returns the
    // settings and what the log got meanwhile.
    static AppSettings loadLogged(const QByteArray &bytes, QString *log);
};

// QVERIFY returns without a value and so cannot be used in this function; a file that cannot be
// written ends the whole run through qFatal(). The log lies in the same temporary folder, so its
// text must be copied out before dir is destroyed on return.
AppSettings TestAppSettings::loadLogged(const QByteArray &bytes, QString *log)
{
    QTemporaryDir dir;
    QFile f(dir.filePath(AppSettings::fileName()));
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write the settings file");
    f.write(bytes);
    // Writes are buffered, so without closing, load() could find an empty or partial file.
    f.close();
    const QString logPath = dir.filePath(QStringLiteral("zurivedur2.log"));
    AppLog::open(logPath);
    const AppSettings s = AppSettings::load(dir.path());
    AppLog::close();
    QFile l(logPath);
    // A text file: its lines end in CR LF on Windows.
    *log = l.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(l.readAll()) : QString();
    // The log names the file in the system's own notation.
    log->replace(QDir::toNativeSeparators(dir.filePath(AppSettings::fileName())),
                 QStringLiteral("<folder>/") + AppSettings::fileName());
    // On Windows the native path has backslashes and does not match dir.path(), which uses forward
    // slashes, so each form needs its own replacement. The folder's name differs in each run; with
    // it replaced, the expected lines can be fixed texts.
    log->replace(dir.path(), QStringLiteral("<folder>"));
    return s;
}

void TestAppSettings::missingFileGivesDefaults()
{
    QTemporaryDir dir;
    const AppSettings s = AppSettings::load(dir.path());
    // Compared with a default-constructed object, so the default name can change without touching
    // this test. The driver, host and numbers are spelled out and must be changed here as well.
    QCOMPARE(s.companyName, AppSettings().companyName);
    QCOMPARE(s.sqlServerOdbcDriver, QStringLiteral("FreeTDS"));
    QCOMPARE(s.developmentHost, QStringLiteral("localhost"));
    QVERIFY(s.customerServer.isEmpty());
    QVERIFY(s.customerUser.isEmpty());
    QVERIFY(s.customerPassword.isEmpty());
    QCOMPARE(s.minColumnWidth, 68);
    QCOMPARE(s.busyTimeoutSeconds, 5);
}

void TestAppSettings::values_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("server");
    // The C++ literal puts two backslashes into the file, and the INI escape makes one of them:
    // kundserver\SQLEXPRESS.
    QTest::newRow("instance") << QByteArray("Server=kundserver\\\\SQLEXPRESS") << "kundserver\\SQLEXPRESS";
    // INI readers such as QSettings take an unquoted comma as a list separator, giving
    // "kundserver" and "1433". The value has to come back whole with its comma, the same as the
    // quoted form in the next row.
    QTest::newRow("host and port unquoted") << QByteArray("Server=kundserver,1433") << "kundserver,1433";
    QTest::newRow("host and port quoted") << QByteArray("Server=\"kundserver,1433\"") << "kundserver,1433";
}

void TestAppSettings::values()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, server);
    QTemporaryDir dir;
    QFile f(dir.filePath(AppSettings::fileName()));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The caption holds a comma and non-ASCII letters, and must arrive as companyName unchanged.
    // User follows the line under test, which shows that the line did not disturb the entry after
    // it.
    f.write("[Window]\nCaption=\"Plåt & Svets AB, Borås\"\n[CustomerProfile]\n" + line + "\nUser=planerare\n");
    f.close();
    const AppSettings s = AppSettings::load(dir.path());
    QCOMPARE(s.customerServer, server);
    QCOMPARE(s.customerUser, QStringLiteral("planerare"));
    QCOMPARE(s.companyName, QString::fromUtf8("Plåt & Svets AB, Borås"));
}

void TestAppSettings::numbers_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("minColumnWidth");
    QTest::addColumn<int>("busyTimeout");
    QTest::newRow("set") << QByteArray("[Board]\nMinColumnWidth=90\n[Database]\nBusyTimeout=12\n") << 90 << 12;
    // Zero is a valid wait, so it must not be treated like a missing value, which would give 5.
    // The column width is absent and keeps 68.
    QTest::newRow("zero wait allowed") << QByteArray("[Database]\nBusyTimeout=0\n") << 68 << 0;
    QTest::newRow("not numbers keep defaults") << QByteArray("[Board]\nMinColumnWidth=wide\n[Database]\nBusyTimeout=x\n") << 68 << 5;
    // Each number has its own default: -3 gives 68 and -1 gives 5.
    QTest::newRow("negative keeps defaults") << QByteArray("[Board]\nMinColumnWidth=-3\n[Database]\nBusyTimeout=-1\n") << 68 << 5;
}

void TestAppSettings::numbers()
{
    QFETCH(QByteArray, text);
    QFETCH(int, minColumnWidth);
    QFETCH(int, busyTimeout);
    QTemporaryDir dir;
    QFile f(dir.filePath(AppSettings::fileName()));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    const AppSettings s = AppSettings::load(dir.path());
    QCOMPARE(s.minColumnWidth, minColumnWidth);
    QCOMPARE(s.busyTimeoutSeconds, busyTimeout);
}

// Each expected line names the section and key, quotes the value as it stands in the file and
// gives the number used instead.
void TestAppSettings::badNumbersAreLogged_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("busyTimeout");
    QTest::addColumn<int>("minColumnWidth");
    QTest::addColumn<QString>("logged"); // "" for no line
    QTest::newRow("not a number") << QByteArray("[Database]\nBusyTimeout=fem\n") << 5 << 68
                                  << "Settings: [Database] BusyTimeout \"fem\" is not a whole number of seconds of 0 or more; 5 is used";
    QTest::newRow("negative") << QByteArray("[Database]\nBusyTimeout=-1\n") << 5 << 68
                              << "Settings: [Database] BusyTimeout \"-1\" is not a whole number of seconds of 0 or more; 5 is used";
    // The comma makes this a list to an INI reader, yet the log must show "2,5" in full, and
    // neither 2 nor 25 may be used.
    QTest::newRow("decimal comma") << QByteArray("[Database]\nBusyTimeout=2,5\n") << 5 << 68
                                   << "Settings: [Database] BusyTimeout \"2,5\" is not a whole number of seconds of 0 or more; 5 is used";
    // The value is beyond the 2147483647 that a 32-bit int can hold; it must be refused, not
    // wrapped or cut to another number.
    QTest::newRow("too wide for a number") << QByteArray("[Database]\nBusyTimeout=99999999999\n") << 5 << 68
                                           << "Settings: [Database] BusyTimeout \"99999999999\" is not a whole number of seconds of 0 or more; 5 is used";
    // The lowest width is 1 while the lowest timeout is 0, so the same zero is refused here and
    // accepted in the next row.
    QTest::newRow("column width") << QByteArray("[Board]\nMinColumnWidth=0\n") << 5 << 68
                                  << "Settings: [Board] MinColumnWidth \"0\" is not a whole number of pixels of 1 or more; 68 is used";
    QTest::newRow("good values") << QByteArray("[Database]\nBusyTimeout=0\n[Board]\nMinColumnWidth=80\n") << 0 << 80 << "";
    // A missing entry is no mistake: the defaults apply without a log line.
    QTest::newRow("entries missing") << QByteArray("[Window]\nCaption=X\n") << 5 << 68 << "";
}

void TestAppSettings::badNumbersAreLogged()
{
    QFETCH(QByteArray, text);
    QFETCH(int, busyTimeout);
    QFETCH(int, minColumnWidth);
    QFETCH(QString, logged);
    QString log;
    const AppSettings s = loadLogged(text, &log);
    QCOMPARE(s.busyTimeoutSeconds, busyTimeout);
    QCOMPARE(s.minColumnWidth, minColumnWidth);
    // Opening the log writes nothing itself, so a load without complaints leaves it empty.
    // Otherwise exactly one line break is allowed, so a bad value is reported once and nothing
    // else is.
    if (logged.isEmpty())
        QCOMPARE(log, QString());
    else
        QVERIFY2(log.endsWith(QStringLiteral("  ") + logged + QLatin1Char('\n')) && log.count(QLatin1Char('\n')) == 1,
                 qPrintable(log));
}

void TestAppSettings::encodingsTheReaderCannotRead_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("logged"); // "" when the file is read
    const QString text = QStringLiteral("[Window]\nCaption=Plåt AB\n[Database]\nBusyTimeout=9\n");
    auto utf16 = [&](bool bigEndian, bool bom) {
        // The mark is U+FEFF in the chosen byte order: FE FF for big-endian, FF FE for
        // little-endian.
        QByteArray b = bom ? (bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE")) : QByteArray();
        for (const QChar c : text) {
            const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xff);
            b += bigEndian ? QByteArray{hi, lo} : QByteArray{lo, hi};
        }
        return b;
    };
    // One text serves both byte orders. The file name is written out here and in the row without a
    // mark, so both must follow a change to AppSettings::fileName().
    const QString bomLine = QStringLiteral("Settings: <folder>/Zurivedur2.ini is written in UTF-16 (it begins with a UTF-16 "
                                           "byte-order mark), which cannot be read; defaults used. Save it as UTF-8.");
    QTest::newRow("UTF-16 LE with its mark") << utf16(false, true) << bomLine;
    QTest::newRow("UTF-16 BE with its mark") << utf16(true, true) << bomLine;
    // Without a mark only the NUL characters give the file away, so a different line is expected,
    // one that says what was found.
    QTest::newRow("UTF-16 without a mark") << utf16(false, false)
        << "Settings: <folder>/Zurivedur2.ini is not plain text (it holds NUL characters, as UTF-16 does), which cannot be "
           "read; defaults used. Save it as UTF-8.";
    QTest::newRow("UTF-8") << text.toUtf8() << "";
    // The three mark bytes stand before "[Window]" and must be skipped; taken as part of that
    // line, they could hide the section and lose the caption.
    QTest::newRow("UTF-8 with its mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8() << "";
}

void TestAppSettings::encodingsTheReaderCannotRead()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, logged);
    QString log;
    const AppSettings s = loadLogged(bytes, &log);
    if (logged.isEmpty()) {
        QCOMPARE(log, QString());
        QCOMPARE(s.companyName, QString::fromUtf8("Plåt AB"));
        QCOMPARE(s.busyTimeoutSeconds, 9);
        return;
    }
    // Defaults throughout, and the log says why.
    QCOMPARE(s.companyName, AppSettings().companyName);
    // The file says 9, so 5 shows that nothing was taken from it.
    QCOMPARE(s.busyTimeoutSeconds, 5);
    QVERIFY2(log.endsWith(QStringLiteral("  ") + logged + QLatin1Char('\n')), qPrintable(log));
}

// No application object is created, so neither load() nor the log may depend on one here.
QTEST_APPLESS_MAIN(TestAppSettings)
#include "tst_appsettings.moc"
