/*
 * Checks the text of an installation log, the path it is written to and the decision on how an
 * installation ends. One function supplies a fixed set of facts; the text tests take it as it is
 * or change single fields, then compare the result as exact text, so wording, line order and CR LF
 * ends are all pinned. The later text tests build their expected text from installLogHeader
 * itself, so they rest on the first test, which spells the header out. The last test needs no
 * text: it feeds a table of rows to decideEnd and compares three answers for each row.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "engine/install_log.h"

namespace palisade {
namespace {

// The one that is shifted has 64 bits because the rows below go up to bit(57), too far for a plain
// int.
constexpr uint64_t bit(int n) { return uint64_t{1} << n; }

// The values make every optional header line appear: the install type is recorded and neither
// version is blank. Hour 20 is past noon, so a header that left out the 12-hour conversion would
// show at once.
InstallLogFacts sampleFacts() {
  InstallLogFacts facts;
  facts.displayName = "Demo Product";
  facts.installTime.year = 2015;
  facts.installTime.month = 8;
  facts.installTime.day = 9;
  facts.installTime.hour = 20;
  facts.installTime.minute = 29;
  facts.installTime.second = 34;
  facts.recordsInstallType = true;
  facts.reinstall = false;
  facts.installationFolder = "C:\\Program Files\\Demo";
  facts.productVersion = "2.1";
  facts.overwrittenVersion = "2.0";
  facts.operatingSystem = "Windows 10";
  return facts;
}

// 20:29:34 has to print as 8:29:34p, and the day and hour get no leading zero. The installer
// version is not one of the facts set above, so a new version number has to be changed here and in
// the next test.
TEST(InstallLog, HeaderLines) {
  EXPECT_EQ(installLogHeader(sampleFacts(), false),
            "Installation log for: Demo Product\r\n"
            "Install date: 9-Aug-2015 8:29:34p\r\n"
            "Install type: New\r\n"
            "Install location: C:\\Program Files\\Demo\r\n"
            "Installer version: 26.1\r\n"
            "Product version: 2.1\r\n"
            "Overwriting version: 2.0\r\n"
            "Operating system: Windows 10\r\n"
            "\r\n");
}

TEST(InstallLog, OptionalHeaderLines) {
  InstallLogFacts facts = sampleFacts();
  facts.reinstall = true;
  // The search text begins and ends with CR LF, so it matches only a whole line and not a part of
  // one.
  EXPECT_NE(installLogHeader(facts, false).find("\r\nInstall type: Reinstall\r\n"), String::npos);

  // Without setup flags bit 2 there is no install type; blank versions are
  // left out, while blank name and location keep their labels.
  facts.recordsInstallType = false;
  // A space and a tab count as blank here, just like the empty version on the next line.
  facts.productVersion = " \t";
  facts.overwrittenVersion = "";
  facts.displayName = "";
  facts.installationFolder = "";
  // Midnight is the edge case of the 12-hour clock: hour 0 prints as 12 with an "a", and minute 5
  // is padded to 05.
  facts.installTime.hour = 0;
  facts.installTime.minute = 5;
  EXPECT_EQ(installLogHeader(facts, false),
            "Installation log for: \r\n"
            "Install date: 9-Aug-2015 12:05:34a\r\n"
            "Install location: \r\n"
            "Installer version: 26.1\r\n"
            "Operating system: Windows 10\r\n"
            "\r\n");
}

TEST(InstallLog, AppendingStartsWithTheSeparator) {
  const String separator = "\r\n\r\n**********************************************\r\n";
  // Guards the literal above, where a star too many or too few is hard to see.
  ASSERT_EQ(std::count(separator.begin(), separator.end(), '*'), 46);
  const String fresh = installLogHeader(sampleFacts(), false);
  EXPECT_EQ(installLogHeader(sampleFacts(), true), separator + fresh);
}

// The summary argument decides the ending. When it is empty the closing message ends the log;
// otherwise the failure heading and the summary take the message's place.
TEST(InstallLog, WholeTextAfterSuccessAndAfterFailures) {
  const String header = installLogHeader(sampleFacts(), false);
  const String stageLog = "Creating restore point...OK\r\nC:\\Demo\\a.exe is up to date.\r\n";

  // The stage log already ends its last line, so the extra CR LF gives a blank line before the
  // message.
  EXPECT_EQ(installLogText(sampleFacts(), false, stageLog, "", "Installation complete."),
            header + stageLog + "\r\nInstallation complete.\r\n");

  const String summary = "Not installed: C:\\Demo\\b.dll\r\n\r\n";
  EXPECT_EQ(installLogText(sampleFacts(), false, stageLog, summary, "Installation complete."),
            header + stageLog + "\r\n*** FAILURE SUMMARY ***\r\n" + summary);

  // The crash handler's summary is copied as it stands.
  const String crashed = "\r\n\r\nINSTALLER CRASHED!\r\nException code: C0000005\r\n";
  // Here the log is appended and has no stage log. Only the end is compared, because separator and
  // header come first.
  const String text = installLogText(sampleFacts(), true, "", crashed, "Installation complete.");
  EXPECT_TRUE(text.ends_with("\r\n*** FAILURE SUMMARY ***\r\n" + crashed));
  // The check of the end would not notice the message further up, so the whole text is searched
  // for it.
  EXPECT_EQ(text.find("Installation complete."), String::npos);
}

TEST(InstallLog, PathBesideTheUninstallData) {
  // The backslash is added only where the folder lacks one, so the second path does not get two.
  EXPECT_EQ(installLogPath("C:\\Demo\\Uninstall"), "C:\\Demo\\Uninstall\\Install.LOG");
  EXPECT_EQ(installLogPath("C:\\Demo\\"), "C:\\Demo\\Install.LOG");
}

// In these rows the log is written after every failure, and after a success exactly when bit 6 is
// set. Bit 57 offers the log on the summary page. Bit 14 stands for a needed restart and gives the
// plain completion message even when there are choices to show. Automatic mode, bit 22 after a
// success, or showEndMessages being false leave no message.
TEST(InstallLog, EndDecision) {
  struct Case {
    const char* name;
    bool success;
    bool showEndMessages;
    bool automaticMode;
    uint64_t flags;
    bool summaryChoicesEmpty;
    EndMessage message;
    // True only in rows that have bit 57 without bit 6 and still show an end message. With bit 22
    // or in automatic mode nothing is shown, so there is no offer to withdraw.
    bool withdrawLogOffer;
    bool writeLog;
  };
  const Case cases[] = {
      {"failure asks to open the log", false, true, false, 0, true, EndMessage::OfferLog, false, true},
      {"failure with bit 22 still asks", false, true, false, bit(22), true, EndMessage::OfferLog, false, true},
      {"failure in automatic mode asks nothing", false, true, true, 0, true, EndMessage::None, false, true},
      {"crash handler shows nothing", false, false, false, bit(6), false, EndMessage::None, false, true},
      {"success, nothing to offer", true, true, false, bit(6), true, EndMessage::Completion, false, true},
      {"success with choices", true, true, false, bit(6), false, EndMessage::SummaryPage, false, true},
      {"success offering the log", true, true, false, bit(6) | bit(57), true, EndMessage::SummaryPage, false,
       true},
      {"no log written: its offer goes", true, true, false, bit(57), true, EndMessage::Completion, true, false},
      {"no log, but choices remain", true, true, false, bit(57), false, EndMessage::SummaryPage, true, false},
      {"restart needed", true, true, false, bit(6) | bit(14), false, EndMessage::Completion, false, true},
      {"restart needed, no log", true, true, false, bit(14) | bit(57), false, EndMessage::Completion, true, false},
      {"bit 22 suppresses the end", true, true, false, bit(22) | bit(57), false, EndMessage::None, false, false},
      {"success in automatic mode", true, true, true, bit(57), false, EndMessage::None, false, false},
      {"success without end messages", true, false, false, bit(6) | bit(57), false, EndMessage::None, false,
       true},
  };
  for (const Case& c : cases) {
    EndFacts facts;
    facts.success = c.success;
    facts.showEndMessages = c.showEndMessages;
    facts.automaticMode = c.automaticMode;
    facts.setupFlags = c.flags;
    facts.summaryChoicesEmpty = c.summaryChoicesEmpty;
    const EndDecision decision = decideEnd(facts);
    // The row's name is added to each check because all rows share these lines, and a failure
    // would not otherwise tell which row it came from.
    EXPECT_EQ(decision.message, c.message) << c.name;
    EXPECT_EQ(decision.withdrawLogOffer, c.withdrawLogOffer) << c.name;
    EXPECT_EQ(decision.writeLog, c.writeLog) << c.name;
  }
}

}  // namespace
}  // namespace palisade
