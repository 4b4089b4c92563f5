/*
 * Converts between text and numbers, colours and date-times, and makes text fit for display and
 * storage. Date-times are built by wallClock() with the UTC spec, so no daylight-saving change
 * shifts them. TryStrToDateTime() tries two exact, cheap forms first, then the locale's date, the
 * ISO form and a bare time; StrToDateTime() wraps it and throws instead of returning false. Text
 * that cannot be converted is passed through elided() before it goes into an error message.
 */
#include "core/funclib.h"

#include "core/AppError.h"
#include "core/Clock.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

// Only the date of datum is used; its time of day is not carried over.
QDateTime AddDay(const QDateTime &datum, int days)
{
    return wallClock(datum.date()).addDays(days);
}

namespace {
[[noreturn]] void throwNotInteger(const QString &text)
{
    throw ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(elided(text)));
}

int hexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}
}

// "$" introduces hexadecimal; other text is read as decimal. Nothing is trimmed, so a space
// anywhere is an error.
int StrToInt(const QString &text)
{
    if (text.startsWith(QLatin1Char('$'))) {
        if (text.size() < 2)
            throwNotInteger(text);
        // Leading zeros count for nothing: only the value must fit 32 bits.
        quint64 value = 0;
        for (int i = 1; i < text.size(); ++i) {
            const int d = hexDigit(text.at(i));
            if (d < 0)
                throwNotInteger(text);
            value = value * 16 + d;
            // Checked after every digit, so value stays far below the 64-bit limit however long
            // the text is.
            if (value > 0xFFFFFFFFull)
                throwNotInteger(text);
        }
        // The 32 bits are taken as they stand: "$FFFFFFFF" gives -1.
        return static_cast<int>(static_cast<quint32>(value));
    }
    return DecimalStrToInt(text);
}

int DecimalStrToInt(const QString &text)
{
    int i = 0;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    if (i >= text.size())
        throwNotInteger(text);
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const ushort u = text.at(i).unicode();
        if (u < '0' || u > '9')
            throwNotInteger(text);
        value = value * 10 + (u - '0');
        // One more than the largest int is let through here, since it is the magnitude of
        // -2147483648. The sign is applied afterwards, and the check below then refuses a positive
        // 2147483648.
        if (value > 2147483648LL)
            throwNotInteger(text);
    }
    if (negative)
        value = -value;
    if (value > 2147483647LL)
        throwNotInteger(text);
    return static_cast<int>(value);
}

// The first pair of digits lands in the lowest byte: "$00112233" gives 0x332211. Text too short to
// reach a pair leaves "$" alone, which StrToInt() refuses with a ConvertError.
TColor HexToTColor(const QString &sColor)
{
    // 1-based positions 4, 6 and 8 are indexes 3, 5 and 7.
    TColor result = 0;
    const int starts[3] = {3, 5, 7};
    for (int c = 0; c < 3; ++c) {
        const QString digits = sColor.mid(starts[c], 2);
        const int component = StrToInt(QLatin1Char('$') + digits);
        result |= static_cast<TColor>(component) << (8 * c);
    }
    return result;
}

int RoundHalfEven(double value)
{
    return static_cast<int>(std::nearbyint(value));
}

// Near New Year the week may belong to the neighbouring year: 2021-01-01 gives 53. An invalid date
// gives 0.
int IsoWeek(const QDate &date)
{
    return date.weekNumber();
}

// The day that a time without a date is placed on; TryStrToDateTime() gives "7:30" as 1899-12-30
// 07:30.
QDate dayZero()
{
    return QDate(1899, 12, 30);
}

QDateTime wallClock(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, Qt::UTC);
}

namespace {

struct TimeParts
{
    int h = 0, m = 0, s = 0, ms = 0;
};

// "H:mm[:ss[.zzz]]" with an optional AM/PM; sep is the locale's time separator.
bool parseTime(const QString &text, const QString &sep, TimeParts *out)
{
    static const QString pattern = QStringLiteral(
        "^(\\d{1,2})%1(\\d{1,2})(?:%1(\\d{1,2})(?:[.,](\\d{1,3}))?)?\\s*(?:([AaPp])\\.?[Mm]\\.?)?$");
    // The separator is escaped because a locale may use ".", which would otherwise match any
    // character.
    const QRegularExpression re(pattern.arg(QRegularExpression::escape(sep)));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return false;
    TimeParts t;
    t.h = m.captured(1).toInt();
    t.m = m.captured(2).toInt();
    t.s = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
    // The digits are a decimal fraction, so they are padded on the right: ".5" is 500 ms, not 5.
    t.ms = m.captured(4).isEmpty() ? 0 : m.captured(4).leftJustified(3, QLatin1Char('0')).toInt();
    const QString ampm = m.captured(5).toUpper();
    if (!ampm.isEmpty()) {
        // With AM or PM the hour must be 1 to 12. "12:30 AM" becomes 0:30, "12:30 PM" stays 12:30
        // and "1:05 PM" becomes 13:05.
        if (t.h < 1 || t.h > 12)
            return false;
        if (ampm == QLatin1String("A") && t.h == 12)
            t.h = 0;
        else if (ampm == QLatin1String("P") && t.h != 12)
            t.h += 12;
    }
    if (t.h > 23 || t.m > 59 || t.s > 59)
        return false;
    *out = t;
    return true;
}

// Takes the first character of the short time format that is neither a letter nor a space: "HH:mm"
// gives ":" and "HH.mm" gives ".".
QString timeSeparator(const QLocale &locale)
{
    const QString fmt = locale.timeFormat(QLocale::ShortFormat);
    for (QChar c : fmt) {
        if (!c.isLetter() && !c.isSpace())
            return QString(c);
    }
    return QStringLiteral(":");
}

int expandYear(int year, int digits)
{
    if (digits > 2)
        return year;
    // Two-digit years fall within fifty years of today.
    const int now = Clock::today().year();
    // Starts in the current century and moves by one if needed. With 2024 as the current year, 74
    // stays 2074, while 75 gives 2075, which is beyond 2074 and becomes 1975.
    int y = (now / 100) * 100 + year;
    if (y > now + 50)
        y -= 100;
    else if (y <= now - 50)
        y += 100;
    return y;
}

// A numeric date in the order of the locale's short format (d, M, y with one
// separator); returns the rest of the text after the date.
bool parseNumericDate(const QString &text, const QString &format, QDate *date, QString *rest)
{
    QString order;
    QString sep;
    for (int i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('d') || c == QLatin1Char('M') || c == QLatin1Char('y')) {
            // A run of the same letter counts once, so "yyyy-MM-dd" gives the order "yMd" and the
            // separator "-".
            if (order.isEmpty() || order.back() != c)
                order.append(c);
        } else if (sep.isEmpty() && !c.isLetter()) {
            sep = c;
        }
    }
    // Formats with month names are left to the caller, which matches them word by word.
    if (order.size() != 3 || sep.isEmpty() || format.contains(QLatin1String("MMM")))
        return false;
    const QString s = QRegularExpression::escape(sep);
    // The lookahead demands white space or the end after the third group, so a date with further
    // characters attached is not half accepted.
    const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,4})%1(\\d{1,4})%1(\\d{1,4})(?=\\s|$)").arg(s));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return false;
    int d = 0, mo = 0, y = 0, yDigits = 0;
    for (int i = 0; i < 3; ++i) {
        const QString part = m.captured(i + 1);
        const int v = part.toInt();
        switch (order.at(i).unicode()) {
        // The length is tested as well as the value, so a four-digit group cannot pass as a day or
        // month; the year keeps its digit count for expandYear().
        case 'd': if (part.size() > 2) return false; d = v; break;
        case 'M': if (part.size() > 2) return false; mo = v; break;
        default: y = v; yDigits = part.size(); break;
        }
    }
    const QDate result(expandYear(y, yDigits), mo, d);
    if (!result.isValid())
        return false;
    *date = result;
    *rest = text.mid(m.capturedEnd(0));
    return true;
}

bool parseIso(const QString &text, QDateTime *result)
{
    // Unlike the fast form, this takes one-digit months and days, a "T" before the time, a
    // fraction of a second and surrounding spaces.
    static const QRegularExpression re(QStringLiteral(
        "^\\s*(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:[ T](\\d{1,2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,3}))?)?)?\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return false;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return false;
    QTime time(0, 0);
    if (!m.captured(4).isEmpty()) {
        const int ms = m.captured(7).isEmpty() ? 0 : m.captured(7).leftJustified(3, QLatin1Char('0')).toInt();
        time = QTime(m.captured(4).toInt(), m.captured(5).toInt(),
                     m.captured(6).isEmpty() ? 0 : m.captured(6).toInt(), ms);
        if (!time.isValid())
            return false;
    }
    *result = wallClock(date, time);
    return true;
}

} // namespace

namespace {

// "yyyy-MM-dd[ HH:mm[:ss]]" exactly, digit by digit: what the database holds
// almost always, read without the locale and regular-expression machinery.
// A four-digit first group can be no locale's day or month, so taking this
// form first gives what the full parse would give.
bool parseIsoFast(const QString &text, QDateTime *result)
{
    const int n = int(text.size());
    // The three lengths are those of the date alone, with minutes and with seconds. They also keep
    // the fixed indexes below within the text.
    if (n != 10 && n != 16 && n != 19)
        return false;
    const QChar *c = text.constData();
    auto digits = [c](int from, int count, int *value) {
        int v = 0;
        for (int i = from; i < from + count; ++i) {
            const ushort u = c[i].unicode();
            if (u < '0' || u > '9')
                return false;
            v = v * 10 + (u - '0');
        }
        *value = v;
        return true;
    };
    int y, mo, d, h = 0, mi = 0, sec = 0;
    if (!digits(0, 4, &y) || c[4] != QLatin1Char('-') || !digits(5, 2, &mo) || c[7] != QLatin1Char('-')
        || !digits(8, 2, &d))
        return false;
    if (n >= 16) {
        if (c[10] != QLatin1Char(' ') || !digits(11, 2, &h) || c[13] != QLatin1Char(':') || !digits(14, 2, &mi))
            return false;
        if (n == 19 && (c[16] != QLatin1Char(':') || !digits(17, 2, &sec)))
            return false;
    }
    const QDate date(y, mo, d);
    if (!date.isValid() || h > 23 || mi > 59 || sec > 59)
        return false;
    *result = wallClock(date, QTime(h, mi, sec));
    return true;
}

// "H:mm" or "HH:mm[:ss]" exactly: the working-hours tables hold times like
// this. No locale's date uses ":" and every locale's time is also tried with
// ":", so the full parse gives the same time on day zero.
bool parseClockFast(const QString &text, QDateTime *result)
{
    const int n = int(text.size());
    if (n < 4 || n > 8)
        return false;
    const QChar *c = text.constData();
    int fields[3] = {0, 0, 0};
    int field = 0, digits = 0;
    for (int i = 0; i < n; ++i) {
        const ushort u = c[i].unicode();
        if (u >= '0' && u <= '9') {
            fields[field] = fields[field] * 10 + (u - '0');
            if (++digits > 2)
                return false;
        } else if (u == ':' && field < 2 && (field == 0 ? digits >= 1 : digits == 2)) {
            ++field;
            digits = 0;
        } else {
            return false;
        }
    }
    // Needs at least one colon and two digits in the last group, so "7:30" passes while "7:30:"
    // does not.
    if (field == 0 || digits != 2 || fields[0] > 23 || fields[1] > 59 || fields[2] > 59)
        return false;
    *result = wallClock(dayZero(), QTime(fields[0], fields[1], fields[2]));
    return true;
}

}

// On false, *result is left untouched.
bool TryStrToDateTime(const QString &text, QDateTime *result)
{
    if (parseIsoFast(text, result) || parseClockFast(text, result))
        return true;
    const QLocale locale;
    const QString sep = timeSeparator(locale);
    const QString dateFormat = locale.dateFormat(QLocale::ShortFormat);

    QDate date;
    QString rest;
    bool haveDate = parseNumericDate(text, dateFormat, &date, &rest);
    if (!haveDate && dateFormat.contains(QLatin1String("MMM"))) {
        // Month names: try the leading words of the text as a whole date.
        const QStringList words = text.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // The format tells how many words make up the date: with "d MMM yyyy", the text "3 May
        // 2024 14:30" splits into a three-word date and the rest "14:30".
        const int formatWords = dateFormat.split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
        if (words.size() >= formatWords) {
            const QDate d = locale.toDate(words.mid(0, formatWords).join(QLatin1Char(' ')), dateFormat);
            // Qt reads "yyyy" with a minus sign as a year before Christ; the
            // storage form (and SQL Server) knows only years 1 to 9999.
            if (d.isValid() && d.year() >= 1) {
                date = d;
                rest = words.mid(formatWords).join(QLatin1Char(' '));
                haveDate = true;
            }
        }
    }
    if (haveDate) {
        if (rest.trimmed().isEmpty()) {
            *result = wallClock(date);
            return true;
        }
        TimeParts t;
        // A remainder that is no time is not yet an error: the ISO form below may still fit the
        // whole text.
        if (parseTime(rest, sep, &t)) {
            *result = wallClock(date, QTime(t.h, t.m, t.s, t.ms));
            return true;
        }
    }
    if (parseIso(text, result))
        return true;
    TimeParts t;
    // The locale's separator goes first, then ":", so "7:30" is understood even where times are
    // written "7.30".
    if (parseTime(text, sep, &t) || (sep != QLatin1String(":") && parseTime(text, QStringLiteral(":"), &t))) {
        *result = wallClock(dayZero(), QTime(t.h, t.m, t.s, t.ms));
        return true;
    }
    return false;
}

QDateTime StrToDateTime(const QString &text)
{
    QDateTime result;
    if (!TryStrToDateTime(text, &result))
        throw ConvertError(QStringLiteral("'%1' is not a valid date and time").arg(elided(text)));
    return result;
}

QString DateTimeToStorageText(const QDateTime &value)
{
    // Milliseconds are cut off, not rounded, and an invalid value gives an empty string. For
    // four-digit years the result is the 19-character form that parseIsoFast() reads back.
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Replaces each half of a surrogate pair that lacks its partner with U+FFFD. Valid pairs are
// stepped over as a unit, and the length does not change.
QString validUtf16Text(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (text.at(i).isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

QString elided(const QString &text, qsizetype maxLength)
{
    if (text.size() <= maxLength)
        return text;
    // One place is kept for the ellipsis: 2001 characters with a limit of 2000 become 1999 and the
    // ellipsis.
    qsizetype keep = qMax<qsizetype>(0, maxLength - 1);
    // A cut in the middle of a surrogate pair would leave an unpaired half, so the whole pair is
    // dropped and the result is one shorter.
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}
