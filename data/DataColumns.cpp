/*
 * Holds fetched rows column by column and finds rows by a whole-number key. A field's type picks
 * the storage of its column, and value buffers and null flags grow in step, so one row index
 * serves them together. Once the rows are in, date-time texts are parsed into stamps, and the
 * texts a stamp can rebuild are dropped. DataRows then indexes the key column; rowOfKey searches
 * through that index, so it has to be built again when keys or the row order change.
 */
#include "data/DataColumns.h"

#include "core/funclib.h"
#include "data/Connection.h"

#include <QByteArray>
#include <QHash>

#include <algorithm>
#include <cstdio>

QString fieldTypeName(FieldType type)
{
    switch (type) {
    case FieldType::String: return QStringLiteral("String");
    case FieldType::FixedChar: return QStringLiteral("FixedChar");
    case FieldType::WideString: return QStringLiteral("WideString");
    case FieldType::SmallInt: return QStringLiteral("SmallInt");
    case FieldType::Integer: return QStringLiteral("Integer");
    case FieldType::AutoInc: return QStringLiteral("AutoInc");
    case FieldType::LargeInt: return QStringLiteral("LargeInt");
    case FieldType::Boolean: return QStringLiteral("Boolean");
    case FieldType::Float: return QStringLiteral("Float");
    case FieldType::Bcd: return QStringLiteral("BCD");
    case FieldType::DateTime: return QStringLiteral("DateTime");
    case FieldType::Blob: return QStringLiteral("Blob");
    case FieldType::Unknown: break;
    }
    return QStringLiteral("Unknown");
}

bool isIntegerType(FieldType t)
{
    return t == FieldType::SmallInt || t == FieldType::Integer || t == FieldType::AutoInc
        || t == FieldType::LargeInt || t == FieldType::Boolean;
}

bool isTextType(FieldType t)
{
    return t == FieldType::String || t == FieldType::FixedChar || t == FieldType::WideString;
}

// The check is one-sided: an integer column can fill a Float field, but a Float column cannot fill
// an Integer field.
bool fieldTypeFits(FieldType expected, FieldType actual, SqlDialect dialect)
{
    const bool sqlite = dialect == SqlDialect::SQLite;
    switch (expected) {
    case FieldType::String:
    case FieldType::FixedChar:
        // A wide column fills a narrow text field under SQLite only, while a WideString field
        // below takes text of either kind.
        if (actual == FieldType::WideString)
            return sqlite;
        return actual == FieldType::String || actual == FieldType::FixedChar;
    case FieldType::WideString:
        return isTextType(actual);
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::AutoInc:
    case FieldType::LargeInt:
        return actual == FieldType::SmallInt || actual == FieldType::Integer || actual == FieldType::AutoInc
            || actual == FieldType::LargeInt;
    case FieldType::Boolean:
        return actual == FieldType::Boolean || (sqlite && isIntegerType(actual));
    case FieldType::Float:
    case FieldType::Bcd:
        return actual == FieldType::Float || actual == FieldType::Bcd || isIntegerType(actual);
    case FieldType::DateTime:
        return actual == FieldType::DateTime || (sqlite && isTextType(actual));
    case FieldType::Blob:
        return actual == FieldType::Blob;
    case FieldType::Unknown:
        return true;
    }
    return false;
}

// DataColumn

DataColumn::Storage DataColumn::storageFor(FieldType t)
{
    // Boolean counts as an integer type, so it is stored as 0 or 1.
    if (isIntegerType(t))
        return Int;
    if (t == FieldType::Float)
        return Real;
    // Bcd lands here too: as text it keeps its digits exactly, which a double could not promise.
    return Text;
}

// A text that does not parse gives kNoStamp instead of an error, so parsing a whole column goes on
// past it.
qint64 DataColumn::stampOf(const QString &text)
{
    QDateTime parsed;
    return TryStrToDateTime(text, &parsed) ? parsed.toMSecsSinceEpoch() : kNoStamp;
}

QString DataColumn::storageText(qint64 stamp)
{
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(stamp, Qt::UTC);
    char buf[32];
    const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.date().year(),
                                t.date().month(), t.date().day(), t.time().hour(), t.time().minute(),
                                t.time().second());
    return QString::fromLatin1(buf, n);
}

namespace {
// Checks only the shape. Whether the digits make a date is told by the stamp, which the caller
// tests as well.
bool inStorageForm(const char *p, quint32 n)
{
    if (n != 19)
        return false;
    for (quint32 i = 0; i < n; ++i) {
        // '0' stands for any digit: position 4 must hold '-', position 10 a space, position 13 ':'
        // and position 5 a digit.
        const char want = i == 4 || i == 7 ? '-' : i == 10 ? ' ' : i == 13 || i == 16 ? ':' : '0';
        if (want == '0' ? (p[i] < '0' || p[i] > '9') : p[i] != want)
            return false;
    }
    return true;
}
} // namespace

void DataColumn::parseDateTimes(int count)
{
    // Null rows keep kNoStamp, so their empty span is not taken for a dropped text.
    stamps.assign(size_t(count), kNoStamp);
    for (int r = 0; r < count; ++r) {
        if (!nulls[size_t(r)])
            stamps[size_t(r)] = stampOf(textAt(r));
    }
    dropStorageTexts();
}

// Texts in the storage form are not kept where their stamp gives them
// back (an empty text never parses, so an empty span with a stamp means
// this): most of a date-time column's bytes.
void DataColumn::dropStorageTexts()
{
    std::string kept;
    // The offsets are overwritten while they are read, so from carries the old start of the next
    // row. With offsets 0, 19, 29 and only the first text in storage form, they become 0, 0, 10,
    // and the second text is still copied from bytes 19 to 29.
    quint32 from = offsets[0];
    for (size_t r = 0; r + 1 < offsets.size(); ++r) {
        const quint32 b = from, e = offsets[r + 1];
        from = e;
        if (!(stamps[r] != kNoStamp && inStorageForm(text.data() + b, e - b)))
            kept.append(text, b, e - b);
        offsets[r + 1] = quint32(kept.size());
    }
    kept.shrink_to_fit();
    text.swap(kept);
}

DataColumn DataColumn::permuted(const std::vector<int> &order) const
{
    DataColumn c;
    c.storage = storage;
    c.wide = wide;
    const size_t n = order.size();
    c.nulls.reserve(n);
    for (int r : order)
        c.nulls.push_back(nulls[size_t(r)]);
    // The numbers are in ints or in narrow, never in both; for other storages both are empty.
    if (wide) {
        c.ints.reserve(n);
        for (int r : order)
            c.ints.push_back(ints[size_t(r)]);
    } else if (!narrow.empty()) {
        c.narrow.reserve(n);
        for (int r : order)
            c.narrow.push_back(narrow[size_t(r)]);
    }
    if (!reals.empty()) {
        c.reals.reserve(n);
        for (int r : order)
            c.reals.push_back(reals[size_t(r)]);
    }
    if (!stamps.empty()) {
        c.stamps.reserve(n);
        for (int r : order)
            c.stamps.push_back(stamps[size_t(r)]);
    }
    // A new column's offsets already hold the leading 0, so a size above 1 means there are rows,
    // and only the end of each row is added below.
    if (offsets.size() > 1) {
        c.text.reserve(text.size());
        c.offsets.reserve(n + 1);
        for (int r : order) {
            const quint32 b = offsets[size_t(r)], e = offsets[size_t(r) + 1];
            c.text.append(text, b, e - b);
            c.offsets.push_back(quint32(c.text.size()));
        }
    }
    return c;
}

size_t DataColumn::hashAt(int row, size_t seed) const
{
    const size_t r = size_t(row);
    // A null row has 0 or an empty text in its buffer; the separate mark keeps it from being
    // hashed as that value.
    if (nulls[r])
        return qHashMulti(seed, 0x6e756c6cU);
    switch (storage) {
    case Int:
        return qHashMulti(seed, intAt(r));
    case Real:
        return qHashMulti(seed, reals[r]);
    case Text:
        break;
    }
    const quint32 b = offsets[r], e = offsets[r + 1];
    // An empty span with a stamp is a dropped text. Hashing the stamp avoids rebuilding the text
    // and tells such rows apart from an empty one.
    if (b == e && !stamps.empty() && stamps[r] != kNoStamp)
        return qHashMulti(seed, stamps[r]);
    return qHashMulti(seed, QByteArrayView(text.data() + b, qsizetype(e - b)));
}

bool DataColumn::holds(int row, const QVariant &value) const
{
    const bool wasNull = nulls[size_t(row)];
    // Null matches only null, not the 0 or empty text that fills its place.
    if (value.isNull() || wasNull)
        return value.isNull() && wasNull;
    if (storage == Int)
        return intAt(size_t(row)) == value.toLongLong();
    if (storage == Real)
        return reals[size_t(row)] == value.toDouble();
    return textAt(row) == value.toString();
}

void DataColumn::store(int row, const QVariant &v)
{
    nulls[size_t(row)] = v.isNull();
    // textAt rebuilds an empty span from the stamp, so a stamp left from the old value would bring
    // the old date back.
    if (!stamps.empty())
        stamps[size_t(row)] = v.isNull() ? kNoStamp : stampOf(v.toString());
    if (storage == Int) {
        setInt(size_t(row), v.toLongLong());
    } else if (storage == Real) {
        reals[size_t(row)] = v.toDouble();
    } else {
        // Rebuild the text buffer with the row's new value.
        const QByteArray utf8 = v.toString().toUtf8();
        const quint32 b = offsets[size_t(row)], e = offsets[size_t(row) + 1];
        // Signed, as the new text may be shorter: "abc" replaced by "hello" gives +2, the reverse
        // -2. Every offset from the end of this row on moves by it.
        const qint64 delta = qint64(utf8.size()) - qint64(e - b);
        text.replace(b, e - b, utf8.constData(), size_t(utf8.size()));
        for (size_t r = size_t(row) + 1; r < offsets.size(); ++r)
            offsets[r] = quint32(qint64(offsets[r]) + delta);
    }
}

// DataRows

void DataRows::indexKey(int column)
{
    const DataColumn &k = *columns[size_t(column)];
    bool ascending = true;
    // Strictly ascending: a null or a repeated key ends it, while an empty set of rows counts as
    // ascending.
    for (int r = 0; r < count && ascending; ++r)
        ascending = !k.nulls[size_t(r)] && (r == 0 || k.intAt(size_t(r - 1)) < k.intAt(size_t(r)));
    keyAscending = ascending;
    keyOrder.clear();
    if (!ascending) {
        keyOrder.reserve(size_t(count));
        for (int r = 0; r < count; ++r) {
            if (!k.nulls[size_t(r)])
                keyOrder.push_back(r);
        }
        // Keys 7, 3, null, 5 give the rows 1, 3, 0. Being stable, the sort keeps equal keys in row
        // order, so a lookup finds the first of them.
        std::stable_sort(keyOrder.begin(), keyOrder.end(),
                         [&k](int a, int b) { return k.intAt(size_t(a)) < k.intAt(size_t(b)); });
    }
    keyIndexed = true;
}

void DataRows::orderByKey(int column)
{
    indexKey(column);
    if (keyAscending)
        return;
    // A copy, because the rows without a key are added to it and keyOrder must not contain them.
    std::vector<int> order = keyOrder;
    if (int(order.size()) < count) {
        const DataColumn &k = *columns[size_t(column)];
        for (int r = 0; r < count; ++r) {
            if (k.nulls[size_t(r)])
                order.push_back(r);
        }
    }
    for (auto &c : columns)
        c = std::make_unique<DataColumn>(c->permuted(order));
    // The row numbers in keyOrder are those from before the move. With unique keys and no nulls,
    // this second pass finds them ascending and drops keyOrder.
    indexKey(column);
}

int DataRows::rowOfKey(int column, qint64 key) const
{
    const DataColumn &c = *columns[size_t(column)];
    if (keyAscending) {
        // In ascending order the position in the buffer is the row itself. A narrow value is
        // widened for the comparison, so a key beyond 32 bits is simply not found.
        auto find = [key](const auto &v) {
            const auto it = std::lower_bound(v.begin(), v.end(), key);
            return it != v.end() && *it == key ? int(it - v.begin()) : -1;
        };
        return c.wide ? find(c.ints) : find(c.narrow);
    }
    const auto it = std::lower_bound(keyOrder.begin(), keyOrder.end(), key,
                                     [&c](int row, qint64 k) { return c.intAt(size_t(row)) < k; });
    return it != keyOrder.end() && c.intAt(size_t(*it)) == key ? *it : -1;
}

DataRows DataRows::copy() const
{
    DataRows c;
    c.columns.reserve(columns.size());
    // The columns are held by unique_ptr, so each is cloned and an edit in one set does not show
    // in the other.
    for (const auto &column : columns)
        c.columns.push_back(std::make_unique<DataColumn>(*column));
    c.count = count;
    c.keyAscending = keyAscending;
    c.keyIndexed = keyIndexed;
    c.keyOrder = keyOrder;
    return c;
}
