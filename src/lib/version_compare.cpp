/*
 * Pads version texts into a fixed-width form and compares version texts by number. The two jobs
 * are independent: compareVersions parses its arguments itself and ignores leading zeros, so it
 * takes raw and normalized texts alike. Digits are kept as text throughout, so no component can
 * overflow an integer.
 */
#include "lib/version_compare.h"

#include <algorithm>
#include <vector>

namespace palisade {

namespace {

constexpr size_t kComponentWidth = 10;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The components are views into the parsed text, which must outlive this struct.
struct ParsedVersion {
  std::vector<std::string_view> components;  // digit runs without their leading zeros
  unsigned char suffix = 0;
};

ParsedVersion parse(std::string_view text) {
  ParsedVersion parsed;
  static constexpr std::string_view kZero;  // a component 0, as a run without digits
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (isDigit(c)) {
      size_t end = i;
      while (end < text.size() && isDigit(text[end])) ++end;
      std::string_view run = text.substr(i, end - i);
      while (!run.empty() && run.front() == '0') run.remove_prefix(1);
      // "007" is stored as "7" and "0" as an empty run, the same form as kZero, so a run's length
      // reflects its size.
      parsed.components.push_back(run);
      i = end;
      continue;
    }
    // ".5" becomes the components 0 and 5; once there is a component, a dot only separates.
    if (c == '.' && parsed.components.empty()) parsed.components.push_back(kZero);
    if (isLetter(c)) parsed.suffix = static_cast<unsigned char>(c);
    ++i;
  }
  return parsed;
}

// Digit runs without leading zeros: the longer is the larger number.
int compareComponents(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  // At equal length, character order is numeric order.
  const int order = a.compare(b);
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

}  // namespace

String normalizeFileVersion(std::string_view text) {
  String compact;
  for (char c : text) {
    if (isBlank(c)) continue;
    compact += c == ',' ? '.' : toUpperAscii(c);
  }
  if (compact.empty()) return compact;  // no version at all, not a version 0
  String out;
  size_t start = 0;
  while (true) {
    const size_t dot = compact.find('.', start);
    const std::string_view component =
        std::string_view(compact).substr(start, dot == String::npos ? String::npos : dot - start);
    // Longer components are kept whole, and an empty one, as in "1..2", becomes ten zeros.
    if (component.size() < kComponentWidth) out.append(kComponentWidth - component.size(), '0');
    out.append(component);
    if (dot == String::npos) break;
    out += '.';
    start = dot + 1;
  }
  return out;
}

int compareVersions(std::string_view a, std::string_view b) {
  const ParsedVersion left = parse(a);
  const ParsedVersion right = parse(b);
  const size_t shared = std::min(left.components.size(), right.components.size());
  for (size_t i = 0; i < shared; ++i) {
    if (int order = compareComponents(left.components[i], right.components[i])) return order;
  }
  // Extra components count even when they are zero: 1.0 is greater than 1.
  if (left.components.size() != right.components.size())
    return left.components.size() < right.components.size() ? -1 : 1;
  // Letters compare by character code, case included, so 1.2a is greater than 1.2A.
  if (left.suffix != right.suffix) return left.suffix < right.suffix ? -1 : 1;
  return 0;
}

}  // namespace palisade
