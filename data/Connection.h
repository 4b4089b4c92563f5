#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QStringList>
#include <functional>
#include <memory>

#include "core/AppSettings.h"
#include "core/FileIdentity.h"

struct ConnectionTarget;
class QSqlError;

// Which SQL the statements are written in; follows the database actually reached.
enum class SqlDialect { None, SqlServer, SQLite };

// The database's or driver's own text of an error, without Qt's words around it.
QString clientText(const QSqlError &error);

// The program's one database connection (FDConnection1). It is opened with an
// ordered parameter list ("Name=Value" entries, first entry of a name wins).
// Every error the client raises for it passes the error handler first and is
// then thrown as DatabaseError.
class Connection : public QObject
{
    Q_OBJECT
public:
    explicit Connection(QObject *parent = nullptr);
    ~Connection() override;

    QStringList Params;
    // Each opening first asks for the login (askLogin, LoginPrompt.h).
    bool LoginPrompt = false;

    // What the installation supplies (ODBC driver name for SQL Server, ...).
    void setSettings(const AppSettings &settings) { m_settings = settings; }
    const AppSettings &settings() const { return m_settings; }
    // Relative SQLite file paths are taken from this folder.
    void setProgramFolder(const QString &folder) { m_programFolder = folder; }
    const QString &programFolder() const { return m_programFolder; }

    // Called with the client's message for every error, before it is thrown.
    using ErrorHandler = std::function<void(const QString &message)>;
    void setOnError(ErrorHandler handler) { m_onError = std::move(handler); }

    bool connected() const;
    // Connected := true. On failure: error handler, then DatabaseError.
    void open();
    void close();
    // A data set opened while the connection is closed opens it first.
    void ensureOpen();

    // The parameter list of the last opening, with what the login prompt
    // added in front; empty before the first. Kept in memory only.
    const QStringList &openedParams() const { return m_openedParams; }

    QSqlDatabase database() const;
    SqlDialect dialect() const { return m_dialect; }

    // Passes message through the error handler, then throws DatabaseError.
    // The message is first cleared of the connection string and the password.
    [[noreturn]] void raiseError(const QString &message);
    // message cleared as raiseError clears it, for texts that take another way.
    QString scrub(const QString &message) const;

    // SQLite: the database file as this connection opened it (invalid for
    // other databases). A file deleted or replaced while the program runs
    // would take writes silently into the old file, so every statement
    // first calls checkDatabaseFile(): one look at the file per statement.
    const FileIdentity &databaseFile() const { return m_file; }
    // The error path unless the connection's file name still leads to the
    // file it opened.
    void checkDatabaseFile();
    // A second connection to the same database (the background fetch) must
    // reach the very file the first one has open: opening fails otherwise.
    void requireDatabaseFile(const FileIdentity &file) { m_requiredFile = file; }
    const FileIdentity &requiredDatabaseFile() const { return m_requiredFile; }

signals:
    void afterDisconnect();

private:
    // Opens the Qt SQL connection; returns the client's message on failure.
    QString connectTo(const ConnectionTarget &target);
    // The client's message when the login prompt is cancelled.
    static QString loginCancelledMessage();

    QString m_connectionName;
    QStringList m_openedParams;
    // What the last opening sent; messages shown are scrubbed of it.
    std::unique_ptr<ConnectionTarget> m_target;
    bool m_connected = false;
    FileIdentity m_file;
    FileIdentity m_requiredFile;
    SqlDialect m_dialect = SqlDialect::None;
    AppSettings m_settings;
    QString m_programFolder;
    ErrorHandler m_onError;
};
