// The [rename] entries of wininit.ini.
#include <gtest/gtest.h>

#include "reboot/wininit.h"

using namespace palisade;

namespace {

TEST(RebootWininit, EntriesGoRightAfterTheRenameHeader) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"", "[rename]\r\nNUL=C:\\OLD.TXT"},
      {"[boot]\r\nx=1\r\n", "[boot]\r\nx=1\r\n[rename]\r\nNUL=C:\\OLD.TXT"},
      // A text without a final line end gets one before the new section.
      {"[boot]\r\nx=1", "[boot]\r\nx=1\r\n[rename]\r\nNUL=C:\\OLD.TXT"},
      {"[boot]\nx=1\n", "[boot]\nx=1\n[rename]\r\nNUL=C:\\OLD.TXT"},
      // A second entry stands above the first in the same section.
      {"[rename]\r\nC:\\A.DLL=C:\\QRT1.TMP", "[rename]\r\nNUL=C:\\OLD.TXT\r\nC:\\A.DLL=C:\\QRT1.TMP"},
      {"[boot]\r\n[Rename]\r\nA=B\r\n[other]\r\n", "[boot]\r\n[Rename]\r\nNUL=C:\\OLD.TXT\r\nA=B\r\n[other]\r\n"},
      {"  [RENAME]  \r\nA=B", "  [RENAME]  \r\nNUL=C:\\OLD.TXT\r\nA=B"},
      // Only a line that is the header counts, and only the first one.
      {"; [rename] is below\r\n[rename]\r\n[rename]\r\n",
       "; [rename] is below\r\n[rename]\r\nNUL=C:\\OLD.TXT\r\n[rename]\r\n"},
      {"[renamed]\r\n", "[renamed]\r\n[rename]\r\nNUL=C:\\OLD.TXT"},
  };
  for (const Case& c : cases) EXPECT_EQ(withWininitEntry(c.text, "NUL", "C:\\OLD.TXT"), c.expected) << c.text;
}

TEST(RebootWininit, RepeatedEntriesStackNewestFirst) {
  String text;
  text = withWininitEntry(text, "C:\\A.DLL", "C:\\QRT1.TMP");
  text = withWininitEntry(text, "C:\\B.DLL", "C:\\QRT2.TMP");
  text = withWininitEntry(text, "NUL", "C:\\C.TXT");
  EXPECT_EQ(text, "[rename]\r\nNUL=C:\\C.TXT\r\nC:\\B.DLL=C:\\QRT2.TMP\r\nC:\\A.DLL=C:\\QRT1.TMP");
}

}  // namespace
