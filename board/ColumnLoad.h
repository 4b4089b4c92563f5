#pragma once

#include <QDate>
#include <QString>
#include <QTime>
#include <QVector>

// The working hours of one weekday: a day has none when either time is
// missing or the end is not after the start.
struct WorkingHours
{
    QTime start;
    QTime end;
    bool valid() const { return start.isValid() && end.isValid() && start < end; }
    qint64 seconds() const { return valid() ? start.secsTo(end) : 0; }
};

// One column's load: the planned time of its resource's jobs on its day
// against that day's working hours. Jobs side by side count each.
struct ColumnLoad
{
    // Inside the working hours; on a day without any, all of the day's.
    qint64 plannedSecs = 0;
    // The working hours' length; -1 when the day has none.
    qint64 workSecs = -1;

    bool hasHours() const { return workSecs > 0; }
    bool over() const { return hasHours() && plannedSecs > workSecs; }
    // Rounded to the nearest whole percent; -1 without working hours.
    int percent() const;
    bool operator==(const ColumnLoad &o) const { return plannedSecs == o.plannedSecs && workSecs == o.workSecs; }
    bool operator!=(const ColumnLoad &o) const { return !(*this == o); }
};

// The words a tooltip and a screen reader give for a load.
namespace LoadText {
// "9 h 30 min", "31 h", "45 min"; whole minutes, rounded.
QString duration(qint64 secs);
// "Laser 1, tisdag 15 december: 9 h 30 min planerat av 8 h 30 min arbetstid (112 %)"
QString day(const QString &resource, const QDate &date, const ColumnLoad &load);
// "vecka 51: 31 h av 42 h 30 min"
QString week(int isoWeek, qint64 plannedSecs, qint64 workSecs);
} // namespace LoadText
