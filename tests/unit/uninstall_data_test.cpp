/*
 * Checks the text file that carries an installation's records to the uninstaller, by writing it,
 * reading it and comparing both ends. fullInstallation() and kFullText are a matching pair: the
 * first is the input, the second the exact bytes the writer must give for it. Round-trip tests
 * pass the writer's text to read(), which collects the reader's two outputs in a ReadBack, while
 * hand-written texts probe headers, damaged lines and missing line ends. A change of the format
 * has to be made in the writer, the reader and kFullText together.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "lib/text.h"
#include "payload/language_table.h"
#include "state/install_state.h"
#include "state/removal_list.h"
#include "state/uninstall_data.h"

namespace palisade {
namespace {

// "|C:\Démo\ü.txt" and its folder, in the library's UTF-8 path form.
const String kUtf8File = "|C:\\D\xC3\xA9mo\\\xC3\xBC.txt";
const String kUtf8Folder = "|C:\\D\xC3\xA9mo";

struct ReadBack {
  SetupData setup;
  UninstallDataLists lists;
};

// Reads into empty targets, since readUninstallData appends to what its arguments already hold; a
// reused ReadBack would mix two files.
ReadBack read(std::string_view text) {
  ReadBack back;
  readUninstallData(text, back.setup, back.lists);
  return back;
}

// The text of a code as the reader stores it (first language); empty when
// the table has none.
String storedText(const SetupData& setup, int code) {
  const auto& strings = setup.languages.strings;
  if (static_cast<size_t>(code) >= strings.size() || strings[static_cast<size_t>(code)].empty()) return String();
  return strings[static_cast<size_t>(code)].front();
}

// Counts texts, not table slots: reading "~10" with nothing after it grows the table to 11 slots
// but still counts 0.
size_t storedTextCount(const SetupData& setup) {
  size_t count = 0;
  for (const auto& entry : setup.languages.strings)
    if (!entry.empty() && !entry.front().empty()) ++count;
  return count;
}

// Every entry the reader produced, whatever its collection.
size_t entryCount(const ReadBack& back) {
  // The registry script and the page header count by their bytes, not by lines, so a script line
  // of 11 characters plus its line end adds 13. Zero therefore means that nothing was stored in
  // these places.
  const UninstallDataLists& l = back.lists;
  return l.removalLines.size() + l.associations.size() + l.firewallLines.size() + l.driverPackageLines.size() +
         l.registryValueLines.size() + l.installerPackageLines.size() + back.setup.programsToClose.size() +
         back.setup.conditionalDeletions.size() + back.setup.registryScript.size() + storedTextCount(back.setup) +
         back.setup.pageHeaderText.size();
}

// Stores the text in the column of table.languageIndex, so the index must be set before the call.
// Both levels grow on demand and keep what other codes and languages hold.
void setText(LanguageTable& table, int code, const String& text) {
  if (table.strings.size() <= static_cast<size_t>(code)) table.strings.resize(static_cast<size_t>(code) + 1);
  auto& entry = table.strings[static_cast<size_t>(code)];
  entry.resize(std::max<size_t>(entry.size(), static_cast<size_t>(table.languageIndex) + 1));
  entry[static_cast<size_t>(table.languageIndex)] = text;
}

ProgramToClose program(const char* windowClass, const char* title, const char* name, uint8_t mode) {
  ProgramToClose p;
  p.windowClass = windowClass;
  p.windowTitle = title;
  p.displayName = name;
  p.closeMode = mode;
  p.phases = 2;  // kept for the uninstaller
  return p;
}

FileDeletion deletion(const String& path, int kind, const char* value, uint8_t flags) {
  FileDeletion d;
  d.path = path;
  d.kind = kind;
  d.text = value;
  d.flags = flags;
  return d;
}

// An installation that fills every section.
struct Installation {
  UninstallRecords records;
  SetupData setup;
};

Installation fullInstallation() {
  Installation in;
  in.records.removalList.add("C:\\Demo\\app.exe", RemovalKind::File);
  in.records.removalList.add("C:\\Demo", RemovalKind::Folder);
  in.records.removalList.add(kUtf8File, RemovalKind::File);
  in.records.removalList.add(kUtf8Folder, RemovalKind::Folder);

  in.setup.languages.languages = {"English"};
  setText(in.setup.languages, 10, "Failures:\r\n%s");
  setText(in.setup.languages, 34, "Demo was removed.");
  setText(in.setup.languages, 101, "The removal of Demo was cancelled.");
  // Code 5 is not among the persisted codes; a writer that dumped the whole table would fail the
  // comparison with kFullText because of it.
  setText(in.setup.languages, 5, "not persisted");
  in.setup.pageHeaderText = "Demo Setup";

  in.setup.programsToClose = {program("Notepad", "*Untitled", "Note, pad", 2),
                              program("", "Calculator", "Calc", 0)};
  in.records.associationLines = ".dmo~!~Demo.File~!~open\r\n";
  in.records.firewallLines = "8080;Demo server;3;0\r\n";
  in.records.driverPackageLines = "C:\\Windows\\INF\\oem7.inf\r\n";
  in.records.installerPackageLines = "\"C:\\Demo\\redist.msi\",2\r\n";
  in.records.registryValueLines =
      "\\HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Control Panel\\Cpls\\Demo\r\n";
  in.setup.registryScript =
      "\\HKLM\\Software\\Demo\r\n"
      "\\HKLM\\Software\\Demo,Path,1,%InstallDir%,1,1\r\n";
  // The flag with the value 8 decides whether a deletion is written: 8 | 2 and 0x88 contain it,
  // the "*.log" entry with 4 does not. Kind 200 and flags 0x88 lie outside a signed byte, so they
  // exercise that conversion.
  in.setup.conditionalDeletions = {deletion("%InstallDir%\\*.tmp", 4, "1024", 8 | 2),
                                   deletion("C:\\Demo\\*.log", 0, "", 4),
                                   deletion(kUtf8Folder + "\\*.bak", 200, "2015-08-09 20:29", 0x88)};
  return in;
}

// Removal lines come first without a header, and a folder has "~" in front, even before the "|" of
// a UTF-8 path. Two blank lines precede a header. In the strings section a line of "~" and the
// code is followed by the text and a line end, so an empty text leaves a blank line; code 999
// holds the page header text. The numbers of the last section are signed bytes: 200 - 256 = -56,
// and 0x88 is 136, so 136 - 256 = -120.
const char kFullText[] =
    "C:\\Demo\\app.exe\r\n"
    "~C:\\Demo\r\n"
    "|C:\\D\xC3\xA9mo\\\xC3\xBC.txt\r\n"
    "~|C:\\D\xC3\xA9mo\r\n"
    "\r\n\r\n[Strings]\r\n"
    "~10\r\nFailures:\r\n%s\r\n"
    "~15\r\n\r\n~20\r\n\r\n~30\r\n\r\n"
    "~34\r\nDemo was removed.\r\n"
    "~35\r\n\r\n~49\r\n\r\n~53\r\n\r\n~55\r\n\r\n~56\r\n\r\n~57\r\n\r\n~58\r\n\r\n~59\r\n\r\n"
    "~65\r\n\r\n~67\r\n\r\n~68\r\n\r\n~69\r\n\r\n~70\r\n\r\n~71\r\n\r\n~74\r\n\r\n~79\r\n\r\n"
    "~80\r\n\r\n~99\r\n\r\n~100\r\n\r\n"
    "~101\r\nThe removal of Demo was cancelled.\r\n"
    "~999\r\nDemo Setup\r\n"
    "\r\n\r\n[AutoClose]\r\n"
    "Notepad,*Untitled,\"Note, pad\",2\r\n"
    ",Calculator,Calc,0\r\n"
    "\r\n\r\n[Associations]\r\n"
    ".dmo~!~Demo.File~!~open\r\n"
    "\r\n\r\n[Firewall]\r\n"
    "8080;Demo server;3;0\r\n"
    "\r\n\r\n[INF]\r\n"
    "C:\\Windows\\INF\\oem7.inf\r\n"
    "\r\n\r\n[MSI]\r\n"
    "\"C:\\Demo\\redist.msi\",2\r\n"
    "\r\n\r\n[Registry]\r\n"
    "\\HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Control Panel\\Cpls\\Demo\r\n"
    "\r\n\r\n[Registry2]\r\n"
    "\\HKLM\\Software\\Demo\r\n"
    "\\HKLM\\Software\\Demo,Path,1,%InstallDir%,1,1\r\n"
    "\r\n\r\n[ConditionalDelete]\r\n"
    "%InstallDir%\\*.tmp,4,1024,10\r\n"
    "\"|C:\\D\xC3\xA9mo\\*.bak\",-56,2015-08-09 20:29,-120\r\n";

// Folders are compared with earlier folders without regard to letter case, and a refused path
// leaves no line. Length matters too: "C:\" with three characters is refused as file and as
// folder, while "C:\a" with four is accepted.
TEST(RemovalList, FilesFoldersAndShortPaths) {
  RemovalList list;
  EXPECT_TRUE(list.add("C:\\Demo\\a.txt", RemovalKind::File));
  EXPECT_TRUE(list.add("C:\\Demo\\a.txt", RemovalKind::File));  // files are not checked for duplicates
  EXPECT_TRUE(list.add("C:\\Demo\\Sub", RemovalKind::Folder));
  EXPECT_FALSE(list.add("c:\\DEMO\\sub", RemovalKind::Folder));
  EXPECT_FALSE(list.add("C:\\demo\\SUB", RemovalKind::Folder));
  EXPECT_FALSE(list.add("C:\\", RemovalKind::Folder));
  EXPECT_FALSE(list.add("C:\\", RemovalKind::File));
  EXPECT_FALSE(list.add("", RemovalKind::File));
  EXPECT_TRUE(list.add("C:\\a", RemovalKind::File));
  // A folder's name as a file is a different line.
  EXPECT_TRUE(list.add("C:\\Demo\\Sub", RemovalKind::File));
  EXPECT_EQ(list.text(), "C:\\Demo\\a.txt\r\nC:\\Demo\\a.txt\r\n~C:\\Demo\\Sub\r\nC:\\a\r\nC:\\Demo\\Sub\r\n");

  list.clear();
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(list.add("c:\\demo\\sub", RemovalKind::Folder));  // the folder set went with the lines
  EXPECT_EQ(list.text(), "~c:\\demo\\sub\r\n");
}

TEST(RemovalList, Utf8FoldersCompareOnlyAsciiLettersWithoutCase) {
  RemovalList list;
  EXPECT_TRUE(list.add(kUtf8Folder, RemovalKind::Folder));
  EXPECT_FALSE(list.add("|c:\\d\xC3\xA9MO", RemovalKind::Folder));
  // "É" differs from "é" in its UTF-8 bytes, which are not folded.
  EXPECT_TRUE(list.add("|C:\\D\xC3\x89mo", RemovalKind::Folder));
  EXPECT_EQ(list.text(), "~" + kUtf8Folder + "\r\n~|C:\\D\xC3\x89mo\r\n");
}

TEST(UninstallData, WriterProducesEverySectionInOrder) {
  const Installation in = fullInstallation();
  EXPECT_EQ(uninstallDataText(in.records, in.setup), kFullText);
}

TEST(UninstallData, EmptyCollectionsLeaveTheirSectionsOut) {
  UninstallRecords records;
  records.removalList.add("C:\\Demo\\app.exe", RemovalKind::File);
  SetupData setup;
  // Conditional deletions that the uninstaller does not apply are not kept.
  setup.conditionalDeletions = {deletion("C:\\Demo\\*.tmp", 0, "", 4 | 2)};
  // The strings section is written even when there are no texts, with an empty entry for a
  // persisted code, unlike the sections of empty collections.
  String expected = "C:\\Demo\\app.exe\r\n\r\n\r\n[Strings]\r\n";
  for (int code : {10, 15, 20, 30, 34, 35, 49, 53, 55, 56, 57, 58, 59, 65, 67, 68, 69, 70, 71, 74, 79, 80, 99,
                   100, 101})
    expected += "~" + std::to_string(code) + "\r\n\r\n";
  expected += "~999\r\n\r\n";
  // The first 17 characters are "C:\Demo\app.exe", which has 15, and its line end. Cutting them
  // off below gives the file without a removal line; the two blank lines before the header remain.
  EXPECT_EQ(uninstallDataText(records, setup), expected);

  // Nothing recorded at all: the file starts with the strings.
  EXPECT_EQ(uninstallDataText(UninstallRecords(), SetupData()), expected.substr(17));
}

TEST(UninstallData, EverySectionReadsBack) {
  const Installation in = fullInstallation();
  const ReadBack back = read(uninstallDataText(in.records, in.setup));

  // The blank lines before "[Strings]" belong to the removal lines.
  const std::vector<String> removal = {"C:\\Demo\\app.exe", "~C:\\Demo", kUtf8File, "~" + kUtf8Folder, "", ""};
  EXPECT_EQ(back.lists.removalLines, removal);

  for (TextCode code : kPersistedLanguageCodes)
    EXPECT_EQ(storedText(back.setup, codeNumber(code)), storedText(in.setup, codeNumber(code)))
        << "code " << codeNumber(code);
  EXPECT_EQ(storedText(back.setup, 5), "");
  EXPECT_EQ(back.setup.pageHeaderText, "Demo Setup");

  // Programs that ask the user are closed in the uninstaller's second pass.
  std::vector<ProgramToClose> programs = in.setup.programsToClose;
  // Entry 0 has closeMode 2, from which the reader derives phases 4; entry 1 with mode 0 keeps 2.
  // The phases are not in the file, whose program lines have just four fields.
  programs[0].phases = 4;
  EXPECT_EQ(back.setup.programsToClose, programs);

  ASSERT_EQ(back.lists.associations.size(), 1u);
  EXPECT_EQ(back.lists.associations[0].extension, ".dmo");
  EXPECT_EQ(back.lists.associations[0].typeKey, "Demo.File");
  EXPECT_EQ(back.lists.associations[0].verb, "open");
  EXPECT_EQ(back.lists.firewallLines, std::vector<String>{"8080;Demo server;3;0"});
  EXPECT_EQ(back.lists.driverPackageLines, std::vector<String>{"C:\\Windows\\INF\\oem7.inf"});
  EXPECT_EQ(back.lists.installerPackageLines, std::vector<String>{"\"C:\\Demo\\redist.msi\",2"});
  EXPECT_EQ(back.lists.registryValueLines,
            std::vector<String>{"\\HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Control Panel\\Cpls\\Demo"});
  // The blank lines before the next header become blank script lines, which
  // the script's reader skips.
  EXPECT_EQ(back.setup.registryScript, in.setup.registryScript + "\r\n\r\n");

  // The numbers travel as signed bytes.
  const std::vector<FileDeletion> deletions = {deletion("%InstallDir%\\*.tmp", 4, "1024", 8 | 2),
                                               deletion(kUtf8Folder + "\\*.bak", -56, "2015-08-09 20:29", 0x88)};
  // The "*.log" deletion is gone, as the writer left it out, and the kind set as 200 is now -56.
  // The flags are a byte again, so -120 compares equal to 0x88.
  EXPECT_EQ(back.setup.conditionalDeletions, deletions);
}

// Holds the results for three other line ends against the one for CR LF. "\n\r" has to count as a
// single line end; taken as two, it would add blank lines to the removal lines and the script.
TEST(UninstallData, EveryLineEndReadsAlike) {
  const Installation in = fullInstallation();
  const String text = uninstallDataText(in.records, in.setup);
  const ReadBack reference = read(text);
  for (const char* lineEnd : {"\n", "\r", "\n\r"}) {
    const ReadBack back = read(replaceAll(text, "\r\n", lineEnd));
    const String name = testing::PrintToString(String(lineEnd));
    EXPECT_EQ(back.lists.removalLines, reference.lists.removalLines) << name;
    // A text keeps the line ends of the file.
    EXPECT_EQ(storedText(back.setup, 10), "Failures:" + String(lineEnd) + "%s") << name;
    for (int code : {34, 101}) EXPECT_EQ(storedText(back.setup, code), storedText(in.setup, code)) << name;
    EXPECT_EQ(back.setup.pageHeaderText, reference.setup.pageHeaderText) << name;
    EXPECT_EQ(back.setup.programsToClose, reference.setup.programsToClose) << name;
    EXPECT_EQ(back.lists.associations, reference.lists.associations) << name;
    EXPECT_EQ(back.lists.firewallLines, reference.lists.firewallLines) << name;
    EXPECT_EQ(back.lists.driverPackageLines, reference.lists.driverPackageLines) << name;
    EXPECT_EQ(back.lists.installerPackageLines, reference.lists.installerPackageLines) << name;
    EXPECT_EQ(back.lists.registryValueLines, reference.lists.registryValueLines) << name;
    // The script is rebuilt with CR LF whatever the file uses, unlike a language text.
    EXPECT_EQ(back.setup.registryScript, reference.setup.registryScript) << name;
    EXPECT_EQ(back.setup.conditionalDeletions, reference.setup.conditionalDeletions) << name;
  }
}

TEST(UninstallData, MalformedLinesAreIgnored) {
  // The open quote in a deletion swallows the commas after it, so one field is left where four are
  // needed; the program line in quotes fails the same way. String numbers 0 and 1001 lie just
  // outside the accepted range.
  const std::pair<const char*, const char*> cases[] = {
      {"association with one separator", "[Associations]\r\n.txt~!~txtfile\r\n"},
      {"association without separator", "[Associations]\r\n.txt\r\n"},
      {"association without type key", "[Associations]\r\n.txt~!~~!~open\r\n"},
      {"association with a blank type key", "[Associations]\r\n.txt~!~ \t ~!~open\r\n"},
      {"association without extension", "[Associations]\r\n  ~!~txtfile~!~open\r\n"},
      {"association without verb", "[Associations]\r\n.txt~!~txtfile~!~  \r\n"},
      {"program with three fields", "[AutoClose]\r\nNotepad,,Notepad\r\n"},
      {"program with five fields", "[AutoClose]\r\nNotepad,,Notepad,2,1\r\n"},
      {"program as one quoted field", "[AutoClose]\r\n\"Notepad,,Notepad,2\"\r\n"},
      {"blank program line", "[AutoClose]\r\n\r\n"},
      {"deletion with three fields", "[ConditionalDelete]\r\nC:\\x\\*.tmp,0,\r\n"},
      {"deletion with an open quote", "[ConditionalDelete]\r\n\"C:\\x\\*.tmp,0,,8\r\n"},
      {"string number 0", "[Strings]\r\n~0\r\nzero\r\n"},
      {"string number above 1000", "[Strings]\r\n~1001\r\ntoo big\r\n"},
      {"string number far too big", "[Strings]\r\n~99999999999999999999\r\nhuge\r\n"},
      {"negative string number", "[Strings]\r\n~-10\r\nnegative\r\n"},
      {"string number not a number", "[Strings]\r\n~ten\r\nnot a number\r\n"},
      {"bare tilde", "[Strings]\r\n~\r\nnothing\r\n"},
      {"string text without number line", "[Strings]\r\nstray text\r\n"},
      {"blank lines of listed sections", "[Firewall]\r\n\r\n \t\r\n[INF]\r\n\r\n[MSI]\r\n\r\n\r\n[Registry]\r\n\r\n"},
  };
  for (const auto& [name, text] : cases) EXPECT_EQ(entryCount(read(text)), 0u) << name;
}

TEST(UninstallData, IgnoredStringEntriesDoNotHideTheNextOne) {
  // After a refused number line the reader must skip its text and still look for the next "~"
  // line. If it left the section there, "fifteen" would be lost; if it stored the skipped words
  // under some code, the count would exceed 1.
  const ReadBack back = read("[Strings]\r\n~0\r\nzero\r\n~1001\r\nbig\r\n~x\r\nword\r\n~15\r\nfifteen\r\n");
  EXPECT_EQ(storedText(back.setup, 15), "fifteen");
  EXPECT_EQ(storedTextCount(back.setup), 1u);
}

TEST(UninstallData, ProgramsAndDeletionsKeepQuotedCommas) {
  SetupData setup;
  // The fields hold what quoting must protect: commas, quotes inside the text and blanks at the
  // ends. Without it the number of fields would change and the line would be dropped, or " Name "
  // would lose its blanks.
  setup.programsToClose = {program("Cls,A", "\"Title\", quoted", " Name ", 1)};
  setup.conditionalDeletions = {deletion("C:\\a,b\\*.tmp;x|y", -3, "1,5", 8)};
  const ReadBack back = read(uninstallDataText(UninstallRecords(), setup));
  ASSERT_EQ(back.setup.programsToClose.size(), 1u);
  EXPECT_EQ(back.setup.programsToClose[0].windowClass, "Cls,A");
  EXPECT_EQ(back.setup.programsToClose[0].windowTitle, "\"Title\", quoted");
  EXPECT_EQ(back.setup.programsToClose[0].displayName, " Name ");
  EXPECT_EQ(back.setup.programsToClose[0].closeMode, 1);
  EXPECT_EQ(back.setup.programsToClose[0].phases, 2);
  ASSERT_EQ(back.setup.conditionalDeletions.size(), 1u);
  EXPECT_EQ(back.setup.conditionalDeletions[0], deletion("C:\\a,b\\*.tmp;x|y", -3, "1,5", 8));
}

TEST(UninstallData, NumbersThatAreNotNumbersReadAsZero) {
  // A number is read from its leading digits: "two" gives 0, "2 " gives 2, "5x" gives 5 and "+8"
  // gives 8. Unlike a wrong number of fields, a bad number does not drop the line.
  const ReadBack back = read(
      "[AutoClose]\r\nNotepad,,Notepad,two\r\n,Calc,Calc,2 \r\n"
      "[ConditionalDelete]\r\nC:\\x\\*.tmp,always,,eight\r\nC:\\y\\*.tmp,5x,10,+8\r\n");
  ASSERT_EQ(back.setup.programsToClose.size(), 2u);
  EXPECT_EQ(back.setup.programsToClose[0].closeMode, 0);
  EXPECT_EQ(back.setup.programsToClose[0].phases, 2);
  EXPECT_EQ(back.setup.programsToClose[1].closeMode, 2);
  EXPECT_EQ(back.setup.programsToClose[1].phases, 4);
  ASSERT_EQ(back.setup.conditionalDeletions.size(), 2u);
  // Flags 0 would keep this entry out of a written file, yet the reader stores it: the filter sits
  // in the writer.
  EXPECT_EQ(back.setup.conditionalDeletions[0], deletion("C:\\x\\*.tmp", 0, "", 0));
  EXPECT_EQ(back.setup.conditionalDeletions[1], deletion("C:\\y\\*.tmp", 5, "10", 8));
}

TEST(UninstallData, LanguageTexts) {
  SetupData setup;
  setup.languages.languages = {"English"};
  // Several lines survive; trailing blanks and line breaks do not.
  setText(setup.languages, 10, "Line one\r\n  indented\r\n\r\nlast  \t\r\n\r\n");
  // A line that begins with "~" or with a header other than "[Strings]" ends
  // the text; the following entry is still read.
  setText(setup.languages, 15, "before\r\n~not a code\r\nafter");
  // The line merely begins with "[AutoClose]", and that is enough to end the text; "more" is lost
  // with it. The reader stays among the strings, since code 30 after it is read in full.
  setText(setup.languages, 20, "text\r\n[AutoClose] in text\r\nmore");
  setText(setup.languages, 30, "a\r\n[Strings]\r\nb");
  setText(setup.languages, 34, " \t leading blanks stay");
  const ReadBack back = read(uninstallDataText(UninstallRecords(), setup));
  EXPECT_EQ(storedText(back.setup, 10), "Line one\r\n  indented\r\n\r\nlast");
  EXPECT_EQ(storedText(back.setup, 15), "before");
  EXPECT_EQ(storedText(back.setup, 20), "text");
  EXPECT_EQ(storedText(back.setup, 30), "a\r\n[Strings]\r\nb");
  EXPECT_EQ(storedText(back.setup, 34), " \t leading blanks stay");
  EXPECT_TRUE(back.setup.programsToClose.empty());
}

TEST(UninstallData, WriterTakesTheChosenLanguage) {
  SetupData setup;
  setup.languages.languages = {"English", "Deutsch"};
  // Code 101 is the highest language code in the file, so 102 slots cover them.
  setup.languages.strings.resize(102);
  setup.languages.languageIndex = 0;
  setText(setup.languages, 34, "Removed.");
  setup.languages.languageIndex = 1;
  setText(setup.languages, 34, "Entfernt.");
  // A code whose entry lacks the chosen language is written empty.
  setup.languages.strings[53] = {"English only"};
  const String text = uninstallDataText(UninstallRecords(), setup);
  EXPECT_NE(text.find("~34\r\nEntfernt.\r\n"), String::npos);
  // Slot 53 has one text and the chosen index is 1, so the writer must check the entry's length
  // and write an empty text instead of falling back to English.
  EXPECT_NE(text.find("~53\r\n\r\n~55"), String::npos);

  // The reader keeps the texts in the first language.
  const ReadBack back = read(text);
  // The file holds a single language and no index, so the text written from column 1 lands in
  // column 0, alone in its entry.
  EXPECT_EQ(back.setup.languages.strings[34], std::vector<String>{"Entfernt."});
}

TEST(UninstallData, StateWriterFillsInTheProductNames) {
  InstallState state;
  state.productName = "Demo";
  state.setup.productDescription = "Demo Suite";
  state.setup.languages.languages = {"English"};
  setText(state.setup.languages, 53, "Remove <product> (<description>)?");
  state.uninstall.removalList.add("C:\\Demo\\app.exe", RemovalKind::File);
  // The overload for a whole InstallState replaces <product> with productName and <description>
  // with productDescription, so the file carries finished texts.
  const String text = uninstallDataText(state);
  EXPECT_TRUE(text.starts_with("C:\\Demo\\app.exe\r\n"));
  EXPECT_NE(text.find("~53\r\nRemove Demo (Demo Suite)?\r\n"), String::npos);
}

TEST(UninstallData, Headers) {
  // Blanks around a header do not matter; its letter case does.
  const ReadBack back = read(
      "C:\\Demo\\a.txt\r\n"
      "[autoclose]\r\n"
      "  [AutoClose] \t\r\n"
      "Notepad,,Notepad,0\r\n"
      "[Strings]x\r\n"
      "Calc,,Calc,0\r\n");
  // In the wrong letter case "[autoclose]" is no header, and since no section is open yet it
  // counts as one more removal line.
  EXPECT_EQ(back.lists.removalLines, (std::vector<String>{"C:\\Demo\\a.txt", "[autoclose]"}));
  // "[Strings]x" opens no section either: it is dropped as a program line with too few fields, and
  // "Calc" after it still belongs to the programs.
  ASSERT_EQ(back.setup.programsToClose.size(), 2u);
  EXPECT_EQ(back.setup.programsToClose[1].windowClass, "Calc");
}

TEST(UninstallData, ReaderAppendsToWhatIsHeld) {
  SetupData setup;
  setup.registryScript = "\\HKLM\\Software\\Old\r\n";
  setup.programsToClose = {program("Old", "", "Old", 0)};
  UninstallDataLists lists;
  // The last line has no line end and must still become a program. No blank lines stand before
  // "[AutoClose]" here, so the script gets none added.
  readUninstallData("[Registry2]\r\n\\HKLM\\Software\\New\r\n[AutoClose]\r\nNew,,New,0", setup, lists);
  EXPECT_EQ(setup.registryScript, "\\HKLM\\Software\\Old\r\n\\HKLM\\Software\\New\r\n");
  ASSERT_EQ(setup.programsToClose.size(), 2u);
  EXPECT_EQ(setup.programsToClose[1].windowClass, "New");
}

TEST(UninstallData, TruncatedAndOddTexts) {
  // The number is the expected entryCount(). "\n\r\n\r" makes two blank removal lines; the script
  // case gives 13 bytes, 11 for the line and 2 for its line end, although its quote stays open.
  const std::pair<String, size_t> cases[] = {
      {"", 0},
      {"\r", 1},
      {"\n\r\n\r", 2},
      {"[Strings]", 0},
      {"[Strings]\r\n~10", 0},
      {"[Strings]\r\n~10\r\n", 0},
      {"[ConditionalDelete]\r\n\"", 0},
      {"[AutoClose]\r\n\"\"\"", 0},
      {"[Registry2]\r\n\"open quote\r\n", 13},
  };
  for (const auto& [text, entries] : cases)
    EXPECT_EQ(entryCount(read(text)), entries) << testing::PrintToString(text);

  EXPECT_EQ(read("[Strings]\r\n~999\r\nheader without line end").setup.pageHeaderText, "header without line end");
  // The number line alone makes room for codes 0 to 10, hence 11 slots, even though no text
  // follows.
  EXPECT_EQ(read("[Strings]\r\n~10").setup.languages.strings.size(), 11u);
  // Zero bytes are ordinary bytes of a line.
  const ReadBack zeros = read(String("C:\\a\0b\r\n[MSI]\r\n\"x\0y\",1", 22));
  // Lengths are passed because a plain C string would end at the zero byte. The input has 8 bytes
  // for the first line with its end, 7 for the header with its end and 7 for the last line, 22 in
  // all.
  EXPECT_EQ(zeros.lists.removalLines, std::vector<String>{String("C:\\a\0b", 6)});
  EXPECT_EQ(zeros.lists.installerPackageLines, std::vector<String>{String("\"x\0y\",1", 7)});
}

TEST(UninstallData, RewriteAfterAnUninstallationKeepsWhatIsLeft) {
  const Installation in = fullInstallation();
  ReadBack back = read(uninstallDataText(in.records, in.setup));

  // The uninstaller's own records: a file it could not delete and an
  // installer package whose removal failed.
  UninstallRecords left;
  left.removalList.add("C:\\Demo\\locked.dll", RemovalKind::File);
  // A line that was read has lost its line end, and the record text needs one.
  left.installerPackageLines = back.lists.installerPackageLines.at(0) + "\r\n";
  // The new records replace the old ones, and the setup data just read supplies the rest. That is
  // why sections without new records vanish while texts, programs, deletions and the script
  // survive.
  const String rewritten = uninstallDataText(left, back.setup);

  const ReadBack again = read(rewritten);
  EXPECT_EQ(again.lists.removalLines, (std::vector<String>{"C:\\Demo\\locked.dll", "", ""}));
  for (TextCode code : kPersistedLanguageCodes)
    EXPECT_EQ(storedText(again.setup, codeNumber(code)), storedText(in.setup, codeNumber(code)))
        << "code " << codeNumber(code);
  EXPECT_EQ(again.setup.pageHeaderText, in.setup.pageHeaderText);
  // Compared with the first reading, not with the input, because the phases changed there; a
  // second pass must change nothing more.
  EXPECT_EQ(again.setup.programsToClose, back.setup.programsToClose);
  EXPECT_EQ(again.lists.installerPackageLines, back.lists.installerPackageLines);
  EXPECT_EQ(again.setup.conditionalDeletions, back.setup.conditionalDeletions);
  EXPECT_TRUE(again.lists.associations.empty());
  EXPECT_TRUE(again.lists.firewallLines.empty());
  EXPECT_TRUE(again.lists.driverPackageLines.empty());
  EXPECT_TRUE(again.lists.registryValueLines.empty());
  for (const char* gone : {"[Associations]", "[Firewall]", "[INF]", "[Registry]\r\n"})
    EXPECT_EQ(rewritten.find(gone), String::npos) << gone;
  // The script is searched instead of compared as a whole, since the first reading already added
  // blank lines at its end.
  EXPECT_NE(again.setup.registryScript.find("\\HKLM\\Software\\Demo,Path,1,%InstallDir%,1,1\r\n"), String::npos);
}

// A separator is put in where the folder lacks one, and the "|" of a UTF-8 path stays in front.
TEST(UninstallData, PathInTheUninstallDataFolder) {
  EXPECT_EQ(uninstallDataPath("C:\\Demo\\Uninstall"), "C:\\Demo\\Uninstall\\Uninstall.DAT");
  EXPECT_EQ(uninstallDataPath("C:\\Demo\\"), "C:\\Demo\\Uninstall.DAT");
  EXPECT_EQ(uninstallDataPath(kUtf8Folder), kUtf8Folder + "\\Uninstall.DAT");
}

}  // namespace
}  // namespace palisade
