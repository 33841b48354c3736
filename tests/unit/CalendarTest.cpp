#include "Calendar.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace textutil;

TEST(DayOfWeek, KnownDates) {
  struct Day {
    int year, month, day, weekday;
  };
  const Day days[] = {
      {1980, 1, 1, 2},  {2004, 6, 19, 6}, {2000, 2, 29, 2},  {2000, 3, 1, 3},
      {2100, 2, 28, 0}, {2100, 3, 1, 1},  {2107, 12, 31, 6}, {1900, 3, 1, 4},
  };
  for (const Day& d : days) {
    EXPECT_EQ(DayOfWeek(d.year, d.month, d.day), d.weekday) << d.year << "-" << d.month << "-" << d.day;
  }
}

// The century rule both ways: 2000 has a leap day, 1900 and 2100 have none.
TEST(DaysInMonth, LeapYearsByTheCenturyRule) {
  EXPECT_EQ(DaysInMonth(2004, 2), 29);
  EXPECT_EQ(DaysInMonth(2000, 2), 29);
  EXPECT_EQ(DaysInMonth(1900, 2), 28);
  EXPECT_EQ(DaysInMonth(2100, 2), 28);
  EXPECT_EQ(DaysInMonth(2003, 2), 28);
  EXPECT_EQ(DaysInMonth(2004, 1), 31);
  EXPECT_EQ(DaysInMonth(2004, 4), 30);
  EXPECT_EQ(DaysInMonth(2004, 12), 31);
}

TEST(IsCalendarMoment, OnlyMomentsThatExist) {
  const struct {
    int year, month, day, hour, minute, second;
    bool exists;
  } cases[] = {
      {2004, 6, 19, 14, 35, 27, true},  {2000, 2, 29, 0, 0, 0, true},     {1900, 2, 29, 12, 0, 0, false},
      {2100, 2, 29, 0, 0, 0, false},    {2023, 2, 29, 0, 0, 0, false},    {2004, 6, 31, 0, 0, 0, false},
      {2004, 6, 0, 0, 0, 0, false},     {2004, 0, 1, 0, 0, 0, false},     {2004, 13, 1, 0, 0, 0, false},
      {2004, 6, 19, 24, 0, 0, false},   {2004, 6, 19, 23, 60, 0, false},  {2004, 6, 19, 23, 59, 60, false},
      {2004, 12, 31, 23, 59, 59, true}, {2004, 6, 19, -1, 0, 0, false},   {2004, 6, 19, 0, 0, -1, false},
      {0, 1, 1, 0, 0, 0, false},        {1, 1, 1, 0, 0, 0, true},         {9999, 12, 31, 23, 59, 59, true},
      {10000, 1, 1, 0, 0, 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsCalendarMoment(c.year, c.month, c.day, c.hour, c.minute, c.second), c.exists)
        << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute << ":" << c.second;
  }
}

TEST(IsCalendarMoment, AgreesWithTheStandardCalendarOnEveryDay) {
  for (int year = 1896; year <= 2104; ++year) {
    for (int month = 0; month <= 13; ++month) {
      for (int day = 0; day <= 32; ++day) {
        const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                               std::chrono::day(static_cast<unsigned>(day))};
        ASSERT_EQ(IsCalendarMoment(year, month, day, 12, 30, 30), date.ok()) << year << "-" << month << "-" << day;
      }
    }
  }
}

}  // namespace
