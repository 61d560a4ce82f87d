#include <gtest/gtest.h>

#include <map>

#include "engine/batch_text.h"

namespace palisade {
namespace {

// Every variable answers with its own name in brackets, and the source
// counts what it was asked.
struct NamedSource {
  std::map<Variable, int> asked;
  std::map<Variable, String> overrides;
  // The returned function holds a pointer to this object, so the NamedSource must stay alive and
  // in place for as long as the function is used.
  VariableSource source() {
    return [this](Variable v) {
      // Counted before the override is looked up, so overridden variables appear in the tally too.
      ++asked[v];
      auto it = overrides.find(v);
      if (it != overrides.end()) return it->second;
      String name = variableName(v);
      // The first and last characters of the name are its percent signs. Left in, they would be
      // doubled in the batch text and blur the comparison.
      return "[" + name.substr(1, name.size() - 2) + "]";
    };
  }
};

TEST(BatchText, WholeFileInOrder) {
  NamedSource s;
  // The source gives the bare letter "D"; the colon in the expected line is added by the function
  // under test.
  s.overrides[Variable::InstallerDrive] = "D";
  const String text = batchFileText("C:\\Apps\\Tool", s.source(), "echo one\r\necho two");
  const String expected =
      "@echo off\r\n"
      "SET \"InstallDir=C:\\Apps\\Tool\"\r\n"
      "SET \"InstallDrive=C:\"\r\n"
      "SET \"Bits=[Bits]\"\r\n"
      "SET \"UninstallDir=[UninstallDir]\"\r\n"
      "SET \"SharedDir=[SharedDir]\"\r\n"
      "SET \"InstallerFilepath=[InstallerFilepath]\"\r\n"
      "SET \"InstallerDir=[InstallerDir]\"\r\n"
      "SET \"InstallerFilename=[InstallerFilename]\"\r\n"
      "SET \"InstallerDrive=D:\"\r\n"
      "SET \"SystemDir=[SystemDir]\"\r\n"
      "SET \"DeviceDir=[DeviceDir]\"\r\n"
      "SET \"MediaDir=[MediaDir]\"\r\n"
      "SET \"FavoritesDir=[FavoritesDir]\"\r\n"
      "SET \"FavoritesAllDir=[FavoritesAllDir]\"\r\n"
      "SET \"FontDir=[FontDir]\"\r\n"
      "SET \"DesktopDir=[DesktopDir]\"\r\n"
      "SET \"DesktopAllDir=[DesktopAllDir]\"\r\n"
      "SET \"DocumentDir=[DocumentDir]\"\r\n"
      "SET \"DocumentAllDir=[DocumentAllDir]\"\r\n"
      "SET \"ProductName=[ProductName]\"\r\n"
      "SET \"ProgramsDir=[ProgramsDir]\"\r\n"
      "SET \"StartMenuDir=[StartMenuDir]\"\r\n"
      "SET \"StartMenuAllDir=[StartMenuAllDir]\"\r\n"
      "SET \"SMProgramsDir=[SMProgramsDir]\"\r\n"
      "SET \"SMProgramsAllDir=[SMProgramsAllDir]\"\r\n"
      "SET \"StartupDir=[StartupDir]\"\r\n"
      "SET \"StartupAllDir=[StartupAllDir]\"\r\n"
      "SET \"BootDrive=[BootDrive]\"\r\n"
      "SET \"CommonDir=[CommonDir]\"\r\n"
      "SET \"Inetpub=[Inetpub]\"\r\n"
      "SET \"AppDataDir=[AppDataDir]\"\r\n"
      "SET \"AppDataAllDir=[AppDataAllDir]\"\r\n"
      "SET \"Version=[Version]\"\r\n"
      "SET \"OldVersion=[OldVersion]\"\r\n"
      "echo one\r\n"
      "echo two\r\n";
  EXPECT_EQ(text, expected);
  // The folder's own lines come from the folder given, not from the
  // variables; %WinDir% and %Temp% have no line at all.
  for (Variable v : {Variable::InstallDir, Variable::InstallDrive, Variable::WinDir, Variable::Temp})
    EXPECT_EQ(s.asked.count(v), 0u) << variableName(v);
  // There are 34 SET lines, and two of them, InstallDir and InstallDrive, are derived from the
  // folder argument, which leaves 32 questions.
  EXPECT_EQ(s.asked.size(), 32u);
}

// Without a folder neither of its two lines is written. A network path has no drive, so its
// InstallDrive is empty and gets no colon, and a lower-case letter is raised: "e:\\x" gives "E:".
// An empty installer drive stays empty in the same way.
TEST(BatchText, FolderLinesAndDrives) {
  struct Case {
    const char* folder;
    const char* installerDrive;
    const char* expectedFolderLines;
    const char* expectedInstallerLine;
  };
  const Case cases[] = {
      {"", "C", "", "SET \"InstallerDrive=C:\"\r\n"},
      {"\\\\server\\share\\App", "", "SET \"InstallDir=\\\\server\\share\\App\"\r\nSET \"InstallDrive=\"\r\n",
       "SET \"InstallerDrive=\"\r\n"},
      {"e:\\x", "E", "SET \"InstallDir=e:\\x\"\r\nSET \"InstallDrive=E:\"\r\n", "SET \"InstallerDrive=E:\"\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    NamedSource s;
    s.overrides[Variable::InstallerDrive] = c.installerDrive;
    const String text = batchFileText(c.folder, s.source(), "");
    EXPECT_EQ(text.substr(0, 11), "@echo off\r\n");
    // Bits is the first variable after the folder's lines, so whatever stands between the 11
    // characters of the echo line and this position belongs to the folder.
    const size_t bits = text.find("SET \"Bits=");
    ASSERT_NE(bits, String::npos);
    EXPECT_EQ(text.substr(11, bits - 11), c.expectedFolderLines);
    EXPECT_NE(text.find(c.expectedInstallerLine), String::npos);
    // An empty batch text adds nothing after the last SET line.
    EXPECT_TRUE(text.ends_with("SET \"OldVersion=[OldVersion]\"\r\n"));
  }
}

// Inside "SET "Name=value"" the command processor takes "&", "|", "<", ">"
// and "^" as they are, and "%%" as one "%": each value comes out as one
// line that sets exactly that value.
TEST(BatchText, ValuesAreQuotedAndTheirPercentsDoubled) {
  struct Case {
    const char* value;
    const char* line;
  };
  const Case cases[] = {
      {"Ben & Jerry", "SET \"ProductName=Ben & Jerry\"\r\n"},
      {"100%", "SET \"ProductName=100%%\"\r\n"},
      {"%Temp%%", "SET \"ProductName=%%Temp%%%%\"\r\n"},
      {"a|b<c>d^e", "SET \"ProductName=a|b<c>d^e\"\r\n"},
      {"", "SET \"ProductName=\"\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    NamedSource s;
    s.overrides[Variable::ProductName] = c.value;
    const String text = batchFileText("", s.source(), "");
    // The leading line end proves that the setting starts a line of its own, and the one at the
    // end of the expected text that nothing follows the closing quote.
    EXPECT_NE(text.find(String("\r\n") + c.line), String::npos) << text;
  }
  // The folder's own lines go the same way.
  NamedSource s;
  // The byte 0xFC passes through untouched, the percent sign of the folder is doubled and the
  // ampersand needs nothing because the assignment is quoted.
  const String text = batchFileText("D:\\B\xFCro 100% & Co", s.source(), "echo %InstallDir%");
  EXPECT_EQ(text.substr(0, text.find("SET \"Bits=")),
            "@echo off\r\nSET \"InstallDir=D:\\B\xFCro 100%% & Co\"\r\nSET \"InstallDrive=D:\"\r\n");
  // The batch's own text is the publisher's: its "%" stay single.
  EXPECT_TRUE(text.ends_with("\r\necho %InstallDir%\r\n"));
}

// Each of CR LF, LF, CR and LF CR counts as one line end and comes out as CR LF, while two LF keep
// their empty line. A last line without an end receives one.
TEST(BatchText, LineEndsOfTheBatchText) {
  struct Case {
    const char* text;
    const char* body;
  };
  const Case cases[] = {
      {"echo a\necho b", "echo a\r\necho b\r\n"},
      {"echo a\recho b\r", "echo a\r\necho b\r\n"},
      {"echo a\n\recho b", "echo a\r\necho b\r\n"},
      {"echo a\r\n\r\necho b\r\n", "echo a\r\n\r\necho b\r\n"},
      {"echo a\n\necho b", "echo a\r\n\r\necho b\r\n"},
      {"single", "single\r\n"},
  };
  NamedSource s;
  // With an empty batch text the result is only the common head, so cutting its length off later
  // leaves just the body.
  const String head = batchFileText("", s.source(), "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const String text = batchFileText("", s.source(), c.text);
    // Must stop the test on failure: the substr that follows relies on the text starting with this
    // head.
    ASSERT_EQ(text.compare(0, head.size(), head), 0);
    EXPECT_EQ(text.substr(head.size()), c.body);
  }
}

// A pause would leave an unattended batch waiting for a key. The line disappears together with its
// line end, the kept lines are joined by CR LF, and a last line without an end still has none
// afterwards.
TEST(BatchText, PauseLinesGo) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"pause", ""},
      {"PAUSE\r\n", ""},
      {"  @ PaUsE \t\r\n", ""},
      {"\t@pause", ""},
      {"echo a\npause\necho b", "echo a\r\necho b"},
      {"echo a\r\n@PAUSE\r\necho b\r\n", "echo a\r\necho b\r\n"},
      // Only whole lines that are the command alone, after one "@".
      {"@@pause", "@@pause"},
      {"pause now", "pause now"},
      {"echo pause", "echo pause"},
      {"pause>nul", "pause>nul"},
      {"paused", "paused"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(withoutPauseLines(c.text), c.expected);
  }
}

// The separator is added unless the text already ends in CR LF, so a text ending in a bare LF gets
// another CR LF behind it. An empty text needs no separator, but a non-empty one is terminated
// even when nothing is added.
TEST(BatchText, Additions) {
  struct Case {
    const char* text;
    const char* additions;
    const char* expected;
  };
  const Case cases[] = {
      {"echo a", "echo b", "echo a\r\necho b"},
      {"echo a\r\n", "echo b", "echo a\r\necho b"},
      {"echo a\n", "echo b", "echo a\n\r\necho b"},
      {"", "echo b", "echo b"},
      {"echo a", "", "echo a\r\n"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(batchWithAdditions(c.text, c.additions), c.expected);
  }
  // A setup-data batch that is empty still runs the command line's commands.
  EXPECT_FALSE(isBlankText(batchWithAdditions("", "echo added")));
}

// Every path in double quotes, and the whole command once more: the command
// processor takes the outer pair away, and a path with a blank or an "&" (a
// short form need not exist) is still one path.
TEST(BatchText, CommandLines) {
  struct Case {
    const char* batch;
    const char* log;
    const char* expected;
  };
  const Case cases[] = {
      {"C:\\APPS\\SETUPBAT.BAT", "", "\"C:\\windows\\system32\\cmd.exe\" /e:10000 /c \"\"C:\\APPS\\SETUPBAT.BAT\"\""},
      {"C:\\A\\SETUPBAT.BAT", "C:\\A\\HX_BAT~1.LOG",
       "\"C:\\windows\\system32\\cmd.exe\" /e:10000 /c \"\"C:\\A\\SETUPBAT.BAT\" > \"C:\\A\\HX_BAT~1.LOG\"\""},
      {"C:\\Tom & Jerry\\Temp\\SETUPBAT.BAT", "C:\\Tom & Jerry\\Temp\\hx_batch.log",
       "\"C:\\windows\\system32\\cmd.exe\" /e:10000 /c \"\"C:\\Tom & Jerry\\Temp\\SETUPBAT.BAT\" > "
       "\"C:\\Tom & Jerry\\Temp\\hx_batch.log\"\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(batchCommandLine("C:\\windows\\system32\\cmd.exe", c.batch, c.log), c.expected) << c.batch;
  EXPECT_EQ(detachedBatchCommandLine("C:\\windows\\system32\\cmd.exe", "C:\\Big Temp\\utrri.bat"),
            "\"C:\\windows\\system32\\cmd.exe\" /c \"\"C:\\Big Temp\\utrri.bat\"\"");
}

// Output of nothing but white space makes no log entry. Otherwise trailing white space is cut and
// replaced by exactly one line end and one empty line, while leading blanks stay because they may
// be part of the program's layout.
TEST(BatchText, CapturedOutput) {
  struct Case {
    const char* output;
    const char* expected;
  };
  const Case cases[] = {
      {"", ""},
      {" \r\n\r\n\t", ""},
      {"hello", "\r\nRunning Upgrade Batch...\r\nhello\r\n\r\n"},
      {"one\r\ntwo\r\n\r\n  ", "\r\nRunning Upgrade Batch...\r\none\r\ntwo\r\n\r\n"},
      {"  lead kept\n", "\r\nRunning Upgrade Batch...\r\n  lead kept\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    EXPECT_EQ(capturedOutputEntry("Upgrade Batch", c.output), c.expected);
  }
}

}  // namespace
}  // namespace palisade
