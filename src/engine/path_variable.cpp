/*
 * Decides how a PATH value or the text of autoexec.bat changes when a folder is added or removed,
 * working on strings alone. Both decision functions return false when there is nothing to write
 * and leave the result untouched, so the caller writes back only after true. The registry form
 * compares through its own case folding on UTF-16 text, the autoexec form through findIgnoreCase
 * on byte text.
 */
#include "engine/path_variable.h"

namespace palisade {

namespace {

// Upper case for the letters of ASCII and Latin-1, enough to match folder
// names the way the user typed them into the variable.
char16_t foldCase(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
  // The Latin-1 capitals lie 0x20 below their small letters, so 0xE9 becomes 0xC9. 0xF7 is the
  // division sign, whose partner 0xD7 is no letter; 0xDF and 0xFF have no capital in Latin-1 and
  // stay outside the range.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
  return c;
}

size_t findFolded(std::u16string_view text, std::u16string_view needle) {
  if (needle.size() > text.size()) return std::u16string_view::npos;
  for (size_t at = 0; at + needle.size() <= text.size(); ++at) {
    size_t i = 0;
    while (i < needle.size() && foldCase(text[at + i]) == foldCase(needle[i])) ++i;
    if (i == needle.size()) return at;
  }
  return std::u16string_view::npos;
}

bool endsWithFolded(std::u16string_view text, std::u16string_view tail) {
  // The slice is as long as the tail, so position 0 is the only possible match.
  return tail.size() <= text.size() && findFolded(text.substr(text.size() - tail.size()), tail) == 0;
}

}  // namespace

bool changedPathValue(std::u16string_view value, std::u16string_view folder, bool add, std::u16string& result) {
  if (value.empty() || folder.empty()) return false;
  std::u16string entry(folder);
  entry += u';';
  const size_t found = findFolded(value, entry);
  if (found != std::u16string_view::npos) {
    if (add) return false;
    // Cutting the entry with its own semicolon keeps the neighbours separated: removing b from
    // A;B;C leaves A;C.
    result = std::u16string(value.substr(0, found));
    result += value.substr(found + entry.size());
    return true;
  }
  const bool last = endsWithFolded(value, folder);
  if (add) {
    if (last) return false;
    result = std::u16string(value);
    if (result.back() != u';') result += u';';
    result += folder;
    return true;
  }
  if (!last) return false;
  // Here the folder is the last entry, with no semicolon after it: removing B from A;B first
  // leaves A; and then A.
  result = std::u16string(value.substr(0, value.size() - folder.size()));
  if (!result.empty() && result.back() == u';') result.pop_back();
  return true;
}

String autoexecPathLine(std::string_view shortFolder) {
  return "PATH=%PATH%;" + String(shortFolder) + "\r\n";
}

bool changedAutoexec(std::string_view text, std::string_view line, bool add, String& result) {
  std::string_view bare = line;
  while (!bare.empty() && (bare.back() == '\r' || bare.back() == '\n')) bare.remove_suffix(1);
  if (add) {
    // The search uses the line without its CR LF, so a last line that lacks a line break still
    // counts as present.
    if (findIgnoreCase(text, bare) != String::npos) return false;
    result = String(text);
    if (!result.empty() && result.back() != '\n') result += "\r\n";
    result += line;
    return true;
  }
  // The full line is tried first so that its line break goes with it and no empty line stays
  // behind.
  size_t at = findIgnoreCase(text, line);
  size_t length = line.size();
  if (at == String::npos) {
    at = findIgnoreCase(text, bare);
    length = bare.size();
  }
  if (at == String::npos) return false;
  result = String(text.substr(0, at)) + String(text.substr(at + length));
  return true;
}

String autoexecFailureReport(std::string_view file, std::string_view folder, bool add) {
  return format("Unable to modify %s.  You will need to manually %s %s %s the PATH environment variable.\r\n\r\n",
                String(file).c_str(), add ? "add" : "remove", String(folder).c_str(), add ? "to" : "from");
}

}  // namespace palisade
