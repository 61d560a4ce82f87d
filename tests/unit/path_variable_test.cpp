// The PATH changes as text: the Path value of the system environment and the
// autoexec.bat line of the old systems.
#include <gtest/gtest.h>

#include "engine/path_variable.h"

namespace palisade {
namespace {

// Copies unit by unit without decoding, so it is right for ASCII only; the test with accented
// letters uses u"" literals instead.
std::u16string wide(std::string_view text) { return std::u16string(text.begin(), text.end()); }
std::string narrow(std::u16string_view text) { return std::string(text.begin(), text.end()); }

// The value after the change, or "(unchanged)".
std::string afterChange(std::string_view value, bool add, std::string_view folder = "C:\\Prod") {
  std::u16string result;
  // The marker text keeps "no change" apart from a change that leaves an empty value, as when
  // "C:\\Prod" is removed and was the only entry.
  return changedPathValue(wide(value), wide(folder), add, result) ? narrow(result) : "(unchanged)";
}

// Entries are compared whole and without regard to case, so "C:\\Prod\\bin" is not taken for
// "C:\\Prod". Adding reuses a ";" already at the end, and an empty value is left alone. Removing
// takes one separator along: "C:\\A;c:\\PROD;C:\\B" becomes "C:\\A;C:\\B".
TEST(PathValue, AddingAndRemovingTheFolder) {
  const struct {
    const char* value;
    bool add;
    const char* after;
  } cases[] = {
      {"C:\\Windows", true, "C:\\Windows;C:\\Prod"},
      {"C:\\Windows;", true, "C:\\Windows;C:\\Prod"},
      {"C:\\Windows;C:\\Prod", true, "(unchanged)"},
      {"C:\\Prod;C:\\Windows", true, "(unchanged)"},
      {"C:\\Windows;c:\\PROD", true, "(unchanged)"},
      {"c:\\prod;C:\\Windows", true, "(unchanged)"},
      {"C:\\Prod\\bin;C:\\Windows", true, "C:\\Prod\\bin;C:\\Windows;C:\\Prod"},
      {"", true, "(unchanged)"},
      {"C:\\Windows;C:\\Prod", false, "C:\\Windows"},
      {"C:\\Windows;C:\\Prod;", false, "C:\\Windows;"},
      {"C:\\Prod;C:\\Windows", false, "C:\\Windows"},
      {"C:\\A;c:\\PROD;C:\\B", false, "C:\\A;C:\\B"},
      {"C:\\Windows;c:\\prod", false, "C:\\Windows"},
      {"C:\\Prod", false, ""},
      {"C:\\Windows", false, "(unchanged)"},
      {"C:\\Prod\\bin;C:\\Windows", false, "(unchanged)"},
      {"", false, "(unchanged)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(afterChange(c.value, c.add), c.after) << (c.add ? "add to " : "remove from ") << c.value;
}

TEST(PathValue, AddTwiceThenRemoveAfterTheUserMovedItLast) {
  std::u16string value = u"C:\\Windows;C:\\Tools";
  std::u16string changed;
  ASSERT_TRUE(changedPathValue(value, u"C:\\Prod", true, changed));
  value = changed;
  EXPECT_FALSE(changedPathValue(value, u"C:\\Prod", true, changed)) << "a second installation adds nothing";
  EXPECT_EQ(value, u"C:\\Windows;C:\\Tools;C:\\Prod");

  // The user moves the entry to the front, then to the end with a ';'.
  for (const std::u16string moved : {u"C:\\Prod;C:\\Windows;C:\\Tools", u"C:\\Windows;C:\\Tools;C:\\Prod;"}) {
    ASSERT_TRUE(changedPathValue(moved, u"c:\\prod", false, changed)) << narrow(moved);
    // The search ignores case, so a leftover of the entry in either spelling would show.
    EXPECT_EQ(findIgnoreCase(narrow(changed), "prod"), String::npos) << narrow(changed);
  }
}

TEST(PathValue, LettersBeyondAsciiMatchInEitherCase) {
  std::u16string changed;
  // U+00C9 and U+00E9 are the two cases of one letter, so the entry counts as present and nothing
  // is added.
  EXPECT_FALSE(changedPathValue(u"C:\\Windows;C:\\\u00c9t\u00e9", u"c:\\\u00e9T\u00c9", true, changed));
  ASSERT_TRUE(changedPathValue(u"C:\\\u00c9t\u00e9;C:\\Windows", u"c:\\\u00e9T\u00c9", false, changed));
  EXPECT_EQ(changed, u"C:\\Windows");
  // U+0416 and U+0436 are a case pair too, but true here means that the folder was not recognised
  // and a second entry is added.
  ASSERT_TRUE(changedPathValue(u"C:\\\u0416;C:\\Windows", u"C:\\\u0436", true, changed))
      << "letters outside Latin-1 compare exactly";
}

TEST(Autoexec, TheLineIsAddedOnceAndRemovedWithItsLineEnd) {
  // The line carries its own CRLF, yet it is also found as the last line of a text that ends
  // without one. When a line is added after such a text, the open line is ended first: "@ECHO OFF"
  // gets its "\r\n" before PATH follows.
  const String line = autoexecPathLine("C:\\PROGRA~1\\PROD");
  EXPECT_EQ(line, "PATH=%PATH%;C:\\PROGRA~1\\PROD\r\n");
  const struct {
    const char* text;
    bool add;
    const char* after;
  } cases[] = {
      {"", true, "PATH=%PATH%;C:\\PROGRA~1\\PROD\r\n"},
      {"@ECHO OFF\r\n", true, "@ECHO OFF\r\nPATH=%PATH%;C:\\PROGRA~1\\PROD\r\n"},
      {"@ECHO OFF", true, "@ECHO OFF\r\nPATH=%PATH%;C:\\PROGRA~1\\PROD\r\n"},
      {"path=%path%;c:\\progra~1\\prod\r\nREM\r\n", true, "(unchanged)"},
      {"REM\r\nPATH=%PATH%;C:\\PROGRA~1\\PROD", true, "(unchanged)"},
      {"REM\r\npath=%PATH%;C:\\PROGRA~1\\PROD\r\nSET X=1\r\n", false, "REM\r\nSET X=1\r\n"},
      {"REM\r\nPATH=%PATH%;C:\\PROGRA~1\\PROD", false, "REM\r\n"},
      {"REM\r\n", false, "(unchanged)"},
  };
  for (const auto& c : cases) {
    String after;
    EXPECT_EQ(changedAutoexec(c.text, line, c.add, after) ? after : String("(unchanged)"), c.after)
        << (c.add ? "add to " : "remove from ") << c.text;
  }
  // With false as the last argument the report asks for a manual removal, and it names the folder
  // exactly as passed.
  EXPECT_EQ(autoexecFailureReport("C:\\autoexec.bat", "C:\\Prod", false),
            "Unable to modify C:\\autoexec.bat.  You will need to manually remove C:\\Prod from the PATH environment "
            "variable.\r\n\r\n");
}

}  // namespace
}  // namespace palisade
