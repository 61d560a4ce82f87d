#include <gtest/gtest.h>

#include "lib/date_format.h"

namespace palisade {
namespace {

DateTime at(int year, int month, int day, int hour, int minute, int second) {
  return {year, month, day, hour, minute, second};
}

TEST(DateFormat, Fields) {
  struct Case {
    const char* pattern;
    DateTime time;
    const char* expected;
  };
  const Case cases[] = {
      // The install date of the log.
      {"d-M-yy h:ii:ssap", at(2015, 8, 9, 20, 29, 34), "9-Aug-2015 8:29:34p"},
      {"d-M-yy h:ii:ssap", at(2015, 12, 31, 0, 5, 0), "31-Dec-2015 12:05:00a"},
      {"d-M-yy h:ii:ssap", at(2016, 1, 1, 12, 5, 7), "1-Jan-2016 12:05:07p"},
      // The hour on both clocks around midnight and noon.
      {"h hh H HH ap AP", at(2015, 1, 1, 0, 0, 0), "12 12 0 00 a a.m."},
      {"h hh H HH ap AP", at(2015, 1, 1, 1, 0, 0), "1 01 1 01 a a.m."},
      {"h hh H HH ap AP", at(2015, 1, 1, 11, 59, 0), "11 11 11 11 a a.m."},
      {"h hh H HH ap AP", at(2015, 1, 1, 12, 0, 0), "12 12 12 12 p p.m."},
      {"h hh H HH ap AP", at(2015, 1, 1, 13, 0, 0), "1 01 13 13 p p.m."},
      {"h hh H HH ap AP", at(2015, 1, 1, 23, 0, 0), "11 11 23 23 p p.m."},
      // Day, month and year.
      {"d dd m mm", at(2015, 3, 4, 0, 0, 0), "4 04 3 03"},
      {"d dd m mm", at(2015, 11, 24, 0, 0, 0), "24 24 11 11"},
      {"y yy", at(2005, 1, 1, 0, 0, 0), "05 2005"},
      {"y yy", at(2000, 1, 1, 0, 0, 0), "00 2000"},
      {"y yy", at(1999, 1, 1, 0, 0, 0), "99 1999"},
      {"M MM", at(2015, 5, 1, 0, 0, 0), "May May"},
      {"M MM", at(2015, 9, 1, 0, 0, 0), "Sep September"},
      {"M MM", at(2015, 2, 1, 0, 0, 0), "Feb February"},
      // Minutes and seconds.
      {"i ii s ss", at(2015, 1, 1, 0, 7, 9), "7 07 9 09"},
      {"i ii s ss", at(2015, 1, 1, 0, 45, 30), "45 45 30 30"},
      // Other characters are copied; a lone "a" or "A" is no field.
      {"[a] A, p P/x", at(2015, 1, 1, 15, 0, 0), "[a] A, p P/x"},
      {"", at(2015, 1, 1, 0, 0, 0), ""},
      // Three letters are a doubled field and a single one.
      {"ddd", at(2015, 1, 7, 0, 0, 0), "077"},
      {"apap", at(2015, 1, 1, 18, 0, 0), "pp"},
      // A month without a name.
      {"[M][MM]", at(2015, 0, 1, 0, 0, 0), "[][]"},
      {"[M][MM]", at(2015, 13, 1, 0, 0, 0), "[][]"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatDate(c.pattern, c.time), c.expected) << "pattern: " << c.pattern;
}

}  // namespace
}  // namespace palisade
