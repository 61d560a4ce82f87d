/*
 * Runs the path helpers over tables of inputs and expected results: validity under flags,
 * absoluteness, joining and splitting, and conversion between eight-bit text and UTF-16. A path
 * that opens with "|" carries UTF-8 after the marker, other paths are code-page bytes, and both
 * kinds go through the same functions. The conversion tests pass the two cp1252 helpers in as
 * callbacks, so the expected bytes do not hang on the code page of the machine. The tests share no
 * state.
 */
#include <gtest/gtest.h>

#include "lib/path.h"

namespace palisade {
namespace {

TEST(IsValidPath, Cases) {
  struct Case {
    const char* path;
    // AllowAsterisk admits "*" but not "?", AllowWildcards admits both. Without Trim a path of
    // blanks alone passes; with it nothing is left, and an empty path is invalid.
    uint32_t flags;
    bool valid;
  } cases[] = {
      {"C:\\a\\b", 0, true},
      {"C:\\a\\\\b", 0, false},
      {"\\\\server\\share", 0, true},
      {"\\\\\\server", 0, false},  // a third backslash meets the second
      {"C:\\a*b", 0, false},
      {"C:\\a*b", PathFlag::AllowAsterisk, true},
      {"C:\\a?b", PathFlag::AllowAsterisk, false},
      {"C:\\a?b", PathFlag::AllowWildcards, true},
      {"C:\\a*?b", PathFlag::AllowWildcards, true},
      {"", 0, false},
      {"\"C:\\Program Files\\App\"", 0, true},  // quotes are ignored
      {"|C:\\caf\xc3\xa9", 0, true},            // the UTF-8 marker is ignored
      {"\"\"", 0, false},                       // nothing but quotes names nothing
      {"|", 0, false},
      {"1:\\a", 0, false},
      {"C:", 0, true},
      {"C:\\a:b", 0, false},
      {"C:\\a;b", 0, false},
      {"C:\\a/b", 0, false},
      {"C:\\a<b", 0, false},
      {"C:\\a>b", 0, false},
      {"folder\\name.txt", 0, true},
      {" C:\\a\t", 0, false},  // untrimmed, the colon is not the second character
      {" C:\\a\t\r\n", PathFlag::Trim, true},
      {" \t ", PathFlag::Trim, false},
      {" \t ", 0, true},
      {"C:\\a*b", PathFlag::Trim | PathFlag::AllowAsterisk, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(isValidPath(c.path, c.flags), c.valid) << '"' << c.path << "\" flags " << c.flags;
}

// A drive needs the letter, the colon and the backslash: "C:" and "C:x" still depend on the
// drive's current folder.
TEST(IsAbsolutePath, Cases) {
  struct Case {
    const char* path;
    bool absolute;
  } cases[] = {
      {"C:\\x", true},   {"c:\\", true},     {"C:x", false},       {"C:", false},
      {"\\\\srv\\s", true}, {"\\x", false},  {"|C:\\x", true},     {"|\\\\srv", true},
      {"x", false},      {"1:\\x", false},   {"", false},          {"|", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isAbsolutePath(c.path), c.absolute) << '"' << c.path << '"';
}

TEST(PathParts, JoinPath) {
  EXPECT_EQ(joinPath("C:\\a", "b.txt"), "C:\\a\\b.txt");
  EXPECT_EQ(joinPath("C:\\", "b.txt"), "C:\\b.txt");
  // Both sides bring a backslash here and neither does in the first call, yet exactly one stands
  // at the seam each time.
  EXPECT_EQ(joinPath("C:\\a\\", "\\b"), "C:\\a\\b");
  EXPECT_EQ(joinPath("C:\\a", "\\b"), "C:\\a\\b");
  // An empty side adds no separator, so the other side comes back unchanged.
  EXPECT_EQ(joinPath("", "b"), "b");
  EXPECT_EQ(joinPath("C:\\a", ""), "C:\\a");
}

TEST(PathParts, FolderFileNameAndDrive) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
    // In upper case whatever the path has, and 0 where there is no drive letter. The root folder
    // "c:\\" keeps its backslash, while "1:\\x" gives "1:" because a digit names no drive.
    char drive;
  } cases[] = {
      {"C:\\a\\b.txt", "C:\\a", "b.txt", 'C'},
      {"c:\\b.txt", "c:\\", "b.txt", 'C'},
      {"b.txt", "", "b.txt", 0},
      {"C:\\a\\", "C:\\a", "", 'C'},
      {"|d:\\\xc3\xa9\\\xe6\x97\xa5.txt", "|d:\\\xc3\xa9", "|\xe6\x97\xa5.txt", 'D'},
      {"|C:\\x", "|C:\\", "|x", 'C'},
      {"\\\\srv\\share\\f", "\\\\srv\\share", "f", 0},
      {"1:\\x", "1:", "x", 0},
      {"C", "", "C", 0},
      {"", "", "", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(folderOf(c.path), c.folder) << c.path;
    EXPECT_EQ(fileNameOf(c.path), c.name) << c.path;
    EXPECT_EQ(driveOf(c.path), c.drive) << c.path;
  }
}

// Windows-1252 stands in for the ANSI code page.
std::u16string toWide1252(std::string_view text) { return cp1252ToUtf16(text); }
String toAnsi1252(std::u16string_view text) {
  String out;
  utf16ToCp1252(text, out);
  return out;
}

// pathFromWide gets both converters because it takes the code-page form only if that converts back
// to the same text. U+0101 would come back as "?", so its row expects "|" and UTF-8.
TEST(PathConversion, EightBitToWideAndBack) {
  struct Case {
    const char* eightBit;
    std::u16string wide;
  } cases[] = {
      {"C:\\Temp\\a.txt", u"C:\\Temp\\a.txt"},
      {"C:\\caf\xe9\\\x80.txt", u"C:\\caf\u00e9\\\u20ac.txt"},      // the code page holds them
      {"|C:\\\xe6\x97\xa5\xe6\x9c\xac", u"C:\\\u65e5\u672c"},        // it does not
      {"|C:\\a\xc4\x81", u"C:\\a\u0101"},                            // "?" would stand in: no round trip
      {"C:\\a?b", u"C:\\a?b"},                                       // a real "?" stays
      {"", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pathToWide(c.eightBit, toWide1252), c.wide) << c.eightBit;
    EXPECT_EQ(pathFromWide(c.wide, toWide1252, toAnsi1252), c.eightBit) << c.eightBit;
  }
}

TEST(PathConversion, Utf8MarkerOnPlainTextStillConverts) {
  // A "|" path of plain ASCII is valid and names the same file.
  EXPECT_EQ(pathToWide("|C:\\a.txt", toWide1252), u"C:\\a.txt");
  // The marker does not come back, since plain ASCII survives the code page.
  EXPECT_EQ(pathFromWide(u"C:\\a.txt", toWide1252, toAnsi1252), "C:\\a.txt");
}

}  // namespace
}  // namespace palisade
