/*
 * Picks planning rows by a search text and sorts them by whether a board's week can show them. The
 * finding methods look up their columns first and give an empty list for an inactive set, a blank
 * query or a lacking column. Both then run each row through the same text test and the same week
 * calculation: one keeps the rows that get a Monday, the other the rows that get none, with a
 * reason. Merging restores time order, which the search for the first index relies on. Nothing is
 * kept between calls.
 */
#include "planner/PlanFinder.h"

#include "board/DaySource.h"
#include "core/AppError.h"
#include "core/funclib.h"
#include "data/DataSet.h"

#include <QSet>

#include <algorithm>

namespace {
// The columns a find reads.
struct FindColumns
{
    explicit FindColumns(const DataSet &set)
        : key(set.fieldIndex(QStringLiteral("Id")))
        , order(set.fieldIndex(QStringLiteral("OrderhuvudId")))
        , name(set.fieldIndex(QStringLiteral("Beteckning")))
        , start(set.fieldIndex(QStringLiteral("Starttid")))
        , end(set.fieldIndex(QStringLiteral("Sluttid")))
        , resource(set.fieldIndex(QStringLiteral("ResursId")))
    {
    }
    // One negative index is enough to stop a find, so the row loops can read by index without
    // checking again.
    bool valid() const { return key >= 0 && order >= 0 && name >= 0 && start >= 0 && end >= 0 && resource >= 0; }
    int key, order, name, start, end, resource;
};
} // namespace

bool PlanFinder::matches(const QString &order, const QString &designation, const QString &query)
{
    // An empty text is contained in every designation, so without the check below a blank query
    // would match all rows. "12" finds order 12 but not order 123, though it does find a
    // designation with 12 in it.
    const QString q = query.trimmed();
    if (q.isEmpty())
        return false;
    return order.trimmed() == q || designation.contains(q, Qt::CaseInsensitive);
}

QDate PlanFinder::weekOf(const QDateTime &start, const QDateTime &end, const Axis &axis)
{
    if (!start.isValid() || !end.isValid())
        return QDate();
    // With the default axis a unit is 15 minutes, so the day opens at 28 * 15 = 420 minutes,
    // 07:00. The last unit counts in full: 77 * 15 = 1155 minutes, 19:15.
    const qint64 unitMs = qint64(std::max(1, axis.displayUnit)) * 60000;
    const qint64 openMs = qint64(axis.displayStart) * unitMs;
    const qint64 closeMs = qint64(axis.displayEnd + 1) * unitMs;
    // A row on one date must touch the time axis.
    if (start.date() == end.date()
        && (end.time().msecsSinceStartOfDay() < openMs || start.time().msecsSinceStartOfDay() > closeMs))
        return QDate();
    // The week of its start, or the next one for a row that starts at a
    // weekend and reaches into Monday.
    QDate monday = start.date().addDays(-(start.date().dayOfWeek() - 1));
    // Saturday 10:00 to Monday 08:00 fails the first pass, since it starts after Friday's close,
    // and gets the next Monday in the second. If it ended on Sunday, both passes would fail.
    for (int k = 0; k < 2; ++k, monday = monday.addDays(7)) {
        const QDateTime open = wallClock(monday).addMSecs(openMs);
        const QDateTime close = wallClock(monday.addDays(std::max(1, axis.days) - 1)).addMSecs(closeMs);
        // A row ending exactly at opening time still counts, one starting exactly at the last
        // day's close does not.
        if (!(end < open) && start < close)
            return monday;
    }
    return QDate();
}

QVector<PlanFinder::Match> PlanFinder::find(const DataSet &set, const QString &query, const Axis &axis)
{
    QVector<Match> found;
    const FindColumns col(set);
    if (!set.active() || query.trimmed().isEmpty() || !col.valid())
        return found;
    const int keyCol = col.key, orderCol = col.order, nameCol = col.name;
    const int startCol = col.start, endCol = col.end, resourceCol = col.resource;
    const int n = set.recordCount();
    for (int i = 0; i < n; ++i) {
        const DataRow row = set.row(i);
        const QString order = row.asString(orderCol);
        const QString designation = row.asString(nameCol);
        if (!matches(order, designation, query))
            continue;
        Match m;
        try {
            m.start = row.asDateTime(startCol);
            m.end = row.asDateTime(endCol);
            m.resource = row.asInteger(resourceCol);
        } catch (const AppError &) {
            continue; // the board reports such a row when it reads it
        }
        m.monday = weekOf(m.start, m.end, axis);
        if (!m.monday.isValid())
            continue;
        m.key = row.asString(keyCol);
        m.order = order;
        m.designation = designation;
        found.append(m);
    }
    sortByTime(found);
    return found;
}

QVector<PlanFinder::Match> PlanFinder::findHidden(const DataSet &set, const QString &query, const Axis &axis)
{
    QVector<Match> found;
    const FindColumns col(set);
    if (!set.active() || query.trimmed().isEmpty() || !col.valid())
        return found;
    const int keyCol = col.key, orderCol = col.order, nameCol = col.name;
    const int startCol = col.start, endCol = col.end, resourceCol = col.resource;
    const qint64 unitMs = qint64(std::max(1, axis.displayUnit)) * 60000;
    const qint64 openMs = qint64(axis.displayStart) * unitMs;
    const int n = set.recordCount();
    for (int i = 0; i < n; ++i) {
        const DataRow row = set.row(i);
        const QString order = row.asString(orderCol);
        const QString designation = row.asString(nameCol);
        if (!matches(order, designation, query))
            continue;
        Match m;
        // A null time and an unreadable one both end as BadTime, but only the unreadable one
        // leaves its text in badText. The start's text takes precedence over the end's.
        bool startOk = !row.isNull(startCol), endOk = !row.isNull(endCol);
        try {
            if (startOk)
                m.start = row.asDateTime(startCol);
        } catch (const AppError &) {
            startOk = false;
            m.badText = row.asString(startCol);
        }
        try {
            if (endOk)
                m.end = row.asDateTime(endCol);
        } catch (const AppError &) {
            endOk = false;
            if (m.badText.isEmpty())
                m.badText = row.asString(endCol);
        }
        if (!startOk || !endOk) {
            m.hidden = DaySource::BadTime;
            m.start = startOk ? m.start : QDateTime();
            m.end = endOk ? m.end : QDateTime();
        } else {
            // Same test as in find, so with the same axis no row lands in both results.
            if (weekOf(m.start, m.end, axis).isValid())
                continue; // a board places it
            const int weekday = m.start.date().dayOfWeek();
            // Checked before the time of day: Saturday 05:00 to 06:00 is Weekend, not BeforeRows.
            if (weekday > std::max(1, axis.days)) {
                m.hidden = DaySource::Weekend;
                m.day = m.start.date();
            } else if (m.start.date() == m.end.date() && m.end.time().msecsSinceStartOfDay() < openMs) {
                m.hidden = DaySource::BeforeRows;
            } else {
                // Also takes what spans dates, such as Friday 20:00 to Saturday 02:00.
                m.hidden = DaySource::AfterRows;
            }
        }
        // The end stands in for a missing start, so a row with one readable time still gets a
        // week.
        const QDateTime t = m.start.isValid() ? m.start : m.end;
        if (t.isValid())
            m.monday = t.date().addDays(-(t.date().dayOfWeek() - 1));
        m.key = row.asString(keyCol);
        m.order = order;
        m.designation = designation;
        m.resource = row.asInteger(resourceCol);
        found.append(m);
    }
    // Rows without a start come first, even if their end is readable. Equal starts keep the set's
    // order.
    std::stable_sort(found.begin(), found.end(), [](const Match &a, const Match &b) {
        const bool ta = a.start.isValid(), tb = b.start.isValid();
        if (ta != tb)
            return !ta;
        return a.start < b.start;
    });
    return found;
}

void PlanFinder::sortByTime(QVector<Match> &matches)
{
    std::stable_sort(matches.begin(), matches.end(), [](const Match &a, const Match &b) {
        if (a.start != b.start)
            return a.start < b.start;
        // Compared as numbers, key 9 comes before 10. Keys that aren't numbers both give 0 and are
        // compared as text.
        const qint64 ka = a.key.toLongLong(), kb = b.key.toLongLong();
        return ka != kb ? ka < kb : a.key < b.key;
    });
}

QVector<PlanFinder::Match> PlanFinder::merge(const QVector<Match> &first, const QVector<Match> &second)
{
    QVector<Match> all = first;
    QSet<QString> keys;
    for (const Match &m : first)
        keys.insert(m.key);
    for (const Match &m : second) {
        if (!keys.contains(m.key))
            all.append(m);
    }
    sortByTime(all);
    return all;
}

int PlanFinder::firstIndex(const QVector<Match> &matches, const QDate &today)
{
    // Needs ascending starts. For days 3, 5 and 9 of a month, today 4 gives index 1 and today 10
    // gives 2.
    for (int i = 0; i < matches.size(); ++i) {
        if (matches.at(i).start.date() >= today)
            return i;
    }
    return int(matches.size()) - 1;
}
