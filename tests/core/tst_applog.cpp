/*
 * Exercises the application log by writing entries and reading the file back from a temporary
 * folder of each test's own. AppLog is shared by the whole process: the open file and the
 * registered secrets outlive a test function, so every test opens its own path and cleanup()
 * resets both. Shown messages take a second route, from showMessage() to the log and to the
 * installed RecordingMessageSink, so both ends can be compared.
 */
#include "core/AppLog.h"
#include "tests/common/RecordingMessageSink.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class TestAppLog : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();

    void appendsTimeStampedLines();
    void messagesShownAreLogged();
    void secretsAreNeverWritten_data();
    void secretsAreNeverWritten();
    void rotatesAtOneMegabyte();
    void fullLogIsRotatedWhenOpened();
    void unwritableLogIsDropped();
    void longEntriesAreCut();

private:
    static QString read(const QString &path);
};

// QtTest finds this slot by its name and runs it after each test function and data row, also when
// a check has failed and returned early.
void TestAppLog::cleanup()
{
    AppLog::close();
    AppLog::clearSecrets();
}

// A file that cannot be opened gives an empty string, which fails the callers' content checks.
// Some tests call this while the log is still open, so an entry must have reached the file when
// write() returns.
QString TestAppLog::read(const QString &path)
{
    // A text file: its lines end in CR LF on Windows.
    QFile f(path);
    return f.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(f.readAll()) : QString();
}

void TestAppLog::appendsTimeStampedLines()
{
    QTemporaryDir dir;
    // Neither a nor b exists yet, so open() has to create the folders on the way.
    const QString path = dir.filePath(QStringLiteral("a/b/zurivedur2.log"));
    QVERIFY(AppLog::open(path));
    QVERIFY(AppLog::isOpen());
    AppLog::write(QStringLiteral("first"));
    AppLog::close();
    QVERIFY(AppLog::open(path));
    AppLog::write(QStringLiteral("second\nover two lines"));
    AppLog::close();
    // With no log open this must do nothing; a trace of it would change the line count.
    AppLog::write(QStringLiteral("after close"));

    const QStringList lines = read(path).split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 4); // three lines and the final line break
    const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}  "));
    QVERIFY(stamp.match(lines.at(0)).hasMatch());
    QVERIFY(lines.at(0).endsWith(QLatin1String("  first")));
    QVERIFY(lines.at(1).endsWith(QLatin1String("  second")));
    // A continuation line gets four spaces instead of a stamp, so it cannot be mistaken for a new
    // entry.
    QCOMPARE(lines.at(2), QStringLiteral("    over two lines"));
    QCOMPARE(lines.at(3), QString());
}

void TestAppLog::messagesShownAreLogged()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("zurivedur2.log"));
    QVERIFY(AppLog::open(path));
    RecordingMessageSink sink;
    // The non-ASCII letter also checks that the log is written as UTF-8, which read() decodes.
    showMessage(QString::fromUtf8("Inga inoggningsparameter är angivna"));
    QCOMPARE(sink.messages.size(), 1);
    QVERIFY(read(path).contains(QString::fromUtf8("  Message: Inga inoggningsparameter är angivna\n")));
}

void TestAppLog::secretsAreNeverWritten_data()
{
    QTest::addColumn<QStringList>("secrets");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written");
    QTest::newRow("password") << QStringList{"Hemligt-1"} << "login failed for Hemligt-1 here"
                              << "login failed for **** here";
    // The password is also part of the connection string. Replacing it first would leave PWD=****
    // in the text and the longer secret would no longer match, so the longer one must go first,
    // whatever the order of registration.
    QTest::newRow("connection string first")
        << QStringList{"Hemligt-1", "DRIVER={FreeTDS};SERVER=h;UID=u;PWD=Hemligt-1"}
        << "cannot open DRIVER={FreeTDS};SERVER=h;UID=u;PWD=Hemligt-1 now" << "cannot open <connection string> now";
    // Nothing is registered here: the value is hidden because of the attribute's name, up to the
    // semicolon.
    QTest::newRow("attribute, unknown value") << QStringList{} << "x PWD=abc;UID=u" << "x PWD=****;UID=u";
    // Inside braces a semicolon does not end the value and }} stands for one brace, so {a;b}}c} is
    // hidden as a whole and " end" stays.
    QTest::newRow("braced attribute") << QStringList{} << "Password = {a;b}}c} end" << "Password = **** end";
    // Replacing so short a secret everywhere would also spoil ordinary words, "table" becoming
    // "t****le".
    QTest::newRow("short value only as attribute") << QStringList{"ab"} << "table ab PWD=ab" << "table ab PWD=****";
    // The value is an opening brace and half a surrogate pair, which is not valid UTF-16. The
    // attribute must still be found and hidden up to its closing brace.
    QTest::newRow("braced attribute with an unpaired surrogate")
        << QStringList{"{" + QString(QChar(0xDC4C))} << "x PWD={{" + QString(QChar(0xDC4C)) + "}; end"
        << "x PWD=****; end";
}

void TestAppLog::secretsAreNeverWritten()
{
    QFETCH(QStringList, secrets);
    QFETCH(QString, text);
    QFETCH(QString, written);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("zurivedur2.log"));
    QVERIFY(AppLog::open(path));
    for (const QString &s : secrets)
        AppLog::addSecret(s, s.startsWith(QLatin1String("DRIVER")) ? QStringLiteral("<connection string>")
                                                                   : QStringLiteral("****"));
    AppLog::write(text);
    // scrub() and write() must agree, so both are held against the same expected text.
    QCOMPARE(AppLog::scrub(text), written);
    QVERIFY(read(path).endsWith(QStringLiteral("  ") + written + QLatin1Char('\n')));
}

void TestAppLog::rotatesAtOneMegabyte()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("zurivedur2.log"));
    QVERIFY(AppLog::open(path));
    const QString line(1000, QLatin1Char('x'));
    int written = 0;
    // An entry takes a little over 1000 bytes, so 2000 turns write about two million; the bound
    // ends the loop if rotation never happens.
    while (!QFile::exists(path + QStringLiteral(".1")) && written < 2000) {
        AppLog::write(QStringLiteral("%1 %2").arg(written).arg(line));
        ++written;
    }
    QVERIFY(QFile::exists(path + QStringLiteral(".1")));
    QVERIFY(QFileInfo(path + QStringLiteral(".1")).size() >= AppLog::rotateSize);
    // The old file may pass the limit only by the entry that reached it, and 2000 leaves room for
    // one with its stamp.
    QVERIFY(QFileInfo(path + QStringLiteral(".1")).size() < AppLog::rotateSize + 2000);
    AppLog::write(QStringLiteral("after rotation"));
    const QString current = read(path);
    QVERIFY(current.size() < 2000);
    QVERIFY(current.contains(QLatin1String("after rotation")));
    QVERIFY(AppLog::isOpen());
}

void TestAppLog::fullLogIsRotatedWhenOpened()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("zurivedur2.log"));
    {
        QFile old(path + QStringLiteral(".1"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        // Only one old file is kept, so this text must give way to the full log.
        old.write("oldest\n");
        QFile full(path);
        QVERIFY(full.open(QIODevice::WriteOnly));
        // Exactly the limit already counts as full.
        full.write(QByteArray(AppLog::rotateSize, 'y'));
    }
    QVERIFY(AppLog::open(path));
    AppLog::write(QStringLiteral("new run"));
    // Equality shows that "oldest" was replaced and that "new run" was not added before the move.
    QCOMPARE(QFileInfo(path + QStringLiteral(".1")).size(), AppLog::rotateSize);
    QVERIFY(read(path).endsWith(QLatin1String("  new run\n")));
}

void TestAppLog::unwritableLogIsDropped()
{
    QTemporaryDir dir;
    // A plain file stands where a folder is needed, so creating the log's path fails whatever
    // rights the user has.
    const QString blocker = dir.filePath(QStringLiteral("blocker"));
    {
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QVERIFY(!AppLog::open(blocker + QStringLiteral("/zurivedur2.log")));
    QVERIFY(!AppLog::isOpen());
    RecordingMessageSink sink;
    AppLog::write(QStringLiteral("nothing"));
    showMessage(QStringLiteral("still shown"));
    QCOMPARE(sink.messages, QStringList{QStringLiteral("still shown")});
    QCOMPARE(QFileInfo(blocker).size(), 0);
}

// A value of megabytes (a damaged connection file) neither pushes the log's
// history out nor reaches a message box whole; a secret is hidden before
// the cut, so no part of one is left at the end.
void TestAppLog::longEntriesAreCut()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("zurivedur2.log"));
    QVERIFY(AppLog::open(path));
    AppLog::write(QStringLiteral("earlier"));
    // Written whole, this would pass the rotation limit and move "earlier" into the ".1" file.
    const QString huge(5 * 1024 * 1024, QLatin1Char('v'));
    RecordingMessageSink sink;
    showMessage(QStringLiteral("TavikConnection-Exception:") + huge);
    QCOMPARE(sink.messages.size(), 1);
    // The limit includes the ellipsis that marks the cut.
    QCOMPARE(sink.messages.first().size(), maxMessageLength);
    QVERIFY(sink.messages.first().startsWith(QLatin1String("TavikConnection-Exception:vvv")));
    QVERIFY(sink.messages.first().endsWith(QChar(0x2026)));

    const QString secret = QStringLiteral("Hemligt-Losen-12345");
    AppLog::addSecret(secret);
    // The secret starts five characters before the limit. Hidden first, it becomes four asterisks,
    // one character is left for the ellipsis and " end" falls away; cut first, the entry would end
    // in the secret's first letters.
    AppLog::write(QString(int(AppLog::maxEntryLength) - 5, QLatin1Char('a')) + secret + QStringLiteral(" end"));

    QVERIFY(!QFile::exists(path + QStringLiteral(".1")));
    const QStringList lines = read(path).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.at(0).endsWith(QLatin1String("  earlier")));
    // The stamp and its two spaces take 25 characters, which the entry limit does not count; the
    // "Message: " prefix is counted.
    const int stamp = int(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz  ").size());
    QCOMPARE(lines.at(1).size() - stamp, AppLog::maxEntryLength);
    QVERIFY(lines.at(1).contains(QLatin1String("Message: TavikConnection-Exception:vvv")));
    QVERIFY(lines.at(2).endsWith(QStringLiteral("aaaa****") + QChar(0x2026)));
    QVERIFY(!lines.at(2).contains(QLatin1String("Hemli")));
}

// Runs with a QCoreApplication and no GUI, so no display is needed.
QTEST_GUILESS_MAIN(TestAppLog)
#include "tst_applog.moc"
