/*
 * Turns planned and working seconds into a whole percentage and display text. The day and week
 * phrases both format their times through duration, so they round alike.
 */
#include "board/ColumnLoad.h"

#include "core/Language.h"

#include <QCoreApplication>
#include <QLocale>

#include <cmath>

int ColumnLoad::percent() const
{
    if (!hasHours())
        return -1;
    // Not capped at 100: 34200 s planned against 30600 s gives 111.76, so 112.
    return int(std::llround(double(plannedSecs) * 100.0 / double(workSecs)));
}

namespace LoadText {

QString duration(qint64 secs)
{
    // Half a minute rounds up and negatives count as zero: 3570 s becomes 60 minutes and reads "1
    // h".
    const qint64 minutes = (std::max<qint64>(0, secs) + 30) / 60;
    const qint64 h = minutes / 60;
    const qint64 m = minutes % 60;
    if (h > 0 && m > 0)
        return QCoreApplication::translate("LoadText", "%1 h %2 min").arg(h).arg(m);
    if (m > 0)
        return QCoreApplication::translate("LoadText", "%1 min").arg(m);
    return QCoreApplication::translate("LoadText", "%1 h").arg(h);
}

QString day(const QString &resource, const QDate &date, const ColumnLoad &load)
{
    const QString when = Language::locale().toString(date, QStringLiteral("dddd d MMMM"));
    if (!load.hasHours()) {
        return QCoreApplication::translate("LoadText", "%1, %2: %3 planerat, ingen arbetstid")
            .arg(resource, when, duration(load.plannedSecs));
    }
    // One arg call fills every place in a single pass, so a "%2" inside a resource name stays as
    // it is.
    return QCoreApplication::translate("LoadText", "%1, %2: %3 planerat av %4 arbetstid (%5 %)")
        .arg(resource, when, duration(load.plannedSecs), duration(load.workSecs), QString::number(load.percent()));
}

QString week(int isoWeek, qint64 plannedSecs, qint64 workSecs)
{
    return QCoreApplication::translate("LoadText", "vecka %1: %2 av %3")
        .arg(QString::number(isoWeek), duration(plannedSecs), duration(workSecs));
}

} // namespace LoadText
