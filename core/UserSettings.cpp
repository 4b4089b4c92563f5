/*
 * Reads and writes the user's own INI settings, opening a QSettings object for each call.
 */
#include "core/UserSettings.h"

#include "core/AppSettings.h"

#include <QSettings>

namespace {
const QString kZoomKey = QStringLiteral("Board/Zoom");

const QString kName = QStringLiteral("Zurivedur2");
}

int UserSettings::zoom(int fallback)
{
    bool ok = false;
    const QSettings s(QSettings::IniFormat, QSettings::UserScope, kName, kName);
    const int value = s.value(kZoomKey).toInt(&ok);
    // A missing entry fails the conversion and gives the fallback, as does a negative number; 0
    // passes because it is a valid choice.
    return ok && value >= 0 ? value : fallback;
}

void UserSettings::setZoom(int percent)
{
    QSettings s(QSettings::IniFormat, QSettings::UserScope, kName, kName);
    s.setValue(kZoomKey, percent);
}

QString UserSettings::language()
{
    const QSettings s(QSettings::IniFormat, QSettings::UserScope, kName, kName);
    return s.value(AppSettings::languageKey()).toString();
}
