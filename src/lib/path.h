// Path rules of the installer. Paths are 8-bit Strings: a path that starts
// with "|" holds the rest in UTF-8, any other path is in the ANSI code page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/text.h"

namespace palisade {

// isValidPath flags.
namespace PathFlag {
constexpr uint32_t AllowAsterisk = 1;   // "*" may appear
constexpr uint32_t AllowWildcards = 2;  // "*" and "?" may appear
constexpr uint32_t Trim = 4;            // blanks, CR, LF and TAB at both ends are ignored
}  // namespace PathFlag

// True for a path that starts with the UTF-8 marker "|".
bool isUtf8Path(std::string_view path);

bool isValidPath(std::string_view path, uint32_t flags = 0);
// After an optional "|": two backslashes, or a letter, ":" and "\".
bool isAbsolutePath(std::string_view path);

// `folder` and `name` with exactly one backslash between them.
String joinPath(std::string_view folder, std::string_view name);
// The part before the last backslash; a drive root keeps its backslash
// ("C:\x" gives "C:\"). Empty when there is no backslash.
String folderOf(std::string_view path);
// The part after the last backslash; the "|" marker of a UTF-8 path is kept.
String fileNameOf(std::string_view path);
// The upper-case drive letter, or 0 when the path (after an optional "|")
// does not begin with a letter and ":".
char driveOf(std::string_view path);

// The conversion between 8-bit paths and UTF-16, given the converters of the
// ANSI code page (the system's on Windows; Windows-1252 in the tests).
// `toWide` converts ANSI text; `toAnsi` converts UTF-16 with "?" for
// characters that the code page lacks.
using AnsiToWide = std::u16string (*)(std::string_view text);
using WideToAnsi = String (*)(std::u16string_view text);

std::u16string pathToWide(std::string_view path, AnsiToWide toWide);
// ASCII stays as it is; text that survives the trip through the ANSI code
// page is given in that code page; anything else as "|" + UTF-8.
String pathFromWide(std::u16string_view path, AnsiToWide toWide, WideToAnsi toAnsi);

}  // namespace palisade

#ifdef _WIN32
namespace palisade {

// The path rules with the system's ANSI code page. This is the one place
// where the Windows side turns paths into UTF-16 and back.
std::u16string toWidePath(std::string_view path);
String fromWidePath(std::u16string_view path);
String fromWidePath(const wchar_t* path);
std::u16string ansiToWide(std::string_view text);
String wideToAnsi(std::u16string_view text);

// Batch files are read by the command processor in the console's code
// page, not in the one the program's paths use. `toConsoleText` gives `text`
// in that code page; false when a character has no place in it (`out` then
// holds the closest text). `consolePathText` gives a path so, or its short
// form when a character has no place and the file system keeps one (the
// path must exist for that).
bool toConsoleText(std::u16string_view text, String& out);
String consolePathText(const String& path);
// A text of the program's (Windows-1252 or "|" + UTF-8) in the console's code
// page, or as it stands when a character has no place there.
String consoleText(const String& text);

// A UTF-16 string as the wchar_t pointer that the wide functions take.
inline const wchar_t* wideChars(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

// Calls `ansi(const char*)` for a plain path and `wide(const wchar_t*)` for a
// "|" path: the system's single-byte functions see the path as it stands.
template <class Ansi, class Wide>
auto withPath(const String& path, Ansi ansi, Wide wide) {
  if (!isUtf8Path(path)) return ansi(path.c_str());
  std::u16string converted = toWidePath(path);
  return wide(wideChars(converted));
}

}  // namespace palisade
#endif
