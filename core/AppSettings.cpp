#include "core/AppSettings.h"

#include "core/AppLog.h"
#include "core/funclib.h"

#include <QDir>
#include <QFile>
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

// QSettings reads an INI file as UTF-8 and finds no entry at all in one
// written as UTF-16 (a byte-order mark, or a NUL in every other byte):
// what it is, for the log, or "" when the file reads as it should.
QString unreadableEncoding(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray head = f.read(64 * 1024);
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF"))
        return QStringLiteral("written in UTF-16 (it begins with a UTF-16 byte-order mark)");
    if (head.contains('\0'))
        return QStringLiteral("not plain text (it holds NUL characters, as UTF-16 does)");
    return QString();
}

// A whole number of at least least, or fallback with a log line that says so.
int number(const QSettings &ini, const QString &key, int least, int fallback, const QString &unit)
{
    const QVariant v = ini.value(key);
    if (!v.isValid())
        return fallback;
    // As text: QVariant's own conversion wraps a number too wide for an int.
    const QString shown = v.typeId() == QMetaType::QStringList ? v.toStringList().join(QLatin1Char(',')) : v.toString();
    bool ok = false;
    const int n = shown.trimmed().toInt(&ok);
    if (ok && n >= least)
        return n;
    AppLog::write(QStringLiteral("Settings: [%1] %2 \"%3\" is not a whole number of %4 of %5 or more; %6 is used")
                      .arg(key.section(QLatin1Char('/'), 0, 0), key.section(QLatin1Char('/'), 1), elided(shown), unit,
                           QString::number(least), QString::number(fallback)));
    return fallback;
}

// true or false from the usual spellings, or fallback with a log line.
bool flag(const QSettings &ini, const QString &key, bool fallback)
{
    const QVariant v = ini.value(key);
    if (!v.isValid())
        return fallback;
    const QString shown = v.typeId() == QMetaType::QStringList ? v.toStringList().join(QLatin1Char(',')) : v.toString();
    const QString word = shown.trimmed().toLower();
    if (word == QLatin1String("1") || word == QLatin1String("true") || word == QLatin1String("yes")
        || word == QLatin1String("on") || word == QLatin1String("ja"))
        return true;
    if (word == QLatin1String("0") || word == QLatin1String("false") || word == QLatin1String("no")
        || word == QLatin1String("off") || word == QLatin1String("nej"))
        return false;
    AppLog::write(QStringLiteral("Settings: [%1] %2 \"%3\" is neither true nor false; %4 is used")
                      .arg(key.section(QLatin1Char('/'), 0, 0), key.section(QLatin1Char('/'), 1), elided(shown),
                           fallback ? QStringLiteral("true") : QStringLiteral("false")));
    return fallback;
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
    const QString encoding = unreadableEncoding(path);
    if (!encoding.isEmpty()) {
        AppLog::write(QStringLiteral("Settings: %1 is %2, which cannot be read; defaults used. Save it as UTF-8.")
                          .arg(elided(QDir::toNativeSeparators(path)), encoding));
        return s;
    }
    QSettings ini(path, QSettings::IniFormat);
    s.companyName = text(ini, QStringLiteral("Window/Caption"), s.companyName);
    s.sqlServerOdbcDriver = text(ini, QStringLiteral("SqlServer/OdbcDriver"), s.sqlServerOdbcDriver);
    s.developmentHost = text(ini, QStringLiteral("SqlServer/DevelopmentHost"), s.developmentHost);
    s.customerServer = text(ini, QStringLiteral("CustomerProfile/Server"));
    s.customerUser = text(ini, QStringLiteral("CustomerProfile/User"));
    s.customerPassword = text(ini, QStringLiteral("CustomerProfile/Password"));
    s.minColumnWidth = number(ini, QStringLiteral("Board/MinColumnWidth"), 1, s.minColumnWidth, QStringLiteral("pixels"));
    s.showLoad = flag(ini, QStringLiteral("Board/ShowLoad"), s.showLoad);
    s.language = text(ini, languageKey());
    s.busyTimeoutSeconds = number(ini, QStringLiteral("Database/BusyTimeout"), 0, s.busyTimeoutSeconds, QStringLiteral("seconds"));
    s.changeCheckSeconds = number(ini, QStringLiteral("Database/ChangeCheck"), 0, s.changeCheckSeconds, QStringLiteral("seconds"));
    return s;
}
