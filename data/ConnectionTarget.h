#pragma once

#include <QString>
#include <QStringList>

#include "core/AppSettings.h"

// What a connection parameter list becomes for Qt SQL: the driver, the name
// it opens and its options. Entries the chosen driver does not use are
// dropped here and never reach the client.
struct ConnectionTarget
{
    QString qtDriver;         // "QODBC" or "QSQLITE"
    QString connectionString; // ODBC: the string the driver manager receives
    QString databaseName;     // what QSqlDatabase::setDatabaseName() gets
    QString connectOptions;
    // ODBC: the login as Qt appends it after the connection string
    // (";UID=" + userName + ";PWD=" + password), already in ODBC form.
    QString userName;
    QString password;
    // ODBC: the database to switch to once connected (SQL_ATTR_CURRENT_CATALOG).
    QString catalog;
    QString sqliteFile;       // SQLite: the absolute file path
    QStringList secrets;      // values never to be shown (passwords)
    QString error;            // set when the list cannot become a connection

    bool isValid() const { return error.isEmpty(); }

    // settings: the SQL Server ODBC driver's name; programFolder: where
    // relative SQLite paths start.
    static ConnectionTarget fromParams(const QStringList &params, const AppSettings &settings,
                                       const QString &programFolder);

    // message without the connection string, without PWD=/UID= attributes and
    // without any of the secrets.
    QString scrub(const QString &message) const;

    // An ODBC attribute value, in braces when it would otherwise end the
    // attribute or start a braced value. False when the driver manager and
    // the driver could not both read it back unchanged (see the .cpp);
    // *encoded is then empty.
    static bool odbcValue(const QString &value, QString *encoded);
    // The same value as the ODBC grammar braces it ("}" doubled inside the
    // braces): for drivers that read it so, which every value can pass.
    static QString odbcGrammarValue(const QString &value);
    // Set for a driver that reads braced values as the ODBC grammar does.
    bool grammarBraces = false;

    static constexpr int defaultLoginTimeout = 15;
};
