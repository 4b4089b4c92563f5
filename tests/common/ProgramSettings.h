#pragma once

#include "core/AppSettings.h"

#include <QDir>
#include <QFile>
#include <QString>

// Writes the installation's settings file into a test's program folder: the
// change check every changeCheck seconds (0: none, so a test that counts or
// traces what is asked sees only what it did), then any further lines.
inline bool writeProgramSettings(const QString &folder, int changeCheck = 0, const QString &more = QString())
{
    QFile f(QDir(folder).filePath(AppSettings::fileName()));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QString text = QStringLiteral("[Database]\nChangeCheck=%1\n").arg(changeCheck) + more;
    return f.write(text.toUtf8()) >= 0;
}
