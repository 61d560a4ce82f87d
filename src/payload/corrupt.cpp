#include "payload/corrupt.h"

#include <cstring>

#include "lib/fatal.h"
#include "payload/language_table.h"

namespace palisade {

namespace {

// Widths and precisions above this are product data gone wrong; they are
// not worth a message of that size.
constexpr int kMaxFieldWidth = 64;

// Formats the conversion that starts at text[start] ('%') with `code` when it
// is an integer conversion; returns the length of the conversion, or 0 when
// it is not one this report can fill.
size_t formatIntegerConversion(std::string_view text, size_t start, int code, String& out) {
  size_t i = start + 1;
  String spec = "%";
  while (i < text.size() && std::strchr("-+ #0", text[i]) && text[i] != '\0') spec += text[i++];
  int width = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    width = width * 10 + (text[i] - '0');
    if (width > kMaxFieldWidth) return 0;
    spec += text[i++];
  }
  if (i < text.size() && text[i] == '.') {
    spec += text[i++];
    int precision = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      precision = precision * 10 + (text[i] - '0');
      if (precision > kMaxFieldWidth) return 0;
      spec += text[i++];
    }
  }
  // Length modifiers say nothing about an int argument; they are dropped.
  while (i < text.size() && std::strchr("hlLqjzt", text[i]) && text[i] != '\0') ++i;
  if (i >= text.size() || !std::strchr("diuxXo", text[i]) || text[i] == '\0') return 0;
  spec += text[i];
  out += format(spec.c_str(), code);
  return i + 1 - start;
}

}  // namespace

String corruptionText(const String& languageTemplate, int code) {
  if (languageTemplate.empty()) {
    return format(
        "This installation program is corrupt.  This is usually caused by a faulty download, but "
        "it can also be caused by a virus on your computer.  The installation cannot "
        "proceed.\r\n\r\nDelete the corrupted installer (to prevent caching), then re-download "
        "it.  If the problem persists, check your system for viruses.\r\n\r\nError code: %d",
        code);
  }
  // The template comes from the payload: only its first integer conversion
  // gets the code.
  return fillFirstConversion(languageTemplate, [code](std::string_view text, size_t at, String& out) {
    return formatIntegerConversion(text, at, code, out);
  });
}

void corrupt(SetupState& state, int code) {
  fatalStopText(corruptionText(languageString(state, TextCode::CorruptionReport), code));
}

}  // namespace palisade
