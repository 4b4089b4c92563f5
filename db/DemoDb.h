#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>

// The demo database: realistic workshop data placed relative to a given day,
// in the tables of ContractSchema (sqlite/schema.sql).
namespace DemoDb {

struct Options
{
    QDate today;              // the day the data is placed around
    quint32 seed = 1;
    int planningRows = 0;     // 0: the natural demo size
    int orderRows = 0;        // 0: the natural demo size
    // A bigger workshop. Resources: 0 gives the demo's ten machines, more
    // adds machines to its groups (fewer than ten cannot be had).
    int resources = 0;
    // Planning rows starting in the three weeks the boards show; 0: as many as
    // the machines take. Jobs are made shorter to fit. The orders of those and
    // later weeks then all get order rows, however few were asked for.
    int shownWeekRows = 0;
    // Weeks after those three that are planned, as loosely as older weeks.
    int laterWeeks = 0;
};

// Fills the tables made by ContractSchema::create (they must hold no
// working hours, resources, orders or planning rows yet), in one
// transaction. The same today and seed always give the same contents. The week the board calls current is the
// week of the day after today (on a Sunday that is the coming week); it and
// the two following weeks are fully planned, earlier weeks (and later ones
// when asked for) more sparsely.
// Throws AppError on failure; nothing is kept then.
void generate(QSqlDatabase db, const Options &options);

// Creates a new SQLite file with schema and data. An existing file is never
// touched: AppError "... already exists". A file this call began is removed
// again when it fails.
void createDemoFile(const QString &path, const Options &options);

} // namespace DemoDb
