#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Reads connection files: plain text, one parameter entry per line. The base
// class reads the disk; tests derive from it to serve files from memory.
class ConnectionFile
{
public:
    virtual ~ConnectionFile() = default;

    // True when path names a file (not a directory).
    virtual bool exists(const QString &path) const;
    // The file's bytes. Throws AppError with openErrorText() when it cannot be
    // opened or read.
    virtual QByteArray readAll(const QString &path) const;

    // The entries of the file at path (readAll, then decode).
    QStringList read(const QString &path) const { return decode(readAll(path)); }

    // Bytes to entries. A byte-order mark selects UTF-8, UTF-16 LE or BE;
    // without one the text is UTF-8 when it is valid UTF-8, otherwise
    // Windows-1252. Lines end with CR LF, LF or CR; a final line break adds no
    // empty entry; a NUL character ends the text.
    static QStringList decode(const QByteArray &bytes);
    // Text to entries, split at line ends (no BOM or NUL handling).
    static QStringList splitLines(const QString &text);
    static QString fromWindows1252(const QByteArray &bytes);

    // "Cannot open file "<path>". <reason>"
    static QString openErrorText(const QString &path, const QString &reason);
};
