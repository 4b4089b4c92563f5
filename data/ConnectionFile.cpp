/*
 * Turns the raw bytes of a connection file into a list of text entries. The file is loaded whole,
 * its encoding is picked from a byte-order mark or from a trial decoding as UTF-8, the text is cut
 * at the first NUL, and what remains is split at line ends. Failures to open or read leave as
 * AppError; malformed text does not, since decoding always yields some string. The decoding half
 * is static and keeps no state between calls.
 */
#include "data/ConnectionFile.h"

#include "core/AppError.h"
#include "core/funclib.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>

namespace {
// Windows-1252 differs from Latin-1 only in 0x80-0x9F. The five bytes it
// leaves undefined map to the C1 control of the same number, as Windows does.
const char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool startsWith(const QByteArray &bytes, const char *prefix, int n)
{
    // The length test comes first, so memcmp stays inside an array shorter than the prefix.
    return bytes.size() >= n && std::memcmp(bytes.constData(), prefix, size_t(n)) == 0;
}

QString decodeWith(QStringConverter::Encoding encoding, const QByteArray &bytes, bool *error = nullptr)
{
    // A second BOM after the one already consumed is text, not a mark.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    // Meaningful only once decode() has run; a caller passing no pointer accepts replacement
    // characters for malformed input.
    if (error)
        *error = decoder.hasError();
    return text;
}

QString utf16(QStringConverter::Encoding encoding, QByteArray bytes)
{
    // A lone last byte is no character.
    if (bytes.size() % 2)
        bytes.chop(1);
    return decodeWith(encoding, bytes);
}

QString systemReason(int errorCode)
{
    return QString::fromLocal8Bit(std::strerror(errorCode));
}
}

bool ConnectionFile::exists(const QString &path) const
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

QByteArray ConnectionFile::readAll(const QString &path) const
{
    if (QFileInfo(path).isDir())
        throw AppError(openErrorText(path, systemReason(EISDIR)));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(openErrorText(path, file.errorString()));
    QByteArray bytes = file.readAll();
    // readAll() returns whatever it got and reports a failure only through error(); without this
    // check a partly read file would pass for a shorter parameter list.
    if (file.error() != QFileDevice::NoError)
        throw AppError(openErrorText(path, file.errorString()));
    return bytes;
}

QStringList ConnectionFile::decode(const QByteArray &bytes)
{
    QString text;
    if (startsWith(bytes, "\xEF\xBB\xBF", 3)) {
        text = decodeWith(QStringConverter::Utf8, bytes.mid(3));
    } else if (startsWith(bytes, "\xFF\xFE", 2)) {
        text = utf16(QStringConverter::Utf16LE, bytes.mid(2));
    } else if (startsWith(bytes, "\xFE\xFF", 2)) {
        text = utf16(QStringConverter::Utf16BE, bytes.mid(2));
    } else {
        // In both 8-bit readings a NUL byte is the NUL character, so cut first:
        // what follows it must not decide the encoding.
        const int nul = bytes.indexOf('\0');
        const QByteArray head = nul < 0 ? bytes : bytes.left(nul);
        bool invalid = false;
        text = decodeWith(QStringConverter::Utf8, head, &invalid);
        // One malformed sequence switches the whole text: byte 0xE4 followed by an ASCII letter is
        // invalid UTF-8, so everything is read again with 0xE4 as U+00E4.
        if (invalid)
            text = fromWindows1252(head);
    }
    // Texts with a byte-order mark arrive here uncut. UTF-16 can be cut only after decoding,
    // because "A" is stored as 41 00 in little-endian order.
    const int nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text.truncate(nul);
    return splitLines(text);
}

QStringList ConnectionFile::splitLines(const QString &text)
{
    QStringList lines;
    const int n = text.size();
    int start = 0;
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        // Steps over the LF of a CR LF pair, which would otherwise add an empty entry: "a\r\n\nb"
        // gives "a", "" and "b".
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

QString ConnectionFile::fromWindows1252(const QByteArray &bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char ch : bytes) {
        // Where char is signed, 0x80 is negative and would miss the range test; as uchar it takes
        // index 0, U+20AC.
        const uchar b = uchar(ch);
        *out++ = (b >= 0x80 && b <= 0x9F) ? QChar(kCp1252High[b - 0x80]) : QChar(b);
    }
    return text;
}

QString ConnectionFile::openErrorText(const QString &path, const QString &reason)
{
    return QStringLiteral("Cannot open file \"%1\". %2").arg(elided(path), reason);
}
