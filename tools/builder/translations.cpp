/*
 * Finds a translation that comes with the builder by its language tag, and parses such a document
 * into a Translation. The two steps are separate: the lookup returns the raw TOML text, which
 * parseTranslation then checks and spreads over two vectors indexed by text code.
 */
#include "builder/translations.h"

#include <algorithm>
#include <charconv>
#include "builder/toml_reader.h"

#include "payload/language_table.h"

namespace palisade::builder {

namespace {

bool sameTag(std::string_view a, std::string_view b) {
  // The four-iterator form also compares lengths, so "de" does not match "de-AT". Only ASCII
  // letters are folded, independent of the locale.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

}  // namespace

const ShippedTranslation* findShippedTranslation(std::string_view tag) {
  for (const ShippedTranslation& translation : shippedTranslations())
    if (sameTag(translation.tag, tag)) return &translation;
  return nullptr;
}

std::string shippedTranslationTags() {
  std::string tags;
  for (const ShippedTranslation& translation : shippedTranslations()) {
    if (!tags.empty()) tags += ", ";
    tags += translation.tag;
  }
  return tags;
}

bool parseTranslation(std::string_view document, Translation& out, std::string& problem) {
  toml::parse_result parsed = toml::parse(document);
  if (!parsed) {
    problem = std::string(parsed.error().description());
    return false;
  }
  const toml::table& root = parsed.table();
  const std::optional<std::string> name = root["name"].value<std::string>();
  const std::optional<int64_t> id = root["language-id"].value<int64_t>();
  const toml::table* strings = root["strings"].as_table();
  if (!name || name->empty()) {
    problem = "no name";
    return false;
  }
  // The upper limit lets the id fit the uint16_t it is cast to below.
  if (!id || *id <= 0 || *id > 0xFFFF) {
    problem = "no language-id from 1 to 0xFFFF";
    return false;
  }
  if (!strings) {
    problem = "no [strings] table";
    return false;
  }
  // Filled from here on, so after a bad code `out` holds only part of the texts; use it only when
  // the result is true.
  out = Translation{*name, static_cast<uint16_t>(*id), {}, {}};
  for (auto&& [key, value] : *strings) {
    const std::string_view code = key.str();
    int number = -1;
    const auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), number);
    const std::optional<std::string> text = value.value<std::string>();
    // from_chars stops at the first non-digit, so the end is compared to refuse "12x"; it accepts
    // a minus sign, hence the test below 0.
    if (error != std::errc() || end != code.data() + code.size() || number < 0 || number >= kMaxLanguageStrings ||
        !text) {
      problem = "'" + std::string(code) + "' is not a code with a text";
      return false;
    }
    // Codes may skip numbers: 0 and 5 give six entries, where 1 to 4 stay empty with given false.
    if (static_cast<size_t>(number) >= out.strings.size()) {
      out.strings.resize(number + 1);
      out.given.resize(number + 1);
    }
    out.strings[number] = *text;
    out.given[number] = true;
  }
  return true;
}

}  // namespace palisade::builder
