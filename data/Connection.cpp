/*
 * Opens, checks and closes one database connection, to a SQLite file or through ODBC. open()
 * completes the parameter list with a login if one is asked for, resolves it into a
 * ConnectionTarget and passes that to connectTo(), which returns an empty text on success and the
 * reason otherwise. Failures go through raiseError(), which scrubs the text, tells the handler and
 * throws. The Qt connection is looked up by this object's own name each time it is needed, since a
 * stored copy would stand in the way of its removal.
 */
#include "data/Connection.h"

#include "core/Termination.h"

#include "core/AppError.h"
#include "core/AppLog.h"
#include "core/funclib.h"
#include "data/BusyIndicator.h"
#include "data/ConnectionParams.h"
#include "data/ConnectionTarget.h"
#include "data/LoginPrompt.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include "data/OdbcApi.h"

#include <iterator>

namespace {
// Only counts up, so the name of a destroyed connection is not given to a later one.
int g_connectionCount = 0;

// The DBMS the ODBC driver reports ("Microsoft SQL Server", "SQLite", ...).
QString odbcDbmsName(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || !handle.constData())
        return QString();
    SQLHDBC hdbc = *static_cast<const SQLHDBC *>(handle.constData());
    if (!hdbc)
        return QString();
    // Wide, like every ODBC call with text here: Wine's odbc32 has no narrow ones.
    SQLWCHAR name[256] = {};
    SQLSMALLINT bytes = 0;
    if (!SQL_SUCCEEDED(SQLGetInfoW(hdbc, SQL_DBMS_NAME, name, SQLSMALLINT(sizeof(name)), &bytes)))
        return QString();
    // The length comes in bytes: with two-byte characters "SQLite" is reported as 12 and gives 6.
    // A name too long for the buffer is reported at its full length, hence the limit of 255.
    const int chars = qBound(0, int(bytes) / int(sizeof(SQLWCHAR)), int(std::size(name)) - 1);
    return QString(reinterpret_cast<const QChar *>(name), chars);
}

// A connection entry as a message or the log shows it: cut short, and
// cleared of secrets before the cut so no part of one is left.
QString shownValue(const QString &v)
{
    return elided(AppLog::scrub(v));
}

QString fileReplacedText(const QString &path)
{
    return QStringLiteral("The database file %1 is no longer the file that was opened (it has been deleted or replaced)")
        .arg(shownValue(path));
}

// Where the connection goes, for the log: driver, server, database and login
// name, never a password or the connection string.
QString describeTarget(const QStringList &params, const ConnectionTarget &target, const AppSettings &settings)
{
    auto value = [&params](const QString &name) { return shownValue(ConnectionParams::value(params, name)); };
    const QString driverId = value(QStringLiteral("DriverID"));
    if (target.qtDriver == QLatin1String("QSQLITE"))
        return QStringLiteral("driver %1, database file %2").arg(driverId, shownValue(target.sqliteFile));
    QStringList parts;
    parts << QStringLiteral("driver ") + driverId;
    // Only a DriverID of ODBC names its data source or driver in the list. Otherwise the driver
    // comes from the settings and the server from the list, and OSAuthent counts.
    const bool odbc = driverId.compare(QLatin1String("ODBC"), Qt::CaseInsensitive) == 0;
    if (odbc) {
        const QString dsn = value(QStringLiteral("Datasource"));
        if (!dsn.isEmpty())
            parts << QStringLiteral("data source ") + dsn;
        else
            parts << QStringLiteral("ODBC driver ") + value(QStringLiteral("ODBCDriver"));
    } else {
        parts << QStringLiteral("ODBC driver ") + shownValue(settings.sqlServerOdbcDriver);
        parts << QStringLiteral("server ") + value(QStringLiteral("Server"));
    }
    const QString database = value(QStringLiteral("Database"));
    parts << QStringLiteral("database ") + (database.isEmpty() ? QStringLiteral("(default)") : database);
    const bool osLogin = !odbc && value(QStringLiteral("OSAuthent")).compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0;
    const QString user = value(QStringLiteral("User_Name"));
    parts << (osLogin ? QStringLiteral("operating-system login")
                      : QStringLiteral("login ") + (user.isEmpty() ? QStringLiteral("(none)") : user));
    return parts.join(QStringLiteral(", "));
}
}

Connection::Connection(QObject *parent)
    : QObject(parent),
      m_connectionName(QStringLiteral("Zurivedur2.Connection.%1").arg(++g_connectionCount))
{
}

Connection::~Connection()
{
    // Closed first, so that afterDisconnect is emitted while the connection is still registered.
    // Qt wants no QSqlDatabase copy alive at the removal, and the one in close() is gone by then.
    close();
    if (QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::removeDatabase(m_connectionName);
}

bool Connection::connected() const
{
    return m_connected && database().isOpen();
}

QSqlDatabase Connection::database() const
{
    if (!QSqlDatabase::contains(m_connectionName))
        return QSqlDatabase();
    // The false keeps Qt from opening the connection merely because it is looked up.
    return QSqlDatabase::database(m_connectionName, false);
}

void Connection::open()
{
    if (connected())
        return;
    m_connected = false;

    // What is typed goes in front of the list for this opening only, so it is
    // in force and yet nothing of it is kept.
    QStringList params = Params;
    if (LoginPrompt) {
        const LoginAnswer login = askLogin(ConnectionParams::value(params, QStringLiteral("User_Name")),
                                           ConnectionParams::value(params, QStringLiteral("Password")));
        if (!login.accepted)
            raiseError(loginCancelledMessage());
        params.prepend(QStringLiteral("Password=") + login.password);
        params.prepend(QStringLiteral("User_Name=") + login.userName);
    }

    // Stored before the attempt, so after a failure it holds the list that failed. BackgroundFetch
    // opens its own connection with this list.
    m_openedParams = params;
    m_target = std::make_unique<ConnectionTarget>(ConnectionTarget::fromParams(params, m_settings, m_programFolder));
    // Registered before the first log line and the first error that could contain them.
    for (const QString &secret : m_target->secrets)
        AppLog::addSecret(secret);
    AppLog::addSecret(m_target->connectionString, QStringLiteral("<connection string>"));
    if (!m_target->isValid())
        raiseError(m_target->error);
    AppLog::write(QStringLiteral("Connecting: ") + describeTarget(params, *m_target, m_settings));

    QString failure;
    {
        // The scope ends before raiseError() is called, so a message shown by the handler does not
        // appear under the busy sign.
        BusyScope busy;
        failure = connectTo(*m_target);
    }
    if (!failure.isEmpty())
        raiseError(failure);
    m_connected = true;
    AppLog::write(m_dialect == SqlDialect::SQLite ? QStringLiteral("Connected (SQLite)")
                                                  : QStringLiteral("Connected (SQL Server)"));
}

QString Connection::connectTo(const ConnectionTarget &target)
{
    if (QSqlDatabase::contains(m_connectionName)) {
        bool sameDriver;
        {
            // The inner block lets this copy go before removeDatabase(). With the same driver the
            // registered connection is kept and only given new settings.
            QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
            db.close();
            sameDriver = db.driverName() == target.qtDriver;
        }
        if (!sameDriver)
            QSqlDatabase::removeDatabase(m_connectionName);
    }
    if (!QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::addDatabase(target.qtDriver, m_connectionName);

    // Cleared first, so a failed opening leaves no file for checkDatabaseFile() to compare with.
    m_file = FileIdentity();
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    db.setDatabaseName(target.databaseName);
    db.setConnectOptions(target.connectOptions);
    db.setUserName(target.userName);
    db.setPassword(target.password);
    const bool sqlite = target.qtDriver == QLatin1String("QSQLITE");
    // The file as it stands before and after opening: the same one, or it
    // cannot be told which of them the connection holds.
    const FileIdentity before = sqlite ? FileIdentity::of(target.sqliteFile) : FileIdentity();
    if (!db.open()) {
        const QString text = clientText(db.lastError());
        return target.sqliteFile.isEmpty() ? text : text + QStringLiteral(": ") + shownValue(target.sqliteFile);
    }

    if (!target.catalog.isEmpty()) {
        SQLHDBC hdbc = *static_cast<const SQLHDBC *>(db.driver()->handle().constData());
        const QString name = target.catalog;
        // The length is passed in bytes: a name of four two-byte characters gives 8.
        if (!SQL_SUCCEEDED(SQLSetConnectAttrW(hdbc, SQL_ATTR_CURRENT_CATALOG,
                                              reinterpret_cast<SQLWCHAR *>(const_cast<ushort *>(name.utf16())),
                                              SQLINTEGER(name.size() * sizeof(SQLWCHAR))))) {
            SQLWCHAR text[1024] = {};
            SQLWCHAR state[6] = {};
            SQLINTEGER native = 0;
            SQLSMALLINT length = 0;
            // Read before the close, which would take the diagnostic record with it. Here the
            // length is in characters, unlike that of SQLGetInfoW.
            SQLGetDiagRecW(SQL_HANDLE_DBC, hdbc, 1, state, &native, text, 1024, &length);
            db.close();
            return QString(reinterpret_cast<const QChar *>(text), qBound(0, int(length), 1023)).trimmed();
        }
    }

    if (target.qtDriver == QLatin1String("QSQLITE")) {
        // SQLite opens any file lazily; a file that is no database shows here.
        QString probeError;
        {
            // The block ends the query before the connection can be closed below.
            QSqlQuery probe(db);
            probe.setForwardOnly(true);
            if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")))
                probeError = clientText(probe.lastError());
        }
        if (!probeError.isEmpty()) {
            db.close();
            return probeError + QStringLiteral(": ") + shownValue(target.sqliteFile);
        }
        const FileIdentity opened = FileIdentity::of(target.sqliteFile);
        // The last test is for a caller that requires a certain file. If the path was given
        // another file before this opening, both looks here agree with each other and only the
        // comparison with m_requiredFile fails.
        if (!opened.valid || opened != before || (m_requiredFile.valid && opened != m_requiredFile)) {
            db.close();
            return fileReplacedText(target.sqliteFile);
        }
        m_file = opened;
        m_dialect = SqlDialect::SQLite;
    } else {
        // An ODBC driver may lead to SQLite as well, so the dialect follows what the driver
        // reports. A name that cannot be read is empty and counts as SQL Server.
        m_dialect = odbcDbmsName(db).compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0
                        ? SqlDialect::SQLite
                        : SqlDialect::SqlServer;
    }
    return QString();
}

void Connection::close()
{
    const bool wasConnected = m_connected;
    // Cleared before the signal, so its receivers see connected() as false. The signal is sent
    // only if open() had succeeded.
    m_connected = false;
    if (QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    if (wasConnected)
        emit afterDisconnect();
}

void Connection::ensureOpen()
{
    if (connected())
        return;
    // Once the program is ending (the connection failed and the user has been
    // told), a data set does not try again: that would only repeat the failure.
    if (Termination::requested())
        throw AbortError();
    open();
}

// Does not return: callers such as open() rely on the throw to stop them. The handler runs first
// and gets the same scrubbed text as the exception.
void Connection::raiseError(const QString &message)
{
    const QString shown = scrub(message);
    if (m_onError)
        m_onError(shown);
    throw DatabaseError(shown);
}

QString Connection::scrub(const QString &message) const
{
    // Before the first opening there is no target and so no secrets to remove; the text passes
    // unchanged.
    return m_target ? m_target->scrub(message) : message;
}

void Connection::checkDatabaseFile()
{
    // m_file is valid only after a successful SQLite opening, so on other connections this does
    // nothing.
    if (!m_file.valid || !m_target || FileIdentity::of(m_target->sqliteFile) == m_file)
        return;
    raiseError(fileReplacedText(m_target->sqliteFile));
}

QString clientText(const QSqlError &error)
{
    // The database's own text is preferred; the driver's is used when that is blank.
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? error.driverText().trimmed() : text;
}

QString Connection::loginCancelledMessage()
{
    return tr("Inloggningen avbröts");
}
