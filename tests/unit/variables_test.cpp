#include <gtest/gtest.h>

#include <map>

#include "engine/variables.h"

namespace palisade {
namespace {

// A source that answers from a map and counts what it was asked.
struct MapSource {
  std::map<Variable, String> values;
  std::map<Variable, int> asked;
  VariableSource source() {
    return [this](Variable v) {
      ++asked[v];
      auto it = values.find(v);
      return it == values.end() ? String() : it->second;
    };
  }
};

bool noEnvironment(String&) { return true; }

String expand(MapSource& s, String text, const EnvironmentExpansion& env = noEnvironment) {
  expandVariablesWith(text, s.source(), env);
  return text;
}

TEST(Variables, TableOrderAndNames) {
  const char* expected[] = {
      "%AppDataAllDir%", "%AppDataDir%", "%Bits%", "%BootDrive%", "%CommonDir%", "%DesktopAllDir%",
      "%DesktopDir%", "%DeviceDir%", "%DocumentAllDir%", "%DocumentDir%", "%FavoritesAllDir%",
      "%FavoritesDir%", "%FontDir%", "%Inetpub%", "%InstallDir%", "%InstallDrive%", "%InstallerDir%",
      "%InstallerDrive%", "%InstallerFilename%", "%InstallerFilepath%", "%MediaDir%", "%OldVersion%",
      "%ProductName%", "%ProgramsDir%", "%SharedDir%", "%SMProgramsAllDir%", "%SMProgramsDir%",
      "%StartMenuAllDir%", "%StartMenuDir%", "%StartupAllDir%", "%StartupDir%", "%SystemDir%", "%Temp%",
      "%UninstallDir%", "%Version%", "%WinDir%"};
  static_assert(sizeof(expected) / sizeof(expected[0]) == kVariableCount);
  for (int i = 0; i < kVariableCount; ++i) EXPECT_STREQ(variableName(static_cast<Variable>(i)), expected[i]);
  EXPECT_STREQ(variableName(static_cast<Variable>(kVariableCount)), "");
}

TEST(Variables, NamesMatchInAnyCaseEverywhere) {
  MapSource s;
  s.values[Variable::InstallDir] = "C:\\Apps";
  s.values[Variable::ProductName] = "Tool";
  EXPECT_EQ(expand(s, "%installdir%\\App"), "C:\\Apps\\App");
  EXPECT_EQ(expand(s, "%INSTALLDIR%|%InstallDir%|%iNsTaLlDiR%"), "C:\\Apps|C:\\Apps|C:\\Apps");
  EXPECT_EQ(expand(s, "%ProductName% in %InstallDir%\\%productname%.exe"), "Tool in C:\\Apps\\Tool.exe");
  // Nothing to do: unchanged, and no value was asked for.
  MapSource plain;
  EXPECT_EQ(expand(plain, "C:\\plain\\text 100%"), "C:\\plain\\text 100%");
  EXPECT_TRUE(plain.asked.empty());
}

TEST(Variables, EmptyValuesAndUnknownNames) {
  MapSource s;
  EXPECT_EQ(expand(s, "[%OldVersion%]"), "[]");
  EXPECT_EQ(expand(s, "%Unknown%\\%Install Dir%"), "%Unknown%\\%Install Dir%");
  // A half name is no name.
  EXPECT_EQ(expand(s, "%InstallDir"), "%InstallDir");
}

TEST(Variables, ValuesAreAskedOnlyWhenNamedAndOnEveryCall) {
  MapSource s;
  s.values[Variable::Temp] = "T1";
  EXPECT_EQ(expand(s, "%Temp%;%TEMP%"), "T1;T1");
  EXPECT_EQ(s.asked[Variable::Temp], 1);
  s.values[Variable::Temp] = "T2";
  EXPECT_EQ(expand(s, "%Temp%"), "T2");
  EXPECT_EQ(s.asked[Variable::Temp], 2);
  EXPECT_EQ(s.asked.size(), 1u);
}

TEST(Variables, ValuesAreSearchedAgainOnlyByLaterRows) {
  MapSource s;
  // A value holding its own name is not expanded again (no endless loop).
  s.values[Variable::InstallDir] = "%InstallDir%\\x";
  EXPECT_EQ(expand(s, "%InstallDir%"), "%InstallDir%\\x");
  // AppDataDir comes before WinDir: its value is expanded by the WinDir row.
  s.values[Variable::AppDataDir] = "%WinDir%\\Data";
  s.values[Variable::WinDir] = "C:\\Windows";
  EXPECT_EQ(expand(s, "%AppDataDir%"), "C:\\Windows\\Data");
  // Version comes after ProductName: a product name holding %Version% is
  // expanded, a version holding %ProductName% is not.
  s.values[Variable::ProductName] = "Tool %Version%";
  s.values[Variable::Version] = "%ProductName% 2";
  EXPECT_EQ(expand(s, "%ProductName%"), "Tool %ProductName% 2");
}

TEST(Variables, EnvironmentStepRunsLastAndMayFail) {
  MapSource s;
  s.values[Variable::Temp] = "C:\\T";
  // The installer's own names win over environment variables of the same
  // name: the environment sees the text only after the table.
  String seen;
  auto environment = [&](String& text) {
    seen = text;
    size_t at = text.find("%PATH%");
    if (at != String::npos) text.replace(at, 6, "C:\\bin");
    return true;
  };
  String text = "%Temp%;%PATH%";
  EXPECT_TRUE(expandVariablesWith(text, s.source(), environment));
  EXPECT_EQ(seen, "C:\\T;%PATH%");
  EXPECT_EQ(text, "C:\\T;C:\\bin");

  // A failing environment step leaves the form of the first step.
  text = "%Temp%;%PATH%";
  EXPECT_FALSE(expandVariablesWith(text, s.source(), [](String& t) {
    t = "garbage";
    return false;
  }));
  EXPECT_EQ(text, "C:\\T;%PATH%");
}

TEST(Variables, ReplaceAllIgnoreCase) {
  String text = "aXbxc";
  replaceAllIgnoreCase(text, "x", "xx");
  EXPECT_EQ(text, "axxbxxc");
  text = "abc";
  replaceAllIgnoreCase(text, "", "z");
  EXPECT_EQ(text, "abc");
  text = "%A%%a%";
  replaceAllIgnoreCase(text, "%a%", "");
  EXPECT_EQ(text, "");
}

}  // namespace
}  // namespace palisade
