// Products in translations that come with the builder, walked by the
// scripted person: every page, button and box the person meets speaks the
// translation of the language chosen on the language page, which lists each
// language by its own name.
#include "builder/input_files.h"
#include "builder/translations.h"
#include "payload/english_strings.h"
#include "payload/language_table.h"
#include "win/wizard_scenario.h"

namespace testsupport {
namespace {

// Builds one product offering English, German and French, runs its setup while a callback answers
// every window, and compares the log of what was seen with lines composed from the builder's own
// texts. The expected side comes from translated(), the observed side from the live windows
// through listEntries() and buttonsOf(). Each test case pairs a translation tag, which picks the
// expected texts, with a list index, which picks the entry selected on the language page, so the
// two must mean the same language. The description below goes both into the manifest and into the
// expected texts.
const char* const kDescription = "the translated product";

// Language string `code` of shipped translation `tag` ("en": the built-in
// English text) in Windows-1252, with the product's names filled in.
std::string translated(const std::string& tag, int code, const std::string& product) {
  std::string utf8 = palisade::englishString(code);
  if (tag != "en") {
    const auto* shipped = palisade::builder::findShippedTranslation(tag);
    palisade::builder::Translation translation;
    std::string problem;
    // A failure comes back as a marker text, for example "(no fr)", so it shows up as a mismatch
    // in the comparison.
    if (!shipped || !palisade::builder::parseTranslation(shipped->text, translation, problem)) return "(no " + tag + ")";
    utf8 = translation.strings.at(code);
  }
  palisade::String text;
  if (!palisade::builder::utf8ToWindows1252(utf8, text)) return "(not Windows-1252)";
  palisade::substituteNames(text, product, kDescription, "");
  return text;
}

// The entries of the list box `id` of another process's dialog.
std::vector<std::string> listEntries(HWND dialog, int id) {
  std::vector<std::string> entries;
  HWND list = GetDlgItem(dialog, id);
  // Without the list box the count is 0, and a failed LB_GETCOUNT gives -1; either way the result
  // is empty.
  const LRESULT count = list ? SendMessageW(list, LB_GETCOUNT, 0, 0) : 0;
  for (LRESULT i = 0; i < count; ++i) {
    // LB_GETTEXTLEN leaves out the terminating null that LB_GETTEXT writes, hence one more:
    // "English" needs 8 characters and is cut back to 7 below. An error of -1 makes an empty
    // buffer.
    std::wstring entry(static_cast<size_t>(SendMessageW(list, LB_GETTEXTLEN, i, 0)) + 1, L'\0');
    entry.resize(static_cast<size_t>(std::max<LRESULT>(SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(entry.data())), 0)));
    entries.push_back(narrow1252(entry));
  }
  return entries;
}

// The page's buttons as the person reads them: "go on / cancel[ / browse]".
std::string buttonsOf(HWND page) {
  std::string line = "  buttons: " + controlText1252(page, IDC_PAGE_GO_ON) + " / " + controlText1252(page, IDC_PAGE_CANCEL);
  if (hasControl(page, IDC_PAGE_BROWSE)) line += " / " + controlText1252(page, IDC_PAGE_BROWSE);
  return line;
}

struct TranslationCase {
  const char* tag;
  // Counted from 0 in the order of the manifest's [[languages]] blocks: English 0, de 1, fr 2.
  int entry;  // its place on the language page
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TranslationCase.
void PrintTo(const TranslationCase& c, std::ostream* out) { *out << c.tag; }

class TranslationWalks : public WizardScenario, public testing::WithParamInterface<TranslationCase> {};

TEST_P(TranslationWalks, EveryPageSpeaksTheChosenTranslation) {
  SKIP_FOLDER_PAGES_ON_32_BIT();
  const TranslationCase& c = GetParam();
  // The install folder stands in single quotes because its backslashes would be escapes in a
  // double-quoted TOML string.
  const std::string manifest =
      "[product]\nname = \"" + product + "\"\ndescription = \"" + kDescription +
      "\"\nversion = \"1.0\"\npublisher = \"Palisade Tests\"\n\n[setup]\n"
      "flags = [\"register-uninstaller\", \"write-log\", \"compress-archive\", \"destination-page\"]\n"
      "options = [\"uninstaller-without-payload\"]\ninstall-folder = '" + install +
      "'\nuninstall-data-folder = \"Uninstall\"\n\n[pages]\n"
      "language = \"picture\"\ngreeting = \"picture\"\ndestination = \"picture\"\n\n"
      "[build]\nfile-time = 2024-06-01T12:00:00\n\n"
      "[[languages]]\nname = \"English\"\n\n[[languages]]\ntranslation = \"de\"\n\n"
      "[[languages]]\ntranslation = \"fr\"\n\n"
      "[[files]]\nsource = \"app.txt\"\n\n[[files]]\nsource = \"docs/guide.txt\"\nname = \"docs/guide.txt\"\n";
  std::string error;
  ASSERT_TRUE(scenario.build(manifest, {{"app.txt", "the application\r\n"}, {"docs/guide.txt", "the guide\r\n"}}, error))
      << error;

  std::vector<std::string> seen;
  std::vector<std::string> languages;
  const int exitCode = scenario.runWithPerson(L"", [&](DWORD id) {
    WizardWalk walk(id);
    while (HWND window = walk.next()) {
      const std::string line = walk.seen.back();
      if (line.rfind("box ", 0) == 0) {
        walk.press(window, hasControl(window, IDOK) ? IDOK : IDYES);
      } else if (line.rfind("language ", 0) == 0) {
        languages = listEntries(window, IDC_PAGE_LANGUAGES);
        selectListEntry(window, IDC_PAGE_LANGUAGES, c.entry);
        // The page was first logged in English; it is logged again after the selection to show
        // that its texts changed at once, before going on.
        walk.seen.push_back("  chosen: " + sightOf(window));
        walk.seen.push_back(buttonsOf(window));
        walk.press(window, IDC_PAGE_GO_ON);
      } else {
        walk.seen.push_back(buttonsOf(window));
        walk.press(window, IDC_PAGE_GO_ON);
      }
    }
    // The walk ends with the callback, so its log is copied out for the checks after the run.
    seen = walk.seen;
  });

  const auto t = [&](int code) { return translated(c.tag, code, product); };
  const auto en = [&](int code) { return translated("en", code, product); };
  // Order matters: one sight line per window, then a buttons line for pages but none for boxes.
  // The destination page has text 90 on its go-on button instead of 48, and a browse button.
  const std::vector<std::string> expected = {
      "language picture [" + en(94) + "]: " + en(82),
      "  chosen: language picture [" + t(94) + "]: " + t(82),
      "  buttons: " + t(48) + " / " + t(49),
      "page picture [" + t(65) + "]: " + t(1),
      "  buttons: " + t(48) + " / " + t(49),
      "destination picture [" + t(24) + "]: " + t(11),
      "  buttons: " + t(90) + " / " + t(49) + " / " + t(52),
      "box " + t(43) + ": " + t(42),
  };
  EXPECT_EQ(exitCode, 1);
  EXPECT_EQ(joined(seen), joined(expected));
  // Each language by its own name.
  EXPECT_EQ(joined(languages), joined({"English", "Deutsch", "Fran\xE7" "ais"}));
  expectInstalledIn(install, "1.0");
}

INSTANTIATE_TEST_SUITE_P(TranslationScenario, TranslationWalks,
                         testing::Values(TranslationCase{"de", 1}, TranslationCase{"fr", 2}),
                         [](const testing::TestParamInfo<TranslationCase>& info) {
                           // The tag becomes part of the test's name, where GoogleTest accepts
                           // only letters, digits and underscores.
                           return std::string(info.param.tag);
                         });

}  // namespace
}  // namespace testsupport
