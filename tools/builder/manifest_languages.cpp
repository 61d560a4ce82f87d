// [[languages]]: the product's languages and their strings. Every language
// starts from the built-in English texts, or from a translation that comes
// with the builder, so a manifest only names the codes it wants to change.
#include <charconv>

#include "builder/manifest_sections.h"
#include "builder/text_check.h"
#include "builder/translations.h"
#include "payload/english_strings.h"

namespace palisade::builder {

namespace {

// Reads `code = "text"` pairs of `table` into `strings` (indexed by code).
void readStrings(Diagnostics& diagnostics, const toml::table& table, const std::string& where,
                 std::vector<String>& strings, std::vector<bool>& given) {
  for (auto&& [key, value] : table) {
    const std::string_view name = key.str();
    int code = -1;
    const auto [end, problem] = std::from_chars(name.data(), name.data() + name.size(), code);
    if (problem != std::errc() || end != name.data() + name.size() || code < 0 ||
        code >= kMaxLanguageStrings) {
      diagnostics.error(key.source(), where + ": '" + std::string(name) + "' is not a string code (0 to " +
                                          std::to_string(kMaxLanguageStrings - 1) + ")");
      continue;
    }
    const std::string* text = diagnostics.textOf(value);
    String converted;
    if (!text) {
      diagnostics.error(value.source(), where + " " + std::string(name) + ": expected a text");
      continue;
    }
    if (code < kEnglishStringCount && *englishString(code)) {
      if (const auto problem = textMismatch(englishString(code), *text)) {
        diagnostics.error(value.source(), where + " " + std::string(name) + ": " + *problem);
        continue;
      }
    }
    if (!utf8ToWindows1252(*text, converted)) {
      diagnostics.error(value.source(), where + " " + std::string(name) + ": " + windows1252Problem(*text));
      continue;
    }
    if (converted.find('\0') != String::npos) {
      diagnostics.error(value.source(), where + " " + std::string(name) + ": the text holds a NUL character");
      continue;
    }
    if (static_cast<size_t>(code) >= strings.size()) {
      strings.resize(code + 1);
      given.resize(code + 1);
    }
    strings[code] = std::move(converted);
    given[code] = true;
  }
}

// `given` tells a text that was set to be empty from one that was left out; only the latter falls
// back to English.
struct Language {
  String name;
  std::vector<String> strings;  // by code; only `given` entries are set
  std::vector<bool> given;
};

// The texts of the shipped translation `tag` into `language`; its name too
// unless the manifest gives one.
void readTranslation(TableReader& t, const std::string& tag, Language& language) {
  const toml::node& at = *t.node("translation");
  const ShippedTranslation* shipped = findShippedTranslation(tag);
  if (!shipped) {
    t.invalid("translation", at,
              "no translation '" + tag + "' comes with this builder (it has " + shippedTranslationTags() + ")");
    return;
  }
  Translation translation;
  std::string problem;
  if (!parseTranslation(shipped->text, translation, problem)) {
    t.invalid("translation", at, "the translation '" + tag + "' is damaged: " + problem);
    return;
  }
  String name;
  bool fits = utf8ToWindows1252(translation.name, name);
  language.strings.resize(translation.strings.size());
  language.given.resize(translation.strings.size());
  for (size_t code = 0; fits && code < translation.strings.size(); ++code) {
    if (!translation.given[code]) continue;
    fits = utf8ToWindows1252(translation.strings[code], language.strings[code]);
    language.given[code] = true;
  }
  if (!fits) {
    t.invalid("translation", at,
              "the texts of " + translation.name + " (" + std::string(shipped->tag) +
                  ") need Unicode texts, which this builder cannot write yet: its texts are Windows-1252 only");
    language.strings.clear();
    language.given.clear();
    return;
  }
  if (language.name.empty()) language.name = std::move(name);
}

void readLanguage(TableReader& t, std::vector<Language>& languages) {
  Language language;
  t.text("name", language.name);
  String tag;
  if (t.text("translation", tag)) {
    readTranslation(t, tag, language);
  } else if (!t.has("name")) {
    t.missing("name");
  }
  std::filesystem::path file;
  if (t.hostPath("strings-file", file)) {
    String text;
    toml::parse_result parsed;
    if (!readWholeFile(file, text)) {
      t.invalid("strings-file", *t.node("strings-file"), "cannot read file '" + utf8Path(file) + "'");
    } else if (parseToml(t.diagnostics(), text, utf8Path(file), parsed)) {
      readStrings(t.diagnostics(), parsed.table(), utf8Path(file), language.strings, language.given);
    }
  }
  if (const toml::node* strings = t.node("strings")) {
    if (const toml::table* table = strings->as_table()) {
      readStrings(t.diagnostics(), *table, t.name() + " strings", language.strings, language.given);
    } else {
      t.invalid("strings", *strings, "expected a table of code = \"text\"");
    }
  }
  languages.push_back(std::move(language));
}

}  // namespace

void readLanguages(TableReader& root, LanguageTable& table) {
  std::vector<Language> languages;
  eachTable(root, "languages", [&](TableReader& t) { readLanguage(t, languages); });
  if (languages.empty()) languages.push_back(Language{"English", {}, {}});
  if (languages.size() > static_cast<size_t>(kMaxLanguages)) return;  // reported with the list
  std::vector<String> english;
  for (int code = 0; code < kEnglishStringCount; ++code) english.emplace_back(englishString(code));
  size_t count = english.size();
  for (const Language& language : languages) count = std::max(count, language.strings.size());

  table.languages.clear();
  for (const Language& language : languages) table.languages.push_back(language.name);
  table.strings.assign(count, std::vector<String>(languages.size()));
  for (size_t code = 0; code < count; ++code) {
    for (size_t i = 0; i < languages.size(); ++i) {
      const Language& language = languages[i];
      if (code < language.given.size() && language.given[code]) {
        table.strings[code][i] = language.strings[code];
      } else if (code < english.size()) {
        table.strings[code][i] = english[code];
      }
    }
  }
}

}  // namespace palisade::builder
