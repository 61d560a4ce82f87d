#include "builder/text_check.h"

#include <algorithm>

namespace palisade::builder {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string spelled(const std::vector<std::string>& conversions) {
  if (conversions.empty()) return "none";
  std::string out;
  for (const std::string& conversion : conversions) {
    if (!out.empty()) out += " ";
    out += "%" + conversion;
  }
  return out;
}

std::string spelledPlaceholders(const std::vector<std::string>& names) {
  if (names.empty()) return "none";
  std::string out;
  for (const std::string& name : names) {
    if (!out.empty()) out += ", ";
    out += "<" + name + ">";
  }
  return out;
}

}  // namespace

std::optional<std::vector<std::string>> printfConversions(std::string_view format) {
  std::vector<std::string> conversions;
  for (size_t at = 0; at < format.size(); ++at) {
    if (format[at] != '%') continue;
    size_t i = at + 1;
    std::string conversion;
    if (i < format.size() && format[i] == '%') {
      conversions.emplace_back("%");
      at = i;
      continue;
    }
    while (i < format.size() && std::string_view("-+ #0").find(format[i]) != std::string_view::npos) ++i;
    if (i < format.size() && format[i] == '*') {
      conversion += '*';
      ++i;
    }
    while (i < format.size() && isDigit(format[i])) ++i;
    if (i < format.size() && format[i] == '.') {
      ++i;
      if (i < format.size() && format[i] == '*') {
        conversion += '*';
        ++i;
      }
      while (i < format.size() && isDigit(format[i])) ++i;
    }
    while (i < format.size() && std::string_view("hlLqjzt").find(format[i]) != std::string_view::npos)
      conversion += format[i++];
    if (i >= format.size() || std::string_view("diouxXcsSpeEfgGaA").find(format[i]) == std::string_view::npos)
      return std::nullopt;
    conversion += format[i];
    conversions.push_back(std::move(conversion));
    at = i;
  }
  return conversions;
}

std::vector<std::string> textPlaceholders(std::string_view text) {
  std::vector<std::string> names;
  for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
    size_t end = at + 1;
    while (end < text.size() && isLetter(text[end])) ++end;
    if (end == at + 1 || end >= text.size() || text[end] != '>') continue;
    std::string name;
    for (size_t i = at + 1; i < end; ++i) name += lower(text[i]);
    names.push_back(std::move(name));
  }
  return names;
}

std::optional<std::string> textMismatch(std::string_view english, std::string_view text) {
  const auto expected = printfConversions(english);
  const auto found = printfConversions(text);
  if (!found) return "a '%' that begins no conversion (a percent sign is written %%)";
  if (expected && *found != *expected) {
    return "its conversions (" + spelled(*found) + ") differ from the English text's (" + spelled(*expected) +
           "); they must be the same, in the same order";
  }
  const std::vector<std::string> allowed = textPlaceholders(english);
  for (const std::string& name : textPlaceholders(text)) {
    if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
      return "<" + name + "> is not a placeholder of this text (the English text has " +
             spelledPlaceholders(allowed) + ")";
    }
  }
  return std::nullopt;
}

}  // namespace palisade::builder
