// Installers started without /a, as a person starts them, and clicked
// through by a scripted person: complete walks in one and two languages and
// every page style, a cancel on each page, the folder pages, the progress
// page's Cancel, and automatic mode.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "win/wizard_scenario.h"

using namespace testsupport;

namespace {

// ------------------------------------------------------------------ complete walks

struct WalkCase {
  const char* name;
  std::string style;
  int languages;        // 2: the person chooses the second, Deutsch
  bool ownTexts;        // the language's own licence and read-me texts come first
  std::vector<std::string> licences, readmes;
  std::string password; // typed wrong (in the wrong letter case) first, then right
};

void PrintTo(const WalkCase& c, std::ostream* out) { *out << c.name; }

class WizardWalks : public WizardScenario, public testing::WithParamInterface<WalkCase> {};

TEST_P(WizardWalks, APersonInstallsTheProduct) {
  const WalkCase& c = GetParam();
  if (!c.licences.empty() || !c.readmes.empty() || c.ownTexts) SKIP_TEXT_PAGES_ON_32_BIT();
  Product p;
  p.style = c.style;
  p.languages = c.languages;
  p.ownTexts = c.ownTexts;
  p.licences = c.licences;
  p.readmes = c.readmes;
  if (!c.password.empty()) p.setup = "password = \"" + c.password + "\"";
  ASSERT_NO_FATAL_FAILURE(build(p));

  Answers answers;
  if (c.languages > 1) answers.language = 1;
  if (!c.password.empty()) {
    std::string wrong = c.password;
    for (char& ch : wrong) ch = static_cast<char>(islower(static_cast<unsigned char>(ch)) ? toupper(ch) : tolower(ch));
    answers.passwords = {wrong, c.password};
  }
  std::vector<std::string> seen;
  const int exitCode = walkInstaller(scenario, answers, seen);

  const char* lang = c.languages > 1 ? "de" : "en";
  std::vector<std::string> expected;
  if (c.languages > 1) {
    // The page opens in English and switches with the selection. The plain
    // language page is made from the banner style's template, with the
    // title as its caption and no banner texts.
    const auto languagePage = [&](const char* language) {
      if (c.style == "plain") return "language banner [" + text(language, 94) + " / ]: " + text(language, 82);
      return pageLine("language", c.style, language, 82);
    };
    expected.push_back(languagePage("en"));
    expected.push_back("  chosen: " + languagePage("de") + " / " + text("de", 48));
  }
  expected.push_back(greetingLine(c.style, lang));
  if (!c.password.empty()) {
    expected.push_back(pageLine("password", "plain", lang, 76));
    // The wrong one's box; the page stays open for the right one.
    expected.push_back(boxLine(text(lang, 21), text(lang, 102)));
  }
  std::vector<std::string> licences = c.licences, readmes = c.readmes;
  if (c.ownTexts) {
    licences.insert(licences.begin(), text(lang, 63));
    readmes.insert(readmes.begin(), text(lang, 64));
  }
  for (const std::string& body : licences)
    if (!body.empty()) expected.push_back(textLine(c.style, lang, 47, body));
  for (const std::string& body : readmes)
    if (!body.empty()) expected.push_back(textLine(c.style, lang, 51, body));
  expected.push_back(boxLine(text(lang, 43), text(lang, 42)));

  EXPECT_EQ(exitCode, 1);
  EXPECT_EQ(joined(seen), joined(expected));
  expectInstalledIn(install, "1.0");
}

INSTANTIATE_TEST_SUITE_P(
    WizardScenarioWalks, WizardWalks,
    testing::Values(
        // A licence list with an empty entry in the middle: two licence
        // pages after the language's own licence text.
        WalkCase{"OneLanguageBanner", "banner", 1, true, {"Licence one", "", "Licence three"}, {"Read me one"},
                 "Open Sesame"},
        WalkCase{"TwoLanguagesPicture", "picture", 2, true, {"Licence one"}, {}, ""},
        WalkCase{"OneLanguagePlain", "plain", 1, false, {"", "Licence two"}, {"Read me one", "Read me two"}, "pw"},
        // Without licence and read-me pages: runs on the 32-bit build too.
        WalkCase{"TwoLanguagesPlainNoTextPages", "plain", 2, false, {}, {}, "Secret"},
        WalkCase{"OneLanguageBannerNoTextPages", "banner", 1, false, {}, {}, ""}),
    [](const testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

// ------------------------------------------------------------------ cancel on each page

struct CancelCase {
  const char* name;
  std::string style;
  int languages;
  std::string flags;                  // more setup flags
  std::string password;
  std::vector<std::string> licences, readmes;
  std::string cancelOn;               // the line of the window the person cancels
  std::vector<std::string> expected;  // every line the person saw, the cancelled window's included
  bool textPages;                     // the walk shows a licence or read-me page
};

void PrintTo(const CancelCase& c, std::ostream* out) { *out << c.name; }

class WizardCancels : public WizardScenario, public testing::WithParamInterface<CancelCase> {};

// Every cancel before the installation ends the run with exit code 1 and
// leaves the machine as it was; only a licence decline (and the folder
// pages' cancels) say that the installation was cancelled.
TEST_P(WizardCancels, ACancelLeavesTheMachineAsItWas) {
  const CancelCase& c = GetParam();
  if (c.textPages) SKIP_TEXT_PAGES_ON_32_BIT();
  if (c.cancelOn == "destination") SKIP_FOLDER_PAGES_ON_32_BIT();
  Product p;
  p.style = c.style;
  p.languages = c.languages;
  p.flags = c.flags;
  p.licences = c.licences;
  p.readmes = c.readmes;
  if (!c.password.empty()) p.setup = "password = \"" + c.password + "\"";
  ASSERT_NO_FATAL_FAILURE(build(p));
  const MachineSnapshot before = picture();

  Answers answers;
  answers.cancelOn = c.cancelOn;
  std::vector<std::string> seen;
  const int exitCode = walkInstaller(scenario, answers, seen);
  EXPECT_EQ(exitCode, 1);
  EXPECT_EQ(joined(seen), joined(c.expected));
  EXPECT_EQ(MachineSnapshot::difference(before, picture()), "");
}


INSTANTIATE_TEST_SUITE_P(
    WizardScenarioCancels, WizardCancels,
    testing::Values(
        CancelCase{"LanguagePage", "banner", 2, "", "", {}, {}, "language", {pageLine("language", "banner", "en", 82)}, false},
        CancelCase{"GreetingPage", "picture", 1, "", "", {}, {}, "page", {greetingLine("picture", "en")}, false},
        CancelCase{"PlainGreetingBox", "plain", 1, "", "", {}, {}, "box", {greetingLine("plain", "en")}, false},
        CancelCase{"PasswordPage", "banner", 1, "", "pw", {}, {}, "password",
                   {kGreeting, pageLine("password", "plain", "en", 76)}, false},
        CancelCase{"LicenceDeclined", "banner", 1, "", "", {"Licence one"}, {"Read me one"}, "text",
                   {kGreeting, textLine("banner", "en", 47, "Licence one"), kCancelled}, true},
        CancelCase{"ReadmePage", "banner", 1, "", "", {}, {"Read me one"}, "text",
                   {kGreeting, textLine("banner", "en", 51, "Read me one")}, true},
        // The folder pages' cancels, with the pages themselves.
        CancelCase{"DestinationPage", "banner", 1, ", \"destination-page\"", "", {}, {}, "destination",
                   {kGreeting, pageLine("destination", "banner", "en", 11), kCancelled}, false}),
    [](const testing::TestParamInfo<CancelCase>& info) { return std::string(info.param.name); });

// Without a destination page the installation folder is made before the
// start-menu page; a cancel there takes it away again, with the parents the
// wizard made for it.
TEST_F(WizardScenario, StartMenuPageCancelLeavesNothing) {
  SKIP_FOLDER_PAGES_ON_32_BIT();
  Product p;
  p.flags = ", \"start-menu-page\"";
  ASSERT_NO_FATAL_FAILURE(build(p));
  const MachineSnapshot before = picture();
  Answers answers;
  answers.cancelOn = "start-menu";
  std::vector<std::string> seen;
  const int exitCode = walkInstaller(scenario, answers, seen);
  EXPECT_EQ(exitCode, 1);
  EXPECT_EQ(joined(seen), joined({kGreeting, pageLine("start-menu", "banner", "en", 88), kCancelled}));
  EXPECT_EQ(MachineSnapshot::difference(before, picture()), "");
}

// ------------------------------------------------------------------ folder pages

// The destination typed on its page (and confirmed), a start-menu folder
// typed on the next page: the files land in the typed folder and the
// shortcut in the typed start-menu folder.
TEST_F(WizardScenario, TypedDestinationAndStartMenuFolder) {
  SKIP_FOLDER_PAGES_ON_32_BIT();
  const std::string typed = install + "-typed";
  const std::string startMenu = "Palisade Wizard " + tag + "\\Tools";
  wchar_t programs[MAX_PATH] = {};
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PROGRAMS, nullptr, 0, programs), S_OK);
  struct Cleanup {
    std::wstring typed, menu;
    ~Cleanup() {
      ScratchFolder::removeTree(typed);
      ScratchFolder::removeTree(menu);
    }
  } cleanup{widen(typed), std::wstring(programs) + L"\\Palisade Wizard " + widen(tag)};

  Product p;
  p.flags = ", \"destination-page\", \"start-menu-page\", \"confirm-destination\"";
  p.more = "\n[[shortcuts]]\ntarget = '%InstallDir%\\app.txt'\ncaption = \"Wizard app\"\nstart-menu = true\n";
  ASSERT_NO_FATAL_FAILURE(build(p));
  Answers answers;
  answers.destination = typed;
  answers.startMenu = startMenu;
  std::vector<std::string> seen;
  const int exitCode = walkInstaller(scenario, answers, seen);
  EXPECT_EQ(exitCode, 1);
  EXPECT_EQ(joined(seen), joined({kGreeting, pageLine("destination", "banner", "en", 11),
                                  boxLine(text("en", 24), text("en", 23) + " " + typed),
                                  pageLine("start-menu", "banner", "en", 88),
                                  boxLine(text("en", 43), text("en", 42))}));
  expectInstalledIn(typed, "1.0");
  EXPECT_FALSE(pathExists(install)) << "the proposed folder is not made";
  const std::wstring link = std::wstring(programs) + L"\\" + widen(startMenu) + L"\\Wizard app.lnk";
  EXPECT_NE(GetFileAttributesW(link.c_str()), INVALID_FILE_ATTRIBUTES) << narrow1252(link);
}

// ------------------------------------------------------------------ progress page

// A Cancel on the progress page asks whether to stop: No lets the
// installation finish, Yes ends it with the cancelled message.
TEST_F(WizardScenario, ProgressPageCancelIsConfirmed) {
  for (const int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
    Product p;
    p.flags = ", \"progress-page\"";
    // Each status stays long enough for the person to find the page.
    p.setup = "status-pause = 1500";
    ASSERT_NO_FATAL_FAILURE(build(p));
    Answers answers;
    answers.cancelOn = "progress";
    answers.boxes = {answer};
    std::vector<std::string> seen;
    const int exitCode = walkInstaller(scenario, answers, seen);
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(joined(seen), joined({kGreeting, pageLine("progress", "banner", "en", 39),
                                    boxLine(text("en", 20), text("en", 28)),
                                    answer == IDYES ? kCancelled : boxLine(text("en", 43), text("en", 42))}));
    if (answer == IDNO) expectInstalledIn(install, "1.0");
    ScratchFolder::removeTree(widen(install));
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, keyPath.c_str());
  }
}

// ------------------------------------------------------------------ automatic mode

// Two languages, a greeting, licence and read-me texts, and a password:
// in automatic mode only the password page shows.
TEST_F(WizardScenario, AutomaticModeShowsOnlyThePasswordPage) {
  Product p;
  p.languages = 2;
  p.ownTexts = true;
  p.licences = {"Licence one"};
  p.readmes = {"Read me one"};
  p.setup = "password = \"pw\"";
  p.flags = ", \"destination-page\", \"start-menu-page\"";
  ASSERT_NO_FATAL_FAILURE(build(p));
  Answers answers;
  answers.passwords = {"pw"};
  std::vector<std::string> seen;
  const int exitCode = walkInstaller(scenario, answers, seen, L"/a");
  EXPECT_EQ(exitCode, 1);
  EXPECT_EQ(joined(seen), joined({pageLine("password", "plain", "en", 76)}));
  expectInstalledIn(install, "1.0");
}

}  // namespace
