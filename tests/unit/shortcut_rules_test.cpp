/*
 * Checks the decisions made around shortcuts as functions from plain values to flags, text or
 * lists, so the tests create no link, folder or drive. Apart from the link-path test, each test
 * walks a local table of inputs and expected results, and a new case is a new row. Two tests cover
 * neighbouring rules: the file names for document copies, and the file header put before a bare
 * bitmap. For the bitmap test, one helper builds the input bytes and another reads the resulting
 * header back. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "engine/shortcut_rules.h"
#include "lib/drives.h"

namespace palisade {
namespace {

// The two modes are decided separately and their flags are combined: (1, 2) gives AllUsers from
// the first and Maximized from the second. Shortcut mode 2 and show mode 3 add no flag, just like
// 0.
TEST(ShortcutRules, ShowFlags) {
  struct Case {
    uint8_t shortcutMode, showMode;
    int flags;
  };
  const Case cases[] = {
      {0, 0, 0}, {1, 0, LinkFlag::AllUsers}, {2, 0, 0},
      {0, 1, LinkFlag::Minimized}, {1, 2, LinkFlag::AllUsers | LinkFlag::Maximized}, {0, 3, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(linkShowFlags(c.shortcutMode, c.showMode), c.flags);
}

// The marker is a tilde directly followed by a quote at the very start, so a leading blank or a
// missing quote means no target is taken. The target is trimmed on both sides, the rest only at
// its front: "   tail " becomes "tail ". Without a closing quote everything after the marker is
// the target. An empty pair of quotes still counts as taken and empties the target.
TEST(ShortcutRules, TargetFromArguments) {
  struct Case {
    const char* arguments;
    bool taken;
    const char* target;
    const char* rest;
  };
  const Case cases[] = {
      {"~\"C:\\Tools\\run.exe\" -a -b", true, "C:\\Tools\\run.exe", "-a -b"},
      {"~\" C:\\x.exe \"   tail ", true, "C:\\x.exe", "tail "},
      {"~\"C:\\x.exe\"", true, "C:\\x.exe", ""},
      {"~\"unclosed token", true, "unclosed token", ""},
      {"~\"\" rest", true, "", "rest"},
      {"~C:\\x.exe", false, "orig", "~C:\\x.exe"},
      {" ~\"C:\\x.exe\"", false, "orig", " ~\"C:\\x.exe\""},
      {"-q", false, "orig", "-q"},
      {"~", false, "orig", "~"},
      {"", false, "orig", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    // Both strings are changed in place. Starting from "orig" lets the refused rows show that the
    // target was left alone.
    String target = "orig";
    String arguments = c.arguments;
    EXPECT_EQ(takeTargetFromArguments(target, arguments), c.taken);
    EXPECT_EQ(target, c.target);
    EXPECT_EQ(arguments, c.rest);
  }
}

// Cleaning happens in two stages. The first strips outer blanks, the quotes and the blanks inside
// them, but keeps trailing backslashes. The second drops those, except that a drive root must keep
// one: "C:" becomes "C:\" because a bare "C:" means the current folder on that drive.
TEST(ShortcutRules, WorkingFolders) {
  struct Case {
    const char* given;
    const char* entry;  // what the stage checks for existence
    const char* link;   // what the link gets
  };
  const Case cases[] = {
      {"  \"C:\\Work Dir\"  ", "C:\\Work Dir", "C:\\Work Dir"},
      {"C:\\Work\\\\", "C:\\Work\\\\", "C:\\Work"},
      {"C:", "C:", "C:\\"},
      {"C:\\", "C:\\", "C:\\"},
      {"\" \"", "", ""},
      {"", "", ""},
      {"\\\\server\\share\\", "\\\\server\\share\\", "\\\\server\\share"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(entryWorkingFolder(c.given), c.entry);
    // The second stage is fed the expected result of the first, not the raw text, so it is not
    // tested on quotes or outer blanks.
    EXPECT_EQ(linkWorkingFolder(c.entry), c.link);
  }
}

TEST(ShortcutRules, LinkPaths) {
  EXPECT_EQ(withLinkSuffix("C:\\Desk\\Editor"), "C:\\Desk\\Editor.LNK");
  EXPECT_EQ(withLinkSuffix("C:\\Desk\\Editor.LNK"), "C:\\Desk\\Editor.LNK");
  // Any case counts: a link never ends up named "x.lnk.LNK".
  EXPECT_EQ(withLinkSuffix("E:\\Start.lnk"), "E:\\Start.lnk");
  // Another extension is kept and the suffix added after it. In the next case "LNK" has no dot, so
  // it is a name and not a suffix.
  EXPECT_EQ(withLinkSuffix("C:\\Desk\\Notes.txt"), "C:\\Desk\\Notes.txt.LNK");
  EXPECT_EQ(withLinkSuffix("LNK"), "LNK.LNK");
  EXPECT_EQ(rootShortcutPath('E', "Start Tool"), "E:\\Start Tool.lnk");
}

// The result has one name per text, at the same index, and an empty text gets an empty name.
// Numbers count the non-empty texts, not the positions: "one", "", "three" gives 1 and 2. When
// just one text has content, its name carries no number.
TEST(ShortcutRules, DocumentCopyNames) {
  using List = std::vector<String>;
  struct Case {
    List texts;
    List names;
  };
  const Case cases[] = {
      {{"one"}, {"readme.txt"}},
      {{"one", "two"}, {"readme1.txt", "readme2.txt"}},
      {{"", "two"}, {"", "readme.txt"}},
      {{"one", ""}, {"readme1.txt", ""}},
      {{"one", "", "three"}, {"readme1.txt", "", "readme2.txt"}},
      {{"", ""}, {"", ""}},
      {{}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(documentCopyNames(c.texts, "readme"), c.names);
  EXPECT_EQ(documentCopyNames({"a", "b"}, "eula"), (List{"eula1.txt", "eula2.txt"}));
}

// A bitmap header of 40 bytes with the fields that decide the offset.
String infoHeader(uint32_t size, uint16_t bitCount, uint32_t compression, uint32_t coloursUsed) {
  // The size is both the string length and the value of the first field. It must be at least 36,
  // since the last field written ends there.
  String h(size, '\0');
  auto put32 = [&h](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) h[at + i] = static_cast<char>(v >> (8 * i));
  };
  put32(0, size);
  h[14] = static_cast<char>(bitCount);
  h[15] = static_cast<char>(bitCount >> 8);
  put32(16, compression);
  put32(32, coloursUsed);
  return h;
}

// Reads a little-endian value. The cast through uint8_t matters where char is signed: a byte of
// 0xFF would otherwise widen to 0xFFFFFFFF and overwrite the higher bytes with ones.
uint32_t read32(const String& s, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(s[at + i])) << (8 * i);
  return v;
}

// The offset is 14 bytes of file header, plus the bitmap header, any bit masks and the palette. At
// 8 bits a colour count of 0 means all 256 entries of four bytes, hence 1024. Compression 3 puts
// three masks, 12 bytes, behind a 40-byte header, while the 124-byte header already contains them.
TEST(ShortcutRules, BitmapFileHeader) {
  struct Case {
    const char* what;
    String dib;
    uint32_t offset;
  };
  // The 12-byte header has 16-bit width and height, so its bit count sits at offset 10 instead of
  // 14. Four bits give 16 colours, 48 bytes in all.
  String core(12, '\0');
  core[0] = 12;
  core[10] = 4;  // 16 colours of three bytes
  const Case cases[] = {
      {"8 bits, full palette", infoHeader(40, 8, 0, 0) + String(1024 + 16, 'p'), 14 + 40 + 1024},
      {"8 bits, 3 colours used", infoHeader(40, 8, 0, 3) + String(12 + 8, 'p'), 14 + 40 + 12},
      {"24 bits", infoHeader(40, 24, 0, 0) + String(12, 'p'), 14 + 40},
      {"16 bits with bit fields", infoHeader(40, 16, 3, 0) + String(12 + 8, 'p'), 14 + 40 + 12},
      {"version 5 header", infoHeader(124, 32, 3, 0) + String(8, 'p'), 14 + 124},
      {"core header", core + String(48 + 4, 'p'), 14 + 12 + 48},
      // A header that claims more than the bitmap holds, or none at all,
      // never points past the end of the file.
      {"colour count too big", infoHeader(40, 8, 0, 0xFFFFFFFF) + "pp", 14 + 42},
      {"truncated header", String("\x28\0\0\0\x01", 5), 14 + 5},
      {"three bytes", String("abc"), 14 + 3},
      {"empty", String(), 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const String file = bitmapFileImage(c.dib);
    // This has to stop the row on failure, because the reads below index up to byte 13 without a
    // bounds check.
    ASSERT_EQ(file.size(), 14 + c.dib.size());
    EXPECT_EQ(file.substr(0, 2), "BM");
    EXPECT_EQ(read32(file, 2), file.size());
    EXPECT_EQ(read32(file, 6), 0u);
    EXPECT_EQ(read32(file, 10), c.offset);
    EXPECT_EQ(file.substr(14), c.dib);
  }
}

// A known bus settles the answer: USB is accepted even as fixed or as drive A, and Other is
// refused even when removable. Only an unknown bus falls back to the drive type, which must be
// removable, and then A and B are refused in either case.
TEST(ShortcutRules, RootShortcutDrives) {
  const uint32_t removable = driveTypeBits(2);  // DRIVE_REMOVABLE
  const uint32_t fixed = driveTypeBits(3);      // DRIVE_FIXED
  struct Case {
    DriveBus bus;
    uint32_t type;
    char letter;
    bool made;
  };
  const Case cases[] = {
      {DriveBus::Usb, fixed, 'E', true},  // a USB disk that calls itself fixed
      {DriveBus::Usb, removable, 'A', true},
      {DriveBus::Other, removable, 'E', false},
      {DriveBus::Unknown, removable, 'E', true},
      {DriveBus::Unknown, removable, 'e', true},
      {DriveBus::Unknown, removable, 'A', false},
      {DriveBus::Unknown, removable, 'b', false},
      {DriveBus::Unknown, fixed, 'C', false},
      {DriveBus::Unknown, 0, 'E', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.letter << " bus " << static_cast<int>(c.bus));
    EXPECT_EQ(isRootShortcutDrive(c.bus, c.type, c.letter), c.made);
  }
}

// The place selects the wording of the log line and whether folders are recorded. Desktop and
// start menu places record a folder only when the caption has a subfolder: "Sub\Tool" adds
// "D:\Sub", plain "Tool" adds none. The log names the first link only, even when a second exists.
// Removals are compared as ordered lists.
TEST(ShortcutRules, LinkOutcomeLogsAndRecordsByPlace) {
  using K = RemovalKind;
  struct Case {
    LinkPlace place;
    const char* caption;
    const char* path;
    const char* second;
    bool permanent;
    const char* logLine;
    std::vector<LinkRemoval> removals;
  };
  const Case cases[] = {
      {LinkPlace::Desktop, "Tool", "D:\\Tool.lnk", "", false, "Desktop Shortcut(Tool) >>> D:\\Tool.lnk\r\n",
       {{"D:\\Tool.lnk", K::File}}},
      {LinkPlace::Desktop, "Sub\\Tool", "D:\\Sub\\Tool.lnk", "", false,
       "Desktop Shortcut(Sub\\Tool) >>> D:\\Sub\\Tool.lnk\r\n", {{"D:\\Sub\\Tool.lnk", K::File}, {"D:\\Sub", K::Folder}}},
      {LinkPlace::DesktopFolder, "Sub\\Tool", "F:\\Sub\\Tool.lnk", "", false,
       "Desktop Folder Shortcut(Sub\\Tool) >>> F:\\Sub\\Tool.lnk\r\n",
       {{"F:\\Sub\\Tool.lnk", K::File}, {"F:\\Sub", K::Folder}}},
      // The start menu's second link and both folders, files first.
      {LinkPlace::StartMenu, "Sub\\Tool", "S:\\P\\Sub\\Tool.lnk", "A:\\P\\Sub\\Tool.lnk", false,
       "Start Menu Shortcut(Sub\\Tool) >>> S:\\P\\Sub\\Tool.lnk\r\n",
       {{"S:\\P\\Sub\\Tool.lnk", K::File}, {"A:\\P\\Sub\\Tool.lnk", K::File}, {"S:\\P\\Sub", K::Folder},
        {"A:\\P\\Sub", K::Folder}}},
      {LinkPlace::StartMenu, "Tool", "S:\\P\\Tool.lnk", "", false, "Start Menu Shortcut(Tool) >>> S:\\P\\Tool.lnk\r\n",
       {{"S:\\P\\Tool.lnk", K::File}}},
      // Startup never records its folder, a given folder always does.
      {LinkPlace::Startup, "Sub\\Tool", "U:\\Sub\\Tool.lnk", "", false,
       "Startup Shortcut(Sub\\Tool) >>> U:\\Sub\\Tool.lnk\r\n", {{"U:\\Sub\\Tool.lnk", K::File}}},
      {LinkPlace::Folder, "Tool", "G:\\Links\\Tool.lnk", "", false, "Shortcut(Tool) >>> G:\\Links\\Tool.lnk\r\n",
       {{"G:\\Links\\Tool.lnk", K::File}, {"G:\\Links", K::Folder}}},
      // A permanent entry is logged and never removed.
      {LinkPlace::Folder, "Tool", "G:\\Links\\Tool.lnk", "", true, "Shortcut(Tool) >>> G:\\Links\\Tool.lnk\r\n", {}},
      {LinkPlace::StartMenu, "Sub\\Tool", "S:\\P\\Sub\\Tool.lnk", "A:\\x.lnk", true,
       "Start Menu Shortcut(Sub\\Tool) >>> S:\\P\\Sub\\Tool.lnk\r\n", {}},
  };
  for (const Case& c : cases) {
    const LinkOutcome outcome = linkOutcome(c.place, c.caption, c.path, c.second, c.permanent);
    EXPECT_EQ(outcome.logLine, c.logLine) << c.path;
    EXPECT_EQ(outcome.removals, c.removals) << c.path;
  }
}

}  // namespace
}  // namespace palisade
