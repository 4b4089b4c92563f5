#pragma once

#include "data/Connection.h"
#include "data/DataSet.h"

#include <QDate>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>

class DaySource;

// A small planning database in a temporary SQLite file in the program's
// schema (ContractSchema), read through the program's own connection and data
// sets, and the wiring a plan window gives a board: the field names, a
// before-read step that fetches the resources of the board's week and sets
// the resource count, an item look built from the row, and times written as
// storage text.
class BoardFixture
{
public:
    BoardFixture();
    ~BoardFixture();

    // In use from the day from (always when invalid) up to the day before to
    // (for ever when invalid).
    void addResource(int id, const QString &name, int sort, const QDate &from = QDate(), const QDate &to = QDate());
    // Planning row; orderId null gives a row without order. reported of total
    // are the order's counts: its first row makes that many order rows.
    void addRow(int id, const QString &start, const QString &end, int resursId, const QString &beteckning = QStringLiteral("Svets"),
                const QVariant &orderId = QVariant(), const QString &color = QString(), int reported = 0, int total = 0);
    void exec(const QString &sql, const QVariantList &values = {});
    // Starttid, Sluttid and ResursId of a row as stored.
    QStringList stored(int id);

    void open();          // connection, resources (no date yet) and planning rows
    void refresh();       // planning rows closed and opened again
    void wire(DaySource *source);

    QTemporaryDir dir;
    QString path;
    Connection conn;
    std::unique_ptr<DataSet> planning;
    std::unique_ptr<DataSet> resources;
    DataSource dsoPlanning;
    DataSource dsoResources;
    QStringList connectionErrors;

    int beforeReads = 0;
    int fieldsToItem = 0;

private:
    QString m_raw;
};
