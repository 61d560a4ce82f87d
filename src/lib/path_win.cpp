// The Windows edge of the path rules: the system's ANSI code page.
#include <windows.h>

#include "lib/path.h"

namespace palisade {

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

}  // namespace palisade
