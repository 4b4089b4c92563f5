#pragma once

#include <QString>
#include <QStringList>

// A small database in the program's own schema (ContractSchema), its rows
// written as plain SQL so each test can change one thing (drop a column,
// change a type) and see the effect.
namespace DataFixture {

// A week of rows around Monday 2026-12-14 (see the .cpp for what is where).
QStringList sampleRows();
// Beside the sample rows: jobs at the borders of the three weeks from Monday
// 2026-12-14 (Ids 101-150), and jobs whose times are written otherwise than
// the program writes them (Ids 120-135). Orders 400 (2 of 3 rows reported)
// and 500 (finished), and an order row without an order.
QStringList periodRows();
// Beside sampleRows() and periodRows(): designations with LIKE's and GLOB's
// wildcards and a quote, each beside a text the wildcard would match
// (Ids 201-215).
QStringList findRows();

// Creates path with the schema's tables and procedures, then runs the
// statements on it; returns an error text or "".
QString createDatabase(const QString &path, const QStringList &statements);
// Runs statements on an existing file; returns an error text or "".
QString exec(const QString &path, const QStringList &statements);
// One value of a query on the file.
QString scalar(const QString &path, const QString &sql);

// Puts the file from in the place of to by one rename, as a program that
// writes a file anew and swaps it in does; false when the system refuses.
bool renameOver(const QString &from, const QString &to);

// Under Wine, the host's path of a file (host programs and drivers take
// only those); elsewhere "".
QString wineHostPath(const QString &path);

// Connection parameter list for the file through QSQLITE or through QODBC
// with the SQLite ODBC driver.
QStringList params(const QString &kind, const QString &path);
}
