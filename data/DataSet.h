#pragma once

#include "data/DataColumns.h"
#include "data/DataFetch.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>
#include <vector>

class Connection;
class DataSet;

// Told when a data set opens, closes or posts. Observers are called in the
// order they were added; an exception from one travels on to the caller of
// open/close/post (so an error while a board reads reaches the code that
// reopened the set).
class DataSetObserver
{
public:
    virtual ~DataSetObserver() = default;
    virtual void dataSetOpened(DataSet *) {}
    virtual void dataSetClosing(DataSet *) {}
    virtual void dataSetClosed(DataSet *) {}
    virtual void dataSetPosted(DataSet *, int /*row*/) {}
    // A row was stored in the database through this set (a post or a write by key).
    virtual void dataSetWritten(DataSet *) {}
};

// One row of an open data set, read by field name (without regard to case) or index.
// A null value reads as "" or 0.
class DataRow
{
public:
    DataRow(const DataSet *set, int row) : m_set(set), m_row(row) {}
    int row() const { return m_row; }
    bool isNull(const QString &field) const;
    QString asString(const QString &field) const;
    qint64 asInteger(const QString &field) const;
    double asFloat(const QString &field) const;
    QDateTime asDateTime(const QString &field) const; // text through StrToDateTime
    QVariant value(const QString &field) const;

    bool isNull(int column) const;
    QString asString(int column) const;
    qint64 asInteger(int column) const;
    double asFloat(int column) const;
    QDateTime asDateTime(int column) const;
    QVariant value(int column) const;

private:
    const DataSet *m_set;
    int m_row;
};

// A data set holding all its rows: opening runs the statement with the current
// parameters, fetches every row, checks the column contract and frees the
// statement. Client errors go through the connection's error handler; contract
// errors ("<name>: Field '<f>' not found", "... Type mismatch ...") do not.
// The set keeps rows, cursor, edit and observers; DataColumns stores the
// values, DataFetch reads them, DataWrite runs the conditional update.
class DataSet : public QObject
{
    Q_OBJECT
public:
    DataSet(Connection *connection, const QString &name, DataSetSource source,
            QVector<FieldDef> fields, QVector<ParamDef> params = {}, QObject *parent = nullptr);
    ~DataSet() override;

    using Column = DataColumn; // compact storage of one column's values
    // All rows of one fetch: column buffers, date-times parsed, the key index.
    using Rows = DataRows;

    const QString &name() const { return m_name; }
    Connection *connection() const { return m_connection; }
    void setConnection(Connection *connection) { m_connection = connection; }
    const QVector<FieldDef> &fieldDefs() const { return m_fields; }

    // Parameters by name without regard to case ("@Datum" reaches "@datum").
    // An unknown name throws "Parameter '<name>' not found". An invalid QVariant, or
    // an invalid date-time, is null.
    void setParam(const QString &name, const QVariant &value);
    QVariant param(const QString &name) const;

    bool active() const { return m_active; }
    void open();   // does nothing when open
    void close();  // does nothing when closed

    // The same statement, columns and current parameter values on another
    // connection, without rows and observers: a fetch elsewhere.
    std::unique_ptr<DataSet> cloneOn(Connection *connection) const;
    // Runs the statement and reads every row, leaving this set as it is.
    // Errors are raised as open raises them.
    std::shared_ptr<Rows> fetchRows();
    // Takes rows fetched by a clone: to every observer a close and an open.
    void adoptRows(std::shared_ptr<Rows> rows);
    // True from the close to the open of adoptRows: new rows of the same
    // statement follow at once, so an observer may keep what it built and
    // bring it up to date instead of starting over.
    bool replacingRows() const { return m_replacing; }

    int recordCount() const;
    // Cursor.
    void first();
    void next();
    bool eof() const;
    int recNo() const { return m_cursor; } // 0-based current row, -1 when empty
    void setRecNo(int row);
    DataRow current() const { return DataRow(this, m_cursor); }
    DataRow row(int index) const { return DataRow(this, index); }

    // Column index by name without regard to case, -1 when the set has no such column.
    int fieldIndex(const QString &name) const;
    int columnCount() const { return m_fields.size(); }

    // Reading the current row.
    bool isNull(const QString &field) const { return current().isNull(field); }
    QString asString(const QString &field) const { return current().asString(field); }
    qint64 asInteger(const QString &field) const { return current().asInteger(field); }
    double asFloat(const QString &field) const { return current().asFloat(field); }
    QDateTime asDateTime(const QString &field) const { return current().asDateTime(field); }

    // Editing the planning rows: locate by key, edit, assign, post.
    bool locate(const QString &field, const QVariant &value); // makes the row current
    // The rows, in row order, that may lie in [from, to): all but those
    // whose date-times in the two columns, as asDateTime reads them, end
    // before from or start at or after to. A row whose text does not parse
    // is kept (reading it raises the error), and every row is kept when the
    // columns are not parsed date-times.
    std::vector<int> rowsOverlapping(int startColumn, int endColumn, const QDateTime &from,
                                     const QDateTime &to) const;
    // Returns the row index of the first row whose field equals value, or -1; the cursor stays.
    int findRow(const QString &field, const QVariant &value) const;
    void edit();   // "Could not put dataset in edit mode" when not on a row
    bool editing() const { return m_editing; }
    void setValue(const QString &field, const QVariant &value); // a date-time is stored as its storage text
    // UPDATE <table> SET <changed> WHERE <key> = ? AND <where field> = <as known> ...
    // One row changed: stored, and kept in the set. Someone else's doing
    // (the row changed, deleted, or locked longer than the settings' busy
    // wait): ConflictError of that kind, nothing stored, nothing reported.
    // Otherwise (more rows, any other client error, the database file
    // replaced): through the connection's error handler. A write waits at
    // most AppSettings::writeTimeoutSeconds() for the server's answer.
    void post();
    void cancel();

    // The same conditional write for a row given by its key alone, whether
    // or not the set holds it: values are written where the row still holds
    // expected. Field names as in the set; a date-time value is written as
    // its storage text. When the set holds the row, it keeps the new values.
    using FieldValues = QVector<QPair<QString, QVariant>>;
    void updateByKey(const QVariant &key, const FieldValues &expected, const FieldValues &values);

    // A digest of all the row's values as stored: equal rows give equal
    // digests, so a reader can pass over rows it has built from before.
    size_t rowDigest(int row) const;

    // Raw storage access for fast readers.
    bool rawIsNull(int row, int column) const;
    QString rawText(int row, int column) const;
    qint64 rawInteger(int row, int column) const;
    double rawFloat(int row, int column) const;

    void addObserver(DataSetObserver *observer);
    void removeObserver(DataSetObserver *observer);

private:
    [[noreturn]] void fieldNotFound(const QString &field) const;
    int requireField(const QString &field) const;
    int keyColumn() const;
    void install(Rows &&rows);
    // Calls those of observers (a copy taken before) still added when their turn comes.
    template <typename Call>
    void notifyObservers(QVector<DataSetObserver *> observers, Call call);
    QVariant normalized(int column, const QVariant &value) const;
    // Runs the conditional update; returns only when exactly one row changed.
    void writeRow(const QVariant &key, const QVector<int> &setColumns, const QVector<QVariant> &setValues,
                  const QVector<int> &whereColumns, const QVector<QVariant> &whereValues);

    Connection *m_connection;
    QString m_name;
    DataSetSource m_source;
    QVector<FieldDef> m_fields;
    QVector<ParamDef> m_params;
    QVector<QVariant> m_paramValues;
    QHash<QString, int> m_fieldIndex; // lower-case name -> column
    QHash<QString, int> m_exactIndex; // name as declared -> what m_fieldIndex gives

    bool m_replacing = false;
    bool m_active = false;
    int m_cursor = -1;
    Rows m_rows;

    bool m_editing = false;
    QHash<int, QVariant> m_pending; // column -> new value

    QVector<DataSetObserver *> m_observers;

    friend class DataRow;
};

// The link through which a board or a grid follows a data set.
class DataSource
{
public:
    explicit DataSource(DataSet *set = nullptr) : m_set(set) {}
    DataSet *dataSet() const { return m_set; }
    void setDataSet(DataSet *set) { m_set = set; }
    bool AutoEdit = false;

private:
    DataSet *m_set;
};
