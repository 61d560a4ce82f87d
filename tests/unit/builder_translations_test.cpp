// The translations that come with the builder, the check every text a
// manifest gives must pass, and `translation = "<tag>"` in a manifest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "builder/input_files.h"
#include "builder/manifest.h"
#include "builder/text_check.h"
#include "builder/translations.h"
#include "builder_test_fixture.h"
#include "payload/english_strings.h"

namespace palisade::builder {
namespace {

using palisade::testing::allErrors;
using palisade::testing::ManifestFolder;

// Holds translated texts against the English ones in three steps. The TextCheck tests give
// textMismatch() made-up pairs and look for a part of its message. The ShippedTranslations tests
// parse the translations that come with the builder, compare them code by code with
// englishString(), and use accelerators() and kPageGroups to find texts on one window that claim
// the same key. The ManifestTranslation tests read whole manifests, where a tag brings in a
// translation and the manifest's own name and strings replace parts of it.
struct MismatchCase {
  const char* what;
  const char* english;
  const char* text;
  const char* problem;  // nullptr: the text can stand; else a part of the message
};

// Conversions are compared as an ordered list, because printf-style arguments are taken by
// position. "%d files in %s" gives (%d %s) and "in %s: %d Dateien" gives (%s %d): the same two,
// but the number would be read as a string. Flags and width are left out of the comparison, so
// "%-4d" equals "%d", while "%%" counts as an entry of its own.
TEST(TextCheck, ConversionsMustMatchTheEnglishOnesInKindCountAndOrder) {
  const MismatchCase cases[] = {
      {"same conversions", "Drive %c: has %s free", "Laufwerk %c: hat %s frei", nullptr},
      {"flags and width do not change the kind", "code %d", "Code %-4d", nullptr},
      {"a missing %s", "<product> extends %s.", "<product> erweitert.", "(none) differ from the English text's (%s)"},
      {"swapped %d and %s", "%d files in %s", "in %s: %d Dateien", "(%s %d) differ from the English text's (%d %s)"},
      {"an extra one", "Error code: %d", "Fehlercode %d (%s)", "(%d %s) differ"},
      {"%s where the English has %c", "no drive %c:", "kein Laufwerk %s:", "(%s) differ"},
      {"a long where an int is passed", "code %d", "code %ld", "(%ld) differ"},
      {"%% where the English has none", "Space required:", "100 %% Platz:", "(%%) differ from the English text's (none)"},
      {"%% kept", "100%% of %s", "100 %% von %s", nullptr},
      {"a lone percent sign", "Space required:", "100 % Platz", "a '%' that begins no conversion"},
      {"a percent sign at the end", "Space:", "Platz %", "a '%' that begins no conversion"},
      {"an English text without conversions", "Cancel", "Abbrechen", nullptr},
  };
  for (const MismatchCase& c : cases) {
    const auto problem = textMismatch(c.english, c.text);
    if (!c.problem) {
      EXPECT_FALSE(problem) << c.what << ": " << problem.value_or("");
    } else {
      // The result is an optional that is empty when the text can stand, so it must be known to
      // hold a message before the next line reads it.
      ASSERT_TRUE(problem) << c.what;
      EXPECT_NE(problem->find(c.problem), std::string::npos) << c.what << ": " << *problem;
    }
  }
}

// Placeholders are found by name and not by position, so a text may move them or leave them out;
// what is refused is a name the English text lacks. Names are compared and reported in lower case,
// which is why "<Produkt>" appears as "<produkt>" in the message.
TEST(TextCheck, PlaceholdersMustBeTheEnglishTextsOwn) {
  const MismatchCase cases[] = {
      {"all kept, moved", "Welcome to <product>, <description>.", "<description>: willkommen bei <product>.", nullptr},
      {"case does not matter", "Start <product>", "<PRODUCT> starten", nullptr},
      {"left out", "Welcome to <product>.", "Willkommen.", nullptr},
      {"translated by mistake", "Start <product>", "<Produkt> starten", "<produkt> is not a placeholder"},
      {"one the English text lacks", "Start <product>", "<product> auf <os> starten", "<os> is not a placeholder"},
      {"angle brackets that are no placeholder", "&Next >", "< &Weiter >", nullptr},
  };
  for (const MismatchCase& c : cases) {
    const auto problem = textMismatch(c.english, c.text);
    if (!c.problem) {
      EXPECT_FALSE(problem) << c.what << ": " << problem.value_or("");
    } else {
      ASSERT_TRUE(problem) << c.what;
      EXPECT_NE(problem->find(c.problem), std::string::npos) << c.what << ": " << *problem;
    }
  }
}

// The keyboard accelerators of a text: the letters after a single '&', as
// lower-case code points (Latin, Greek and Cyrillic capitals folded).
std::vector<char32_t> accelerators(std::string_view text) {
  std::vector<char32_t> letters;
  // The bound leaves out an '&' at the very end, which has no letter after it, and adding to i
  // avoids the wrap that size() - 1 would give for an empty text.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    // "&&" stands for a visible ampersand. Both are skipped, so that the second is not taken for a
    // new accelerator: "A&&B" gives nothing and "&&&C" gives 'c'.
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    // Reads past the end give 0, so a UTF-8 sequence cut off by the end of the text stays within
    // the view.
    const auto byte = [&](size_t at) { return at < text.size() ? static_cast<unsigned char>(text[at]) : 0u; };
    char32_t letter = byte(i + 1);
    // The lead byte tells the length of the UTF-8 sequence. For a capital O with two dots, bytes
    // C3 96, this gives (0x03 << 6) | 0x16 = 0xD6, which the step below folds to 0xF6.
    if (letter >= 0xC0 && letter < 0xE0) letter = ((letter & 0x1F) << 6) | (byte(i + 2) & 0x3F);
    else if (letter >= 0xE0 && letter < 0xF0)
      letter = ((letter & 0x0F) << 12) | ((byte(i + 2) & 0x3F) << 6) | (byte(i + 3) & 0x3F);
    // In these ranges the small letter lies 0x20 above the capital; 0xD7 is the multiplication
    // sign and has none. The Cyrillic capitals from 0x400 to 0x40F lie 0x50 below theirs. Other
    // characters stay as they are.
    if ((letter >= U'A' && letter <= U'Z') || (letter >= 0xC0 && letter <= 0xDE && letter != 0xD7) ||
        (letter >= 0x391 && letter <= 0x3A9) || (letter >= 0x410 && letter <= 0x42F))
      letter += 0x20;
    else if (letter >= 0x400 && letter <= 0x40F)
      letter += 0x50;
    letters.push_back(letter);
  }
  return letters;
}

// Texts that stand on one window together, so their accelerators must
// differ: from the page templates of the wizard and the message boxes whose
// buttons the runtime names. The destination page's button says Next when
// the start-menu page follows and Install when it does not: one group each.
const std::vector<std::vector<int>> kPageGroups = {
    {48, 49},          // language, greeting, read-me: Next, Cancel
    {45, 46},          // licence: Accept, Decline
    {48, 49, 52},      // destination before the start menu: Next, Cancel, Browse
    {90, 49, 52},      // the last folder page: Install, Cancel, Browse
    {95, 49},          // progress: Finish, Cancel
    {79, 80, 49, 100}, // message boxes: Yes, No, Cancel, Retry
    {104, 49},         // an earlier installation must go: Uninstall, Cancel
};

// The tags that must come with the builder, and fit Windows-1252.
const char* const kWesternTags[] = {"de", "fr", "es", "it", "pt-BR", "pt-PT", "nl", "sv", "da", "nb", "fi"};

TEST(ShippedTranslations, TheWesternEuropeanOnesAreThere) {
  for (const char* tag : kWesternTags) EXPECT_NE(findShippedTranslation(tag), nullptr) << tag;
  // The lookup ignores case but returns the entry with its own spelling of the tag. A bare "pt"
  // finds nothing, although two tags begin with it: a part of a tag is no match.
  ASSERT_NE(findShippedTranslation("PT-br"), nullptr);
  EXPECT_EQ(findShippedTranslation("PT-br")->tag, "pt-BR");
  EXPECT_EQ(findShippedTranslation("pt"), nullptr);
}

TEST(ShippedTranslations, EachIsCompleteCheckedAndKeepsAcceleratorsApart) {
  // Both sets live across all translations, since an id or a name may be used once among them;
  // insert() reports a repeat in its second value.
  std::set<uint16_t> ids;
  std::set<std::string> names;
  for (const ShippedTranslation& shipped : shippedTranslations()) {
    SCOPED_TRACE(std::string(shipped.tag));
    Translation translation;
    std::string problem;
    ASSERT_TRUE(parseTranslation(shipped.text, translation, problem)) << problem;
    EXPECT_TRUE(ids.insert(translation.languageId).second) << "language id used twice";
    EXPECT_TRUE(names.insert(translation.name).second) << "name used twice";
    // This has to hold before the loop, which uses each code below kEnglishStringCount as an
    // index.
    ASSERT_EQ(translation.strings.size(), static_cast<size_t>(kEnglishStringCount)) << "codes beyond the built-in";
    for (int code = 0; code < kEnglishStringCount; ++code) {
      SCOPED_TRACE("text " + std::to_string(code));
      // `given` tells a text that is missing from one that is there but empty. Empty is right just
      // where the English text is empty too, as the next check demands.
      ASSERT_TRUE(translation.given[code]) << "missing";
      const std::string english = englishString(code);
      const std::string& text = translation.strings[code];
      EXPECT_EQ(text.empty(), english.empty());
      EXPECT_EQ(textMismatch(english, text), std::nullopt);
      // Shipped texts keep every placeholder, not only no stray one.
      std::vector<std::string> want = textPlaceholders(english), got = textPlaceholders(text);
      // Sorting makes the order irrelevant but keeps repeats, so a placeholder that stands twice
      // in the English text must stand twice here. This is stricter than textMismatch(), which
      // lets one be left out.
      std::sort(want.begin(), want.end());
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, want);
      // The number of accelerators must agree, but the letters are the translator's choice.
      EXPECT_EQ(accelerators(text).size(), accelerators(english).size()) << text;
      for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
        EXPECT_TRUE(at > 0 && text[at - 1] == '\r') << "a line break that is not \\r\\n";
    }
    for (const std::vector<int>& group : kPageGroups) {
      // A new map for each group: the same letter may serve on two different windows.
      std::map<char32_t, int> seen;
      for (int code : group) {
        for (const char32_t letter : accelerators(translation.strings[code])) {
          // emplace() keeps an entry that is already there, so on a clash `at` still names the
          // text that took the letter first, and the message can give both codes.
          const auto [at, fresh] = seen.emplace(letter, code);
          EXPECT_TRUE(fresh) << "texts " << at->second << " and " << code << " share the accelerator U+" << std::hex
                             << static_cast<uint32_t>(letter);
        }
      }
    }
  }
}

TEST(ShippedTranslations, TheWesternEuropeanOnesFitWindows1252) {
  for (const char* tag : kWesternTags) {
    const ShippedTranslation* shipped = findShippedTranslation(tag);
    ASSERT_NE(shipped, nullptr) << tag;
    Translation translation;
    std::string problem;
    ASSERT_TRUE(parseTranslation(shipped->text, translation, problem)) << problem;
    String converted;
    // The name is converted too, as it goes into the language table together with the texts.
    // `converted` merely receives the output; what counts is whether the conversion succeeds.
    EXPECT_TRUE(utf8ToWindows1252(translation.name, converted)) << tag;
    for (const std::string& text : translation.strings)
      EXPECT_TRUE(utf8ToWindows1252(text, converted)) << tag << ": " << text;
  }
}

const char* const kManifestHead = "[product]\nname = \"P\"\n";

TEST(ManifestTranslation, BringsTheTextsAndTheNameAndStringsStillOverride) {
  ManifestFolder folder;
  Manifest manifest;
  std::vector<ManifestError> errors;
  ASSERT_TRUE(folder.read(std::string(kManifestHead) +
                              "[[languages]]\nname = \"English\"\n"
                              "[[languages]]\ntranslation = \"de\"\nstrings = { 49 = \"Schluss\" }\n"
                              "[[languages]]\ntranslation = \"fr\"\nname = \"French\"\n",
                          manifest, errors))
      << allErrors(errors);
  // strings is indexed by text code first and by language second, in the order of the
  // [[languages]] tables. So strings[49][1] is text 49 in German, where the manifest's "Schluss"
  // wins, while strings[48][1] keeps the translation's "&Weiter >". The English entry gives no
  // strings and has the built-in ones.
  const LanguageTable& table = manifest.setup.languages;
  ASSERT_EQ(table.languages.size(), 3u);
  EXPECT_EQ(table.languages[1], "Deutsch");
  EXPECT_EQ(table.languages[2], "French");  // the manifest's name wins
  EXPECT_EQ(table.strings[48][0], "&Next >");
  EXPECT_EQ(table.strings[48][1], "&Weiter >");
  EXPECT_EQ(table.strings[49][1], "Schluss");
  EXPECT_EQ(table.strings[52][2], "&Parcourir...");
  // The literal is split because a hex escape takes in all hex digits that follow, and the 'c' of
  // "chten" is one.
  EXPECT_EQ(table.strings[7][1], "M\xF6" "chten Sie fortfahren?");  // Windows-1252
  EXPECT_EQ(table.strings[2][2], "Installation pr\xE9" "c\xE9" "dente");
}

TEST(ManifestTranslation, RefusesWhatItCannotUse) {
  const struct {
    const char* what;
    std::string languages;
    // A part of the message is enough. The first case stops at "(it has ", so the list of tags
    // after it can grow without a change here.
    const char* message;
  } cases[] = {
      {"an unknown tag", "[[languages]]\ntranslation = \"xx\"\n",
       "[[languages]] #1 translation: no translation 'xx' comes with this builder (it has "},
      {"neither name nor translation", "[[languages]]\nstrings = { 49 = \"Stop\" }\n",
       "[[languages]] #1: missing required key 'name'"},
      {"an empty name", "[[languages]]\nname = \"\"\ntranslation = \"de\"\n",
       "[[languages]] #1 name: must not be empty"},
      {"a translation beyond Windows-1252", "[[languages]]\ntranslation = \"pl\"\n",
       "[[languages]] #1 translation: the texts of Polski (pl) need Unicode texts, which this builder cannot "
       "write yet"},
      {"an override that drops a conversion", "[[languages]]\ntranslation = \"de\"\nstrings = { 10 = \"Weg.\" }\n",
       "[[languages]] #1 strings 10: its conversions (none) differ from the English text's (%s)"},
  };
  for (const auto& c : cases) {
    ManifestFolder folder;
    Manifest manifest;
    std::vector<ManifestError> errors;
    EXPECT_FALSE(folder.read(kManifestHead + c.languages, manifest, errors)) << c.what;
    // The message is looked for among all errors, so a case does not demand that it is the sole
    // one.
    EXPECT_NE(allErrors(errors).find(c.message), std::string::npos) << c.what << ": " << allErrors(errors);
  }
}

}  // namespace
}  // namespace palisade::builder
