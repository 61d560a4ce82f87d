// The date formatter: a pattern of field letters turned into the text of a
// calendar date and time of day.
#pragma once

#include <string_view>

#include "lib/date_time.h"
#include "lib/text.h"

namespace palisade {

// Each field of the pattern becomes its value; every other character is
// copied as it stands. Fields (a doubled letter is one field):
//   d  day of the month           dd  the same, two digits
//   m  month number               mm  the same, two digits
//   M  month name, three letters  MM  month name in full
//   y  year modulo 100, 2 digits  yy  the whole year (2015)
//   h  hour 1 to 12 (0 is 12)     hh  the same, two digits
//   H  hour 0 to 23               HH  the same, two digits
//   i  minutes                    ii  two digits
//   s  seconds                    ss  two digits
//   ap "a" before noon, "p" from noon
//   AP "a.m." or "p.m."
// A month outside 1 to 12 has an empty name.
String formatDate(std::string_view pattern, const DateTime& time);

#ifdef _WIN32
// The local date and time now.
DateTime localNow();
#endif

}  // namespace palisade
