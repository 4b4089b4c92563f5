/*
 * Checks the text, colour, number, date and week functions of core/funclib.h against tables of
 * inputs and expected results. Qt Test runs each function once per row of the _data slot that
 * shares its name, and QFETCH picks up the columns by name and type. Where a conversion can fail,
 * the row marks it with a flag, a negative number or an invalid QDateTime, and the test then
 * demands a ConvertError with the exact message. The default locale is shared by the whole
 * process, so the tests that change it rely on cleanup() to put it back.
 */
#include "core/AppError.h"
#include "core/funclib.h"

#include <QLocale>
#include <QTest>

// Qt Test finds the tests through the private slots and runs them in the order declared. A slot
// ending in _data is no test of its own: it fills the table for the slot named without the suffix,
// so the two must be renamed together.
class TestFunclib : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this after every data row, also a failed one, so a locale set for one row
    // cannot change how the next is read.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void addDay_data();
    void addDay();
    void hexToTColor_data();
    void hexToTColor();
    void strToInt_data();
    void strToInt();
    void decimalStrToInt_data();
    void decimalStrToInt();
    void roundHalfEven_data();
    void roundHalfEven();
    void isoWeek_data();
    void isoWeek();
    void strToDateTime_data();
    void strToDateTime();
    void storageTextReadsBack_data();
    void storageTextReadsBack();
    void elided_data();
    void elided();
};

// A time left out means midnight: dt(2026, 12, 19) is 00:00:00 on that day.
static QDateTime dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return wallClock(QDate(y, mo, d), QTime(h, mi, s));
}

// The time of day is dropped, not carried along: Friday 23:59 plus one day is Saturday 00:00, not
// Saturday 23:59. The row with 0 days starts at midnight already, and -1 from Monday 08:00 gives
// Sunday 00:00.
void TestFunclib::addDay_data()
{
    QTest::addColumn<QDateTime>("datum");
    QTest::addColumn<int>("days");
    QTest::addColumn<QDateTime>("expected");
    QTest::newRow("friday 23:59 +1") << dt(2026, 12, 18, 23, 59) << 1 << dt(2026, 12, 19);
    QTest::newRow("sunday 10:30 +1") << dt(2026, 12, 20, 10, 30) << 1 << dt(2026, 12, 21);
    QTest::newRow("monday 00:00 +0") << dt(2026, 12, 14) << 0 << dt(2026, 12, 14);
    QTest::newRow("monday -1") << dt(2026, 12, 14, 8, 0) << -1 << dt(2026, 12, 13);
    QTest::newRow("month end") << dt(2026, 4, 30, 12, 0) << 1 << dt(2026, 5, 1);
    QTest::newRow("year end") << dt(2026, 12, 31, 12, 0) << 1 << dt(2027, 1, 1);
    QTest::newRow("leap day") << dt(2028, 2, 28, 12, 0) << 1 << dt(2028, 2, 29);
    // In Central European time the clocks jump from 02:00 to 03:00 on this day, so 02:30 is a
    // reading the local clock never shows. The step must still land on the next calendar day.
    QTest::newRow("dst sunday") << dt(2026, 3, 29, 2, 30) << 1 << dt(2026, 3, 30);
}

void TestFunclib::addDay()
{
    QFETCH(QDateTime, datum);
    QFETCH(int, days);
    QFETCH(QDateTime, expected);
    QCOMPARE(AddDay(datum, days), expected);
    // Repeats the midnight rule apart from the table, so that a row with a wrong expected time
    // cannot hide a break of it.
    QCOMPARE(AddDay(datum, days).time(), QTime(0, 0));
}

// Characters 1 to 3 are skipped unread, then come two hex digits each for red, green and blue. Red
// is the lowest byte: 80, C0, E0 gives 128 + 192 * 256 + 224 * 65536 = 14729344.
void TestFunclib::hexToTColor_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("expected"); // -1: error
    QTest::addColumn<QString>("error");
    const qint64 c80C0E0 = 128 + 192 * 256 + 224 * 65536;
    QTest::newRow("nine characters") << "#0080C0E0" << c80C0E0 << "";
    QTest::newRow("any first three") << "xyz80C0E0" << c80C0E0 << "";
    QTest::newRow("lower case") << "#0080c0e0" << c80C0E0 << "";
    QTest::newRow("after ninth ignored") << "#0080C0E0ZZZ" << c80C0E0 << "";
    // Eight characters leave a single digit for blue, and "F" counts as 15, not as F0 or FF.
    QTest::newRow("eight characters: blue from one digit") << "#0080C0F" << qint64(128 + 192 * 256 + 15 * 65536) << "";
    // With seven characters the pairs shift: red reads "C0", green "E0" and blue nothing, so the
    // message shows the bare "$" put before each pair.
    QTest::newRow("seven characters fail on blue") << "#80C0E0" << qint64(-1) << "'$' is not a valid integer value";
    QTest::newRow("too short fails on red") << "#00" << qint64(-1) << "'$' is not a valid integer value";
    QTest::newRow("empty fails on red") << "" << qint64(-1) << "'$' is not a valid integer value";
    QTest::newRow("blank in green") << "#0080 0E0" << qint64(-1) << "'$ 0' is not a valid integer value";
    QTest::newRow("letter in red") << "#00G0C0E0" << qint64(-1) << "'$G0' is not a valid integer value";
    QTest::newRow("black") << "#00000000" << qint64(0) << "";
    QTest::newRow("white") << "#00FFFFFF" << qint64(0xFFFFFF) << "";
}

void TestFunclib::hexToTColor()
{
    QFETCH(QString, text);
    QFETCH(qint64, expected);
    QFETCH(QString, error);
    // Black is 0 and a valid colour, so only a negative number can mark an error row. The result
    // is cast to qint64 because QCOMPARE wants both sides of one type.
    if (expected >= 0) {
        QCOMPARE(qint64(HexToTColor(text)), expected);
        return;
    }
    try {
        HexToTColor(text);
        // QFAIL records the failure and returns from the slot, so an error row passes only by way
        // of the catch below.
        QFAIL("no error");
    } catch (const ConvertError &e) {
        QCOMPARE(e.message(), error);
    }
}

// Decimal text must fit a signed 32-bit int, while "$" starts a hex number that may use all 32
// bits. Blanks are refused, not trimmed.
void TestFunclib::strToInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("expected");
    QTest::newRow("plain") << "4711" << true << 4711;
    QTest::newRow("negative") << "-12" << true << -12;
    QTest::newRow("plus") << "+7" << true << 7;
    QTest::newRow("max") << "2147483647" << true << 2147483647;
    // Written as a subtraction because 2147483648 does not fit an int, and the minus sign is
    // applied only after the literal is read.
    QTest::newRow("min") << "-2147483648" << true << int(-2147483647 - 1);
    QTest::newRow("hex") << "$1F" << true << 31;
    // The 32 bits are taken as they stand, so FFFFFFFF is -1 and not an overflow.
    QTest::newRow("hex all bits") << "$FFFFFFFF" << true << -1;
    QTest::newRow("hex leading zeros") << "$000000001" << true << 1;
    // The value sets the limit, not the number of digits: leading zeros may run past eight digits,
    // but "$100000000" needs a 33rd bit and fails.
    QTest::newRow("hex many leading zeros") << "$0000000000000000007fffffff" << true << 2147483647;
    QTest::newRow("hex too large") << "$100000000" << false << 0;
    QTest::newRow("hex far too large") << "$FFFFFFFFFFFFFFFFFFFF" << false << 0;
    QTest::newRow("hex letter") << "$1G" << false << 0;
    QTest::newRow("overflow") << "2147483648" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("letter") << "12a" << false << 0;
    QTest::newRow("blank") << " 12" << false << 0;
    QTest::newRow("sign only") << "-" << false << 0;
    QTest::newRow("dollar only") << "$" << false << 0;
}

void TestFunclib::strToInt()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, expected);
    if (valid) {
        QCOMPARE(StrToInt(text), expected);
        return;
    }
    try {
        StrToInt(text);
        QFAIL("no error");
    } catch (const ConvertError &e) {
        QCOMPARE(e.message(), QStringLiteral("'%1' is not a valid integer value").arg(text));
    }
}

// Same limits and message as StrToInt, but without the hex form: "$64", which hex reading would
// turn into 100, is an error here.
void TestFunclib::decimalStrToInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("expected");
    QTest::newRow("plain") << "100" << true << 100;
    QTest::newRow("negative") << "-100" << true << -100;
    QTest::newRow("plus") << "+100" << true << 100;
    QTest::newRow("min") << "-2147483648" << true << int(-2147483647 - 1);
    QTest::newRow("hex") << "$64" << false << 0;
    QTest::newRow("dollar only") << "$" << false << 0;
    QTest::newRow("overflow") << "2147483648" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
}

void TestFunclib::decimalStrToInt()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, expected);
    if (valid) {
        QCOMPARE(DecimalStrToInt(text), expected);
        return;
    }
    try {
        DecimalStrToInt(text);
        QFAIL("no error");
    } catch (const ConvertError &e) {
        QCOMPARE(e.message(), QStringLiteral("'%1' is not a valid integer value").arg(text));
    }
}

// Exact halves go to the even neighbour: 12.5 gives 12, 37.5 gives 38, 87.5 gives 88 and 0.5 gives
// 0. Eighths are exact in binary, so these rows really hit the tie; 2/3 is ordinary rounding,
// 66.67 to 67.
void TestFunclib::roundHalfEven_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("1/8") << 100.0 / 8 << 12;
    QTest::newRow("3/8") << 3 * 100.0 / 8 << 38;
    QTest::newRow("7/8") << 7 * 100.0 / 8 << 88;
    QTest::newRow("2/3") << 2 * 100.0 / 3 << 67;
    QTest::newRow("0.5") << 0.5 << 0;
    QTest::newRow("1.5") << 1.5 << 2;
    QTest::newRow("100") << 100.0 << 100;
}

void TestFunclib::roundHalfEven()
{
    QFETCH(double, value);
    QFETCH(int, expected);
    QCOMPARE(RoundHalfEven(value), expected);
}

// An ISO week belongs to the year that holds its Thursday. Monday 2024-12-30 is followed by
// Thursday 2025-01-02 and so opens week 1, while the week of 2020-12-28 has its Thursday on
// December 31 and is week 53.
void TestFunclib::isoWeek_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("week");
    QTest::newRow("2024-12-30") << QDate(2024, 12, 30) << 1;
    QTest::newRow("2020-12-28") << QDate(2020, 12, 28) << 53;
    QTest::newRow("2021-01-04") << QDate(2021, 1, 4) << 1;
    QTest::newRow("2026-12-14") << QDate(2026, 12, 14) << 51;
}

void TestFunclib::isoWeek()
{
    QFETCH(QDate, date);
    QFETCH(int, week);
    QCOMPARE(IsoWeek(date), week);
}

void TestFunclib::strToDateTime_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected"); // invalid: error
    QTest::newRow("sv date time") << "sv_SE" << "2026-12-14 07:05" << dt(2026, 12, 14, 7, 5);
    QTest::newRow("sv date time seconds") << "sv_SE" << "2026-12-14 07:05:30" << dt(2026, 12, 14, 7, 5, 30);
    QTest::newRow("sv date only") << "sv_SE" << "2026-12-14" << dt(2026, 12, 14);
    // A time without a date falls on 1899-12-30, the day zero of OLE Automation dates.
    QTest::newRow("sv time only") << "sv_SE" << "07:00" << dt(1899, 12, 30, 7, 0);
    QTest::newRow("sv time 16:00") << "sv_SE" << "16:00" << dt(1899, 12, 30, 16, 0);
    QTest::newRow("us date time") << "en_US" << "12/14/2026 7:05 PM" << dt(2026, 12, 14, 19, 5);
    // The two-digit year must land in this century: 26 is 2026, not 1926.
    QTest::newRow("us short year") << "en_US" << "12/14/26" << dt(2026, 12, 14);
    // The ISO form is read whatever the locale's own date format is, which text kept in the
    // storage form depends on.
    QTest::newRow("us reads iso") << "en_US" << "2026-12-14 07:05:00" << dt(2026, 12, 14, 7, 5);
    QTest::newRow("C reads iso") << "C" << "2026-12-14 07:05:00" << dt(2026, 12, 14, 7, 5);
    QTest::newRow("C month name") << "C" << "14 Dec 2026 07:05" << dt(2026, 12, 14, 7, 5);
    QTest::newRow("C time only") << "C" << "07:10" << dt(1899, 12, 30, 7, 10);
    QTest::newRow("dst hour exists") << "sv_SE" << "2026-03-29 02:30" << dt(2026, 3, 29, 2, 30);
    QTest::newRow("not a date") << "sv_SE" << "igår" << QDateTime();
    QTest::newRow("empty") << "sv_SE" << "" << QDateTime();
    QTest::newRow("bad month") << "sv_SE" << "2026-13-01 07:00" << QDateTime();
    QTest::newRow("bad hour") << "sv_SE" << "25:00" << QDateTime();
    // Plain clock times, in locales with "." and ":" as the time separator.
    QTest::newRow("fi clock with colon") << "fi_FI" << "07:15" << dt(1899, 12, 30, 7, 15);
    QTest::newRow("fi clock with dot") << "fi_FI" << "7.15" << dt(1899, 12, 30, 7, 15);
    QTest::newRow("one-digit hour") << "sv_SE" << "7:30" << dt(1899, 12, 30, 7, 30);
    QTest::newRow("clock seconds") << "de_DE" << "23:59:59" << dt(1899, 12, 30, 23, 59, 59);
    QTest::newRow("one-digit minute") << "sv_SE" << "7:5" << dt(1899, 12, 30, 7, 5);
    QTest::newRow("clock padded") << "sv_SE" << " 07:00 " << dt(1899, 12, 30, 7, 0);
    QTest::newRow("hour 24") << "sv_SE" << "24:00" << QDateTime();
    QTest::newRow("minute 60") << "sv_SE" << "07:60" << QDateTime();
    QTest::newRow("three-digit hour") << "sv_SE" << "007:00" << QDateTime();
    QTest::newRow("clock ends in colon") << "sv_SE" << "07:00:" << QDateTime();
    QTest::newRow("trailing junk") << "sv_SE" << "2026-12-14 07:00 x" << QDateTime();
    // Years run from 1 to 9999. Zero and negative years are errors, even where the locale's format
    // could read them; the rows for year 1 and 9999 hold the borders.
    QTest::newRow("C negative year") << "C" << "4 Dec -2204" << QDateTime();
    QTest::newRow("C negative year with time") << "C" << "4 Dec -0001 07:00" << QDateTime();
    QTest::newRow("C year 1") << "C" << "1 Jan 0001 07:00" << dt(1, 1, 1, 7, 0);
    QTest::newRow("C year 9999") << "C" << "31 Dec 9999" << dt(9999, 12, 31);
    QTest::newRow("sv year zero") << "sv_SE" << "0000-01-01" << QDateTime();
}

void TestFunclib::strToDateTime()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    // Must come before the call under test, which takes no locale argument and is expected to
    // follow the default one.
    QLocale::setDefault(QLocale(locale));
    if (expected.isValid()) {
        QCOMPARE(StrToDateTime(text), expected);
        return;
    }
    try {
        StrToDateTime(text);
        QFAIL("no error");
    } catch (const ConvertError &e) {
        QCOMPARE(e.message(), QStringLiteral("'%1' is not a valid date and time").arg(text));
    }
}

// The storage text is the same in every locale tried, with the year padded to four digits, so year
// 1 is written "0001". The values are whole seconds, as the text has no place for a fraction.
void TestFunclib::storageTextReadsBack_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QDateTime>("value");
    QTest::addColumn<QString>("text");
    const QDateTime v = dt(2026, 12, 14, 7, 15);
    QTest::newRow("sv") << "sv_SE" << v << "2026-12-14 07:15:00";
    QTest::newRow("us") << "en_US" << v << "2026-12-14 07:15:00";
    QTest::newRow("C") << "C" << v << "2026-12-14 07:15:00";
    QTest::newRow("de") << "de_DE" << v << "2026-12-14 07:15:00";
    QTest::newRow("C first year") << "C" << dt(1, 1, 1, 7, 0) << "0001-01-01 07:00:00";
    QTest::newRow("us last year") << "en_US" << dt(9999, 12, 31, 23, 45) << "9999-12-31 23:45:00";
}

void TestFunclib::storageTextReadsBack()
{
    QFETCH(QString, locale);
    QFETCH(QDateTime, value);
    QFETCH(QString, text);
    QLocale::setDefault(QLocale(locale));
    QCOMPARE(DateTimeToStorageText(value), text);
    // The second half of the promise: what was written under a locale is read back under it as the
    // same value.
    QCOMPARE(StrToDateTime(DateTimeToStorageText(value)), value);
}

void TestFunclib::elided_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QString>("expected");
    const QString ellipsis(QChar(0x2026));
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two UTF-16 units
    QTest::newRow("shorter") << "abc" << 5 << "abc";
    QTest::newRow("exactly the length") << "abcde" << 5 << "abcde";
    QTest::newRow("one more") << "abcdef" << 5 << QString("abcd" + ellipsis);
    // Five units leave room for four and the ellipsis, but the fourth would be the first half of
    // the pair. The whole pair goes, and the result is only four units long.
    QTest::newRow("pair at the cut kept whole") << QString("abc" + pair + "xyz") << 5 << QString("abc" + ellipsis);
    QTest::newRow("pair before the cut") << QString("ab" + pair + "xyz") << 5 << QString("ab" + pair + ellipsis);
    QTest::newRow("empty") << "" << 5 << "";
}

void TestFunclib::elided()
{
    QFETCH(QString, text);
    QFETCH(int, maxLength);
    QFETCH(QString, expected);
    // The leading :: is needed, since plain elided would find the test slot of that name.
    const QString cut = ::elided(text, maxLength);
    QCOMPARE(cut, expected);
    QVERIFY(cut.size() <= maxLength);
    // A value of megabytes is cut to the default length for messages.
    const QString huge(5 * 1024 * 1024, QLatin1Char('x'));
    // The ellipsis counts towards the limit, and with no pair at the cut the result fills the
    // length exactly.
    QCOMPARE(::elided(huge).size(), kShownValueLength);
}

// Runs without an application object, so nothing tested here may need an event loop. The moc
// output is included below because the Q_OBJECT class is declared in this source and not in a
// header.
QTEST_APPLESS_MAIN(TestFunclib)
#include "tst_funclib.moc"
