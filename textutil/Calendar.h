// The Gregorian calendar's arithmetic, shared by the date patterns, the
// capture times and the zone rules.
#pragma once

namespace textutil {

// Every fourth year, but of the centuries only every fourth.
bool IsLeapYear(int year);

// 28 to 31 for a month of 1 to 12.
int DaysInMonth(int year, int month);

// Day of the week of a date, 0 for Sunday.
int DayOfWeek(int year, int month, int day);

// Whether the date and time exist: a year of 1 to 9999, a month of 1 to 12, a
// day of that month, hours 0 to 23, minutes and seconds 0 to 59 (a leap second
// is no moment a file or a camera keeps).
bool IsCalendarMoment(int year, int month, int day, int hour, int minute, int second);

}  // namespace textutil
