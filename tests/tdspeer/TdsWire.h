#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// Byte-level pieces of TDS 7.4: a little-endian writer and reader, and the
// value encodings the peer reads and writes.
namespace TdsWire {

// Packet types (the first byte of a packet header).
enum PacketType : quint8 {
    SqlBatch = 0x01, Rpc = 0x03, TabularResult = 0x04, Attention = 0x06,
    TransactionManager = 0x0E, Login7 = 0x10, PreLogin = 0x12
};

// Token types.
enum Token : quint8 {
    ReturnStatus = 0x79, ColMetadata = 0x81, Error = 0xAA, Info = 0xAB, ReturnValue = 0xAC,
    LoginAck = 0xAD, Row = 0xD1, EnvChange = 0xE3, Done = 0xFD, DoneProc = 0xFE, DoneInProc = 0xFF
};

enum DoneStatus : quint16 { Final = 0x00, More = 0x01, HasError = 0x02, Count = 0x10, Attn = 0x20 };

// Data types.
enum Type : quint8 {
    IntN = 0x26, BitN = 0x68, DecimalN = 0x6A, NumericN = 0x6C, FltN = 0x6D, DateTimN = 0x6F,
    DateN = 0x28, TimeN = 0x29, DateTime2N = 0x2A, BigVarChar = 0xA7, BigChar = 0xAF,
    NVarChar = 0xE7, NChar = 0xEF, BigVarBinary = 0xA5, BigBinary = 0xAD, Text = 0x23, NText = 0x63,
    Int1 = 0x30, Bit = 0x32, Int2 = 0x34, Int4 = 0x38, Int8 = 0x7F, Float8 = 0x3E, DateTime = 0x3D
};

// Finnish_Swedish_CI_AS: LCID 0x040B, ignore case, kana and width; code page 1252.
extern const char kCollation[5];

QByteArray toCp1252(const QString &text);
QString fromCp1252(const QByteArray &bytes);

class Writer
{
public:
    QByteArray bytes;
    void u8(quint8 v) { bytes.append(char(v)); }
    void u16(quint16 v);
    void u16be(quint16 v);
    void u32(quint32 v);
    void u64(quint64 v);
    void raw(const QByteArray &b) { bytes.append(b); }
    void raw(const char *p, int n) { bytes.append(p, n); }
    void ucs2(const QString &s); // UTF-16LE without length
    void bVarchar(const QString &s);  // length in characters, one byte
    void usVarchar(const QString &s); // length in characters, two bytes
};

class Reader
{
public:
    explicit Reader(const QByteArray &b, int pos = 0) : m_b(b), m_pos(pos) {}
    bool atEnd() const { return m_pos >= m_b.size(); }
    bool ok() const { return m_ok; }
    int pos() const { return m_pos; }
    void seek(int pos) { m_pos = pos; }
    int remaining() const { return m_b.size() - m_pos; }
    quint8 u8();
    quint16 u16();
    quint32 u32();
    quint64 u64();
    quint64 uN(int n); // n little-endian bytes
    QByteArray take(int n);
    QString ucs2(int chars);
    QString bVarchar();
    quint8 peek() const { return atEnd() ? 0 : quint8(m_b.at(m_pos)); }

private:
    const QByteArray &m_b;
    int m_pos;
    bool m_ok = true;
};

// Days since 1900-01-01 and 1/300 s of the day (DATETIME).
QDateTime dateTimeFromDays(qint32 days, quint32 ticks);
void dateTimeToDays(const QDateTime &dt, qint32 *days, quint32 *ticks);
// DATETIME2 of the given scale.
QDateTime dateTime2FromParts(quint64 time, quint32 days, int scale);
void dateTime2ToParts(const QDateTime &dt, quint64 *time, quint32 *days); // scale 7
}
