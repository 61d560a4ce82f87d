// Whether a text can stand in for the built-in English text of its code.
// The runtime hands texts with conversions to printf with the arguments of
// the English text, so a conversion that differs in kind, count or order
// reads the wrong argument or one that is not there: a crash, not a typo.
// The product placeholders (<product>, <description>, <os>) are filled in by
// name; one the English text lacks, or a misspelt one, would show as it
// stands.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace palisade::builder {

// The conversions of a printf format, each as its length modifier and
// conversion letter ("s", "d", "ld", "*d" for a star width, "%" for %%), in
// order; nothing when a '%' does not begin a conversion.
std::optional<std::vector<std::string>> printfConversions(std::string_view format);

// The placeholders "<word>" of a text, lower-cased, in order.
std::vector<std::string> textPlaceholders(std::string_view text);

// What is wrong with `text` in place of `english`; nothing when it can stand.
// A text may leave a placeholder out, but not bring one the English text
// lacks.
std::optional<std::string> textMismatch(std::string_view english, std::string_view text);

}  // namespace palisade::builder
