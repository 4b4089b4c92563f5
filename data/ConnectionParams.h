#pragma once

#include <QString>
#include <QStringList>

// Reading a connection parameter list ("Name=Value" entries) the way the
// database client does: the first entry of a name is in force, names match
// without regard to case, and an entry without "=" is never found.
namespace ConnectionParams {

// The name of an entry (its text before the first "="), or a null string
// when the entry has no "=".
QString entryName(const QString &entry);

// Index of the entry in force for name, or -1.
int indexOf(const QStringList &params, const QString &name);
bool contains(const QStringList &params, const QString &name);

// The value in force for name, with leading and trailing spaces and control
// characters removed; empty when the list has no such entry.
QString value(const QStringList &params, const QString &name);

// Removes characters up to and including U+0020 from both ends.
QString trimmed(const QString &text);
}
