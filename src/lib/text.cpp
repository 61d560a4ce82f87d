/*
 * Formats, compares, searches, fills and re-encodes the installer's 8-bit texts. The case-blind
 * comparisons all rest on toUpperAscii, and fillTextArgument is fillFirstConversion with a filler
 * for "%s". The converters build their output from scratch and carry on past input they cannot
 * represent, putting a substitute in its place. Apart from the arguments passed in, the functions
 * share only the constant Windows-1252 table.
 */
#include "lib/text.h"

#include "lib/printf_rules.h"

namespace palisade {

String formatV(const char* fmt, va_list args, size_t maxLength) {
  String result;
  appendPrintf(result, fmt, args);
  // The cut comes after the whole text is formatted, so maxLength bounds the result but not the
  // work.
  if (result.size() > maxLength) result.resize(maxLength);
  return result;
}

String format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  String result = formatV(fmt, args);
  va_end(args);
  return result;
}

// Bytes from 0x80 up pass unchanged whatever the locale, so accented Windows-1252 letters still
// differ by case in the comparisons below.
char toUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
char toLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

String upperAscii(std::string_view text) {
  String out(text);
  for (char& c : out) c = toUpperAscii(c);
  return out;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (toUpperAscii(a[i]) != toUpperAscii(b[i])) return false;
  return true;
}

bool startsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

size_t findIgnoreCase(std::string_view text, std::string_view needle, size_t from) {
  // An empty needle matches at `from` itself, the end of the text included.
  if (needle.empty()) return from <= text.size() ? from : std::string_view::npos;
  // Adding the needle's size to i, rather than subtracting it from the text's size, avoids
  // unsigned wraparound when the needle is the longer one.
  for (size_t i = from; i + needle.size() <= text.size(); ++i)
    if (equalsIgnoreCase(text.substr(i, needle.size()), needle)) return i;
  return std::string_view::npos;
}

bool isBlankText(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

String fillFirstConversion(std::string_view text, FunctionRef<size_t(std::string_view text, size_t at, String& out)> fill) {
  String out;
  bool used = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // After one conversion is filled, `fill` is not called again. A refused conversion gets only
    // its '%' copied here; its other characters follow as ordinary text. With a "%s" filler and
    // "x", "%d of %s%%" gives "%d of x%".
    const size_t length = used ? 0 : fill(text, i, out);
    if (length == 0) {
      out += '%';
      continue;
    }
    used = true;
    // The loop's own ++i steps over the last character of the conversion.
    i += length - 1;
  }
  return out;
}

String fillTextArgument(std::string_view messageTemplate, std::string_view argument) {
  return fillFirstConversion(messageTemplate, [&](std::string_view text, size_t at, String& out) -> size_t {
    // Only a bare "%s" is taken; a form with a width, such as "%5s", is left as it stands.
    if (at + 1 >= text.size() || text[at + 1] != 's') return 0;
    out.append(argument);
    return 2;
  });
}

String replaceAll(std::string_view text, std::string_view from, std::string_view to) {
  // An empty `from` would match at pos each time without moving it, and the loop would not end.
  if (from.empty()) return String(text);
  String out;
  size_t pos = 0;
  while (true) {
    size_t hit = text.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    // The search resumes behind the match in the source text, so inserted text is not searched
    // again: "a" to "aa" turns "aba" into "aabaa".
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

namespace {
// Code points of Windows-1252 bytes 0x80 to 0x9F.
const char16_t kHigh1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
}  // namespace

std::u16string cp1252ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (unsigned char c : text)
    out.push_back((c >= 0x80 && c <= 0x9F) ? kHigh1252[c - 0x80] : static_cast<char16_t>(c));
  return out;
}

bool utf16ToCp1252(std::u16string_view text, String& out) {
  out.clear();
  bool exact = true;
  for (char16_t u : text) {
    // These ranges have the same values in both encodings; anything else must be found in the
    // table. U+20AC sits at index 0 and becomes byte 0x80.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
      out.push_back(static_cast<char>(u));
      continue;
    }
    int found = -1;
    for (int i = 0; i < 32; ++i)
      if (kHigh1252[i] == u) found = i;
    if (found >= 0) {
      out.push_back(static_cast<char>(0x80 + found));
    } else {
      out.push_back('?');
      exact = false;
    }
  }
  return exact;
}

bool utf8ToUtf16(std::string_view text, std::u16string& out) {
  out.clear();
  bool ok = true;
  size_t i = 0;
  // Checks the bounds as well as the 10xxxxxx pattern, so a sequence cut off by the end of the
  // text is never read past it.
  auto cont = [&](size_t k) {
    return k < text.size() && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80;
  };
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    char32_t cp;
    size_t len;
    // Each branch sets the code point and the bytes consumed. Overlong forms, surrogates and
    // values above 0x10FFFF use up their whole sequence for one U+FFFD. A bad lead byte or broken
    // sequence uses up one byte, so decoding resumes at the next: E2 82 41 gives U+FFFD, U+FFFD,
    // "A".
    if (c < 0x80) { cp = c; len = 1; }
    else if ((c & 0xE0) == 0xC0 && cont(i + 1)) { cp = ((c & 0x1F) << 6) | (text[i + 1] & 0x3F); len = 2; if (cp < 0x80) cp = 0xFFFD, ok = false; }
    else if ((c & 0xF0) == 0xE0 && cont(i + 1) && cont(i + 2)) {
      cp = ((c & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F); len = 3;
      if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD, ok = false;
    } else if ((c & 0xF8) == 0xF0 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
      cp = ((c & 0x07) << 18) | ((text[i + 1] & 0x3F) << 12) | ((text[i + 2] & 0x3F) << 6) | (text[i + 3] & 0x3F); len = 4;
      if (cp < 0x10000 || cp > 0x10FFFF) cp = 0xFFFD, ok = false;
    } else { cp = 0xFFFD; len = 1; ok = false; }
    i += len;
    if (cp >= 0x10000) {
      // Splits the 20 bits left into two surrogates: U+1F600 leaves 0xF600, which gives 0xD83D and
      // 0xDE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return ok;
}

String utf16ToUtf8(std::u16string_view text) {
  String out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    // Only a high surrogate directly followed by a low one is joined. One standing alone becomes
    // U+FFFD below, and the caller is not told.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) out.push_back(static_cast<char>(cp));
    else if (cp < 0x800) { out.push_back(static_cast<char>(0xC0 | (cp >> 6))); out.push_back(static_cast<char>(0x80 | (cp & 0x3F))); }
    else if (cp < 0x10000) { out.push_back(static_cast<char>(0xE0 | (cp >> 12))); out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F))); out.push_back(static_cast<char>(0x80 | (cp & 0x3F))); }
    else { out.push_back(static_cast<char>(0xF0 | (cp >> 18))); out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F))); out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F))); out.push_back(static_cast<char>(0x80 | (cp & 0x3F))); }
  }
  return out;
}

}  // namespace palisade
