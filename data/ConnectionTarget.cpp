#include "data/ConnectionTarget.h"

#include "core/funclib.h"
#include "data/ConnectionParams.h"

#include <QDir>
#include <algorithm>
#include <QRegularExpression>
#include <QUrl>

namespace {
using ConnectionParams::value;

bool isYes(const QString &v)
{
    return v.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0
        || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
        || v == QLatin1String("1");
}

// An entry's value as an error names it: without the password, and short
// enough for a message box and a log line whatever the file holds.
QString shown(const ConnectionTarget &t, const QString &v)
{
    return elided(t.scrub(v));
}

QString cannotCarry(const QString &what)
{
    return QStringLiteral("The %1 cannot be passed to the ODBC driver unchanged: it contains \";\" or begins with "
                          "\"{\", and also contains \"}\"").arg(what);
}

// Adds keyword=value; false (and t.error set) when the value cannot be carried.
// A value in the form the target's driver reads back unchanged; false (and
// t.error set) when it has none.
bool encode(ConnectionTarget &t, const QString &v, QString *encoded, const QString &what)
{
    if (t.grammarBraces) {
        *encoded = ConnectionTarget::odbcGrammarValue(v);
        return true;
    }
    if (ConnectionTarget::odbcValue(v, encoded))
        return true;
    t.error = cannotCarry(what);
    return false;
}

bool add(ConnectionTarget &t, QStringList &attrs, const char *keyword, const QString &v, const QString &what)
{
    QString encoded;
    if (!encode(t, v, &encoded, what))
        return false;
    attrs << QLatin1String(keyword) + QLatin1Char('=') + encoded;
    return true;
}

// DRIVER={name}, braced by custom whenever the braces read the same everywhere.
bool addDriver(ConnectionTarget &t, QStringList &attrs, const QString &name)
{
    if (!name.contains(QLatin1Char('}'))) {
        attrs << QStringLiteral("DRIVER={") + name + QLatin1Char('}');
        return true;
    }
    return add(t, attrs, "DRIVER", name, QStringLiteral("ODBC driver name"));
}

// Qt's ODBC driver reads any connection text containing ".dsn" as the name of
// a file data source, so such values never go into the connection string.
bool hasDsn(const QString &v)
{
    return v.contains(QLatin1String(".dsn"), Qt::CaseInsensitive);
}

// The database: in the connection string, or, when its name contains ".dsn",
// chosen as the connection's current catalog once connected.
bool addDatabase(ConnectionTarget &t, QStringList &attrs, const QString &database)
{
    if (database.isEmpty())
        return true;
    if (!hasDsn(database))
        return add(t, attrs, "DATABASE", database, QStringLiteral("database name"));
    t.catalog = database;
    return true;
}

// User and password go where Qt appends them, after its ".dsn" check.
bool addIfSet(ConnectionTarget &t, QStringList &attrs, const char *keyword, const QString &v, const QString &what)
{
    return v.isEmpty() || add(t, attrs, keyword, v, what);
}

bool setLogin(ConnectionTarget &t, const QString &user, const QString &password)
{
    if (!user.isEmpty() && !encode(t, user, &t.userName, QStringLiteral("login name")))
        return false;
    if (!password.isEmpty() && !encode(t, password, &t.password, QStringLiteral("password")))
        return false;
    // Qt puts nothing after them but hands the text's terminating NUL to the
    // driver, which would become part of the last value: ";" ends it first.
    if (!t.password.isEmpty())
        t.password += QLatin1Char(';');
    else if (!t.userName.isEmpty())
        t.userName += QLatin1Char(';');
    return true;
}

void appendAdvanced(QStringList &attrs, const QStringList &params)
{
    QString advanced = value(params, QStringLiteral("ODBCAdvanced"));
    while (advanced.endsWith(QLatin1Char(';')))
        advanced.chop(1);
    if (!advanced.isEmpty())
        attrs << advanced;
}

void buildSqlServer(ConnectionTarget &t, const QStringList &params, const AppSettings &settings)
{
    // Only FreeTDS 1.3 reads braced values its own way (see odbcValue);
    // Microsoft's drivers and their driver manager follow the grammar.
    const bool freeTds = settings.sqlServerOdbcDriver.contains(QLatin1String("FreeTDS"), Qt::CaseInsensitive);
    t.grammarBraces = !freeTds;
    QStringList attrs;
    if (!addDriver(t, attrs, settings.sqlServerOdbcDriver))
        return;
    const QString server = value(params, QStringLiteral("Server"));
    if (hasDsn(server)) {
        t.error = QStringLiteral("The server name \"%1\" contains \".dsn\", which Qt's ODBC driver takes for the name "
                                 "of a file data source; use the server's address or another name for it")
                      .arg(shown(t, server));
        return;
    }
    // Always named, also when empty, so the driver itself says what is missing.
    if (!add(t, attrs, "SERVER", server, QStringLiteral("server name")) || !addDatabase(t, attrs, value(params, QStringLiteral("Database"))))
        return;
    if (isYes(value(params, QStringLiteral("OSAuthent")))) {
        attrs << QStringLiteral("Trusted_Connection=Yes");
    } else if (!setLogin(t, value(params, QStringLiteral("User_Name")), value(params, QStringLiteral("Password")))) {
        return;
    }
    if (!addIfSet(t, attrs, "APP", value(params, QStringLiteral("ApplicationName")), QStringLiteral("application name"))
        || !addIfSet(t, attrs, "WSID", value(params, QStringLiteral("Workstation")), QStringLiteral("workstation name")))
        return;
    if (ConnectionParams::contains(params, QStringLiteral("MARS")))
        attrs << (isYes(value(params, QStringLiteral("MARS"))) ? QStringLiteral("MARS_Connection=Yes")
                                                               : QStringLiteral("MARS_Connection=No"));
    // FreeTDS's automatic protocol choice retries as Sybase after a login
    // timeout and then never returns; SQL Server answers 7.4 with its own version.
    if (freeTds)
        attrs << QStringLiteral("TDS_Version=7.4");
    appendAdvanced(attrs, params);
    t.connectionString = attrs.join(QLatin1Char(';'));
}

void buildOdbc(ConnectionTarget &t, const QStringList &params)
{
    QStringList attrs;
    const QString dsn = value(params, QStringLiteral("Datasource"));
    const QString driver = value(params, QStringLiteral("ODBCDriver"));
    if (!dsn.isEmpty() || driver.isEmpty()) {
        if (!add(t, attrs, "DSN", dsn, QStringLiteral("data source name")))
            return;
    } else if (!addDriver(t, attrs, driver)) {
        return;
    }
    if (!addDatabase(t, attrs, value(params, QStringLiteral("Database")))
        || !setLogin(t, value(params, QStringLiteral("User_Name")), value(params, QStringLiteral("Password"))))
        return;
    appendAdvanced(attrs, params);
    t.connectionString = attrs.join(QLatin1Char(';'));
}

// Qt's ODBC driver reads a name containing ".dsn" as a file data source and
// puts "DSN=" before a name that has neither "DRIVER=" nor "SERVER=".
QString qtOdbcName(const QString &connectionString, QString *error)
{
    if (connectionString.contains(QLatin1String(".dsn"), Qt::CaseInsensitive)) {
        *error = QStringLiteral("The connection parameters must not contain \".dsn\" "
                                "(it would be read as the name of a file data source)");
        return QString();
    }
    if (connectionString.contains(QLatin1String("DRIVER="), Qt::CaseInsensitive)
        || connectionString.contains(QLatin1String("SERVER="), Qt::CaseInsensitive))
        return connectionString;
    if (connectionString.startsWith(QLatin1String("DSN="), Qt::CaseInsensitive))
        return connectionString.mid(4);
    return connectionString;
}
}

// Two readers take the connection string apart. unixODBC's driver manager,
// which loads the library that DRIVER (or DSN, FILEDSN) names and lets a later
// keyword override an earlier one, follows the ODBC grammar: a braced value
// ends at a "}" that is not doubled, and "}}" is one "}". The FreeTDS 1.3
// driver ends a braced value at the first "};" and keeps "}}" as two
// characters (1.4 follows the grammar and refuses a lone "}"). A braced value
// without any "}" reads the same in all of them; one with a "}" is read
// differently by one of them, and could hand the driver manager a keyword of
// its own (a DRIVER library, for one), so it is refused.
bool ConnectionTarget::odbcValue(const QString &v, QString *encoded)
{
    encoded->clear();
    if (!v.contains(QLatin1Char(';')) && !v.startsWith(QLatin1Char('{'))) {
        *encoded = v;
        return true;
    }
    if (v.contains(QLatin1Char('}')))
        return false;
    *encoded = QLatin1Char('{') + v + QLatin1Char('}');
    return true;
}

QString ConnectionTarget::odbcGrammarValue(const QString &v)
{
    if (!v.contains(QLatin1Char(';')) && !v.contains(QLatin1Char('}')) && !v.startsWith(QLatin1Char('{')))
        return v;
    QString doubled = v;
    doubled.replace(QLatin1Char('}'), QLatin1String("}}"));
    return QLatin1Char('{') + doubled + QLatin1Char('}');
}

ConnectionTarget ConnectionTarget::fromParams(const QStringList &params, const AppSettings &settings,
                                              const QString &programFolder)
{
    ConnectionTarget t;
    const QString password = value(params, QStringLiteral("Password"));
    if (!password.isEmpty())
        t.secrets << password;

    int loginTimeout = defaultLoginTimeout;
    if (ConnectionParams::contains(params, QStringLiteral("LoginTimeout"))) {
        const QString text = value(params, QStringLiteral("LoginTimeout"));
        bool ok = false;
        loginTimeout = text.toInt(&ok);
        if (!ok || loginTimeout < 1) {
            t.error = QStringLiteral("LoginTimeout \"%1\" is not a whole number of seconds of 1 or more").arg(shown(t, text));
            return t;
        }
    }

    const QString driverId = value(params, QStringLiteral("DriverID"));
    if (driverId.isEmpty()) {
        t.error = QStringLiteral("No database driver is given (the connection parameters have no DriverID)");
        return t;
    }
    if (driverId.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0) {
        const QString file = value(params, QStringLiteral("Database"));
        if (file.isEmpty()) {
            t.error = QStringLiteral("No database file is given (the entry Database is missing or empty)");
            return t;
        }
        t.qtDriver = QStringLiteral("QSQLITE");
        t.sqliteFile = QDir::cleanPath(QDir(programFolder).absoluteFilePath(file));
        // Read-write only, so a missing file fails instead of becoming a new
        // empty database. Percent-encoding keeps "?", "#" and "%" in the name.
        t.databaseName = QUrl::fromLocalFile(t.sqliteFile).toString(QUrl::FullyEncoded)
                         + QStringLiteral("?mode=rw");
        // An explicit wait for another program's lock, so it is the
        // installation's choice and not the driver's default.
        t.connectOptions = QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(settings.busyTimeoutMs());
        return t;
    }

    if (driverId.compare(QLatin1String("MSSQL"), Qt::CaseInsensitive) == 0 || driverId == QLatin1String("1")) {
        buildSqlServer(t, params, settings);
    } else if (driverId.compare(QLatin1String("ODBC"), Qt::CaseInsensitive) == 0) {
        buildOdbc(t, params);
    } else {
        t.error = QStringLiteral("Unknown DriverID \"%1\" (known: MSSQL, 1, ODBC, SQLite)").arg(shown(t, driverId));
        return t;
    }
    if (!t.error.isEmpty())
        return t;
    t.qtDriver = QStringLiteral("QODBC");
    t.connectOptions.prepend(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(loginTimeout));
    t.databaseName = qtOdbcName(t.connectionString, &t.error);
    // Qt hands the text's terminating NUL to the driver, where it would
    // become part of the last value (and FreeTDS 1.3 would not close a braced
    // one): ";" ends it first, unless Qt appends the login after it.
    if (!t.databaseName.endsWith(QLatin1Char(';')) && t.userName.isEmpty() && t.password.isEmpty())
        t.databaseName += QLatin1Char(';');
    return t;
}

QString ConnectionTarget::scrub(const QString &message) const
{
    QString text = message;
    if (!connectionString.isEmpty())
        text.replace(connectionString, QStringLiteral("<connection string>"), Qt::CaseInsensitive);
    // A very short password would also match inside ordinary words and make
    // the message unreadable; the attribute rule below still hides it.
    for (const QString &secret : secrets) {
        if (secret.size() >= 4)
            text.replace(secret, QStringLiteral("****"));
    }
    // An unpaired surrogate (a damaged file, a driver's message) would keep
    // the attribute rule from matching anything.
    text = validUtf16Text(text);
    static const QRegularExpression attr(
        QStringLiteral("\\b(PWD|UID|Password|User_Name)(\\s*=\\s*)(\\{(?:[^}]|\\}\\})*\\}|[^;\\s]*)"),
        QRegularExpression::CaseInsensitiveOption);
    text.replace(attr, QStringLiteral("\\1\\2****"));
    return text;
}
