#include "AppSettings.h"

#include <QDir>
#include <QSettings>

#include <algorithm>
#include <limits>

namespace {
// The INI format reads an unquoted value with commas as a list: join it back,
// so "host,1433" or a caption with a comma arrives whole.
QString text(const QSettings &ini, const QString &key, const QString &fallback = QString())
{
    const QVariant v = ini.value(key, fallback);
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}
}

int AppSettings::busyTimeoutMs() const
{
    // Both clients take a 32-bit count; a longer wait is as good as none.
    constexpr qint64 longest = std::numeric_limits<int>::max();
    return int(std::clamp<qint64>(qint64(busyTimeoutSeconds) * 1000, 0, longest));
}

int AppSettings::writeTimeoutSeconds() const
{
    constexpr qint64 longest = std::numeric_limits<int>::max();
    return int(std::clamp<qint64>(qint64(busyTimeoutSeconds) + writeAnswerMarginSeconds, 1, longest));
}

AppSettings AppSettings::load(const QString &programFolder)
{
    AppSettings s;
    const QString path = QDir(programFolder).filePath(fileName());
    QSettings ini(path, QSettings::IniFormat);
    s.companyName = text(ini, QStringLiteral("Window/Caption"), s.companyName);
    s.sqlServerOdbcDriver = text(ini, QStringLiteral("SqlServer/OdbcDriver"), s.sqlServerOdbcDriver);
    s.developmentHost = text(ini, QStringLiteral("SqlServer/DevelopmentHost"), s.developmentHost);
    s.customerServer = text(ini, QStringLiteral("CustomerProfile/Server"));
    s.customerUser = text(ini, QStringLiteral("CustomerProfile/User"));
    s.customerPassword = text(ini, QStringLiteral("CustomerProfile/Password"));
    bool ok = false;
    const int width = ini.value(QStringLiteral("Board/MinColumnWidth")).toInt(&ok);
    if (ok && width > 0)
        s.minColumnWidth = width;
    const int busy = ini.value(QStringLiteral("Database/BusyTimeout")).toInt(&ok);
    if (ok && busy >= 0)
        s.busyTimeoutSeconds = busy;
    return s;
}
