#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVector>

class DataSet;

// Finds planning rows by order number or part of a designation among rows
// read: no statement of its own. Only rows that a board would
// place as far as time goes count (a weekday, within the time axis); whether
// the row's resource belongs to its week is for the caller to ask, since
// only that week's resource list can tell.
class PlanFinder
{
public:
    struct Match
    {
        QString key;       // Id
        QString order;     // OrderhuvudId text
        QString designation;
        qint64 resource = 0;
        QDateTime start;
        QDateTime end;
        QDate monday;      // the week whose board shows the row
        // For a row no board places by its times: why (DaySource's
        // NotShownReason flags), where it lies, an unreadable text.
        int hidden = 0;
        QDate day;
        QString badText;
    };

    // The time axis of the boards and their number of days.
    struct Axis
    {
        int displayUnit = 15;
        int displayStart = 28;
        int displayEnd = 76;
        int days = 5;
    };

    // An exact order number, or a part of the designation in any case.
    static bool matches(const QString &order, const QString &designation, const QString &query);

    // The Monday of the week whose board places a row from start to end, or
    // a null date when no board would place it.
    static QDate weekOf(const QDateTime &start, const QDateTime &end, const Axis &axis);

    // The matching rows of set in time order (start, then key). Rows whose
    // times cannot be read are left out.
    static QVector<Match> find(const DataSet &set, const QString &query, const Axis &axis);

    // The matching rows no board places by their times (a weekend, outside
    // the time axis, a time that cannot be read), each with why; monday is
    // the week of its start, null when no time reads. Time order, the
    // unreadable first.
    static QVector<Match> findHidden(const DataSet &set, const QString &query, const Axis &axis);

    // The matches of both, each row once (as first has it), in time order.
    static QVector<Match> merge(const QVector<Match> &first, const QVector<Match> &second);
    static void sortByTime(QVector<Match> &matches);

    // The first match starting today or later, else the last one before
    // today; -1 when there is none.
    static int firstIndex(const QVector<Match> &matches, const QDate &today);
};
