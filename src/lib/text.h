// Texts of the installer: 8-bit strings in Windows-1252, a path that the code
// page cannot hold written as "|" followed by UTF-8.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "lib/function_ref.h"

// printf-style format checking. mingw-w64 builds use its C99-conforming
// printf (__USE_MINGW_ANSI_STDIO), so the GNU rules apply there too.
#if defined(__clang__)
#define PALISADE_PRINTF(formatIndex, firstArgument) \
  __attribute__((format(printf, formatIndex, firstArgument)))
#else
#define PALISADE_PRINTF(formatIndex, firstArgument) \
  __attribute__((format(gnu_printf, formatIndex, firstArgument)))
#endif

namespace palisade {

using String = std::string;

// printf rules into a String; the result is cut at maxLength bytes.
String format(const char* fmt, ...) PALISADE_PRINTF(1, 2);
String formatV(const char* fmt, va_list args, size_t maxLength = SIZE_MAX);

char toUpperAscii(char c);
char toLowerAscii(char c);
String upperAscii(std::string_view text);
bool equalsIgnoreCase(std::string_view a, std::string_view b);
bool startsWithIgnoreCase(std::string_view text, std::string_view prefix);
// Replaces every occurrence of `from` (non-empty) by `to`, left to right.
String replaceAll(std::string_view text, std::string_view from, std::string_view to);
// Finds `needle` in `text` without regard to ASCII case; npos when absent.
size_t findIgnoreCase(std::string_view text, std::string_view needle, size_t from = 0);

// True when the text holds nothing but blanks, tabs and line breaks.
bool isBlankText(std::string_view text);

// A printf-style template of the payload with only its first conversion
// filled: "%%" becomes "%", and the first conversion that `fill` takes is
// replaced by what it appends; every other conversion is copied as it stands,
// so that such a template never reads arguments that do not exist. `fill`
// gets the template and the position of a '%' and returns the length of the
// conversion it appended, or 0 (appending nothing) to leave it.
using ConversionFiller = std::function<size_t(std::string_view text, size_t at, String& out)>;
String fillFirstConversion(std::string_view text, FunctionRef<size_t(std::string_view text, size_t at, String& out)> fill);

// A message template of the setup data filled with one text: the first
// "%s" becomes `argument` and "%%" a percent sign; any other conversion is
// copied as it stands, so that a template never reads arguments that do not
// exist.
String fillTextArgument(std::string_view messageTemplate, std::string_view argument);

// Windows-1252 <-> UTF-16 and UTF-8 <-> UTF-16, portable. Bytes that
// Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1
// code points of the same value, as Windows does.
std::u16string cp1252ToUtf16(std::string_view text);
// Returns false when a character has no Windows-1252 form; `out` then holds
// "?" in its place.
bool utf16ToCp1252(std::u16string_view text, String& out);
// Returns false on malformed UTF-8 (a replacement character stands in).
bool utf8ToUtf16(std::string_view text, std::u16string& out);
String utf16ToUtf8(std::u16string_view text);

}  // namespace palisade
