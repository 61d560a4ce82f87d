// The wizard scenarios' fixture: products built from manifests whose every
// language string reads "en N" or "de N" (code N), so that each line a
// person saw names the string it came from; a person who walks an
// installer as told (Answers); and the lines the tests expect.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/dialog_ids.h"
#include "win/registry_guard.h"
#include "win/scenario.h"
#include "win/uninstall_fixture.h"
#include "win/uninstall_snapshot.h"
#include "win/wizard_walk.h"

namespace testsupport {

// Under Wine's WoW64 mode the 32-bit runtime's pages fault inside Wine's own
// 32-bit script code when a multi-line edit (licence and read-me texts) or
// the folder pages' edit gets its text; those walks run on the 64-bit build.
inline bool editsFaultHere() { return sizeof(void*) == 4; }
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
inline std::string text(const char* language, int code) { return std::string(language) + " " + std::to_string(code); }

// Every code's text: its language and code, plus the conversions of the
// codes that are filled with arguments.
inline std::string languageStrings(const char* language, bool ownTexts) {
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

  static std::wstring reinstallBatch() { return privateBatch(L"utrri.bat"); }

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
inline void walkThrough(WizardWalk& walk, const Answers& answers) {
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

// Runs the installer of `scenario` with `arguments` while a person walks it
// with `answers`; `seen` gets what the person saw. The installer's exit code.
inline int walkInstaller(Scenario& scenario, const Answers& answers, std::vector<std::string>& seen,
                         const std::wstring& arguments = L"") {
  return scenario.runWithPerson(arguments, [&](DWORD id) {
    WizardWalk walk(id);
    walkThrough(walk, answers);
    seen = walk.seen;
  });
}

inline std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

// Expected lines. A page of `kind` in `style` whose prompt is language
// string `prompt`: its caption is the page's title, or language string 65
// over a banner, whose second line is then the title (103 on the greeting).
inline std::string pageLine(const std::string& kind, const std::string& style, const char* language, int prompt) {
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
inline std::string textLine(const std::string& style, const char* language, int prompt, const std::string& body) {
  return pageLine("text", style, language, prompt) + " | " + body;
}
inline std::string boxLine(const std::string& caption, const std::string& message) { return "box " + caption + ": " + message; }

// The greeting as the person sees it: a page or, in the plain style, a box.
inline std::string greetingLine(const std::string& style, const char* language) {
  if (style == "plain") return boxLine(text(language, 65), text(language, 1));
  return pageLine("page", style, language, 1);
}

// The greeting of a banner-style product, the cancelled message, and the
// must-uninstall page, in English.
inline const std::string kGreeting = greetingLine("banner", "en");
inline const std::string kCancelled = boxLine(text("en", 65), text("en", 98));
inline const std::string kMustUninstallPage = pageLine("page", "plain", "en", 9);

}  // namespace testsupport
