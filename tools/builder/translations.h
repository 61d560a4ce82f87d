// The translations of the built-in texts that come with the builder, one
// UTF-8 TOML document per language (tools/builder/translations/<tag>.toml):
//
//   name = "Deutsch"          the language's name in its own script
//   language-id = 0x0407      its Windows language id
//   [strings]
//   0 = "<product> Setup"     every built-in code, as a manifest's `strings`
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace palisade::builder {

struct ShippedTranslation {
  std::string_view tag;   // BCP 47, as the file is named: "de", "pt-BR", "zh-Hans"
  std::string_view text;  // the file's TOML document
};

// Every translation that comes with the builder, by tag.
std::span<const ShippedTranslation> shippedTranslations();
// The translation of `tag` (compared without regard to case, as BCP 47
// tags are); nullptr when none comes with the builder.
const ShippedTranslation* findShippedTranslation(std::string_view tag);
// The tags of all of them, "de, fr, ..." for messages.
std::string shippedTranslationTags();

struct Translation {
  std::string name;                  // UTF-8
  uint16_t languageId = 0;
  std::vector<std::string> strings;  // UTF-8, by code
  std::vector<bool> given;           // which codes the file sets
};

// Reads a translation's document; false with `problem` when it is not one.
bool parseTranslation(std::string_view document, Translation& out, std::string& problem);

}  // namespace palisade::builder
