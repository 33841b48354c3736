#include "LocalTime.h"

#include "WindowsTime.h"

#include <map>
#include <optional>

namespace platform::win32 {

namespace {

ZoneChange ChangeOf(const SYSTEMTIME& t) {
  return {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

ZoneRules RulesOf(LONG bias, LONG standardBias, LONG daylightBias, const SYSTEMTIME& standardDate,
                  const SYSTEMTIME& daylightDate) {
  return {static_cast<int>(bias), static_cast<int>(standardBias), static_cast<int>(daylightBias),
          ChangeOf(standardDate), ChangeOf(daylightDate)};
}

using GetDynamicZoneFunction = DWORD(WINAPI*)(PDYNAMIC_TIME_ZONE_INFORMATION);
using GetZoneForYearFunction = BOOL(WINAPI*)(USHORT, PDYNAMIC_TIME_ZONE_INFORMATION, LPTIME_ZONE_INFORMATION);

// The user's zone as the system keeps it, with its rules by year; false
// where the system keeps no such zone.
bool DynamicZone(DYNAMIC_TIME_ZONE_INFORMATION& zone) {
  static const struct Known {
    bool known;
    DYNAMIC_TIME_ZONE_INFORMATION zone;
  } known = [] {
    Known k{};
    const auto getDynamic = Kernel32Function<GetDynamicZoneFunction>("GetDynamicTimeZoneInformation");
    k.known = getDynamic && getDynamic(&k.zone) != TIME_ZONE_ID_INVALID;
    return k;
  }();
  zone = known.zone;
  return known.known;
}

// The rules of the user's zone in `year`: the rules by year where the system
// keeps them, the zone's fixed ones where the user has turned the yearly
// changes off. false where the system cannot say (before Windows Vista SP1).
bool AskZoneRulesOfYear(int year, ZoneRules& rules) {
  static const auto forYear = Kernel32Function<GetZoneForYearFunction>("GetTimeZoneInformationForYear");
  DYNAMIC_TIME_ZONE_INFORMATION zone;
  if (!DynamicZone(zone)) return false;
  if (zone.DynamicDaylightTimeDisabled) {
    rules = RulesOf(zone.Bias, zone.StandardBias, zone.DaylightBias, zone.StandardDate, zone.DaylightDate);
    return true;
  }
  TIME_ZONE_INFORMATION ofYear{};
  if (!forYear || year < 1 || year > 30827 || !forYear(static_cast<USHORT>(year), &zone, &ofYear)) return false;
  rules = RulesOf(ofYear.Bias, ofYear.StandardBias, ofYear.DaylightBias, ofYear.StandardDate, ofYear.DaylightDate);
  return true;
}

// The same, asked of the system once a run for each year: a folder of a
// thousand files spans a few years, and each asking reads the zone's keys of
// the registry.
bool ZoneRulesOfYear(int year, ZoneRules& rules) {
  static std::map<int, std::optional<ZoneRules>> known;
  auto found = known.find(year);
  if (found == known.end()) {
    ZoneRules asked{};
    found = known.emplace(year, AskZoneRulesOfYear(year, asked) ? std::optional<ZoneRules>(asked) : std::nullopt).first;
  }
  if (found->second) rules = *found->second;
  return found->second.has_value();
}

using ToZoneLocalFunction = BOOL(WINAPI*)(const DYNAMIC_TIME_ZONE_INFORMATION*, const SYSTEMTIME*, LPSYSTEMTIME);

LocalTime LocalTimeOfCalendar(const CalendarTime& t) { return {t.year, t.month, t.day, t.hour, t.minute, t.second}; }

// The offset in force now, daylight time included: the one the system used
// to turn a FAT volume's local time into UTC.
bool BiasNow(int& bias) {
  TIME_ZONE_INFORMATION zone;
  const DWORD which = GetTimeZoneInformation(&zone);
  if (which == TIME_ZONE_ID_INVALID) return false;
  bias = static_cast<int>(zone.Bias) + static_cast<int>(which == TIME_ZONE_ID_DAYLIGHT ? zone.DaylightBias
                                                         : which == TIME_ZONE_ID_STANDARD ? zone.StandardBias
                                                                                          : 0);
  return true;
}

}  // namespace

bool LocalTimeOf(const FILETIME& fileTime, bool storedLocal, LocalTime& local) {
  SYSTEMTIME utc;
  if (!FileTimeToSystemTime(&fileTime, &utc)) return false;
  const CalendarTime at{utc.wYear, utc.wMonth, utc.wDay, utc.wHour, utc.wMinute, utc.wSecond, utc.wMilliseconds};
  int bias = 0;
  if (storedLocal && BiasNow(bias)) {
    local = LocalTimeOfCalendar(LocalTimeAsStored(at, bias));
    return true;
  }
  // The system's own conversion by the rules of the local year, where it
  // has one; else the same by the rules of each year that it keeps.
  static const auto toZoneLocal = ImplementedKernel32Function<ToZoneLocalFunction>("SystemTimeToTzSpecificLocalTimeEx");
  DYNAMIC_TIME_ZONE_INFORMATION zone;
  SYSTEMTIME converted;
  if (toZoneLocal && DynamicZone(zone) && toZoneLocal(&zone, &utc, &converted)) {
    local = {converted.wYear, converted.wMonth, converted.wDay, converted.wHour, converted.wMinute, converted.wSecond};
    return true;
  }
  if (const auto byYear = LocalTimeByYearRules(at, ZoneRulesOfYear)) {
    local = LocalTimeOfCalendar(*byYear);
    return true;
  }
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &converted)) return false;
  local = {converted.wYear, converted.wMonth, converted.wDay, converted.wHour, converted.wMinute, converted.wSecond};
  return true;
}

}  // namespace platform::win32
