#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

// Times in the station's files are local wall-clock times, written with a two-digit year
// ("24-05-13 10:30:00"). Intervals (the task file backup, the scheduler) are counted on OLE
// dates: days since 30 December 1899 00:00, the time of day as the fraction.
namespace tarvic::oledate {

// Day 0 of the calendar: what an empty or unparseable time reads as.
constexpr double kDayZero = 0.0;

double fromDateTime(const QDateTime &localTime);
QDateTime toDateTime(double oleDate);

// Reads the station's own form and the usual local forms ("2024-05-13 10:30:00",
// "2024/5/13 10:30", "24-05-13", ...). A two-digit year is the year of that century nearest to
// `today`'s year (within 50 years either way; a tie goes to the earlier), so the station's own
// times keep reading right after 2029. Empty or unparseable text gives kDayZero.
double parse(QStringView text, QDate today);
// The same, taking today from the clock.
double parse(QStringView text);

// The four-digit year a two-digit year stands for, seen from `currentYear`.
int expandTwoDigitYear(int twoDigitYear, int currentYear);

// "%y-%m-%d %H:%M:%S"
QString format(const QDateTime &localTime);
// "%y%m%d%H%M%S", the name of a backup copy
QString formatCompact(const QDateTime &localTime);

// The current local time, to the second.
QDateTime now();

// Whole units (unitsPerDay: 24 for hours, 1440 for minutes) from `from` to `to`: the difference
// in days plus half a second (minus half a second when negative), scaled and truncated toward 0.
qint64 wholeUnitsBetween(double from, double to, double unitsPerDay);
inline qint64 wholeHoursBetween(double from, double to) { return wholeUnitsBetween(from, to, 24.0); }
inline qint64 wholeMinutesBetween(double from, double to) { return wholeUnitsBetween(from, to, 1440.0); }

} // namespace tarvic::oledate
