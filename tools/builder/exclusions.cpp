/*
 * Decides which files and folders below a source folder are left out. Pattern text is first
 * compiled into a list of upper-cased UTF-16 names plus two flags, and each path is later folded
 * and split by the same helpers, so matching can compare code units directly. Both sides have to
 * keep going through the same folding, or letters that differ only in case stop matching.
 */
#include "builder/exclusions.h"

#include "lib/text.h"

namespace palisade::builder {

namespace {

// Empty names are kept: "a//b" gives "a", "" and "b", which is how compileExcludePattern notices
// doubled slashes. The result holds at least one name even for an empty path, so front() and
// back() are valid on it.
std::vector<std::u16string> splitNames(std::u16string_view path) {
  std::vector<std::u16string> names;
  size_t start = 0;
  while (true) {
    const size_t end = path.find(u'/', start);
    names.emplace_back(path.substr(start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start));
    if (end == std::u16string_view::npos) return names;
    start = end + 1;
  }
}

std::u16string upper(std::u16string text) {
  for (char16_t& c : text) c = upperCaseForNames(c);
  return text;
}

// '*' matches any run of characters, '?' one; both are upper-cased already.
bool matchName(std::u16string_view pattern, std::u16string_view name) {
  size_t p = 0;
  size_t n = 0;
  // Only the latest '*' is remembered. On a mismatch it takes one more character and matching
  // resumes behind it: "a*bc" against "abbc" first tries "bc" at index 1, fails at index 2, and
  // succeeds from there.
  size_t star = std::u16string_view::npos;
  size_t resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      resume = n;
    } else if (star != std::u16string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

}  // namespace

char16_t upperCaseForNames(char16_t c) {
  if (c < 0x80) return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 0x20) : c;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
  // The capital of this letter lies outside Latin-1, so subtracting 0x20 would give the wrong
  // character.
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F) {
    // Pairs: upper case even, lower case odd, except in two runs where it is
    // the other way round; the dotted and dotless i, kra, 0x149 and the long s
    // have no upper-case form of their own.
    const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    if (oddUpper) return (c % 2 == 0) ? static_cast<char16_t>(c - 1) : c;
    return (c % 2 == 1) ? static_cast<char16_t>(c - 1) : c;
  }
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<char16_t>(c - 0x20);
  if (c == 0x3C2) return 0x3A3;  // final sigma
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
  return c;
}

bool compileExcludePattern(std::string_view pattern, ExcludePattern& out, std::string& problem) {
  std::u16string text;
  if (!utf8ToUtf16(pattern, text)) {
    problem = "the pattern is not valid UTF-8";
    return false;
  }
  for (char16_t& c : text) {
    if (c == u'\\') c = u'/';
  }
  ExcludePattern compiled;
  if (!text.empty() && text.back() == u'/') {
    compiled.foldersOnly = true;
    text.pop_back();
  }
  if (!text.empty() && text.front() == u'/') {
    compiled.anchored = true;
    text.erase(0, 1);
  }
  if (text.empty()) {
    problem = "the pattern names nothing";
    return false;
  }
  compiled.parts = splitNames(upper(text));
  compiled.anchored = compiled.anchored || compiled.parts.size() > 1;
  for (const std::u16string& name : compiled.parts) {
    if (name.empty()) {
      problem = "the pattern has an empty name (two slashes together)";
      return false;
    }
    if (name == u"." || name == u"..") {
      problem = "the pattern may not hold '.' or '..' as a name";
      return false;
    }
    if (name.find(u"**") != std::u16string::npos) {
      problem = "'**' is not a pattern here: '*' stays within one name, and a pattern without '/' already "
                "matches at any depth";
      return false;
    }
  }
  // `out` is assigned only here, so a rejected pattern leaves the caller's value as it was.
  out = std::move(compiled);
  return true;
}

// A path below an excluded folder is not matched through that folder: ".git/" hits "a/.git" but
// not "a/.git/config", so the caller has to leave out the contents itself. A path that is not
// valid UTF-8 counts as not excluded.
bool isExcluded(const std::vector<ExcludePattern>& patterns, std::string_view relativePath, bool isFolder) {
  if (patterns.empty()) return false;
  std::u16string path;
  if (!utf8ToUtf16(relativePath, path)) return false;
  const std::vector<std::u16string> names = splitNames(upper(path));
  for (const ExcludePattern& pattern : patterns) {
    if (pattern.foldersOnly && !isFolder) continue;
    if (!pattern.anchored) {
      if (matchName(pattern.parts.front(), names.back())) return true;
      continue;
    }
    if (pattern.parts.size() != names.size()) continue;
    bool all = true;
    for (size_t i = 0; all && i < names.size(); ++i) all = matchName(pattern.parts[i], names[i]);
    if (all) return true;
  }
  return false;
}

}  // namespace palisade::builder
