/*
 * Converts strings, integers and date-times to TDS wire bytes and back. Writer appends to its own
 * byte array and builds wider integers from single bytes, so the host's byte order plays no part.
 * Reader only refers to the array it walks, so that array must outlive it. Its u8 and take check
 * the bounds and record a failure that stays set, so a caller can parse on and test ok()
 * afterwards.
 */
#include "tests/tdspeer/TdsWire.h"

#include <QTimeZone>

namespace TdsWire {

const char kCollation[5] = {0x0B, 0x04, char(0xD0), 0x00, 0x00};

namespace {
// Code page 1252 at 0x80..0x9F; 0 where the code page has no character.
const char16_t kCp1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};
}

// ASCII and U+00A0 to U+00FF keep their value; the rest is searched in the table, where U+20AC at
// index 0 becomes byte 0x80. A UTF-16 unit without a match becomes '?', so a surrogate pair gives
// two.
QByteArray toCp1252(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out.append(char(u));
            continue;
        }
        char mapped = '?';
        for (int i = 0; i < 32; ++i) {
            if (kCp1252High[i] && kCp1252High[i] == u)
                mapped = char(0x80 + i);
        }
        out.append(mapped);
    }
    return out;
}

QString fromCp1252(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const quint8 b = quint8(ch);
        if (b >= 0x80 && b < 0xA0)
            out.append(QChar(kCp1252High[b - 0x80] ? kCp1252High[b - 0x80] : u'?'));
        else
            out.append(QChar(b));
    }
    return out;
}

void Writer::u16(quint16 v)
{
    u8(v & 0xFF);
    u8(v >> 8);
}

void Writer::u16be(quint16 v)
{
    u8(v >> 8);
    u8(v & 0xFF);
}

void Writer::u32(quint32 v)
{
    u16(v & 0xFFFF);
    u16(v >> 16);
}

void Writer::u64(quint64 v)
{
    u32(quint32(v));
    u32(quint32(v >> 32));
}

void Writer::ucs2(const QString &s)
{
    for (QChar c : s)
        u16(c.unicode());
}

void Writer::bVarchar(const QString &s)
{
    u8(quint8(s.size()));
    ucs2(s);
}

void Writer::usVarchar(const QString &s)
{
    u16(quint16(s.size()));
    ucs2(s);
}

// A failed read also moves to the end, so loops on atEnd() still finish.
quint8 Reader::u8()
{
    if (m_pos + 1 > m_b.size()) {
        m_ok = false;
        m_pos = m_b.size();
        return 0;
    }
    return quint8(m_b.at(m_pos++));
}

// Bytes 34 12 give 0x1234. On short input the missing high bytes count as 0 and ok() turns false.
// n may be at most 8.
quint64 Reader::uN(int n)
{
    quint64 v = 0;
    for (int i = 0; i < n; ++i)
        v |= quint64(u8()) << (8 * i);
    return v;
}

quint16 Reader::u16() { return quint16(uN(2)); }
quint32 Reader::u32() { return quint32(uN(4)); }
quint64 Reader::u64() { return uN(8); }

QByteArray Reader::take(int n)
{
    if (n < 0 || m_pos + n > m_b.size()) {
        m_ok = false;
        m_pos = m_b.size();
        return QByteArray();
    }
    const QByteArray out = m_b.mid(m_pos, n);
    m_pos += n;
    return out;
}

QString Reader::ucs2(int chars)
{
    const QByteArray b = take(chars * 2);
    return QString(reinterpret_cast<const QChar *>(b.constData()), b.size() / 2);
}

QString Reader::bVarchar()
{
    return ucs2(u8());
}

// Adding 150 before dividing by 300 rounds to the nearest millisecond: tick 2 gives 2150 / 300 = 7
// ms, which dateTimeToDays turns back into tick 2.
QDateTime dateTimeFromDays(qint32 days, quint32 ticks)
{
    const QDate d = QDate(1900, 1, 1).addDays(days);
    const qint64 ms = (qint64(ticks) * 1000 + 150) / 300;
    return QDateTime(d, QTime(0, 0), Qt::UTC).addMSecs(ms);
}

void dateTimeToDays(const QDateTime &dt, qint32 *days, quint32 *ticks)
{
    *days = qint32(QDate(1900, 1, 1).daysTo(dt.date()));
    *ticks = quint32((qint64(dt.time().msecsSinceStartOfDay()) * 300 + 500) / 1000);
}

// The scale is the number of decimal digits of a second in time: at scale 7, 15000000 is 1500 ms.
// Digits finer than a millisecond are cut off.
QDateTime dateTime2FromParts(quint64 time, quint32 days, int scale)
{
    const QDate d = QDate(1, 1, 1).addDays(days);
    quint64 div = 1;
    for (int i = 0; i < scale; ++i)
        div *= 10;
    const qint64 ms = qint64(time * 1000 / div);
    return QDateTime(d, QTime(0, 0), Qt::UTC).addMSecs(ms);
}

void dateTime2ToParts(const QDateTime &dt, quint64 *time, quint32 *days)
{
    *days = quint32(QDate(1, 1, 1).daysTo(dt.date()));
    *time = quint64(dt.time().msecsSinceStartOfDay()) * 10000;
}
}
