/*
 * Supplies the current time, either the fixed value or the workstation's local time. today() goes
 * through now(), so fixing the clock fixes both.
 */
#include "core/Clock.h"

#include <optional>

namespace {
std::optional<QDateTime> g_fixed;
}

QDateTime Clock::now()
{
    if (g_fixed)
        return *g_fixed;
    const QDateTime local = QDateTime::currentDateTime();
    // Relabels rather than converts: 14:30 local time becomes 14:30 with the UTC spec.
    return QDateTime(local.date(), local.time(), Qt::UTC);
}

QDate Clock::today()
{
    return now().date();
}

void Clock::setFixed(const QDateTime &wallClock)
{
    g_fixed = QDateTime(wallClock.date(), wallClock.time(), Qt::UTC);
}

void Clock::clearFixed()
{
    g_fixed.reset();
}
