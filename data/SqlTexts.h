#pragma once

#include <QStringList>

// The statements of the data sets, per dialect. The SQL Server texts are the
// ones the database contract fixes, line for line.
namespace SqlTexts {
QStringList qryPlaneringSqlServerLines();
QStringList qryVeckaSqlServerLines();
QString qryPlaneringSqlServer();
QString qryVeckaSqlServer();
QString qryPlaneringSqlite();
QString qryVeckaSqlite();

// The write of one row by its key that changes it only while the compared
// columns still hold what the writer last knew of them. Placeholders, in
// order: the set columns' values, the key, the compared non-null columns'
// values. Table and column names are the program's own, never input.
struct ConditionalUpdate
{
    QString table;
    QStringList setColumns;
    QString keyColumn;
    QStringList compareColumns; // each "= ?"
    QStringList nullColumns;    // known to be null: "IS NULL"
};
QString conditionalUpdateSqlite(const ConditionalUpdate &u);
// lockTimeoutMs bounds the wait for another session's lock, for this
// statement only: reads on the connection keep waiting without a bound.
QString conditionalUpdateSqlServer(const ConditionalUpdate &u, int lockTimeoutMs);
// Whether the row with the key is there at all (one placeholder, the key).
QString rowCountByKey(const QString &table, const QString &keyColumn);
}
