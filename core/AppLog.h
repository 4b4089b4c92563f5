#pragma once

#include <QString>

// The program's log file: one line per event, each with its local time, so a
// planner's call can be followed up afterwards. Writing is best effort: a log
// that cannot be opened or written is dropped for the rest of the run and
// never stops the program. Passwords and connection strings handed to
// addSecret() never reach the file.
namespace AppLog {

// zurivedur2.log in the user's application data folder.
QString defaultPath();
// Appends to path (creating its folder). Returns false when it cannot be
// written; the program then runs without a log.
bool open(const QString &path);
void close();
bool isOpen();
QString path();

// One line, time-stamped. Line breaks in text become indented continuation
// lines. Text beyond maxEntryLength is cut (after secrets are hidden), so
// no one entry can push the history out of the file.
void write(const QString &text);
constexpr qsizetype maxEntryLength = 2000;

// Text that must never be written: each occurrence is replaced by
// replacement. Values shorter than 4 characters are not replaced inside
// other text (they would match ordinary words); attribute forms such as
// "PWD=..." and "Password=..." are hidden whatever their length.
void addSecret(const QString &secret, const QString &replacement = QStringLiteral("****"));
void clearSecrets();
// text as it would be written (without the time stamp).
QString scrub(const QString &text);

// The file is moved to <path>.1 (replacing an older one) once it reaches this size.
constexpr qint64 rotateSize = 1024 * 1024;
}
