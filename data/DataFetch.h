#pragma once

#include "data/DataColumns.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>

class Connection;

struct ParamDef
{
    QString name; // declared name, e.g. "@datum" or "VISAALLA"
    FieldType type = FieldType::Integer;
    bool isResult = false; // @RETURN_VALUE: not bound, not read
};

// Where a data set's rows come from.
struct DataSetSource
{
    enum Kind { Query, StoredProc } kind = Query;
    // Query: statement per dialect. StoredProc: the procedure's name as the
    // server resolves it (e.g. "ResourceDatasource", "Tavik.dbo.OrderKvarAttTillverka").
    QString sqlServerText;
    QString sqliteText;
    QString procedureName;
    // The table and key column a post updates (empty: the set cannot post).
    QString updateTable;
    QString keyField;
    // Text columns read as date-times: parsed once, when the rows are read.
    QStringList dateTimeTexts;
    // Columns an update compares with what the set last knew of them (as
    // read, or as this set last wrote them): the row changes only while
    // they still hold that. Empty: the key alone decides.
    QStringList whereFields;
    // The rows are handed over in the order of their whole-number keys,
    // whatever order the server sends them in: put in order on the thread
    // that reads them, not by the server.
    bool keyOrdered = false;
};

namespace DataFetch {

// What one fetch runs: a data set's statement and columns with the
// parameter values of the moment it was asked for.
struct Query
{
    QString setName; // contract errors begin "<setName>: "
    DataSetSource source;
    QVector<FieldDef> fields;
    QVector<ParamDef> params;
    QVector<QVariant> paramValues; // one per parameter; invalid or null binds a typed null
    int keyColumn = -1;            // a whole-number key column is indexed
};

// Runs the statement on connection (opened first when closed), reads every
// row and frees the statement. The rows come out ready to take over: values
// stored compactly, date-time texts parsed, the key indexed. Client errors go
// through the connection's error path (the busy sign gone first); the column
// contract throws AppError "<name>: Field '<f>' not found" or "<name>: Type
// mismatch for field '<f>', expecting: <type> actual: <type>".
std::shared_ptr<DataRows> fetch(Connection &connection, const Query &query);

// A parameter's name without its "@": how placeholders and callers name it.
QString bareName(const QString &param);

} // namespace DataFetch
