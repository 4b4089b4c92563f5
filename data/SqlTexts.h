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

// The planning rows of qryPlaneringSqlServer (the same columns, values and
// VisaAlla rule) that can reach the range from :Fran to :Till (date-times,
// whole seconds; a null leaves that side open, so with both null these are
// all its rows): every job that ends at or after :Fran and starts before :Till,
// and every job with a start or end text that is not the storage form
// (DateTimeToStorageText), which the client then judges as it judges the
// whole plan. The order rows are counted once per order.
QString qryPlaneringPeriodSqlServer();
QString qryPlaneringPeriodSqlite();

// The planning rows of one order (:Ordernummer) or with a designation that
// holds a text (:Likemonster on SQL Server, :Globmonster on SQLite: see the
// pattern functions), with the VisaAlla rule, at most :Antal of them, in the
// order of their start texts.
QString qryPlaneringSokSqlServer();
QString qryPlaneringSokSqlite();

// One row that changes when the plan may have changed for someone who reads
// it: on SQL Server the count (Antal) and checksum (Summa) of the planning
// rows that reach the range from :Fran to :Till in their storage form, with
// the number of reported order rows of their orders (Rapporterade); on
// SQLite the connection's data version (in Antal), which changes whenever
// another connection has written the file.
QString qryAndringSqlServer();
QString qryAndringSqlite();
// "Contains text" as a LIKE pattern for SQL Server: the wildcards %, _ and
// [ in text stand for themselves. Case follows the column's collation.
QString likeContainsPattern(const QString &text);
// "Contains text" as a GLOB pattern for SQLite: *, ? and [ in text stand for
// themselves, and a letter matches its other case forms as well (SQLite's
// own LIKE folds ASCII letters only).
QString globContainsPattern(const QString &text);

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
