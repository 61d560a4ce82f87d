// Absolute paths against a base folder and the file-specification parser.
#include <gtest/gtest.h>

#include "engine/file_spec.h"

using namespace palisade;

namespace {

// Each leading ".." takes one folder off the base, and a backslash at the end of the base is not a
// folder of its own: "..\..\a.txt" against "C:\Base\Inner\" loses Inner, then Base, and gives
// "C:\a.txt". A path that starts with a backslash goes to the root of the base, which is the drive
// or the whole "\\server\share"; that share is never shortened. A "|" before the drive still
// leaves the path absolute, and it stays in front when the base carries it.
TEST(RebootAbsolutePath, AgainstABaseFolder) {
  struct Case {
    const char* path;
    const char* base;
    const char* expected;
  } cases[] = {
      {"C:\\Other\\a.txt", "D:\\Base", "C:\\Other\\a.txt"},
      {"\\\\server\\share\\a.txt", "D:\\Base", "\\\\server\\share\\a.txt"},
      {"a.txt", "C:\\Base", "C:\\Base\\a.txt"},
      {"a.txt", "C:\\Base\\", "C:\\Base\\a.txt"},
      {"sub\\*.log", "C:\\Base", "C:\\Base\\sub\\*.log"},
      {"..\\a.txt", "C:\\Base\\Inner", "C:\\Base\\a.txt"},
      {"..\\..\\a.txt", "C:\\Base\\Inner\\", "C:\\a.txt"},
      // The base has no folder left to take off: the ".." goes anyway.
      {"..\\..\\..\\a.txt", "C:\\Base", "C:\\a.txt"},
      {"..\\a.txt", "C:\\", "C:\\a.txt"},
      {"\\Top\\a.txt", "C:\\Base\\Inner", "C:\\Top\\a.txt"},
      {"..\\\\Top\\a.txt", "C:\\Base\\Inner", "C:\\Top\\a.txt"},
      {"\\Top\\a.txt", "\\\\server\\share\\dir", "\\\\server\\share\\Top\\a.txt"},
      {"..\\a.txt", "\\\\server\\share\\dir", "\\\\server\\share\\a.txt"},
      {"..\\a.txt", "\\\\server\\share", "\\\\server\\share\\a.txt"},
      // A drive-relative path is not absolute: it is joined like any other.
      {"C:a.txt", "D:\\Base", "D:\\Base\\C:a.txt"},
      {"..\\", "C:\\Base\\Inner", "C:\\Base"},
      {"", "C:\\Base", "C:\\Base"},
      {"a.txt", "|C:\\\xc3\xa9t\xc3\xa9", "|C:\\\xc3\xa9t\xc3\xa9\\a.txt"},
      {"|C:\\\xc3\xa9t\xc3\xa9\\a.txt", "D:\\Base", "|C:\\\xc3\xa9t\xc3\xa9\\a.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(makeAbsolutePath(c.path, c.base), c.expected) << c.path << " / " << c.base;
}

std::vector<FileSearch> parse(std::string_view text) {
  return parseFileSpecification(text, "C:\\App", [](String& line) {
    size_t at = line.find("%TEMP%");
    // The 6 is the length of "%TEMP%". The check before it is needed because replace throws when
    // its position is npos.
    if (at != String::npos) line.replace(at, 6, "C:\\Temp");
    return true;
  });
}

// The folder found in a line's first specification lasts for that line only, and so does a "/s" at
// its end. In "cache\*.tmp;*.old /s" both searches lie in "C:\App\cache" and take the subfolders,
// while "*.log" on the next line is back in "C:\App" without them. A drive without a backslash
// means the root here, "D:*.ini" becoming "D:\*.ini", although makeAbsolutePath would join such a
// path to its base.
TEST(RebootFileSpec, LinesFoldersAndSpecifications) {
  struct Case {
    const char* text;
    std::vector<FileSearch> searches;
  } cases[] = {
      {"", {}},
      {" \t\r\n\r\n", {}},
      {"*.tmp", {{"C:\\App\\*.tmp", false}}},
      {"  *.tmp;*.bak ;; old?.log \r\n", {{"C:\\App\\*.tmp"}, {"C:\\App\\*.bak"}, {"C:\\App\\old?.log"}}},
      // The first specification gives the line's folder; the others are
      // taken against it.
      {"logs\\*.log;*.txt", {{"C:\\App\\logs\\*.log"}, {"C:\\App\\logs\\*.txt"}}},
      {"D:\\Data\\a.dat;b\\c.dat", {{"D:\\Data\\a.dat"}, {"D:\\Data\\b\\c.dat"}}},
      {"..\\Shared\\*.dll", {{"C:\\Shared\\*.dll"}}},
      {"D:\\*.ini", {{"D:\\*.ini"}}},
      {"D:*.ini;x.cfg", {{"D:\\*.ini"}, {"D:\\x.cfg"}}},
      {"\\Root\\*.ini", {{"C:\\Root\\*.ini"}}},
      {"\\*.ini", {{"C:\\*.ini"}}},
      {"\\\\server\\share\\*.ini", {{"\\\\server\\share\\*.ini"}}},
      // A later absolute specification stays as it is.
      {"a.txt;E:\\b.txt", {{"C:\\App\\a.txt"}, {"E:\\b.txt"}}},
      // A backslash after the first ";" does not make the line's folder.
      {"*.tmp;cache\\*.tmp", {{"C:\\App\\*.tmp"}, {"C:\\App\\cache\\*.tmp"}}},
      {"*.tmp /s", {{"C:\\App\\*.tmp", true}}},
      {"cache\\*.tmp;*.old /s\r\n*.log", {{"C:\\App\\cache\\*.tmp", true}, {"C:\\App\\cache\\*.old", true},
                                         {"C:\\App\\*.log", false}}},
      // Only a blank, a slash and a lower-case s mark the subfolders.
      {"*.tmp /S", {{"C:\\App\\*.tmp /S", false}}},
      {"*.tmp/s", {{"C:\\App\\*.tmp/s", false}}},
      {"%TEMP%\\setup*.log", {{"C:\\Temp\\setup*.log"}}},
      {"first.txt\nsecond.txt\r\n\r\nthird.txt", {{"C:\\App\\first.txt"}, {"C:\\App\\second.txt"},
                                                  {"C:\\App\\third.txt"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse(c.text), c.searches) << c.text;
}

// A relative default folder is as useless as an empty one, since neither can make a path absolute.
// Specifications are dropped one at a time, not by the line.
TEST(RebootFileSpec, NothingRelativeWithoutAnAbsoluteDefaultFolder) {
  for (const char* folder : {"", "relative\\dir"}) {
    EXPECT_EQ(parseFileSpecification("*.tmp;sub\\*.log\r\n..\\x.txt", folder, nullptr), std::vector<FileSearch>{})
        << folder;
    // The dropped "*.tmp" does not take "C:\Temp\x.log" behind it along.
    EXPECT_EQ(parseFileSpecification("*.tmp;C:\\Temp\\x.log\r\nD:\\y.txt", folder, nullptr),
              (std::vector<FileSearch>{{"C:\\Temp\\x.log"}, {"D:\\y.txt"}}))
        << folder;
  }
}

// A null expansion is allowed and leaves the text alone, so "%TEMP%" ends up as an ordinary folder
// name below the default folder. With an expansion the same start becomes "C:\Temp" and thereby
// absolute, which is why expanding has to come before the folder is worked out.
TEST(RebootFileSpec, WithoutEnvironmentExpansion) {
  EXPECT_EQ(parseFileSpecification("%TEMP%\\*.log", "C:\\App", nullptr),
            (std::vector<FileSearch>{{"C:\\App\\%TEMP%\\*.log"}}));
}

}  // namespace
