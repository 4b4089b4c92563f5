#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>

// The embedded SQLite database: the tables and procedures the plan board reads,
// and a generator of realistic workshop data placed relative to a given day.
//
// SQLite has no stored procedures, so their bodies live as SELECT texts in the
// table StoredProcedures (Name, Body). Parameters are written @name in the
// bodies. Column types are declared as on SQL Server (VARCHAR(n), CHAR(5),
// INT, SMALLINT, BIT, DECIMAL(19,2), DATETIME) so that readers can check
// result columns by their declared types.
namespace DemoDb {

// The procedure bodies as stored in StoredProcedures.
QString resourceDatasourceBody();
QString orderKvarAttTillverkaBody();

// Creates the tables, indexes, working hours (Veckodagar) and the procedure
// bodies in an open, empty SQLite database, in one transaction.
// Throws AppError with the database's message on failure.
void createSchema(QSqlDatabase db);

struct Options
{
    QDate today;              // the day the data is placed around
    quint32 seed = 1;
    int planningRows = 0;     // 0: the natural demo size
    int orderRows = 0;        // 0: the natural demo size
};

// Fills the tables made by createSchema (they must hold no resources,
// orders or planning rows yet), in one transaction. The same today and seed
// always give the same contents. The week the board calls current is the
// week of the day after today (on a Sunday that is the coming week); it and
// the two following weeks are fully planned, earlier weeks more sparsely.
// Throws AppError on failure; nothing is kept then.
void generate(QSqlDatabase db, const Options &options);

// Creates a new SQLite file with schema and data. An existing file is never
// touched: AppError "... already exists". A file this call began is removed
// again when it fails.
void createDemoFile(const QString &path, const Options &options);

} // namespace DemoDb
