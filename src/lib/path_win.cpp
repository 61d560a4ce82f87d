// The Windows edge of the path rules: the system's ANSI code page.
#include <windows.h>

#include "lib/path.h"

namespace palisade {

// Converts in two calls: the first, given no buffer, returns the number of units needed, and the
// second fills a text of that size. The explicit length means no terminator is needed or counted.
// A failed conversion gives an empty text, the same as empty input.
std::u16string ansiToWide(std::string_view text) {
  if (text.empty()) return std::u16string();
  int count = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (count <= 0) return std::u16string();
  std::u16string wide(static_cast<size_t>(count), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                      reinterpret_cast<wchar_t*>(wide.data()), count);
  return wide;
}

String wideToAnsi(std::u16string_view text) {
  if (text.empty()) return String();
  const wchar_t* wide = reinterpret_cast<const wchar_t*>(text.data());
  // A character the code page lacks becomes '?', so the result may not convert back to the same
  // text.
  int count = WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(text.size()), nullptr, 0, "?", nullptr);
  if (count <= 0) return String();
  String ansi(static_cast<size_t>(count), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(text.size()), ansi.data(), count, "?", nullptr);
  return ansi;
}

std::u16string toWidePath(std::string_view path) { return pathToWide(path, ansiToWide); }

String fromWidePath(std::u16string_view path) { return pathFromWide(path, ansiToWide, wideToAnsi); }

String fromWidePath(const wchar_t* path) {
  if (!path) return String();
  return fromWidePath(std::u16string_view(reinterpret_cast<const char16_t*>(path)));
}

// True only if no character was lost. After a loss `out` still holds the text with replacements.
// WC_NO_BEST_FIT_CHARS makes a lookalike substitution count as a loss too.
bool toConsoleText(std::u16string_view text, String& out) {
  out.clear();
  if (text.empty()) return true;
  const wchar_t* chars = reinterpret_cast<const wchar_t*>(text.data());
  const int length = static_cast<int>(text.size());
  BOOL lost = FALSE;
  const int size = WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, chars, length, nullptr, 0, nullptr, &lost);
  if (size <= 0) return false;
  out.assign(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, chars, length, out.data(), size, nullptr, &lost);
  return !lost;
}

String consoleText(const String& text) {
  String converted;
  return toConsoleText(toWidePath(text), converted) ? converted : text;
}

String consolePathText(const String& path) {
  const std::u16string wide = toWidePath(path);
  String text;
  if (toConsoleText(wide, text)) return text;
  wchar_t shortPath[MAX_PATH + 1] = {};
  // The short name is often plain ASCII, but the path must exist. If the buffer is too small the
  // call returns the size required, hence the upper check on `length`.
  const DWORD length = GetShortPathNameW(wideChars(wide), shortPath, MAX_PATH + 1);
  String shortText;
  if (length > 0 && length <= MAX_PATH &&
      toConsoleText(std::u16string_view(reinterpret_cast<const char16_t*>(shortPath), length), shortText))
    return shortText;
  // The last resort is the first attempt's text, replacements included.
  return text;
}

}  // namespace palisade
