#pragma once

#include <QString>
#include <QStringList>

#include "core/AppSettings.h"

class ConnectionFile;

// The connection profile chosen from the command line or a connection file:
// what the data module's creation handler applies before it opens the
// connection. Choosing has no effect of its own (no message shown, nothing
// requested), so every path can be checked as plain data.
struct ConnectionProfile
{
    // The parameter list to use (the built-in list when a profile keeps it).
    QStringList params;
    bool loginPrompt = false;
    // Messages to show, in order, before the connection is opened.
    QStringList messages;
    bool terminationRequested = false;
    // The connection file read (with "/C" or none), empty for other profiles.
    QString connectionFile;
    // The file-open error, when the connection file could not be read: it
    // leaves the creation handler before the connection is opened, with the
    // list empty.
    QString fileError;
    bool hasFileError() const { return !fileError.isEmpty(); }

    // args: the command-line arguments without the program's name;
    // programFolder: the folder of the program's own file (a trailing
    // separator is added when missing); builtIn: the list in force before.
    static ConnectionProfile choose(const QStringList &args, const QString &programFolder,
                                    const ConnectionFile &files, const AppSettings &settings,
                                    const QStringList &builtIn);

    // The list the connection carries from its stored settings.
    static QStringList builtInParams(const AppSettings &settings);

    static QString defaultFileName() { return QStringLiteral("Tavik.con"); }
    static QString missingFileMessage();
    // A switch's value keeps at most this many characters.
    static constexpr int maxSwitchValue = 100;
};
