#pragma once

#include <QDateTime>

// "Now" for the whole program. Date-times are wall-clock values carried in a
// QDateTime with the UTC spec, never converted; tests can fix the clock.
namespace Clock {
QDateTime now();
QDate today();
void setFixed(const QDateTime &wallClock);
void clearFixed();
}
