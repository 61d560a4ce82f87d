#include <gtest/gtest.h>

#include "wizard/wizard_rules.h"

namespace palisade {
namespace {

using Kind = InstallState::InstallKind;

// Single-flag masks, so a row can combine them with | and a plain 0 means that none of the flags
// is set.
constexpr uint64_t kNoQuestion = maskOf(SetupFlag::NoPreviousInstallQuestion);
constexpr uint64_t kCompareVersions = maskOf(SetupFlag::CompareVersions);
constexpr uint64_t kWarnBelow = maskOf(SetupFlag::WarnBelowVersion);

// Values 2 and 3 share one answer, and 4, just past the known range, falls back to None like 0.
TEST(WizardRules, AdministratorRule) {
  EXPECT_EQ(administratorRule(0), AdministratorRule::None);
  EXPECT_EQ(administratorRule(1), AdministratorRule::Required);
  EXPECT_EQ(administratorRule(2), AdministratorRule::Recommended);
  EXPECT_EQ(administratorRule(3), AdministratorRule::Recommended);
  EXPECT_EQ(administratorRule(4), AdministratorRule::None);
}

TEST(WizardRules, PreviousInstallationQuestion) {
  struct Case {
    uint64_t flags;
    bool automatic;
    const char* previous;
    const char* current;
    bool asked, compared;
    Kind kind;
    int firstLine;
  };
  // Versions compare by numeric parts, not as text: "1.2" to "1.10" is an upgrade because 10 is
  // greater than 2, although "1.10" sorts before "1.2" as a string.
  const Case cases[] = {
      {kCompareVersions, false, "1.2", "1.2", true, true, Kind::Reinstallation, 4},
      {kCompareVersions, false, "1.2", "1.10", true, true, Kind::Upgrade, 5},
      {kCompareVersions, false, "2.0", "1.9.9", true, true, Kind::Downgrade, 6},
      // Without the comparison, or with a blank version, the general line and no kind.
      {0, false, "1.0", "2.0", true, false, Kind::New, 3},
      {kCompareVersions, false, "  ", "2.0", true, false, Kind::New, 3},
      {kCompareVersions, false, "1.0", "", true, false, Kind::New, 3},
      // Not asked at all: automatic mode, or the product says so.
      {kCompareVersions, true, "1.0", "2.0", false, false, Kind::New, 3},
      {kCompareVersions | kNoQuestion, false, "1.0", "2.0", false, false, Kind::New, 3},
  };
  for (const Case& c : cases) {
    InstallState state;
    state.setupFlags = c.flags;
    state.automaticMode = c.automatic;
    state.oldVersion = c.previous;
    state.setup.productVersion = c.current;
    const PreviousInstallationQuestion q = previousInstallationQuestion(state);
    // The String conversion has to come first, because two plain character pointers cannot be
    // joined with +.
    SCOPED_TRACE(String(c.previous) + " -> " + c.current);
    EXPECT_EQ(q.asked, c.asked);
    EXPECT_EQ(q.compared, c.compared);
    EXPECT_EQ(q.kind, c.kind);
    EXPECT_EQ(codeNumber(q.firstLine), c.firstLine);
  }
}

TEST(WizardRules, WarnsBelowVersion) {
  struct Case {
    uint64_t flags;
    const char* previous;
    const char* warnBelow;
    bool warns;
  };
  // The limit itself is excluded: 1.5 is below 2.0 and warns, while 2.0 against 2.0 does not.
  const Case cases[] = {
      {kWarnBelow, "1.5", "2.0", true},   {kWarnBelow, "2.0", "2.0", false}, {kWarnBelow, "2.1", "2.0", false},
      {kWarnBelow, "1.0", "", true},      // no version named: any previous one is warned about
      {kWarnBelow, "", "2.0", false},     // no previous version
      {0, "1.5", "2.0", false},
  };
  for (const Case& c : cases) {
    InstallState state;
    state.setupFlags = c.flags;
    state.oldVersion = c.previous;
    state.setup.warnBelowVersion = c.warnBelow;
    EXPECT_EQ(warnsBelowVersion(state), c.warns) << c.previous << " below " << c.warnBelow;
  }
}

TEST(WizardRules, MustUninstallFirst) {
  constexpr uint64_t kFirst = maskOf(SetupFlag::UninstallPreviousFirst);
  struct Case {
    uint64_t flags;
    const char* previous;
    const char* below;
    bool must;
  };
  // A blank previous version counts as below "2.0" here, whereas warnsBelowVersion answers false
  // for the same pair.
  const Case cases[] = {
      {kFirst, "1.9", "2.0", true},  {kFirst, "2.0", "2.0", false}, {kFirst, "1.10", "1.9", false},
      {kFirst, "3.0", "", true},     // no threshold: every previous installation goes first
      {kFirst, "", "2.0", true},     // no version at all is below any
      {0, "1.0", "2.0", false},
  };
  for (const Case& c : cases) {
    InstallState state;
    state.setupFlags = c.flags;
    state.oldVersion = c.previous;
    state.setup.uninstallBelowVersion = c.below;
    EXPECT_EQ(mustUninstallFirst(state), c.must) << c.previous << " below " << c.below;
  }
}

TEST(WizardRules, ReinstallBatchHasItsThreeLines) {
  EXPECT_EQ(reinstallBatchText("\"C:\\App\\uninst.exe\" /u:\"App\"", "\"D:\\setup.exe\" /x", "C:\\Temp\\B\\utrri.bat",
                               "C:\\Temp\\B", "C:\\W\\cmd.exe"),
            "\"C:\\App\\uninst.exe\" /u:\"App\"\r\n\"D:\\setup.exe\" /x\r\n"
            "del \"C:\\Temp\\B\\utrri.bat\" & start \"\" /b /d \"C:\\Temp\" \"C:\\W\\cmd.exe\" /c \"ping -n 3 127.0.0.1 > nul & rd B\"\r\n");
  // "%" starts a variable in a batch line; doubled, it stands for itself.
  EXPECT_EQ(reinstallBatchText("\"C:\\100% App\\u.exe\" /u:\"App\"", "\"D:\\%TEMP%\\setup.exe\" /d:\"C:\\50%\"",
                               "C:\\T%\\B\\utrri.bat", "C:\\T%\\B", "C:\\W%\\cmd.exe"),
            "\"C:\\100%% App\\u.exe\" /u:\"App\"\r\n\"D:\\%%TEMP%%\\setup.exe\" /d:\"C:\\50%%\"\r\n"
            "del \"C:\\T%%\\B\\utrri.bat\" & start \"\" /b /d \"C:\\T%%\" \"C:\\W%%\\cmd.exe\" /c \"ping -n 3 127.0.0.1 > nul & rd B\"\r\n");
}

// The records whose phase bits have bit 1 (value 2, the uninstaller's) stay,
// in their order; every other combination of the byte's bits goes.
TEST(WizardRules, OnlyTheUninstallersProgramsStayAfterTheInstallersPass) {
  const uint8_t phases[] = {1, 2, 4, 0, 7, 3, 6, 5, 0xFD, 0xFF, 0x80};
  std::vector<ProgramToClose> programs;
  for (const uint8_t bits : phases) {
    ProgramToClose program;
    program.displayName = std::to_string(bits);
    program.phases = bits;
    programs.push_back(program);
  }
  keepProgramsForUninstaller(programs);
  std::vector<String> kept;
  for (const ProgramToClose& program : programs) kept.push_back(program.displayName);
  EXPECT_EQ(kept, (std::vector<String>{"2", "7", "3", "6", "255"}));
}

}  // namespace
}  // namespace palisade
