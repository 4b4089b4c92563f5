#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QtGlobal>

#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <vector>

enum class SqlDialect;

// Types of the column and parameter contract.
enum class FieldType { String, FixedChar, WideString, SmallInt, Integer, AutoInc, LargeInt, Boolean, Float, Bcd, DateTime, Blob, Unknown };
QString fieldTypeName(FieldType type);

struct FieldDef
{
    QString name;
    FieldType type = FieldType::String;
    bool readOnly = false; // computed or identity: never sent in an update
};

bool isIntegerType(FieldType type);
bool isTextType(FieldType type);
// Whether a column of type actual can fill a field of type expected.
// SQLite keeps dates and decimals as text, so it is allowed more.
bool fieldTypeFits(FieldType expected, FieldType actual, SqlDialect dialect);

// Column values of all rows, stored compactly: whole numbers as 64-bit
// integers, reals as doubles, everything else as UTF-8 text in one buffer.
// The appends and reads are inline: a fetch runs them once per value.
struct DataColumn
{
    enum Storage { Int, Real, Text } storage = Text;
    static Storage storageFor(FieldType type);

    // Whole numbers take four bytes each until one needs more; from then on
    // the column holds eight-byte numbers.
    std::vector<qint32> narrow;
    std::vector<qint64> ints; // once wide
    bool wide = false;
    qint64 intAt(size_t row) const { return wide ? ints[row] : qint64(narrow[row]); }
    static bool fitsNarrow(qint64 v)
    {
        return v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max();
    }
    void widen()
    {
        if (wide)
            return;
        ints.reserve(narrow.capacity());
        ints.assign(narrow.begin(), narrow.end());
        std::vector<qint32>().swap(narrow);
        wide = true;
    }
    void appendInt(qint64 v)
    {
        if (!wide && !fitsNarrow(v))
            widen();
        if (wide)
            ints.push_back(v);
        else
            narrow.push_back(qint32(v));
    }
    void setInt(size_t row, qint64 v)
    {
        if (!wide && !fitsNarrow(v))
            widen();
        if (wide)
            ints[row] = v;
        else
            narrow[row] = qint32(v);
    }
    std::vector<double> reals;
    std::string text;
    std::vector<quint32> offsets{0};
    std::vector<bool> nulls;
    // Date-time columns: each text parsed once when read, as milliseconds of
    // the UTC-carried wall clock; kNoStamp where the text does not parse, so
    // reading it raises the conversion error then.
    static constexpr qint64 kNoStamp = std::numeric_limits<qint64>::min();
    std::vector<qint64> stamps;
    static qint64 stampOf(const QString &text);

    void appendText(const char *data, size_t bytes)
    {
        text.append(data, bytes);
        offsets.push_back(quint32(text.size()));
    }
    void appendNull()
    {
        nulls.push_back(true);
        if (storage == Int)
            appendInt(0);
        else if (storage == Real)
            reals.push_back(0);
        else
            offsets.push_back(quint32(text.size()));
    }
    QString textAt(int row) const
    {
        const quint32 b = offsets[size_t(row)], e = offsets[size_t(row) + 1];
        if (b == e && !stamps.empty() && stamps[size_t(row)] != kNoStamp)
            return storageText(stamps[size_t(row)]);
        return QString::fromUtf8(text.data() + b, qsizetype(e - b));
    }
    // The value as stored: null, a whole number, a real or a text.
    QVariant storedValue(int row) const
    {
        if (nulls[size_t(row)])
            return QVariant();
        if (storage == Int)
            return intAt(size_t(row));
        if (storage == Real)
            return reals[size_t(row)];
        return textAt(row);
    }
    // Whether the row holds value, compared as stored.
    bool holds(int row, const QVariant &value) const;
    // A digest of the row's value as stored, mixed into seed.
    size_t hashAt(int row, size_t seed) const;
    // Replaces the row's value (and its parsed date-time).
    void store(int row, const QVariant &value);

    // "yyyy-MM-dd HH:mm:ss" of a stamp: the one text that gives it in that form.
    static QString storageText(qint64 stamp);
    // Parses the texts of the first count rows into stamps and gives up the
    // texts their stamps give back.
    void parseDateTimes(int count);
    // The rows in the order given (each row index once).
    DataColumn permuted(const std::vector<int> &order) const;

private:
    void dropStorageTexts();
};

// All rows of one fetch: column buffers, date-times parsed, the key index.
struct DataRows
{
    std::vector<std::unique_ptr<DataColumn>> columns;
    int count = 0;
    // Key lookup: keyAscending when the key column is already in key order,
    // otherwise keyOrder holds the rows by key; neither after a key is edited.
    bool keyAscending = false;
    bool keyIndexed = false;
    std::vector<int> keyOrder;

    // Indexes the rows by the whole numbers of column (a null key leaves the
    // order ascending no more, and out of keyOrder).
    void indexKey(int column);
    // The row whose indexed key column holds key, or -1.
    int rowOfKey(int column, qint64 key) const;
    // Another set of the same rows, for a second reader.
    DataRows copy() const;
    // Puts the rows in the order of their whole-number keys in column (rows
    // without a key last, as they came) and indexes them.
    void orderByKey(int column);
};
