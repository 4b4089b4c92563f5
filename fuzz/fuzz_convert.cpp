// StrToInt, DecimalStrToInt and HexToTColor against a reference that reads
// the rule literally: optional sign and decimal digits, or "$" and
// hexadecimal digits, the value within 32 bits; anything else fails with the
// platform's message, a long text cut short in it.
#include "core/AppError.h"
#include "core/funclib.h"
#include "fuzz/FuzzSupport.h"

#include <optional>

namespace {

// Compares raw code units, so digits of other scripts, such as full-width ones, give -1 and do not
// count as hexadecimal.
int hexValue(QChar c)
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

// Digits after leading zeros, so a long text does not overflow the reference.
std::optional<qint64> decimalReference(const QString &text)
{
    int i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');
    // True for an empty text and for a lone sign; both fail because no digit follows.
    if (i == text.size())
        return std::nullopt;
    qint64 v = 0;
    for (; i < text.size(); ++i) {
        const ushort u = text[i].unicode();
        if (u < '0' || u > '9')
            return std::nullopt;
        // Growth stops once v passes 10000000000, so v stays at or below 100000000009, already out
        // of range. The loop still runs on, since a later non-digit must be noticed.
        if (v <= 10000000000LL)
            v = v * 10 + (u - '0');
    }
    // The sign goes on before the range test because the range is lopsided: -2147483648 passes,
    // 2147483648 does not.
    v = negative ? -v : v;
    if (v < -2147483648LL || v > 2147483647LL)
        return std::nullopt;
    return v;
}

std::optional<qint64> hexReference(const QString &text)
{
    if (!text.startsWith(QLatin1Char('$')) || text.size() < 2)
        return std::nullopt;
    qint64 v = 0;
    for (int i = 1; i < text.size(); ++i) {
        const int d = hexValue(text[i]);
        if (d < 0)
            return std::nullopt;
        if (v <= 0xFFFFFFFFLL)
            v = v * 16 + d;
    }
    if (v > 0xFFFFFFFFLL)
        return std::nullopt;
    // The 32 bits are reread as signed: $7FFFFFFF stays 2147483647, $FFFFFFFF becomes -1.
    return qint64(qint32(quint32(v)));
}

template<typename F>
void checkInteger(const char *what, F convert, const QString &text, std::optional<qint64> expected)
{
    try {
        const int got = convert(text);
        if (!expected || *expected != got)
            fuzzFail(what, text, QString::number(got));
    } catch (const ConvertError &e) {
        if (expected)
            fuzzFail(what, text, e.message());
        if (e.message() != QStringLiteral("'%1' is not a valid integer value").arg(elided(text)))
            fuzzFail(what, text, e.message());
    }
}

void checkColor(const QString &text)
{
    TColor expected = 0;
    QString failing;
    // Pairs start at offsets 3, 5 and 7, the first landing in the low byte: 10, 20, 30 give
    // 0x302010. The first bad pair ends the loop, as its text is the one the error must name. Past
    // the end of the text, digits is empty and failing becomes a bare "$".
    for (int c = 0; c < 3 && failing.isNull(); ++c) {
        const QString digits = text.mid(3 + 2 * c, 2);
        const auto v = hexReference(QLatin1Char('$') + digits);
        if (!v || *v > 255)
            failing = QLatin1Char('$') + digits;
        else
            expected |= TColor(*v) << (8 * c);
    }
    try {
        const TColor got = HexToTColor(text);
        if (!failing.isNull() || got != expected || got > 0xFFFFFF)
            fuzzFail("HexToTColor", text, QString::number(got));
    } catch (const ConvertError &e) {
        if (failing.isNull() || e.message() != QStringLiteral("'%1' is not a valid integer value").arg(failing))
            fuzzFail("HexToTColor error", text, e.message());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = fuzzText(data, size);
    const auto decimal = decimalReference(text);
    // Only StrToInt takes the "$" form; for DecimalStrToInt the same text must fail, as
    // decimalReference stops at the "$".
    checkInteger("StrToInt", StrToInt, text, text.startsWith(QLatin1Char('$')) ? hexReference(text) : decimal);
    checkInteger("DecimalStrToInt", DecimalStrToInt, text, decimal);
    checkColor(text);
    return 0;
}
