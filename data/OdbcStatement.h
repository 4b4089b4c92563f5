#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVector>

#include <cstdint>
#include <vector>

// One statement run straight through the ODBC API on an open QODBC
// connection: forward-only and read-only cursor, executed directly with its
// parameters bound by position. The SQL Server driver then sends it as one
// request (sp_executesql, or a plain batch without parameters): no prepared
// handle to create and free again, no server cursor. Errors are the driver's
// and server's own texts.
class OdbcStatement
{
public:
    explicit OdbcStatement(const QSqlDatabase &db);
    ~OdbcStatement();
    OdbcStatement(const OdbcStatement &) = delete;
    OdbcStatement &operator=(const OdbcStatement &) = delete;

    // sql uses "?" placeholders; params are their values in order. A null
    // QVariant of a type (QDateTime, QString, int, ...) is a typed NULL.
    bool execute(const QString &sql, const QVector<QVariant> &params);
    const QString &lastError() const { return m_error; }
    // The native error numbers of the last error's records (SQL Server's
    // message numbers, SQLite's result codes), in the driver's order.
    const QVector<int> &lastNativeErrors() const { return m_native; }

    // The longest the driver waits for the server's answer to a statement
    // run after this; 0 waits for ever (the default).
    void setQueryTimeout(int seconds);

    // Moves on to the first result that has columns (a procedure may report
    // row counts before its rows); false when there is none.
    bool skipToRows();
    int columnCount() const { return m_columns.size(); }
    QString columnName(int column) const { return m_columns.value(column).name; }
    int columnSqlType(int column) const { return m_columns.value(column).sqlType; }

    // Next row; false at the end or on an error (lastError() then set).
    bool fetch();
    // A value of the current row, read once per column, left to right.
    QVariant value(int column);

    // Rows changed by the statement: the count of its last result, so row
    // counts a trigger reports before the statement's own do not count.
    qint64 rowsAffected();

    // Placeholders ":name" (outside quotes, brackets and comments) become
    // "?"; names receives each placeholder's name in order, repeats included.
    static QString positional(const QString &sql, QStringList *names);

private:
    bool describe();
    void setError(short handleType, void *handle);

    struct Column
    {
        QString name;
        int sqlType = 0;
    };
    void *m_stmt = nullptr;
    QVector<Column> m_columns;
    QString m_error;
    QVector<int> m_native;
    std::vector<QByteArray> m_buffers;
    std::vector<std::intptr_t> m_indicators; // SQLLEN, without the ODBC headers here
};
