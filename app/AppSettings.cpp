/*
 * Reads the ini file in the program folder into a fresh AppSettings, key by key.
 */
#include "AppSettings.h"

#include <QDir>
#include <QSettings>

AppSettings AppSettings::load(const QString &programFolder)
{
    AppSettings s;
    const QString path = QDir(programFolder).filePath(fileName());
    QSettings ini(path, QSettings::IniFormat);
    // The member's own value is the fallback, so a missing key keeps its default; the
    // CustomerProfile keys below have no fallback and become empty.
    s.companyName = ini.value(QStringLiteral("Window/Caption"), s.companyName).toString();
    s.sqlServerOdbcDriver = ini.value(QStringLiteral("SqlServer/OdbcDriver"), s.sqlServerOdbcDriver).toString();
    s.developmentHost = ini.value(QStringLiteral("SqlServer/DevelopmentHost"), s.developmentHost).toString();
    s.customerServer = ini.value(QStringLiteral("CustomerProfile/Server")).toString();
    s.customerUser = ini.value(QStringLiteral("CustomerProfile/User")).toString();
    s.customerPassword = ini.value(QStringLiteral("CustomerProfile/Password")).toString();
    return s;
}
