#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// A colour number with red in the low byte, green in the middle, blue in the high byte.
using TColor = quint32;

// The date of datum moved by days whole days, at 00:00.
QDateTime AddDay(const QDateTime &datum, int days);

// Reads red, green and blue from characters 4-5, 6-7 and 8-9 of sColor.
// Throws ConvertError "'$..' is not a valid integer value" for the first
// component that is not one or two hexadecimal digits.
TColor HexToTColor(const QString &sColor);

// Text to a 32-bit integer: decimal digits with an optional sign, or "$"
// followed by hexadecimal digits. Throws ConvertError "'%s' is not a valid integer value".
int StrToInt(const QString &text);
// Text to a 32-bit integer: decimal digits with an optional sign only.
// Throws ConvertError "'%s' is not a valid integer value".
int DecimalStrToInt(const QString &text);

// Rounds to the nearest whole number, a value halfway between two going to the even one.
int RoundHalfEven(double value);

// ISO 8601 week number of date (weeks start on Monday).
int IsoWeek(const QDate &date);

// Day zero of the date-time scale: a time of day alone lands on this date.
QDate dayZero();

// A wall-clock date-time (UTC spec used only as a naive carrier).
QDateTime wallClock(const QDate &date, const QTime &time = QTime(0, 0));

// Text to date-time with the workstation's short date format (optionally
// followed by a time of day), a time of day alone (on day zero), or ISO 8601
// "yyyy-MM-dd[ HH:mm[:ss]]". Throws ConvertError "'%s' is not a valid date and time".
QDateTime StrToDateTime(const QString &text);
bool TryStrToDateTime(const QString &text, QDateTime *result);

// The text form in which date-times are written to the database; it reads back
// to the same value whatever the workstation's locale.
QString DateTimeToStorageText(const QDateTime &value);

// text with every unpaired UTF-16 surrogate replaced by U+FFFD: a regular
// expression matches nothing in text that is not valid UTF-16.
QString validUtf16Text(QString text);

// How much of a value from outside (a connection entry, a path, a driver's
// text) a message or a log line shows.
constexpr qsizetype kShownValueLength = 300;
// text cut to at most maxLength characters, the cut marked by a closing
// "…"; a surrogate pair is never split.
QString elided(const QString &text, qsizetype maxLength = kShownValueLength);
