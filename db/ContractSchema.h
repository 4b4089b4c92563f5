#pragma once

#include <QSqlDatabase>

// The order system's tables for SQLite, from sqlite/schema.sql (compiled in):
// the tables, their indexes and the procedure bodies (rows of
// StoredProcedures). The demo database and the tests' databases are all made
// by create() and then filled with their own rows.
namespace ContractSchema {

// Creates the schema in an open SQLite database that holds none of its
// tables yet, in one transaction. Throws AppError with the database's
// message on failure; nothing is kept then.
void create(QSqlDatabase db);

} // namespace ContractSchema
