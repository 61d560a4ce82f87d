// A calendar date and time of day as six numbers: the one shape in which a
// date travels between the payload (file records, the uninstaller's time),
// the file system's times, the conditional deletions and the texts of the
// log and the Uninstall key.
#pragma once

#include <cstdint>

namespace palisade {

// Unset when the month is 0 or the hour negative, as a default value is.
struct DateTime {
  int32_t year = 0;
  int32_t month = 0;  // 1 to 12
  int32_t day = 0;
  int32_t hour = -1;  // 0 to 23
  int32_t minute = 0;
  int32_t second = 0;

  bool isSet() const { return month != 0 && hour >= 0; }
  bool operator==(const DateTime&) const = default;
};

}  // namespace palisade
