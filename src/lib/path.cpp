/*
 * Checks, splits and joins paths by their text alone, without touching the file system, and
 * converts them between the 8-bit form and UTF-16. The leading "|" decides how the bytes are read.
 * Functions that look for a drive or root therefore step over it, and those that return part of a
 * path have to keep it.
 */
#include "lib/path.h"

namespace palisade {

namespace {

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string_view withoutMarker(std::string_view path) {
  return isUtf8Path(path) ? path.substr(1) : path;
}

bool isTrimmable(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

}  // namespace

bool isUtf8Path(std::string_view path) { return !path.empty() && path[0] == '|'; }

bool isValidPath(std::string_view path, uint32_t flags) {
  // Only the local view is trimmed: the caller's string keeps its blanks.
  if (flags & PathFlag::Trim) {
    while (!path.empty() && isTrimmable(path.front())) path.remove_prefix(1);
    while (!path.empty() && isTrimmable(path.back())) path.remove_suffix(1);
  }
  if (path.empty()) return false;
  String rest;
  for (char c : path)
    if (c != '"' && c != '|') rest += c;
  // Nothing but quotes and bars names no path at all.
  if (rest.empty()) return false;
  if (rest.size() >= 2 && rest[1] == ':') {
    if (!isLetter(rest[0])) return false;
    // With the drive's colon taken out, "C:\x" is checked as "C\x", and any colon still left is an
    // error.
    rest.erase(1, 1);
  }
  std::string_view forbidden = "/\"<>|*?:;";
  if (flags & PathFlag::AllowWildcards)
    forbidden = "/\"<>|:;";
  else if (flags & PathFlag::AllowAsterisk)
    forbidden = "/\"<>|?:;";
  if (rest.find_first_of(forbidden) != String::npos) return false;
  // A UNC path starts with two backslashes; nowhere else may two meet.
  return rest.find("\\\\", 1) == String::npos;
}

bool isAbsolutePath(std::string_view path) {
  path = withoutMarker(path);
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') return true;
  // "C:x" fails here, since it is relative to the drive's current folder.
  return path.size() >= 3 && isLetter(path[0]) && path[1] == ':' && path[2] == '\\';
}

String joinPath(std::string_view folder, std::string_view name) {
  if (folder.empty()) return String(name);
  if (name.empty()) return String(folder);
  String out(folder);
  bool folderEnds = out.back() == '\\';
  bool nameStarts = name.front() == '\\';
  // Of two meeting backslashes one is dropped: "C:\" and "\x" give "C:\x".
  if (folderEnds && nameStarts)
    name.remove_prefix(1);
  else if (!folderEnds && !nameStarts)
    out += '\\';
  out.append(name);
  return out;
}

String folderOf(std::string_view path) {
  size_t slash = path.rfind('\\');
  if (slash == std::string_view::npos) return String();
  std::string_view folder = path.substr(0, slash);
  std::string_view bare = withoutMarker(folder);
  // "C:" alone would mean the drive's current folder, so the root's backslash is kept; "|C:\x"
  // gives "|C:\".
  if (bare.size() == 2 && isLetter(bare[0]) && bare[1] == ':') return String(path.substr(0, slash + 1));
  return String(folder);
}

String fileNameOf(std::string_view path) {
  size_t slash = path.rfind('\\');
  if (slash == std::string_view::npos) return String(path);
  String name = isUtf8Path(path) ? String("|") : String();
  name.append(path.substr(slash + 1));
  return name;
}

char driveOf(std::string_view path) {
  path = withoutMarker(path);
  if (path.size() >= 2 && isLetter(path[0]) && path[1] == ':') return toUpperAscii(path[0]);
  return 0;
}

std::u16string pathToWide(std::string_view path, AnsiToWide toWide) {
  if (isUtf8Path(path)) {
    std::u16string wide;
    utf8ToUtf16(path.substr(1), wide);
    return wide;
  }
  return toWide(path);
}

String pathFromWide(std::u16string_view path, AnsiToWide toWide, WideToAnsi toAnsi) {
  bool ascii = true;
  for (char16_t c : path)
    if (c >= 0x80) ascii = false;
  if (ascii) return String(path.begin(), path.end());
  String ansi = toAnsi(path);
  // Converting back shows whether the code page lost anything: a character replaced by "?" makes
  // the two differ, and the path is then given as UTF-8.
  if (toWide(ansi) == path) return ansi;
  return "|" + utf16ToUtf8(path);
}

}  // namespace palisade
