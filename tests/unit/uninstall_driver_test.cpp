// The uninstaller's decisions: step order and progress, folders, shared
// files, registry undo, the file kept for a later run, restart and the
// self-removal batch.
#include <gtest/gtest.h>

#include "state/uninstall_data.h"
#include "uninstall/uninstall_plan.h"

namespace palisade {
namespace {

// The text is read as a signed decimal and its bits are kept, so "-1" sets all 64. Numbers out of
// range stop at the nearest signed limit instead of wrapping. Leading blanks are skipped, reading
// ends at the first character that is no digit, and text without digits gives 0.
TEST(UninstallKeyValues, ProductFlagsAreASigned64BitNumber) {
  const struct {
    const char* text;
    uint64_t flags;
  } cases[] = {
      {"512", 512},
      {" 35184372088832", uint64_t{1} << 45},
      {"-9223372036854775808", uint64_t{1} << 63},
      {"-1", ~uint64_t{0}},
      {"9223372036854775807", ~uint64_t{0} >> 1},
      {"99999999999999999999", ~uint64_t{0} >> 1},
      {"-99999999999999999999", uint64_t{1} << 63},
      {"12abc", 12},
      {"", 0},
      {"abc", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(parseProductFlags(c.text), c.flags) << c.text;
}

TEST(UninstallKeyValues, CopyrightColourIsRedGreenBlue) {
  uint32_t colour = 7;
  ASSERT_TRUE(parseColourText("FF8001", colour));
  // Red ends up in the lowest byte, the reverse of the text's order: FF, 80, 01 becomes 0x0180FF.
  EXPECT_EQ(colour, 0x0180FFu);
  ASSERT_TRUE(parseColourText("abcdef", colour));
  EXPECT_EQ(colour, 0xEFCDABu);
  // Exactly six hexadecimal digits are accepted. " F8001" has the right length but fails on its
  // blank, so blanks are not skipped here as they are for the product flags.
  for (const char* bad : {"", "FF80", "FF80011", "GG0000", " F8001"}) {
    // The 7 is a marker: a failed parse must leave the caller's colour untouched.
    colour = 7;
    EXPECT_FALSE(parseColourText(bad, colour)) << bad;
    EXPECT_EQ(colour, 7u);
  }
}

TEST(UninstallSteps, RunInTheirOrderWithTheirTextsAndPositions) {
  struct Expected {
    UndoStep step;
    int status;
    int progress;
    bool hold;
  };
  // A status of 0 stands for a step without a text and a progress of -1 for one that leaves the
  // bar alone. Files sets 10, the progress of the single files then runs from 11 to 92, and
  // PendingOperations goes on at 92, so a change to one of these numbers has to fit the others.
  const Expected expected[] = {
      {UndoStep::Associations, 70, 1, true},      {UndoStep::Fonts, 67, 3, true},
      {UndoStep::InstallLog, 68, 5, false},       {UndoStep::SharedFiles, 0, -1, false},
      {UndoStep::InstallerPackages, 0, -1, false}, {UndoStep::Files, 0, 10, false},
      {UndoStep::PendingOperations, 0, 92, false}, {UndoStep::Folders, 0, 93, false},
      {UndoStep::ThumbnailCaches, 0, -1, false},  {UndoStep::RewriteUninstallData, 0, -1, false},
      {UndoStep::StartMenuFolder, 0, -1, true},   {UndoStep::RegistryValues, 69, 95, false},
      {UndoStep::ProductRegistryKey, 0, -1, false}, {UndoStep::RegistryScript, 0, -1, false},
      {UndoStep::Firewall, 0, 96, false},         {UndoStep::DriverPackages, 0, 97, false},
      {UndoStep::InstallationFolder, 0, -1, false}, {UndoStep::SharedFolder, 0, 98, false},
  };
  const auto& steps = undoSteps();
  // This has to stop the test on a mismatch, because the loop uses the same index for both tables.
  ASSERT_EQ(steps.size(), std::size(expected));
  int last = 0;
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(steps[i].step, expected[i].step);
    EXPECT_EQ(steps[i].status ? codeNumber(*steps[i].status) : 0, expected[i].status);
    EXPECT_EQ(steps[i].progress, expected[i].progress);
    EXPECT_EQ(steps[i].holdStatus, expected[i].hold);
    // Steps with -1 are left out of the comparison, so Files at 10 is measured against InstallLog
    // at 5 and not against the two steps between them.
    if (steps[i].progress >= 0) {
      EXPECT_GT(steps[i].progress, last) << "the bar never moves back";
      last = steps[i].progress;
    }
  }
  EXPECT_LT(last, kProgressDone);
}

// The value is 11 + 81 * done / total, rounded to the nearest whole number: 5 of 10 gives 51.5 and
// so 52, 9 of 10 gives 83.9 and so 84. A total of 0 counts as finished and gives 92 instead of
// dividing by zero.
TEST(UninstallSteps, FileProgressRunsFrom11To92) {
  const struct {
    size_t done, total;
    int progress;
  } cases[] = {
      {0, 10, 11}, {1, 10, 19}, {5, 10, 52}, {9, 10, 84}, {1, 3, 38}, {2, 3, 65}, {0, 1, 11},
      {1000, 1000, 92}, {0, 0, 92}, {999999, 1000000, 92},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fileProgress(c.done, c.total), c.progress) << c.done << " of " << c.total;
}

// A subfolder's path is longer than its parent's, so sorting by length puts it first and the
// parent can be empty by the time its turn comes. The sort must be stable: a, b and c have equal
// lengths and stay in the order in which they were given.
TEST(UninstallFolders, LongestFirstKeepsTheOrderOfEqualLengths) {
  std::vector<String> folders = {"C:\\App\\a", "C:\\App\\bb\\ccc", "C:\\App\\b", "C:\\App\\bb", "C:\\App\\c"};
  sortFoldersLongestFirst(folders);
  EXPECT_EQ(folders, (std::vector<String>{"C:\\App\\bb\\ccc", "C:\\App\\bb", "C:\\App\\a", "C:\\App\\b", "C:\\App\\c"}));
}

// The chain starts at the folder itself and goes to its parents, leaving out the installation
// folder and the drive's root. Letter case and a closing backslash make no difference to the
// comparison. A leading "|" does: "|C:\App" is not taken for the installation folder, so it joins
// the chain, and the "|" stays on each entry.
TEST(UninstallFolders, ChainClimbsUpToTheInstallationFolderOrTheRoot) {
  const struct {
    const char* folder;
    const char* install;
    std::vector<String> chain;
  } cases[] = {
      {"C:\\App\\data\\x", "C:\\App", {"C:\\App\\data\\x", "C:\\App\\data"}},
      {"C:\\APP\\Data", "c:\\app", {"C:\\APP\\Data"}},
      {"C:\\App", "c:\\APP", {}},
      {"C:\\App\\", "C:\\App\\", {}},
      {"C:\\App\\sub\\", "C:\\App", {"C:\\App\\sub"}},
      {"D:\\Shared\\Vendor", "C:\\App", {"D:\\Shared\\Vendor", "D:\\Shared"}},
      {"C:\\", "C:\\App", {}},
      {"|C:\\App\\\xc3\xa9t\xc3\xa9", "C:\\App", {"|C:\\App\\\xc3\xa9t\xc3\xa9", "|C:\\App"}},
      {"", "C:\\App", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(folderRemovalChain(c.folder, c.install), c.chain) << c.folder;
}

TEST(UninstallFolders, ChainStopsBeforeTheSystemsFolders) {
  // A Startup subfolder that the links brought: the Startup folder itself
  // stays even when it is left empty, whatever its letter case or ending.
  const std::vector<String> kept = {"C:\\Users\\Me\\Start Menu\\Programs\\Startup\\", "C:\\Users\\Me\\Desktop"};
  EXPECT_EQ(folderRemovalChain("C:\\Users\\Me\\Start Menu\\Programs\\STARTUP\\Vendor\\Tools", "C:\\App", kept),
            (std::vector<String>{"C:\\Users\\Me\\Start Menu\\Programs\\STARTUP\\Vendor\\Tools",
                                 "C:\\Users\\Me\\Start Menu\\Programs\\STARTUP\\Vendor"}));
  // A kept folder given as the starting point yields no chain at all, not even itself.
  EXPECT_TRUE(folderRemovalChain("C:\\Users\\Me\\Desktop\\", "C:\\App", kept).empty());
  // Without kept folders the chain climbs as far as removals succeed.
  EXPECT_EQ(folderRemovalChain("C:\\Users\\Me\\Desktop\\Links", "C:\\App").size(), 4u);
}

TEST(UninstallFolders, StartMenuChainStaysInsideTheProductsPath) {
  EXPECT_EQ(startMenuRemovalChain("C:\\P", "Vendor\\Product"),
            (std::vector<String>{"C:\\P\\Vendor\\Product", "C:\\P\\Vendor"}));
  // Backslashes at either end of both arguments are dropped, so they neither double up in the
  // joined path nor count as empty components.
  EXPECT_EQ(startMenuRemovalChain("C:\\P\\", "\\Product\\"), (std::vector<String>{"C:\\P\\Product"}));
  EXPECT_TRUE(startMenuRemovalChain("C:\\P", "").empty()) << "never the programs folder itself";
  EXPECT_TRUE(startMenuRemovalChain("C:\\P", "\\").empty());
  String deep = "a";
  // This makes 25 components. The chain is cut at 20 entries counted from the deepest, so the full
  // path is still its first entry and the topmost folders are the ones left out.
  for (int i = 0; i < 24; ++i) deep += "\\a";
  const auto chain = startMenuRemovalChain("C:\\P", deep);
  ASSERT_EQ(chain.size(), 20u);
  EXPECT_EQ(chain.front(), "C:\\P\\" + deep);
}

TEST(UninstallSharedFiles, EntriesLoseTheirMarkersOnceEachInOrder) {
  // Markers stand at the end of an entry: "^" for a COM server, a blank for a kept file, the byte
  // A9 for a type library. Each is taken off once, so "two" with two blanks keeps one of them in
  // its path, while "odd ^" loses first "^" and then the blank and gets both flags.
  const String text =
      "\"C:\\Win\\com.dll^\";\"C:\\Win\\keep.dll \";\"C:\\Win\\tlb.dll\xA9\";\"C:\\Win\\plain.dll\";"
      "\"C:\\Win\\two  \";\"\";\"^\";\"C:\\Win\\odd ^\";\"C:\\unterminated";
  const auto entries = parseSharedFiles(text);
  // Three of the nine pieces are dropped: the empty one, the one that is nothing but a marker, and
  // the one whose closing quote is missing.
  ASSERT_EQ(entries.size(), 6u);
  const struct {
    const char* path;
    bool com, keep, tlb;
  } expected[] = {
      {"C:\\Win\\com.dll", true, false, false}, {"C:\\Win\\keep.dll", false, true, false},
      {"C:\\Win\\tlb.dll", false, false, true}, {"C:\\Win\\plain.dll", false, false, false},
      {"C:\\Win\\two ", false, true, false},    {"C:\\Win\\odd", true, true, false},
  };
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(expected[i].path);
    EXPECT_EQ(entries[i].path, expected[i].path);
    EXPECT_EQ(entries[i].comServer, expected[i].com);
    EXPECT_EQ(entries[i].keep, expected[i].keep);
    EXPECT_EQ(entries[i].typeLibrary, expected[i].tlb);
  }
}

// When the count does not exist nothing is touched, whatever number is passed. Otherwise the count
// goes down by one, and the file is unregistered or deleted only when the new count is 0. A kept
// file has its count lowered all the same but is not deleted.
TEST(UninstallSharedFiles, CountDecidesWhetherTheFileGoes) {
  SharedFileEntry plain{"C:\\a.dll"};
  SharedFileEntry keep{"C:\\a.dll", false, true, false};
  SharedFileEntry com{"C:\\a.dll", true, false, false};
  SharedFileEntry tlb{"C:\\a.dll", false, false, true};
  // The decisions list touchCount, newCount, unregister and deleteFile in that order. Count 0 must
  // not be lowered, since the unsigned number would wrap to 0xFFFFFFFF; that same value as an
  // input is an ordinary large count and becomes 0xFFFFFFFE.
  const struct {
    const char* name;
    SharedFileEntry entry;
    bool exists;
    uint32_t count;
    SharedFileDecision decision;
  } cases[] = {
      {"missing count", plain, false, 0, {false, 0, false, false}},
      {"missing count of a COM server", com, false, 5, {false, 0, false, false}},
      {"count 3", plain, true, 3, {true, 2, false, false}},
      {"count 1", plain, true, 1, {true, 0, false, true}},
      {"count 0 stays 0", plain, true, 0, {true, 0, false, true}},
      {"kept file at count 1", keep, true, 1, {true, 0, false, false}},
      {"COM server at count 1", com, true, 1, {true, 0, true, true}},
      {"COM server at count 2", com, true, 2, {true, 1, false, false}},
      {"type library at count 1", tlb, true, 1, {true, 0, true, true}},
      {"huge count", plain, true, 0xFFFFFFFFu, {true, 0xFFFFFFFEu, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SharedFileDecision d = decideSharedFile(c.entry, c.exists, c.count);
    EXPECT_EQ(d.touchCount, c.decision.touchCount);
    EXPECT_EQ(d.newCount, c.decision.newCount);
    EXPECT_EQ(d.unregister, c.decision.unregister);
    EXPECT_EQ(d.deleteFile, c.decision.deleteFile);
  }
}

TEST(UninstallLists, FontPairsStopAtAnIncompletePair) {
  // Names and files alternate, so the fifth string is a name without a file and is dropped, while
  // the two complete pairs before it stay.
  const auto fonts = parseProductFonts("\"Demo Sans\" \"demo.ttf\" \"Demo Mono\" \"mono.ttf\" \"Lonely\"");
  ASSERT_EQ(fonts.size(), 2u);
  EXPECT_EQ(fonts[1].name, "Demo Mono");
  EXPECT_EQ(fonts[1].file, "mono.ttf");
  EXPECT_TRUE(parseProductFonts("").empty());
  // A missing closing quote makes the second string unusable, and with it the pair.
  EXPECT_TRUE(parseProductFonts("\"A\" \"unterminated").empty());
}

// The quotes let a path hold a comma, as in "C:\A, B\x.msi", and blanks around the path and the
// level are ignored. A level that is no number becomes 0 without failing the line; a missing level
// or an empty path fails it.
TEST(UninstallLists, InstallerPackageLines) {
  const struct {
    const char* line;
    bool ok;
    const char* path;
    int level;
  } cases[] = {
      {"\"C:\\App\\setup.msi\",3", true, "C:\\App\\setup.msi", 3},
      {"  \"C:\\A, B\\x.msi\" , 5 ", true, "C:\\A, B\\x.msi", 5},
      {"C:\\plain.msi,2", true, "C:\\plain.msi", 2},
      {"\"C:\\x.msi\",level", true, "C:\\x.msi", 0},
      {"\"C:\\x.msi\"", false, "", 0},
      {"\"\",3", false, "", 0},
  };
  for (const auto& c : cases) {
    InstallerPackage package;
    ASSERT_EQ(parseInstallerPackageLine(c.line, package), c.ok) << c.line;
    // After a refused line nothing is expected of the package's fields, so they are not compared.
    if (!c.ok) continue;
    EXPECT_EQ(package.path, c.path);
    EXPECT_EQ(package.uiLevel, c.level);
  }
}

// The number of fields must be exactly four, but a field may be empty: the closing semicolon in
// "Demo;0;" supplies the fourth. The first field decides the kind of entry, a port for "8080" and
// a program for a path.
TEST(UninstallLists, FirewallLinesNeedFourFields) {
  FirewallEntry entry;
  ASSERT_TRUE(parseFirewallLine("8080;Demo server;3;0", entry));
  EXPECT_TRUE(entry.isPort);
  EXPECT_EQ(entry.target, "8080");
  EXPECT_EQ(entry.name, "Demo server");
  EXPECT_EQ(entry.protocols, 3);
  ASSERT_TRUE(parseFirewallLine("%InstallDir%\\demo.exe;Demo;0;", entry));
  // The same entry was a port a moment ago, so this also shows that the parser resets the flag.
  EXPECT_FALSE(entry.isPort);
  // The variable is still in the target; parsing does not replace it.
  EXPECT_EQ(entry.target, "%InstallDir%\\demo.exe");
  EXPECT_FALSE(parseFirewallLine("80;a;1", entry));
  EXPECT_FALSE(parseFirewallLine("80;a;1;0;extra", entry));
  ASSERT_TRUE(parseFirewallLine(";;;", entry));
  EXPECT_FALSE(entry.isPort) << "an empty first field is not a port";
}

// Values come first, in script order, because a key can only go once it is empty. Keys follow by
// depth, and those of equal depth in reverse script order: of the two at depth four, B\C stands
// later in the script than Demo\Sub and so goes first.
TEST(UninstallRegistry, ScriptUndoDeletesValuesThenKeysDeepestFirst) {
  // Demo comes before its subkey, B after its subkey C: either way the
  // subkey goes first.
  const String script =
      "\\HKLM\\Software\\Demo\r\n"
      "\\HKLM\\Software\\Demo\\Sub\r\n"
      "\\HKCU\\Software\\B\\C\r\n"
      "\\HKCU\\Software\\B\r\n"
      "\\HKLM\\Software\\Demo,Version,1,1.0,1,1\r\n"
      "\\HKLM\\Software\\Demo,Kept,1,x,1,0\r\n"
      "\\HKLM\\Software\\Demo,Spaced,1,x,1, 1\r\n"
      "\\HKAU\\Software\\Demo,,1,\"multi\r\nline\",1,1\r\n"
      "\\HKAU\\Software\\Demo\r\n"
      "  \\HKCU\\Single  \r\n"
      "\\HKCU\r\n"
      "\\HKLM\\Software\\Demo,Illegal,1\r\n"
      "\r\n"
      "\"\\HKLM\\Software\\Demo,Quoted\"\r\n";
  // A value is undone only if its last field is exactly "1": "Kept" has 0 and "Spaced" has a blank
  // before the 1. The record with too few fields, the bare root and the blank line give nothing
  // either. Quotes let the "multi line" value span two lines, and they turn "Demo,Quoted" into one
  // key name with a comma in it.
  const auto undo = registryScriptUndo(script);
  using Kind = RegistryUndo::Kind;
  // For \HKAU the root is cut from the path and allUsers is set instead. An empty value name with
  // DeleteValue is the key's default value; with DeleteKeyIfEmpty the name has no meaning.
  const struct {
    Kind kind;
    bool allUsers;
    const char* key;
    const char* value;
  } expected[] = {
      {Kind::DeleteValue, false, "\\HKLM\\Software\\Demo", "Version"},
      {Kind::DeleteValue, true, "Software\\Demo", ""},
      {Kind::DeleteKeyIfEmpty, false, "\\HKCU\\Software\\B\\C", ""},
      {Kind::DeleteKeyIfEmpty, false, "\\HKLM\\Software\\Demo\\Sub", ""},
      {Kind::DeleteKeyIfEmpty, false, "\\HKLM\\Software\\Demo,Quoted", ""},
      {Kind::DeleteKeyIfEmpty, true, "Software\\Demo", ""},
      {Kind::DeleteKeyIfEmpty, false, "\\HKCU\\Software\\B", ""},
      {Kind::DeleteKeyIfEmpty, false, "\\HKLM\\Software\\Demo", ""},
      {Kind::DeleteKeyIfEmpty, false, "\\HKCU\\Single", ""},
  };
  ASSERT_EQ(undo.size(), std::size(expected));
  for (size_t i = 0; i < undo.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(undo[i].kind, expected[i].kind);
    EXPECT_EQ(undo[i].allUsers, expected[i].allUsers);
    EXPECT_EQ(undo[i].keyPath, expected[i].key);
    EXPECT_EQ(undo[i].valueName, expected[i].value);
  }
}

// The product's own key is not in the list, only the keys above it from the deepest up, and
// Software itself is left out because other products share it. A path of one component therefore
// has no parents to remove.
TEST(UninstallRegistry, ProductKeyParentsNeverReachSoftware) {
  EXPECT_EQ(productKeyParents("Vendor\\Product\\1.0"),
            (std::vector<String>{"Software\\Vendor\\Product", "Software\\Vendor"}));
  EXPECT_TRUE(productKeyParents("Vendor").empty());
  EXPECT_EQ(productKeyParents("\\V\\P\\"), (std::vector<String>{"Software\\V"}));
  String deep = "k";
  // 31 components would have 30 parents below Software; the list is cut at 20.
  for (int i = 0; i < 30; ++i) deep += "\\k";
  EXPECT_EQ(productKeyParents(deep).size(), 20u);
}

// The text is written and then read back with readUninstallData, so the test holds only while
// writer and reader agree on the format. What the run could not remove comes from the first three
// arguments, everything else from the setup data.
TEST(UninstallDataAfterRun, KeepsWhatIsLeftAndWhatTheSetupDataCarries) {
  SetupData setup;
  setup.languages.languages = {"English"};
  setup.languages.strings.resize(60);
  setup.languages.strings[58] = {"Could not delete:"};
  setup.pageHeaderText = "Header";
  setup.registryScript = "\\HKLM\\Software\\Demo,V,1,x,1,1\r\n";
  setup.programsToClose.push_back({"DemoClass", "*Demo", "Demo", 2, 4});
  // Only the first of these two entries is expected back, which shows that the conditional
  // deletions are filtered rather than copied whole.
  setup.conditionalDeletions.push_back({"*.tmp", 5, "0", 8});
  setup.conditionalDeletions.push_back({"*.old", 0, "", 4});

  const String text = remainingUninstallData({"C:\\App\\locked.dll", "C:\\App\\locked.dll"},
                                             {"C:\\App\\data", "c:\\app\\DATA"}, {"\"C:\\App\\x.msi\",3"}, setup);

  SetupData read;
  UninstallDataLists lists;
  readUninstallData(text, read, lists);
  std::vector<String> removal;
  for (const String& line : lists.removalLines)
    if (!line.empty()) removal.push_back(line);
  // A file listed twice is written twice, but folders that differ only in letter case are merged,
  // and the first spelling stays. The "~" in front marks a folder.
  EXPECT_EQ(removal, (std::vector<String>{"C:\\App\\locked.dll", "C:\\App\\locked.dll", "~C:\\App\\data"}));
  EXPECT_EQ(lists.installerPackageLines, (std::vector<String>{"\"C:\\App\\x.msi\",3"}));
  // These lists have no argument to come from, so they must be empty: a later run must not undo
  // those things again.
  EXPECT_TRUE(lists.associations.empty());
  EXPECT_TRUE(lists.firewallLines.empty());
  EXPECT_TRUE(lists.driverPackageLines.empty());
  EXPECT_TRUE(lists.registryValueLines.empty());
  // The reader keeps the blank lines before the next header as blank
  // records, which the script's readers skip.
  String script = read.registryScript;
  while (script.size() > 2 && script.compare(script.size() - 4, 4, "\r\n\r\n") == 0) script.resize(script.size() - 2);
  EXPECT_EQ(script, setup.registryScript);
  EXPECT_EQ(read.programsToClose, setup.programsToClose);
  ASSERT_EQ(read.conditionalDeletions.size(), 1u);
  EXPECT_EQ(read.conditionalDeletions[0], setup.conditionalDeletions[0]);
  EXPECT_EQ(read.pageHeaderText, "Header");
  ASSERT_GT(read.languages.strings.size(), 58u);
  EXPECT_EQ(read.languages.strings[58].at(0), "Could not delete:");
}

// Success and the flag are both required; the last argument only chooses between restarting at
// once and asking. The final check sets every bit except 45, so no other flag can cause a restart.
TEST(UninstallEnd, RestartOnlyAfterSuccessWithBit45) {
  const uint64_t bit45 = uint64_t{1} << 45;
  EXPECT_EQ(restartAfterUninstall(true, bit45, true), RestartAction::Now);
  EXPECT_EQ(restartAfterUninstall(true, bit45, false), RestartAction::Ask);
  EXPECT_EQ(restartAfterUninstall(false, bit45, true), RestartAction::None);
  EXPECT_EQ(restartAfterUninstall(true, ~bit45, false), RestartAction::None);
}

// The counter is set before the label, so a jump back does not clear it and the loop gives up
// after 120 tries. "rd" without switches removes only empty folders, so a folder that still holds
// something stays. Deleting the batch and starting the last command share one line because nothing
// after the deletion could still be read. That command runs in C:\Temp, since a folder in use as
// the current one could not be removed.
TEST(UninstallEnd, SelfDeletionBatchRemovesTheEmptyFoldersAndItself) {
  EXPECT_EQ(selfDeletionBatchText("C:\\App\\Uninst\\Data\\unins.exe", "C:\\App", "Uninst\\Data",
                                  "C:\\Temp\\B\\delunins.bat", "C:\\Temp\\B", "C:\\W\\cmd.exe"),
            "set PalisadeTries=0\r\n"
            ":Repeat\r\n"
            "del \"C:\\App\\Uninst\\Data\\unins.exe\"\r\n"
            "if not exist \"C:\\App\\Uninst\\Data\\unins.exe\" goto Removed\r\n"
            "if %PalisadeTries% GEQ 120 goto Removed\r\n"
            "set /a PalisadeTries+=1\r\n"
            "ping -n 2 127.0.0.1 > nul\r\n"
            "if exist \"C:\\App\\Uninst\\Data\\unins.exe\" goto Repeat\r\n"
            ":Removed\r\n"
            "CHOICE /T 3 /D Y\r\n"
            "rd \"C:\\App\\Uninst\\Data\"\r\n"
            "rd \"C:\\App\\Uninst\"\r\n"
            "rd \"C:\\App\"\r\n"
            "del \"C:\\Temp\\B\\delunins.bat\" & start \"\" /b /d \"C:\\Temp\" \"C:\\W\\cmd.exe\" /c \"ping -n 3 127.0.0.1 > nul & rd B\"\r\n");
  // The command processor reads "%" in a batch line as the start of a
  // variable: written as it stands, "100% Tools" would name another path and
  // everything would stay.
  const String percent =
      selfDeletionBatchText("C:\\100% Tools\\u.exe", "C:\\100% Tools", "", "C:\\T%x%\\F\\d.bat", "C:\\T%x%\\F", "cmd");
  EXPECT_NE(percent.find("del \"C:\\100%% Tools\\u.exe\"\r\n"), String::npos) << percent;
  EXPECT_NE(percent.find("rd \"C:\\100%% Tools\"\r\n"), String::npos) << percent;
  EXPECT_NE(percent.find("del \"C:\\T%%x%%\\F\\d.bat\" & start \"\" /b /d \"C:\\T%%x%%\" "), String::npos) << percent;
  // In the doubled form "100%" is followed by another percent sign, so a match here would be a
  // path written without doubling.
  EXPECT_EQ(percent.find("100% "), String::npos) << percent;
  String deep = "d";
  // This makes 61 components, more than the batch writes out.
  for (int i = 0; i < 60; ++i) deep += "\\d";
  const String text = selfDeletionBatchText("u", "C:\\A", deep, "b", "f", "cmd");
  size_t rd = 0;
  // The search includes the opening quote, so the batch's own folder, removed by its bare name in
  // the last line, is not counted.
  for (size_t at = text.find("rd \""); at != String::npos; at = text.find("rd \"", at + 1)) ++rd;
  EXPECT_EQ(rd, 51u) << "at most 50 components, then the installation folder";
}

}  // namespace
}  // namespace palisade
