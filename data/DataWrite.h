#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include "data/DataColumns.h"

class Connection;

namespace DataWrite {

// UPDATE <table> SET <set columns> WHERE <key> = <key value> AND <where
// column> = <as known> ...: one row, changed only while it still holds what
// was known of it.
struct RowUpdate
{
    QString table;
    QString keyColumn;
    QVariant key;
    QStringList setColumns;
    QVector<QVariant> setValues; // nulls typed as boundValue types them
    QStringList whereColumns;
    QVector<QVariant> whereValues; // a null compares with IS NULL
};

// Runs the update; returns only when exactly one row changed. Someone
// else's doing (the row changed, deleted, or locked longer than the
// settings' busy wait): ConflictError of that kind, nothing stored, nothing
// reported. Otherwise (more rows, any other client error, the database file
// replaced): through the connection's error path. The server's answer is
// waited for at most AppSettings::writeTimeoutSeconds(). setName names the
// set in the conflict's text.
void writeRow(Connection &connection, const QString &setName, const RowUpdate &update);

// value as the update binds it: a null carries the type of the column's
// values (a whole number or a text) for the client to bind it as.
QVariant boundValue(const QVariant &value, FieldType type);

// The columns whose pending values differ from what the row holds, in column order.
QVector<int> changedColumns(const DataRows &rows, int row, const QHash<int, QVariant> &pending);
// What the rows hold of row in columns, as a where-condition compares it.
QVector<QVariant> knownValues(const DataRows &rows, int row, const QVector<int> &columns);
// The rows' own copy of row takes the values written (columns by index);
// writing the key column drops the key index.
void keepInCopy(DataRows &rows, int row, const QVector<int> &columns, const QVector<QVariant> &values, int keyColumn);

} // namespace DataWrite
