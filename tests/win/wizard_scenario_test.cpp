// Installers started without /a, as a person starts them, and clicked
// through by a scripted person: complete walks in one and two languages and
// every page style, a cancel on each page, the questions about a previous
// installation, the must-uninstall batch, the single-instance check, a
// person's uninstallation, and automatic mode. Every language string of the
// products reads "en N" or "de N" (code N), so each line the person saw
// names the string it came from.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "ui/dialog_ids.h"
#include "win/registry_guard.h"
#include "win/scenario.h"
#include "win/uninstall_fixture.h"
#include "win/uninstall_snapshot.h"
#include "win/wizard_walk.h"

using namespace testsupport;

namespace {

// Under Wine's WoW64 mode the 32-bit runtime's pages fault inside Wine's own
// 32-bit script code when a multi-line edit (licence and read-me texts) or
// the folder pages' edit gets its text; those walks run on the 64-bit build.
bool editsFaultHere() { return sizeof(void*) == 4; }
#define SKIP_TEXT_PAGES_ON_32_BIT()                                                                  \
  if (editsFaultHere())                                                                              \
  GTEST_SKIP() << "licence and read-me pages fault inside Wine's 32-bit script code under WoW64 " \
                  "(their multi-line edit gets text); this walk shows one"
#define SKIP_FOLDER_PAGES_ON_32_BIT()                                                                   \
  if (editsFaultHere())                                                                                 \
  GTEST_SKIP() << "the destination and start-menu pages fault inside Wine's 32-bit script code under " \
                  "WoW64 (their folder edit gets text); this walk shows one"

// ------------------------------------------------------------------ products

// Language string `code` of language `language` ("en" or "de"), as the
// products below set it.
std::string text(const char* language, int code) { return std::string(language) + " " + std::to_string(code); }

// Every code's text: its language and code, plus the conversions of the
// codes that are filled with arguments.
std::string languageStrings(const char* language, bool ownTexts) {
  std::string out = "strings = { ";
  for (int code = 0; code <= 104; ++code) {
    std::string value = text(language, code);
    switch (code) {
      case 10: case 12: case 18: case 22: case 23: case 38: case 40: case 56: case 59: case 61: case 73: case 99:
        value += " %s";
        break;
      case 13: value += " %d"; break;
      case 16: case 96: value += " %c"; break;
      case 19: value += " %s %c %s"; break;
      case 63: case 64:
        if (!ownTexts) value.clear();
        break;
      default: break;
    }
    out += std::to_string(code) + " = \"" + value + "\", ";
  }
  out.resize(out.size() - 2);
  return out + " }";
}

struct Product {
  std::string version = "1.0";
  std::string flags;            // more setup flags: ", \"name\"" each
  std::string setup;            // more lines of [setup]
  std::string style = "banner"; // the style of every page
  int languages = 1;            // "English", then "Deutsch"
  bool ownTexts = false;        // the languages' own licence and read-me texts (63, 64)
  std::vector<std::string> licences, readmes;  // the texts of the licence and read-me files
  std::string more;             // more tables
};

class WizardScenario : public testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    tag = std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
    product = "Wizard Scenario " + tag;
    keyPath = std::string(kUninstallBase) + "\\" + product;
    install = "C:\\PalisadeWizard-" + tag;
    previous = install + "-previous";
    SetEnvironmentVariableW(L"PALISADE_TEST_RESTART_RECORD", (scenario.folder.wide() + L"\\restart.txt").c_str());
  }
  void TearDown() override {
    // Whatever a failed test left running goes first, then its traces.
    endProcessesOf(scenario.installerPath());
    endProcessesOf(widen(previous + "\\Uninstall\\uninstall.exe"));
    endProcessesOf(widen(install + "\\Uninstall\\uninstall.exe"));
    ScratchFolder::removeTree(widen(install));
    ScratchFolder::removeTree(widen(previous));
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, keyPath.c_str());
    DeleteFileW(reinstallBatch().c_str());
    SetEnvironmentVariableW(L"PALISADE_TEST_RESTART_RECORD", nullptr);
  }

  std::string manifest(const Product& p) const {
    std::string out = "[product]\nname = \"" + product + "\"\nversion = \"" + p.version +
                      "\"\npublisher = \"Palisade Tests\"\n\n[setup]\n"
                      "flags = [\"register-uninstaller\", \"write-log\", \"compress-archive\"" +
                      p.flags +
                      "]\noptions = [\"uninstaller-without-payload\"]\n"
                      "install-folder = '" + install + "'\nuninstall-data-folder = \"Uninstall\"\n" + p.setup +
                      "\n\n[pages]\n";
    for (const char* page : {"greeting", "language", "licence", "readme", "destination", "start-menu", "progress",
                             "summary"})
      out += std::string(page) + " = \"" + p.style + "\"\n";
    out += "\n[texts]\nlicence-files = [";
    for (size_t i = 0; i < p.licences.size(); ++i) out += (i ? ", " : "") + std::string("\"licence-") + std::to_string(i) + ".txt\"";
    out += "]\nreadme-files = [";
    for (size_t i = 0; i < p.readmes.size(); ++i) out += (i ? ", " : "") + std::string("\"readme-") + std::to_string(i) + ".txt\"";
    out += "]\n\n[build]\nfile-time = 2024-06-01T12:00:00\n\n";
    out += "[[languages]]\nname = \"English\"\n" + languageStrings("en", p.ownTexts) + "\n\n";
    if (p.languages > 1) out += "[[languages]]\nname = \"Deutsch\"\n" + languageStrings("de", p.ownTexts) + "\n\n";
    out += "[[files]]\nsource = \"app.txt\"\n\n[[files]]\nsource = \"docs/guide.txt\"\nname = \"docs/guide.txt\"\n";
    return out + p.more;
  }

  static Scenario::Contents contents(const Product& p) {
    Scenario::Contents files = {{"app.txt", "the application\r\n"}, {"docs/guide.txt", "the guide\r\n"}};
    for (size_t i = 0; i < p.licences.size(); ++i) files["licence-" + std::to_string(i) + ".txt"] = p.licences[i];
    for (size_t i = 0; i < p.readmes.size(); ++i) files["readme-" + std::to_string(i) + ".txt"] = p.readmes[i];
    return files;
  }

  void build(const Product& p) {
    std::string error;
    ASSERT_TRUE(scenario.build(manifest(p), contents(p), error)) << error << "\n" << manifest(p);
  }

  // Installs `p` with /a into `folder` (the previous installation of the
  // tests that need one).
  void installAutomatically(const Product& p, const std::string& folder) {
    ASSERT_NO_FATAL_FAILURE(build(p));
    ASSERT_EQ(scenario.run(L"/a /d:\"" + widen(folder) + L"\""), 1);
    ASSERT_TRUE(scenario.dialogs.empty()) << scenario.dialogs.front();
    ASSERT_EQ(registryText(HKEY_LOCAL_MACHINE, keyPath, "InstallLocation"), folder);
  }

  // Every file under drive C and the Uninstall keys of all products.
  MachineSnapshot picture() const {
    MachineSnapshot snapshot;
    snapshot.skipped = {scenario.folder.wide()};
    snapshot.takeFiles();
    snapshot.takeRegistry(HKEY_LOCAL_MACHINE, "HKLM", kUninstallBase);
    return snapshot;
  }

  // The product's files in `folder`, and its Install.LOG naming `folder`.
  void expectInstalledIn(const std::string& folder, const std::string& version) {
    EXPECT_EQ(readWholeFile(widen(folder + "\\app.txt")), "the application\r\n") << folder;
    EXPECT_EQ(readWholeFile(widen(folder + "\\docs\\guide.txt")), "the guide\r\n") << folder;
    const std::string log = readWholeFile(widen(folder + "\\Uninstall\\Install.LOG"));
    EXPECT_NE(log.find("Install location: " + folder + "\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Product version: " + version + "\r\n"), std::string::npos) << log;
    EXPECT_EQ(registryText(HKEY_LOCAL_MACHINE, keyPath, "InstallLocation"), folder);
    EXPECT_EQ(registryText(HKEY_LOCAL_MACHINE, keyPath, "DisplayVersion"), version);
  }

  static std::wstring reinstallBatch() {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp) + L"utrri.bat";
  }

  Scenario scenario;
  std::string tag, product, keyPath, install, previous;
};

// ------------------------------------------------------------------ the person

// How the person answers, window by window (see sightOf for the lines).
struct Answers {
  int language = -1;                   // entry chosen on the language page (-1: the proposed one)
  std::vector<std::string> passwords;  // typed one after the other on the password page
  std::string destination;             // typed on the destination page when not empty
  std::string startMenu;               // typed on the start-menu page when not empty
  std::vector<int> boxes;              // buttons pressed on the message boxes, in order; then OK (or Yes)
  std::string cancelOn;                // the first window whose line begins so is cancelled
};

// Walks the installer until it ends, as `answers` say.
void walkThrough(WizardWalk& walk, const Answers& answers) {
  size_t password = 0, box = 0;
  bool cancelled = false;
  while (HWND window = walk.next()) {
    const std::string& line = walk.seen.back();
    if (!cancelled && !answers.cancelOn.empty() && line.rfind(answers.cancelOn, 0) == 0) {
      cancelled = true;
      // The progress page stays while its Cancel asks whether to stop.
      walk.press(window, hasControl(window, 0xFFFF) ? IDCANCEL : IDC_PAGE_CANCEL, line.rfind("progress ", 0) == 0);
      continue;
    }
    if (line.rfind("box ", 0) == 0) {
      int button = box < answers.boxes.size() ? answers.boxes[box] : IDOK;
      ++box;
      if (!hasControl(window, button)) button = hasControl(window, IDOK) ? IDOK : IDYES;
      walk.press(window, button);
    } else if (line.rfind("language ", 0) == 0) {
      if (answers.language >= 0) {
        selectListEntry(window, IDC_PAGE_LANGUAGES, answers.language);
        walk.seen.push_back("  chosen: " + sightOf(window) + " / " + controlText1252(window, IDC_PAGE_GO_ON));
      }
      walk.press(window, IDC_PAGE_GO_ON);
    } else if (line.rfind("password ", 0) == 0) {
      // A wrong password keeps the page open under its error box; after
      // that box the next password is typed.
      while (true) {
        const std::string typed = password < answers.passwords.size() ? answers.passwords[password] : "";
        if (!typeUntilShown(window, IDC_PAGE_PASSWORD, typed)) walk.seen.push_back("(the password field refuses the text)");
        const bool right = password + 1 >= answers.passwords.size();
        ++password;
        walk.press(window, IDC_PAGE_GO_ON, !right);
        if (right) break;
        HWND box = walk.next();
        if (!box) break;
        walk.press(box, IDOK);
        // The person types again once the page has given the field the
        // focus back, that is once its box call has returned.
        if (!waitForFocus(window, IDC_PAGE_PASSWORD, 10000)) walk.seen.push_back("(the password field has no focus)");
      }
    } else if (line.rfind("destination ", 0) == 0) {
      if (!answers.destination.empty()) typeInto(window, IDC_PAGE_FOLDER, answers.destination);
      walk.press(window, IDC_PAGE_GO_ON);
    } else if (line.rfind("start-menu ", 0) == 0) {
      if (!answers.startMenu.empty()) typeInto(window, IDC_PAGE_FOLDER, answers.startMenu);
      walk.press(window, IDC_PAGE_GO_ON);
    } else if (line.rfind("progress ", 0) == 0) {
      // The progress page stays while the installation runs.
    } else {
      walk.press(window, IDC_PAGE_GO_ON);
    }
  }
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

// Expected lines. A page of `kind` in `style` whose prompt is language
// string `prompt`: its caption is the page's title, or language string 65
// over a banner, whose second line is then the title (103 on the greeting).
std::string pageLine(const std::string& kind, const std::string& style, const char* language, int prompt) {
  const bool greeting = kind == "page" && prompt == 1;
  int title = 65;
  if (kind == "language") title = 94;
  else if (kind == "password") title = 75;
  else if (kind == "destination") title = 24;
  else if (kind == "start-menu") title = 89;
  else if (kind == "progress") title = 54;
  else if (prompt == 47) title = 44;
  else if (prompt == 51) title = 50;
  else if (prompt == 9) title = 21;  // the must-uninstall page
  const bool oneStyle = kind == "password" || prompt == 9;
  std::string line = kind + " " + style + " [";
  if (style == "banner" && !oneStyle)
    line += text(language, 65) + " / " + text(language, greeting ? 103 : title);
  else
    line += text(language, title);
  return line + "]: " + (greeting && style == "banner" ? "\r\n\r\n" : "") + text(language, prompt);
}
std::string textLine(const std::string& style, const char* language, int prompt, const std::string& body) {
  return pageLine("text", style, language, prompt) + " | " + body;
}
std::string boxLine(const std::string& caption, const std::string& message) { return "box " + caption + ": " + message; }

// The greeting as the person sees it: a page or, in the plain style, a box.
std::string greetingLine(const std::string& style, const char* language) {
  if (style == "plain") return boxLine(text(language, 65), text(language, 1));
  return pageLine("page", style, language, 1);
}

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
  const int exitCode = scenario.runWithPerson(L"", [&](DWORD id) {
    WizardWalk walk(id);
    walkThrough(walk, answers);
    seen = walk.seen;
  });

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
  const int exitCode = scenario.runWithPerson(L"", [&](DWORD id) {
    WizardWalk walk(id);
    walkThrough(walk, answers);
    seen = walk.seen;
  });
  EXPECT_EQ(exitCode, 1);
  EXPECT_EQ(joined(seen), joined(c.expected));
  EXPECT_EQ(MachineSnapshot::difference(before, picture()), "");
}

const std::string kGreeting = greetingLine("banner", "en");
const std::string kCancelled = boxLine(text("en", 65), text("en", 98));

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
// start-menu page; its cancel leaves that empty folder and nothing else.
TEST_F(WizardScenario, StartMenuPageCancelLeavesOnlyTheEmptyInstallationFolder) {
  SKIP_FOLDER_PAGES_ON_32_BIT();
  Product p;
  p.flags = ", \"start-menu-page\"";
  ASSERT_NO_FATAL_FAILURE(build(p));
  const MachineSnapshot before = picture();
  Answers answers;
  answers.cancelOn = "start-menu";
  std::vector<std::string> seen;
  const int exitCode = scenario.runWithPerson(L"", [&](DWORD id) {
    WizardWalk walk(id);
    walkThrough(walk, answers);
    seen = walk.seen;
  });
  EXPECT_EQ(exitCode, 1);
  EXPECT_EQ(joined(seen), joined({kGreeting, pageLine("start-menu", "banner", "en", 88), kCancelled}));
  std::string folder = install;
  for (char& ch : folder) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
  EXPECT_EQ(MachineSnapshot::difference(before, picture()), "+ dir " + folder + "\n");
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
  const int exitCode = scenario.runWithPerson(L"", [&](DWORD id) {
    WizardWalk walk(id);
    walkThrough(walk, answers);
    seen = walk.seen;
  });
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
    const int exitCode = scenario.runWithPerson(L"", [&](DWORD id) {
      WizardWalk walk(id);
      walkThrough(walk, answers);
      seen = walk.seen;
    });
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(joined(seen), joined({kGreeting, pageLine("progress", "banner", "en", 39),
                                    boxLine(text("en", 20), text("en", 28)),
                                    answer == IDYES ? kCancelled : boxLine(text("en", 43), text("en", 42))}));
    if (answer == IDNO) expectInstalledIn(install, "1.0");
    ScratchFolder::removeTree(widen(install));
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, keyPath.c_str());
  }
}

// ------------------------------------------------------------------ previous installation

// A 1.0 installation, then installers of other versions: the question's
// first line tells same, upgrade or downgrade (or neither without the
// comparison), a No says that the installation was cancelled and changes
// nothing; a Yes installs into the previous folder without a destination
// page.
TEST_F(WizardScenario, PreviousInstallationQuestions) {
  Product first;
  ASSERT_NO_FATAL_FAILURE(installAutomatically(first, previous));
  const std::string question = "\r\n" + previous + "\r\n\r\n" + text("en", 7);

  struct Case {
    const char* version;
    bool compare;
    int firstLine;
  };
  const Case cases[] = {{"2.0", true, 5}, {"1.0", true, 4}, {"0.9", true, 6}, {"2.0", false, 3}, {"0.9", false, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + (c.compare ? " compared" : " not compared"));
    Product p;
    p.version = c.version;
    if (c.compare) p.flags = ", \"compare-versions\"";
    ASSERT_NO_FATAL_FAILURE(build(p));
    Answers answers;
    answers.boxes = {IDNO};
    std::vector<std::string> seen;
    const int exitCode = scenario.runWithPerson(L"", [&](DWORD id) {
      WizardWalk walk(id);
      walkThrough(walk, answers);
      seen = walk.seen;
    });
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(joined(seen), joined({kGreeting, boxLine(text("en", 2), text("en", c.firstLine) + question), kCancelled}));
    EXPECT_EQ(registryText(HKEY_LOCAL_MACHINE, keyPath, "DisplayVersion"), "1.0");
    EXPECT_FALSE(pathExists(install));
  }

  // The warning below a version: 1.0 is below 1.5, and its Cancel ends the
  // run without a message.
  {
    Product p;
    p.version = "2.0";
    p.flags = ", \"compare-versions\", \"warn-below-version\"";
    p.setup = "warn-below-version = \"1.5\"";
    ASSERT_NO_FATAL_FAILURE(build(p));
    Answers answers;
    answers.boxes = {IDYES, IDCANCEL};
    std::vector<std::string> seen;
    const int exitCode = scenario.runWithPerson(L"", [&](DWORD id) {
      WizardWalk walk(id);
      walkThrough(walk, answers);
      seen = walk.seen;
    });
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(joined(seen), joined({kGreeting, boxLine(text("en", 2), text("en", 5) + question),
                                    boxLine(text("en", 20), text("en", 72))}));
    EXPECT_EQ(registryText(HKEY_LOCAL_MACHINE, keyPath, "DisplayVersion"), "1.0");
  }

  // 1.0 is not below 0.5: no warning; Yes installs 2.0 over 1.0 in its
  // folder, and the destination page is not shown. The answered question
  // made it an upgrade: the upgrade batch runs, then the reinstallation
  // batch, and the log calls it a reinstallation.
  const std::string batches = "\n[batches]\nupgrade = 'echo upgrade>> \"%InstallDir%\\batches.txt\"'\n"
                              "reinstall = 'echo reinstall>> \"%InstallDir%\\batches.txt\"'\n";
  {
    Product p;
    p.version = "2.0";
    p.flags = ", \"compare-versions\", \"warn-below-version\", \"destination-page\"";
    p.setup = "warn-below-version = \"0.5\"";
    p.more = batches;
    ASSERT_NO_FATAL_FAILURE(build(p));
    Answers answers;
    answers.boxes = {IDYES};
    std::vector<std::string> seen;
    const int exitCode = scenario.runWithPerson(L"", [&](DWORD id) {
      WizardWalk walk(id);
      walkThrough(walk, answers);
      seen = walk.seen;
    });
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(joined(seen), joined({kGreeting, boxLine(text("en", 2), text("en", 5) + question),
                                    boxLine(text("en", 43), text("en", 42))}));
    expectInstalledIn(previous, "2.0");
    EXPECT_FALSE(pathExists(install));
    EXPECT_EQ(readWholeFile(widen(previous + "\\batches.txt")), "upgrade\r\nreinstall\r\n");
    const std::string log = readWholeFile(widen(previous + "\\Uninstall\\Install.LOG"));
    EXPECT_NE(log.find("Install type: Reinstall\r\nInstall location: " + previous + "\r\n"), std::string::npos) << log;
  }

  // 2.0 is below 2.5: the warning, and its OK goes on.
  {
    Product p;
    p.version = "3.0";
    p.flags = ", \"compare-versions\", \"warn-below-version\"";
    p.setup = "warn-below-version = \"2.5\"";
    ASSERT_NO_FATAL_FAILURE(build(p));
    Answers answers;
    answers.boxes = {IDYES, IDOK};
    std::vector<std::string> seen;
    const int exitCode = scenario.runWithPerson(L"", [&](DWORD id) {
      WizardWalk walk(id);
      walkThrough(walk, answers);
      seen = walk.seen;
    });
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(joined(seen), joined({kGreeting, boxLine(text("en", 2), text("en", 5) + question),
                                    boxLine(text("en", 20), text("en", 72)), boxLine(text("en", 43), text("en", 42))}));
    expectInstalledIn(previous, "3.0");
  }
}

// ------------------------------------------------------------------ must uninstall first

class WizardScenarioMustUninstall : public WizardScenario {
 protected:
  void SetUp() override {
    WizardScenario::SetUp();
    DeleteFileW(reinstallBatch().c_str());
    Product first;
    ASSERT_NO_FATAL_FAILURE(installAutomatically(first, previous));
    quietUninstall = registryText(HKEY_LOCAL_MACHINE, keyPath, "QuietUninstallString");
    ASSERT_FALSE(quietUninstall.empty());
    Product p;
    p.version = "2.0";
    p.flags = ", \"uninstall-previous-first\"";
    p.setup = "uninstall-below-version = \"1.5\"";
    ASSERT_NO_FATAL_FAILURE(build(p));
  }

  // The batch's three lines for an installer started with `arguments`.
  std::string expectedBatch(const std::wstring& arguments) const {
    const std::string batch = narrow1252(reinstallBatch());
    return quietUninstall + "\r\n\"" + narrow1252(scenario.installerPath()) + "\" " + narrow1252(arguments) +
           "\r\ndel \"" + batch + "\"\r\n";
  }

  // The batch as soon as it is complete; empty when it did not come.
  static std::string readBatchWhenWritten(DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < timeoutMs) {
      const std::string bytes = readWholeFile(reinstallBatch());
      if (bytes != "<unreadable>" && bytes.find("\r\ndel ") != std::string::npos && bytes.back() == '\n') return bytes;
      Sleep(20);
    }
    return std::string();
  }

  testing::AssertionResult batchDone() {
    return waitUntil([] { return GetFileAttributesW(reinstallBatch().c_str()) == INVALID_FILE_ATTRIBUTES; },
                     "utrri.bat to run and delete itself", 90000);
  }

  std::string quietUninstall;
};

const std::string kMustUninstallPage = pageLine("page", "plain", "en", 9);

// Even in automatic mode the page shows; Uninstall writes the batch, which
// removes 1.0 and runs this installer again (automatically: it installs 2.0).
TEST_F(WizardScenarioMustUninstall, UninstallInAutomaticModeRemovesThePreviousAndInstallsAgain) {
  const std::wstring arguments = L"/a /d:\"" + widen(install) + L"\"";
  std::vector<std::string> seen;
  std::string batch;
  const int exitCode = scenario.runWithPerson(arguments, [&](DWORD id) {
    WizardWalk walk(id);
    if (HWND page = walk.next()) {
      walk.press(page, IDC_PAGE_GO_ON);
      batch = readBatchWhenWritten(10000);
    }
    walk.watchUntilEnd();
    seen = walk.seen;
  });
  EXPECT_EQ(exitCode, 1);
  EXPECT_EQ(joined(seen), joined({kMustUninstallPage}));
  EXPECT_EQ(batch, expectedBatch(arguments));
  ASSERT_TRUE(batchDone());
  expectInstalledIn(install, "2.0");
  EXPECT_TRUE(waitUntil([&] { return !pathExists(previous) && !selfRemovalBatchExists(); },
                        "the previous installation and its uninstaller's batch to be gone"));
}

// Started by a person (the greeting comes before the check): the batch
// removes 1.0 before it starts the installer again, which then finds nothing
// to remove and greets; its Cancel ends it.
TEST_F(WizardScenarioMustUninstall, TheBatchRemovesThePreviousBeforeItStartsTheInstallerAgain) {
  std::vector<std::string> seen, seenAgain;
  std::string batch;
  bool previousKeyWhileAgain = true;
  DWORD again = 0;
  std::string processes;
  const int exitCode = scenario.runWithPerson(L"", [&](DWORD id) {
    WizardWalk walk(id);
    if (HWND greeting = walk.next()) walk.press(greeting, IDC_PAGE_GO_ON);
    if (HWND page = walk.next()) walk.press(page, IDC_PAGE_GO_ON);
    walk.watchUntilEnd();
    seen = walk.seen;
    again = waitForProcessOf(scenario.installerPath(), id, 60000);
    if (!again) processes = processList();
  });
  EXPECT_EQ(exitCode, 1);
  EXPECT_EQ(joined(seen), joined({kGreeting, kMustUninstallPage}));
  ASSERT_NE(again, 0u) << "the installer was not started again; running:\n" << processes;
  {
    WizardWalk walk(again);
    if (HWND greeting = walk.next(60000)) {
      // The batch waits for this run: it is still there to read.
      batch = readWholeFile(reinstallBatch());
      previousKeyWhileAgain = registryKeyExists(HKEY_LOCAL_MACHINE, keyPath);
      walk.press(greeting, IDC_PAGE_CANCEL);
    }
    walk.watchUntilEnd();
    seenAgain = walk.seen;
    EXPECT_TRUE(walk.ended());
  }
  EXPECT_EQ(joined(seenAgain), joined({kGreeting}));
  EXPECT_EQ(batch, expectedBatch(L""));
  EXPECT_FALSE(previousKeyWhileAgain) << "the previous installation was still registered";
  ASSERT_TRUE(batchDone());
  EXPECT_TRUE(processesOf(scenario.installerPath()).empty());
  EXPECT_TRUE(waitUntil([&] { return !pathExists(previous) && !selfRemovalBatchExists(); },
                        "the previous installation and its uninstaller's batch to be gone"));
  EXPECT_FALSE(pathExists(install));
}

TEST_F(WizardScenarioMustUninstall, CancelKeepsThePreviousInstallationAndWritesNoBatch) {
  Answers answers;
  answers.cancelOn = "page plain";
  std::vector<std::string> seen;
  const int exitCode = scenario.runWithPerson(L"", [&](DWORD id) {
    WizardWalk walk(id);
    walkThrough(walk, answers);
    seen = walk.seen;
  });
  EXPECT_EQ(exitCode, 1);
  EXPECT_EQ(joined(seen), joined({kGreeting, kMustUninstallPage}));
  EXPECT_EQ(GetFileAttributesW(reinstallBatch().c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(registryText(HKEY_LOCAL_MACHINE, keyPath, "DisplayVersion"), "1.0");
  EXPECT_TRUE(pathExists(previous + "\\app.txt"));
  EXPECT_FALSE(pathExists(install));
}

// A previous installation without an uninstall command cannot be removed
// first: the run stops with the must-uninstall text in an error box.
TEST_F(WizardScenarioMustUninstall, WithoutAnUninstallCommandTheRunStops) {
  HKEY key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
  RegDeleteValueA(key, "QuietUninstallString");
  RegDeleteValueA(key, "UninstallString");
  RegCloseKey(key);
  std::vector<std::string> seen;
  const int exitCode = scenario.runWithPerson(L"", [&](DWORD id) {
    WizardWalk walk(id);
    walkThrough(walk, Answers{});
    seen = walk.seen;
  });
  EXPECT_EQ(exitCode, 1);
  EXPECT_EQ(joined(seen), joined({kGreeting, boxLine(text("en", 21), text("en", 9))}));
  EXPECT_EQ(GetFileAttributesW(reinstallBatch().c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(registryText(HKEY_LOCAL_MACHINE, keyPath, "DisplayVersion"), "1.0");
  EXPECT_FALSE(pathExists(install));
}

// ------------------------------------------------------------------ single instance

TEST_F(WizardScenario, ASecondInstallerWaitsForTheFirst) {
  Product p;
  p.flags = ", \"single-instance\"";
  ASSERT_NO_FATAL_FAILURE(build(p));
  std::vector<std::string> seenFirst, seenSecond;
  int secondExit = -3;
  const int firstExit = scenario.runWithPerson(L"", [&](DWORD id) {
    WizardWalk walk(id);
    if (HWND greeting = walk.next()) {
      // The first holds the family's mutex while it greets.
      secondExit = scenario.runWithPerson(L"", [&](DWORD secondId) {
        WizardWalk second(secondId);
        walkThrough(second, Answers{});
        seenSecond = second.seen;
      });
      walk.press(greeting, IDC_PAGE_CANCEL);
    }
    walk.watchUntilEnd();
    seenFirst = walk.seen;
  });
  EXPECT_EQ(firstExit, 1);
  EXPECT_EQ(secondExit, 1);
  EXPECT_EQ(joined(seenFirst), joined({kGreeting}));
  EXPECT_EQ(joined(seenSecond), joined({boxLine(text("en", 21), text("en", 91))}));
  EXPECT_FALSE(pathExists(install));
}

// ------------------------------------------------------------------ a person's uninstallation

// Installed by a person in the second language, the product's uninstaller
// asks in that language.
TEST_F(WizardScenario, APersonUninstallsThroughTheRegisteredCommand) {
  const MachineSnapshot before = picture();
  Product p;
  p.languages = 2;
  ASSERT_NO_FATAL_FAILURE(build(p));
  Answers inGerman;
  inGerman.language = 1;
  ASSERT_EQ(scenario.runWithPerson(L"", [&](DWORD id) {
    WizardWalk walk(id);
    walkThrough(walk, inGerman);
  }), 1);
  ASSERT_EQ(registryText(HKEY_LOCAL_MACHINE, keyPath, "InstallLocation"), install);
  const MachineSnapshot installed = picture();
  const std::string command = registryText(HKEY_LOCAL_MACHINE, keyPath, "UninstallString");
  ASSERT_GT(command.size(), 2u);
  ASSERT_EQ(command[0], '"') << command;
  const std::wstring program = widen(command.substr(1, command.find('"', 1) - 1));
  EXPECT_EQ(command.find(" /a"), std::string::npos) << command;

  const auto uninstall = [&](int answer, std::vector<std::string>& seen) {
    Answers answers;
    answers.boxes = {answer};
    return Scenario::runProgramWithPerson(program, widen(command), scenario.folder.wide(), [&](DWORD id) {
      WizardWalk walk(id);
      walkThrough(walk, answers);
      seen = walk.seen;
    });
  };
  const std::string confirmation = boxLine(text("de", 55), text("de", 53));

  std::vector<std::string> seen;
  EXPECT_EQ(uninstall(IDNO, seen), 1);
  EXPECT_EQ(joined(seen), joined({confirmation}));
  EXPECT_EQ(MachineSnapshot::difference(installed, picture()), "") << "a No changes nothing";

  EXPECT_EQ(uninstall(IDYES, seen), 0);
  EXPECT_EQ(joined(seen), joined({confirmation, boxLine(text("de", 15), text("de", 34))}));
  EXPECT_TRUE(waitUntil([&] { return !pathExists(install) && !selfRemovalBatchExists(); },
                        "delunins.bat to remove the uninstaller, the installation folder and itself"));
  EXPECT_EQ(MachineSnapshot::difference(before, picture()), "");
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
  const int exitCode = scenario.runWithPerson(L"/a", [&](DWORD id) {
    WizardWalk walk(id);
    walkThrough(walk, answers);
    seen = walk.seen;
  });
  EXPECT_EQ(exitCode, 1);
  EXPECT_EQ(joined(seen), joined({pageLine("password", "plain", "en", 76)}));
  expectInstalledIn(install, "1.0");
}

}  // namespace
