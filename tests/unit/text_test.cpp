/*
 * Checks two text helpers: the blank test, where space, tab, CR and LF count as blank but vertical
 * tab and 0xA0 do not, and the filling of the first conversion that a callback accepts.
 */
#include <gtest/gtest.h>

#include "lib/text.h"

namespace palisade {
namespace {

TEST(Text, BlankTexts) {
  for (const char* blank : {"", " ", "\t\r\n", "\r\n\r\n  "}) EXPECT_TRUE(isBlankText(blank)) << blank;
  for (const char* text : {"x", " 1 ", " \r\n.", "\x01", "\v", "\xA0"}) EXPECT_FALSE(isBlankText(text)) << text;
}

TEST(Text, OnlyTheFirstConversionTheFillerTakesIsFilled) {
  // This filler takes "%d" only; "%%" never reaches it.
  int calls = 0;
  const ConversionFiller fill = [&](std::string_view text, size_t at, String& out) -> size_t {
    ++calls;
    if (text.substr(at, 2) != "%d") return 0;
    out += "7";
    return 2;
  };
  // In "100%% %d%%" the escapes on both sides of the taken "%d" become "%" without a call, so the
  // count stays 1.
  struct Case {
    const char* text;
    const char* filled;
    int calls;  // conversions offered up to the one taken
  } cases[] = {
      {"code %d", "code 7", 1},
      {"%s then %d and %d", "%s then 7 and %d", 2},
      {"100%% %d%%", "100% 7%", 1},
      {"%", "%", 1},
      {"no conversion", "no conversion", 0},
  };
  for (const Case& c : cases) {
    calls = 0;
    EXPECT_EQ(fillFirstConversion(c.text, fill), c.filled) << c.text;
    EXPECT_EQ(calls, c.calls) << c.text;
  }
}

}  // namespace
}  // namespace palisade
