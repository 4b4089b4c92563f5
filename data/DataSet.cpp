/*
 * Keeps the rows of one statement in memory and lets callers walk, search, edit and write them
 * back. open fetches through DataFetch and installs the rows, while adoptRows installs rows handed
 * in. A running edit holds its values apart from the rows, and reads of the cursor's row put them
 * first. Writes go from edit through setValue to post, or directly through updateByKey, and both
 * end in writeRow. Observers hear of opening, closing, writing and posting.
 */
#include "data/DataSet.h"

#include "core/AppError.h"
#include "core/funclib.h"
#include "data/Connection.h"
#include "data/DataWrite.h"

#include <utility>

using DataFetch::bareName;

DataSet::DataSet(Connection *connection, const QString &name, DataSetSource source,
                 QVector<FieldDef> fields, QVector<ParamDef> params, QObject *parent)
    : QObject(parent), m_connection(connection), m_name(name), m_source(std::move(source)),
      m_fields(std::move(fields)), m_params(std::move(params)), m_paramValues(m_params.size())
{
    setObjectName(name);
    for (int i = 0; i < m_fields.size(); ++i)
        m_fieldIndex.insert(m_fields[i].name.toLower(), i);
    // The exact spelling leads to the same index as the lower-cased one, so the two lookups cannot
    // disagree: with fields "Id" at 0 and "ID" at 4, the lower-cased entry ends at 4 and both
    // spellings give 4.
    for (const FieldDef &f : std::as_const(m_fields))
        m_exactIndex.insert(f.name, m_fieldIndex.value(f.name.toLower()));
}

DataSet::~DataSet() = default;

// Matches without regard to case or the "@", so "@datum" and "DATUM" name the same parameter, and
// the first match wins. The value takes effect at the next fetch; rows already held stay as they
// are.
void DataSet::setParam(const QString &name, const QVariant &value)
{
    for (int i = 0; i < m_params.size(); ++i) {
        if (m_params[i].name.compare(name, Qt::CaseInsensitive) == 0
            || bareName(m_params[i].name).compare(bareName(name), Qt::CaseInsensitive) == 0) {
            // A date-time that is none is no value either.
            const bool noTime = value.metaType().id() == QMetaType::QDateTime && !value.toDateTime().isValid();
            m_paramValues[i] = noTime ? QVariant() : value;
            return;
        }
    }
    throw AppError(QStringLiteral("Parameter '%1' not found").arg(name));
}

QVariant DataSet::param(const QString &name) const
{
    for (int i = 0; i < m_params.size(); ++i) {
        if (bareName(m_params[i].name).compare(bareName(name), Qt::CaseInsensitive) == 0)
            return m_paramValues[i];
    }
    throw AppError(QStringLiteral("Parameter '%1' not found").arg(name));
}

void DataSet::addObserver(DataSetObserver *observer)
{
    if (!m_observers.contains(observer))
        m_observers.append(observer);
}

void DataSet::removeObserver(DataSetObserver *observer)
{
    m_observers.removeAll(observer);
}

// The list comes by value, so an observer may add or remove observers from inside its call. One
// removed meanwhile is skipped without being dereferenced, and one added meanwhile is not called
// in this round.
template <typename Call>
void DataSet::notifyObservers(QVector<DataSetObserver *> observers, Call call)
{
    for (DataSetObserver *o : observers) {
        if (m_observers.contains(o))
            call(o);
    }
}

void DataSet::open()
{
    if (m_active)
        return;
    // Fetched before any state changes: an exception leaves the set closed and its observers
    // uncalled.
    std::shared_ptr<Rows> rows = fetchRows();
    install(std::move(*rows));
    notifyObservers(m_observers, [this](DataSetObserver *o) { o->dataSetOpened(this); });
}

void DataSet::close()
{
    if (!m_active)
        return;
    // Both calls go to the observers of the moment the close began.
    const auto observers = m_observers;
    // The set is still active here, so observers can read the rows one last time. By dataSetClosed
    // the rows are gone and rawIsNull reports null.
    notifyObservers(observers, [this](DataSetObserver *o) { o->dataSetClosing(this); });
    m_active = false;
    m_editing = false;
    m_pending.clear();
    m_rows = Rows();
    m_cursor = -1;
    notifyObservers(observers, [this](DataSetObserver *o) { o->dataSetClosed(this); });
}

std::unique_ptr<DataSet> DataSet::cloneOn(Connection *connection) const
{
    auto copy = std::make_unique<DataSet>(connection, m_name, m_source, m_fields, m_params);
    copy->m_paramValues = m_paramValues;
    return copy;
}

// Takes over the rows and drops any edit, since its pending values refer to a row of the old data.
// An empty result puts the cursor at -1, which eof reports as the end.
void DataSet::install(Rows &&rows)
{
    m_rows = std::move(rows);
    m_active = true;
    m_editing = false;
    m_pending.clear();
    m_cursor = m_rows.count > 0 ? 0 : -1;
}

// The rows are moved out of the shared object, so whoever else holds it must not read them from
// there afterwards.
void DataSet::adoptRows(std::shared_ptr<Rows> rows)
{
    // Clears the flag on the way out even when an observer throws; a plain assignment at the end
    // would then be skipped.
    struct Replacing
    {
        bool &flag;
        ~Replacing() { flag = false; }
    } replacing{m_replacing};
    m_replacing = true;
    close();
    install(std::move(*rows));
    notifyObservers(m_observers, [this](DataSetObserver *o) { o->dataSetOpened(this); });
}

size_t DataSet::rowDigest(int row) const
{
    size_t seed = 0;
    for (const auto &column : m_rows.columns)
        seed = column->hashAt(row, seed);
    return seed;
}

std::shared_ptr<DataSet::Rows> DataSet::fetchRows()
{
    DataFetch::Query query;
    query.setName = m_name;
    query.source = m_source;
    query.fields = m_fields;
    query.params = m_params;
    query.paramValues = m_paramValues;
    query.keyColumn = keyColumn();
    return DataFetch::fetch(*m_connection, query);
}

int DataSet::recordCount() const
{
    return m_rows.count;
}

void DataSet::first()
{
    m_cursor = m_rows.count > 0 ? 0 : -1;
}

// Steps at most one past the last row: with 3 rows the cursor goes 0, 1, 2, 3 and stays at 3,
// where eof is true. On an empty set it stays at -1.
void DataSet::next()
{
    if (m_cursor >= 0 && m_cursor < m_rows.count)
        ++m_cursor;
}

bool DataSet::eof() const
{
    return m_cursor < 0 || m_cursor >= m_rows.count;
}

void DataSet::setRecNo(int row)
{
    if (row >= 0 && row < m_rows.count)
        m_cursor = row;
}

int DataSet::fieldIndex(const QString &name) const
{
    // Callers mostly spell a name as declared: no lower-cased copy then.
    const auto exact = m_exactIndex.constFind(name);
    if (exact != m_exactIndex.constEnd())
        return exact.value();
    return m_fieldIndex.value(name.toLower(), -1);
}

void DataSet::fieldNotFound(const QString &field) const
{
    throw AppError(QStringLiteral("%1: Field '%2' not found").arg(m_name, field));
}

int DataSet::requireField(const QString &field) const
{
    const int i = fieldIndex(field);
    if (i < 0)
        fieldNotFound(field);
    return i;
}

int DataSet::keyColumn() const
{
    return m_source.keyField.isEmpty() ? -1 : fieldIndex(m_source.keyField);
}

// The gate for the other raw readers: a closed set or a row out of range counts as null, so they
// return their defaults before touching the columns. The column is not checked and must be a valid
// index.
bool DataSet::rawIsNull(int row, int column) const
{
    if (!m_active || row < 0 || row >= m_rows.count)
        return true;
    if (m_editing && row == m_cursor && m_pending.contains(column))
        return m_pending.value(column).isNull();
    return m_rows.columns[size_t(column)]->nulls[size_t(row)];
}

QString DataSet::rawText(int row, int column) const
{
    if (rawIsNull(row, column))
        return QString();
    if (m_editing && row == m_cursor && m_pending.contains(column))
        return m_pending.value(column).toString();
    const Column &c = *m_rows.columns[size_t(column)];
    switch (c.storage) {
    case Column::Int:
        if (m_fields[column].type == FieldType::Boolean)
            return c.intAt(size_t(row)) ? QStringLiteral("True") : QStringLiteral("False");
        return QString::number(c.intAt(size_t(row)));
    case Column::Real:
        // Fifteen significant digits hide binary rounding: a stored 0.1 + 0.2 reads as "0.3".
        return QString::number(c.reals[size_t(row)], 'g', 15);
    case Column::Text:
        return c.textAt(row);
    }
    return QString();
}

qint64 DataSet::rawInteger(int row, int column) const
{
    if (rawIsNull(row, column))
        return 0;
    const Column &c = *m_rows.columns[size_t(column)];
    // A pending value must not take the typed shortcuts, since the column still holds the old one;
    // it is read through its text instead.
    if (!(m_editing && row == m_cursor && m_pending.contains(column))) {
        if (c.storage == Column::Int)
            return c.intAt(size_t(row));
        if (c.storage == Column::Real)
            return qint64(c.reals[size_t(row)]);
    }
    return StrToInt(rawText(row, column));
}

double DataSet::rawFloat(int row, int column) const
{
    if (rawIsNull(row, column))
        return 0;
    const Column &c = *m_rows.columns[size_t(column)];
    if (!(m_editing && row == m_cursor && m_pending.contains(column))) {
        if (c.storage == Column::Int)
            return double(c.intAt(size_t(row)));
        if (c.storage == Column::Real)
            return c.reals[size_t(row)];
    }
    const QString s = rawText(row, column);
    bool ok = false;
    const double d = s.toDouble(&ok);
    if (!ok)
        throw ConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(elided(s)));
    return d;
}

bool DataSet::locate(const QString &field, const QVariant &value)
{
    const int row = findRow(field, value);
    if (row < 0)
        return false;
    m_cursor = row;
    return true;
}

// Gives candidates in row order: rows known to miss the period are dropped, while doubtful ones
// are kept for the reader to judge.
std::vector<int> DataSet::rowsOverlapping(int startColumn, int endColumn, const QDateTime &from,
                                          const QDateTime &to) const
{
    std::vector<int> result;
    if (!m_active || m_rows.count == 0)
        return result;
    const bool columnsOk = startColumn >= 0 && startColumn < columnCount() && endColumn >= 0
        && endColumn < columnCount();
    const Column *sc = columnsOk ? m_rows.columns[size_t(startColumn)].get() : nullptr;
    const Column *ec = columnsOk ? m_rows.columns[size_t(endColumn)].get() : nullptr;
    if (!sc || !ec || sc->stamps.empty() || ec->stamps.empty()) {
        // Nothing parsed to judge by: every row is a candidate.
        result.resize(size_t(m_rows.count));
        for (int r = 0; r < m_rows.count; ++r)
            result[size_t(r)] = r;
        return result;
    }
    const qint64 fromMs = from.toMSecsSinceEpoch();
    const qint64 toMs = to.toMSecsSinceEpoch();
    // A null reads as day zero.
    const qint64 nullMs = wallClock(dayZero()).toMSecsSinceEpoch();
    const bool pendingTimes = m_editing
        && (m_pending.contains(startColumn) || m_pending.contains(endColumn));
    // The period includes its start but not its end. For 08:00 to 16:00, a row from 06:00 to 08:00
    // is kept because its end is not before 08:00, while a row from 16:00 to 18:00 is dropped
    // because its start is not before 16:00.
    for (int r = 0; r < m_rows.count; ++r) {
        const size_t i = size_t(r);
        const qint64 start = sc->nulls[i] ? nullMs : sc->stamps[i];
        const qint64 end = ec->nulls[i] ? nullMs : ec->stamps[i];
        // A text that does not parse, or a value being edited, is judged by
        // whoever reads the row, so the conversion error comes where it did.
        if (start == Column::kNoStamp || end == Column::kNoStamp || (pendingTimes && r == m_cursor)
            || (!(end < fromMs) && start < toMs))
            result.push_back(r);
    }
    return result;
}

// Null cells never match, and a closed set gives -1 before the field name is checked. Among equal
// values the scans return the first row.
int DataSet::findRow(const QString &field, const QVariant &value) const
{
    if (!m_active)
        return -1;
    const int col = requireField(field);
    const Column &c = *m_rows.columns[size_t(col)];
    if (c.storage == Column::Int) {
        bool ok = false;
        const qint64 key = value.toLongLong(&ok);
        if (!ok)
            return -1;
        if (m_rows.keyIndexed && col == keyColumn())
            return m_rows.rowOfKey(col, key);
        for (int r = 0; r < m_rows.count; ++r) {
            if (!c.nulls[size_t(r)] && c.intAt(size_t(r)) == key)
                return r;
        }
        return -1;
    }
    const QString key = value.toString();
    for (int r = 0; r < m_rows.count; ++r) {
        if (!c.nulls[size_t(r)] && rawText(r, col) == key)
            return r;
    }
    return -1;
}

void DataSet::edit()
{
    if (!m_active || eof())
        throw AppError(QStringLiteral("Could not put dataset in edit mode"));
    m_editing = true;
    m_pending.clear();
}

// Brings a value to the form the column stores, so that it can be compared with and copied into
// the rows: the text "42" for a whole-number field becomes the integer 42, and a date-time becomes
// its storage text. A null passes through as null.
QVariant DataSet::normalized(int column, const QVariant &value) const
{
    QVariant v = value;
    if (v.typeId() == QMetaType::QDateTime)
        v = DateTimeToStorageText(v.toDateTime());
    // As the column stores its values; known from the field's type, so a
    // closed set writes by key as well.
    const Column::Storage storage = Column::storageFor(m_fields[column].type);
    if (!v.isNull() && storage == Column::Int)
        v = qint64(StrToInt(v.toString()));
    else if (!v.isNull() && storage == Column::Text)
        v = v.toString();
    return v;
}

void DataSet::setValue(const QString &field, const QVariant &value)
{
    const int col = requireField(field);
    if (!m_editing)
        throw AppError(QStringLiteral("%1: Dataset not in edit or insert mode").arg(m_name));
    if (m_fields[col].readOnly)
        throw AppError(QStringLiteral("Field '%1' cannot be modified").arg(m_fields[col].name));
    m_pending.insert(col, normalized(col, value));
}

void DataSet::cancel()
{
    m_editing = false;
    m_pending.clear();
}

// Sends the changed values of the cursor's row, then brings the held row in line. If the write
// throws, the edit stays open with its values, so the caller can post again or cancel.
void DataSet::post()
{
    if (!m_editing)
        return;
    const int row = m_cursor;
    // Only values that differ from the ones read are sent.
    const QVector<int> changed = DataWrite::changedColumns(m_rows, row, m_pending);
    // Comes before the read-only check, so a post without real changes ends the edit quietly even
    // on a set that cannot be updated. Observers are not called.
    if (changed.isEmpty()) {
        cancel();
        return;
    }
    if (m_source.updateTable.isEmpty() || m_source.keyField.isEmpty())
        throw AppError(QStringLiteral("%1: Cannot modify a read-only dataset").arg(m_name));
    const int keyCol = requireField(m_source.keyField);

    QVector<QVariant> values;
    for (int col : changed)
        values.append(m_pending.value(col));
    // The condition: what this set knows of the row, without the edit.
    QVector<int> whereCols;
    for (const QString &f : m_source.whereFields)
        whereCols.append(requireField(f));
    // A whereFields column edited from 1 to 2 is still compared with 1 here; comparing with 2
    // would not find the row as the server holds it.
    const QVector<QVariant> whereValues = DataWrite::knownValues(m_rows, row, whereCols);
    const QVariant key = rawInteger(row, keyCol);
    writeRow(key, changed, values, whereCols, whereValues);

    // The next post relies on this: it builds its condition from the held values, and the old ones
    // would no longer match the row just written.
    DataWrite::keepInCopy(m_rows, row, changed, values, keyColumn());
    // Ends the edit before dataSetPosted goes out, so observers read the stored row and may begin
    // an edit of their own.
    cancel();
    notifyObservers(m_observers, [this, row](DataSetObserver *o) { o->dataSetPosted(this, row); });
}

// Writes one row without using the cursor or an edit, and works on a closed set too. The condition
// is the key plus the caller's expected values; the set's own whereFields are not consulted, so
// with nothing expected the key alone decides.
void DataSet::updateByKey(const QVariant &key, const FieldValues &expected, const FieldValues &values)
{
    if (m_source.updateTable.isEmpty() || m_source.keyField.isEmpty())
        throw AppError(QStringLiteral("%1: Cannot modify a read-only dataset").arg(m_name));
    const int keyCol = requireField(m_source.keyField);
    QVector<int> setCols;
    QVector<QVariant> setValues;
    for (const auto &v : values) {
        const int col = requireField(v.first);
        if (m_fields[col].readOnly)
            throw AppError(QStringLiteral("Field '%1' cannot be modified").arg(m_fields[col].name));
        setCols.append(col);
        setValues.append(normalized(col, v.second));
    }
    if (setCols.isEmpty())
        return;
    QVector<int> whereCols;
    QVector<QVariant> whereValues;
    for (const auto &e : expected) {
        const int col = requireField(e.first);
        whereCols.append(col);
        whereValues.append(normalized(col, e.second));
    }
    const QVariant keyValue = normalized(keyCol, key);
    writeRow(keyValue, setCols, setValues, whereCols, whereValues);
    // During an edit the held rows are left alone, because post compares its pending values with
    // them and takes its condition from them.
    if (m_active && !m_editing) {
        const int row = findRow(m_source.keyField, keyValue);
        if (row >= 0)
            DataWrite::keepInCopy(m_rows, row, setCols, setValues, keyColumn());
    }
}

void DataSet::writeRow(const QVariant &key, const QVector<int> &setColumns, const QVector<QVariant> &setValues,
                       const QVector<int> &whereColumns, const QVector<QVariant> &whereValues)
{
    DataWrite::RowUpdate u;
    u.table = m_source.updateTable;
    u.keyColumn = m_fields[requireField(m_source.keyField)].name;
    u.key = key;
    for (int i = 0; i < setColumns.size(); ++i) {
        const FieldDef &f = m_fields[setColumns[i]];
        u.setColumns << f.name;
        u.setValues << DataWrite::boundValue(setValues[i], f.type);
    }
    for (int col : whereColumns)
        u.whereColumns << m_fields[col].name;
    u.whereValues = whereValues;
    DataWrite::writeRow(*m_connection, m_name, u);
    // Sent before either caller updates the held rows, so an observer that reads them now still
    // sees the old values.
    notifyObservers(m_observers, [this](DataSetObserver *o) { o->dataSetWritten(this); });
}

// DataRow

bool DataRow::isNull(const QString &field) const { return isNull(m_set->requireField(field)); }
QString DataRow::asString(const QString &field) const { return asString(m_set->requireField(field)); }
qint64 DataRow::asInteger(const QString &field) const { return asInteger(m_set->requireField(field)); }
double DataRow::asFloat(const QString &field) const { return asFloat(m_set->requireField(field)); }
QDateTime DataRow::asDateTime(const QString &field) const { return asDateTime(m_set->requireField(field)); }
QVariant DataRow::value(const QString &field) const { return value(m_set->requireField(field)); }

// Reads go to the set at the moment of the call, so a pending edit shows through, and after a new
// fetch the same row number means whatever row now stands there.
bool DataRow::isNull(int column) const { return m_set->rawIsNull(m_row, column); }
QString DataRow::asString(int column) const { return m_set->rawText(m_row, column); }
qint64 DataRow::asInteger(int column) const { return m_set->rawInteger(m_row, column); }
double DataRow::asFloat(int column) const { return m_set->rawFloat(m_row, column); }

QDateTime DataRow::asDateTime(int column) const
{
    // The same value rowsOverlapping uses for a null, so both judge such a row alike.
    if (isNull(column))
        return wallClock(dayZero());
    const DataSet::Column &c = *m_set->m_rows.columns[size_t(column)];
    if (!c.stamps.empty() && !(m_set->m_editing && m_row == m_set->m_cursor && m_set->m_pending.contains(column))) {
        const qint64 parsed = c.stamps[size_t(m_row)];
        // Built as UTC, so no local zone or daylight saving shifts the stored time.
        if (parsed != DataSet::Column::kNoStamp)
            return QDateTime::fromMSecsSinceEpoch(parsed, Qt::UTC);
    }
    // Not parsed when read: the conversion raises its error now, when the
    // value is asked for.
    return StrToDateTime(m_set->rawText(m_row, column));
}

QVariant DataRow::value(int column) const
{
    if (isNull(column))
        return QVariant();
    const DataSet::Column &c = *m_set->m_rows.columns[size_t(column)];
    if (m_set->m_editing && m_row == m_set->m_cursor && m_set->m_pending.contains(column))
        return m_set->m_pending.value(column);
    switch (c.storage) {
    case DataSet::Column::Int:
        // Booleans are stored as whole numbers, so a 1 is turned back into true for callers that
        // look at the variant's type.
        if (m_set->m_fields[column].type == FieldType::Boolean)
            return QVariant(c.intAt(size_t(m_row)) != 0);
        return QVariant(c.intAt(size_t(m_row)));
    case DataSet::Column::Real:
        return QVariant(c.reals[size_t(m_row)]);
    case DataSet::Column::Text:
        return QVariant(c.textAt(m_row));
    }
    return QVariant();
}
