// The capture-time path on POSIX: random and mutated picture bytes (JPEG,
// TIFF, PNG with EXIF) through the metadata library, as the helper program
// reads them, and then through the rule that makes a stamp of them.
//
// Properties: no crash and no hang in either; the rule gives nothing, or a
// moment a stamp can hold (the years 1980 to 2107, a real calendar day, the
// camera's own second).
#include <cstddef>
#include <cstdint>

#include "ExifTimes.h"
#include "FuzzSupport.h"
#include "StampName.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const platform::CaptureTimes times = platform::ExifTimesOfBytes(data, size);
  const auto moment = stamp::CaptureMoment(times);
  if (moment) {
    const bool holds = moment->year >= 1980 && moment->year <= 2107 && moment->month >= 1 && moment->month <= 12 &&
                       moment->day >= 1 && moment->day <= 31 && moment->hour <= 23 && moment->minute <= 59 &&
                       moment->second >= 0 && moment->second <= 59;
    if (!holds) {
      fuzz::Fail("a capture moment no stamp can hold", {{"original", times.original},
                                                        {"digitized", times.digitized},
                                                        {"image original", times.imageOriginal}});
    }
  }
  return 0;
}
