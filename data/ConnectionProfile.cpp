#include "data/ConnectionProfile.h"
#include "data/ConnectionTarget.h"

#include "core/AppError.h"
#include "data/ConnectionFile.h"

#include <QCoreApplication>

namespace {
// The server name inside ODBCAdvanced is one attribute value and can add no
// attribute of its own: braced when it holds ";" or begins with "{". A name
// that would need braces and holds a "}" cannot be read back the same way by
// the driver manager and the driver, and is no host name: its "}" are dropped
// so it stays one value and simply names no server.
QString advancedValue(const QString &serverName)
{
    QString encoded;
    if (ConnectionTarget::odbcValue(serverName, &encoded))
        return encoded;
    QString stripped = serverName;
    stripped.remove(QLatin1Char('}'));
    ConnectionTarget::odbcValue(stripped, &encoded);
    return encoded;
}
}

namespace {
QString switchOf(const QString &arg)
{
    return arg.left(2).toUpper();
}

QString valueOf(const QString &arg)
{
    return arg.mid(2, ConnectionProfile::maxSwitchValue);
}

void loadFile(ConnectionProfile &p, const ConnectionFile &files, const QString &path)
{
    p.connectionFile = path;
    p.params.clear();
    try {
        p.params = files.read(path);
    } catch (const AppError &e) {
        p.fileError = e.message();
    }
}

QStringList multiArgumentList(const QStringList &args, bool *login)
{
    QString serverName, databaseName, userName, password, dsn;
    bool integrated = true;
    bool blnLogin = false;
    for (const QString &arg : args) {
        const QString sw = switchOf(arg);
        if (sw == QLatin1String("/O"))
            dsn = valueOf(arg);
        else if (sw == QLatin1String("/L"))
            blnLogin = true;
        else if (sw == QLatin1String("/S"))
            serverName = valueOf(arg);
        else if (sw == QLatin1String("/U")) {
            userName = valueOf(arg);
            integrated = false;
        } else if (sw == QLatin1String("/P"))
            password = valueOf(arg);
        else if (sw == QLatin1String("/D"))
            databaseName = valueOf(arg);
    }

    QStringList list;
    if (!dsn.isEmpty()) {
        list << QStringLiteral("DriverID=ODBC") << QStringLiteral("Datasource=") + dsn
             << QStringLiteral("ODBCDriver=SQL Server")
             << QStringLiteral("ODBCAdvanced=MARS_Connection=yes;Server=") + advancedValue(serverName);
    } else {
        list << QStringLiteral("DriverID=MSSQL") << QStringLiteral("Server=") + serverName;
    }
    if (!databaseName.isEmpty())
        list << QStringLiteral("Database=") + databaseName;
    if (integrated && !blnLogin) {
        list << QStringLiteral("OSAuthent=Yes");
    } else {
        list << QStringLiteral("OSAuthent=No");
        if (!userName.isEmpty())
            list << QStringLiteral("User_Name=") + userName;
        if (!password.isEmpty())
            list << QStringLiteral("Password=") + password;
    }
    if (!dsn.isEmpty() && userName.isEmpty())
        list << QStringLiteral("Password=") + password;
    *login = blnLogin;
    return list;
}
}

QString ConnectionProfile::missingFileMessage()
{
    return QCoreApplication::translate("ConnectionProfile", "Inga inoggningsparameter är angivna");
}

QStringList ConnectionProfile::builtInParams(const AppSettings &settings)
{
    return {
        QStringLiteral("Database=Tavik"),
        QStringLiteral("SERVER=") + settings.developmentHost,
        QStringLiteral("OSAuthent=Yes"),
        QStringLiteral("ApplicationName=Client/Server"),
        QStringLiteral("Workstation=") + settings.developmentHost,
        QStringLiteral("MARS=yes"),
        QStringLiteral("DriverID=MSSQL"),
    };
}

ConnectionProfile ConnectionProfile::choose(const QStringList &args, const QString &programFolder,
                                            const ConnectionFile &files, const AppSettings &settings,
                                            const QStringList &builtIn)
{
    ConnectionProfile p;
    p.params = builtIn;

    // The folder and the name are joined as plain text, as the program always has.
    QString folder = programFolder;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');

    if (args.isEmpty()) {
        const QString path = folder + defaultFileName();
        if (files.exists(path)) {
            loadFile(p, files, path);
        } else {
            p.messages << missingFileMessage();
            p.terminationRequested = true;
        }
    } else if (args.size() == 1) {
        const QString &arg = args.first();
        const QString sw = switchOf(arg);
        if (sw == QLatin1String("/C")) {
            loadFile(p, files, folder + valueOf(arg));
        } else if (sw == QLatin1String("/H")) {
            p.params << QStringLiteral("Server=") + settings.developmentHost
                     << QStringLiteral("Database=Tavik") << QStringLiteral("OSAuthent=Yes");
        } else if (sw == QLatin1String("/A")) {
            // "OSAutent" and "Trusted_Connection" are no parameters of the
            // client; they stay in the list as the profile has always had them.
            p.params = {
                QStringLiteral("DriverID=MSSQL"),
                QStringLiteral("Server=") + settings.customerServer,
                QStringLiteral("Database=Tavik"),
                QStringLiteral("OSAutent=No"),
                QStringLiteral("User_name=") + settings.customerUser,
                QStringLiteral("Password=") + settings.customerPassword,
                QStringLiteral("Trusted_Connection=Yes"),
            };
        }
    } else {
        p.params = multiArgumentList(args, &p.loginPrompt);
    }
    return p;
}
