#pragma once

#include "core/funclib.h"
#include "data/DataSet.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <vector>

// The plan's rows as tests compare them: whole rows, and the rows a period
// must bring.
namespace PlanRows {

// A row as the data set hands it out: every column's name, type and value.
inline QString text(const DataSet &set, int row)
{
    QStringList cells;
    const DataRow r = set.row(row);
    for (int c = 0; c < set.columnCount(); ++c) {
        const QVariant v = r.value(c);
        cells << set.fieldDefs().at(c).name + QLatin1Char('=')
                + (r.isNull(c) ? QStringLiteral("<null>")
                               : QString::fromLatin1(v.typeName()) + QLatin1Char(':') + v.toString());
    }
    return cells.join(QLatin1Char('|'));
}

// The rows' texts, sorted: rows compared as a set.
inline QStringList texts(const DataSet &set, const std::vector<int> &rows)
{
    QStringList out;
    for (int r : rows)
        out << text(set, r);
    out.sort();
    return out;
}

inline std::vector<int> all(const DataSet &set)
{
    std::vector<int> rows(size_t(set.recordCount()));
    for (int r = 0; r < set.recordCount(); ++r)
        rows[size_t(r)] = r;
    return rows;
}

// The storage form: what DateTimeToStorageText writes, read back unchanged.
inline bool inStorageForm(const QString &text)
{
    QDateTime value;
    return TryStrToDateTime(text, &value) && DateTimeToStorageText(value) == text;
}

// The rows a board places for the period, by the program's own rule.
inline std::vector<int> placed(const DataSet &set, const QDateTime &from, const QDateTime &to)
{
    return set.rowsOverlapping(set.fieldIndex(QStringLiteral("Starttid")), set.fieldIndex(QStringLiteral("Sluttid")),
                               from, to);
}

// What a read of the period must bring of the whole plan's rows: those a
// board places, and those with a time text not in the storage form, which
// only the client can judge.
inline std::vector<int> reachingPeriod(const DataSet &plan, const QDateTime &from, const QDateTime &to)
{
    std::vector<int> rows = placed(plan, from, to);
    const int start = plan.fieldIndex(QStringLiteral("Starttid"));
    const int end = plan.fieldIndex(QStringLiteral("Sluttid"));
    for (int r = 0; r < plan.recordCount(); ++r) {
        const bool odd = !inStorageForm(plan.rawText(r, start)) || !inStorageForm(plan.rawText(r, end));
        if (odd && std::find(rows.begin(), rows.end(), r) == rows.end())
            rows.push_back(r);
    }
    return rows;
}

} // namespace PlanRows
