/*
 * Formats printf-style text without the C library's formatter. appendPrintf walks the format once,
 * copies literal runs, parses each conversion into a Spec and takes its arguments in order from
 * the va_list. putInteger, putFloating and putText then build a prefix and a body, and pad adds
 * both to `out` with the fill that the width asks for. Finite floating values become decimal
 * digits first and are rounded as digits. The argument types must match the format, since nothing
 * here checks them.
 */
#include "lib/printf_rules.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lib/exact_decimal.h"

namespace palisade {

namespace {

// One parsed conversion. `precision` is -1 when none was given, which differs from an explicit 0:
// an integer zero prints as "0" in the first case and as nothing in the second.
struct Spec {
  bool left = false, plus = false, space = false, alternate = false, zero = false;
  int width = 0;
  int precision = -1;
  char length = 0;  // 'H' hh, 'h', 'l', 'L' ll, 'z', 'j', 't', 'D' long double
  char conversion = 0;
};

// Writes sign/prefix, then the body, padded to the width as the flags say.
void pad(String& out, const Spec& spec, const String& prefix, const String& body, bool zeroPadding) {
  const size_t length = prefix.size() + body.size();
  const size_t fill = spec.width > 0 && static_cast<size_t>(spec.width) > length ? spec.width - length : 0;
  if (spec.left) {
    out += prefix;
    out += body;
    out.append(fill, ' ');
  } else if (zeroPadding) {
    // Zeros go between prefix and digits: -42 with %05d has three characters, so two zeros give
    // "-0042".
    out += prefix;
    out.append(fill, '0');
    out += body;
  } else {
    out.append(fill, ' ');
    out += prefix;
    out += body;
  }
}

void putInteger(String& out, const Spec& spec, uintmax_t magnitude, bool negative) {
  const char c = spec.conversion;
  const unsigned base = (c == 'o') ? 8 : (c == 'x' || c == 'X') ? 16 : 10;
  const char* digitSet = c == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
  String digits;
  // Zero leaves `digits` empty here; the default precision of 1 then supplies its single '0'.
  for (uintmax_t rest = magnitude; rest; rest /= base) digits.insert(digits.begin(), digitSet[rest % base]);
  const size_t precision = spec.precision < 0 ? 1 : static_cast<size_t>(spec.precision);
  if (digits.size() < precision) digits.insert(0, precision - digits.size(), '0');
  const char* prefix = "";
  if (c == 'd' || c == 'i') {
    if (negative) {
      prefix = "-";
    } else if (spec.plus) {
      prefix = "+";
    } else if (spec.space) {
      prefix = " ";
    }
  } else if (spec.alternate) {
    // Octal gets a leading 0 only if the precision did not already supply one: 8 gives "010" with
    // %#o and also with %#.3o.
    if (base == 8 && (digits.empty() || digits[0] != '0')) digits.insert(digits.begin(), '0');
    if (base == 16 && magnitude != 0) prefix = c == 'X' ? "0X" : "0x";
  }
  // An explicit precision turns the 0 flag off, so 5 with %08.3d is "005" after five spaces.
  pad(out, spec, String(prefix), digits, spec.zero && !spec.left && spec.precision < 0);
}

// Fixed notation with `precision` digits after the point.
String fixedText(const DecimalDigits& exact, int precision, bool alternate) {
  // `point` counts the digits before the decimal point and may be zero or negative; adding
  // `precision` gives the number of significant digits to keep. 1234.5 has digits "12345" and
  // point 4, so two decimals ask for six.
  const DecimalDigits rounded = roundDigits(exact, exact.point + precision);
  String text;
  if (rounded.point <= 0 || rounded.digits == "0") {
    text = "0";
  } else {
    text = rounded.digits.substr(0, static_cast<size_t>(std::min<int>(rounded.point, rounded.digits.size())));
    if (static_cast<int>(text.size()) < rounded.point) text.append(rounded.point - text.size(), '0');
  }
  if (precision > 0 || alternate) text += '.';
  for (int i = 1; i <= precision; ++i) {
    // Positions outside the stored digits are zeros. For 0.0625, with digits "625" and point -1, i
    // = 1 gives index -1 and '0', while i = 2 gives index 0 and '6'.
    const int index = rounded.point - 1 + i;
    text += (index >= 0 && static_cast<size_t>(index) < rounded.digits.size() && rounded.digits != "0")
                ? rounded.digits[index]
                : '0';
  }
  return text;
}

// Scientific notation with `precision` digits after the point; `exponent`
// receives the power of ten.
String scientificText(const DecimalDigits& exact, int precision, bool alternate, char e, int& exponent) {
  DecimalDigits rounded = roundDigits(exact, precision + 1);
  const bool zero = rounded.digits == "0";
  // Taken after rounding, which can carry into a new digit: 9.96 at one decimal becomes 1.0e+01.
  exponent = zero ? 0 : rounded.point - 1;
  String text(1, rounded.digits[0]);
  if (precision > 0 || alternate) text += '.';
  for (int i = 1; i <= precision; ++i)
    text += static_cast<size_t>(i) < rounded.digits.size() && !zero ? rounded.digits[i] : '0';
  text += e;
  text += exponent < 0 ? '-' : '+';
  const int magnitude = exponent < 0 ? -exponent : exponent;
  if (magnitude < 10) text += '0';
  String digits;
  for (int rest = magnitude; rest || digits.empty(); rest /= 10) digits.insert(digits.begin(), char('0' + rest % 10));
  return text + digits;
}

void putFloating(String& out, const Spec& spec, double value) {
  const char c = spec.conversion;
  const bool upper = c == 'F' || c == 'E' || c == 'G';
  String prefix;
  // signbit is used rather than a comparison with zero, so that -0.0 keeps its minus sign.
  if (std::signbit(value)) {
    prefix = "-";
  } else if (spec.plus) {
    prefix = "+";
  } else if (spec.space) {
    prefix = " ";
  }
  if (!std::isfinite(value)) {
    pad(out, spec, prefix, std::isnan(value) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf"), false);
    return;
  }
  const DecimalDigits exact = exactDigits(value);
  int precision = spec.precision < 0 ? 6 : spec.precision;
  String body;
  int exponent = 0;
  if (c == 'f' || c == 'F') {
    body = fixedText(exact, precision, spec.alternate);
  } else if (c == 'e' || c == 'E') {
    body = scientificText(exact, precision, spec.alternate, upper ? 'E' : 'e', exponent);
  } else {
    // %g: the exponent the scientific form would have decides the form.
    if (precision == 0) precision = 1;
    // Only the exponent is wanted from this call; the text is dropped. Rounding can raise the
    // exponent, so it has to be known before the form is chosen.
    scientificText(exact, precision - 1, false, 'e', exponent);
    if (exponent < precision && exponent >= -4) {
      // Leaves `precision` significant digits in total: 1234.5 with %g has exponent 3, so 6 - 1 -
      // 3 = 2 decimals give "1234.50", cut below to "1234.5".
      body = fixedText(exact, precision - 1 - exponent, spec.alternate);
    } else {
      body = scientificText(exact, precision - 1, spec.alternate, upper ? 'E' : 'e', exponent);
    }
    // Trailing zeros go only when there is a point, because "100000" must keep its zeros. The
    // exponent is split off first, so 1.00000e-05 becomes 1e-05.
    if (!spec.alternate && body.find('.') != String::npos) {
      const size_t mark = body.find_first_of("eE");
      String mantissa = body.substr(0, mark), tail = mark == String::npos ? String() : body.substr(mark);
      while (mantissa.back() == '0') mantissa.pop_back();
      if (mantissa.back() == '.') mantissa.pop_back();
      body = mantissa + tail;
    }
  }
  pad(out, spec, prefix, body, spec.zero && !spec.left);
}

void putText(String& out, const Spec& spec, const char* text, size_t length) {
  if (spec.precision >= 0 && static_cast<size_t>(spec.precision) < length) length = spec.precision;
  pad(out, spec, String(), String(text, length), false);
}

}  // namespace

void appendPrintf(String& out, const char* fmt, va_list args) {
  for (const char* p = fmt; *p;) {
    if (*p != '%') {
      const char* next = std::strchr(p, '%');
      const size_t run = next ? static_cast<size_t>(next - p) : std::strlen(p);
      out.append(p, run);
      p += run;
      continue;
    }
    const char* start = p++;
    Spec spec;
    // Flags may come in any order and repeat. Leading zeros are used up here as flags, so in %08d
    // the width is 8.
    for (;; ++p) {
      if (*p == '-') {
        spec.left = true;
      } else if (*p == '+') {
        spec.plus = true;
      } else if (*p == ' ') {
        spec.space = true;
      } else if (*p == '#') {
        spec.alternate = true;
      } else if (*p == '0') {
        spec.zero = true;
      } else {
        break;
      }
    }
    if (*p == '*') {
      spec.width = va_arg(args, int);
      // A negative width argument means left alignment: -5 with 42 gives "42" and three spaces.
      if (spec.width < 0) {
        spec.left = true;
        spec.width = -spec.width;
      }
      ++p;
    } else {
      for (; *p >= '0' && *p <= '9'; ++p) spec.width = spec.width * 10 + (*p - '0');
    }
    if (*p == '.') {
      ++p;
      spec.precision = 0;
      if (*p == '*') {
        spec.precision = va_arg(args, int);
        if (spec.precision < 0) spec.precision = -1;
        ++p;
      } else {
        for (; *p >= '0' && *p <= '9'; ++p) spec.precision = spec.precision * 10 + (*p - '0');
      }
    }
    // The doubled letters are tested first; otherwise the second h of %hhd would be taken for the
    // conversion.
    if (p[0] == 'h' && p[1] == 'h') {
      spec.length = 'H';
      p += 2;
    } else if (p[0] == 'l' && p[1] == 'l') {
      spec.length = 'L';
      p += 2;
    } else if (*p == 'h' || *p == 'l' || *p == 'z' || *p == 'j' || *p == 't') {
      spec.length = *p++;
    } else if (*p == 'L') {
      spec.length = 'D';
      ++p;
    }
    spec.conversion = *p;
    switch (spec.conversion) {
      case 'd':
      case 'i': {
        intmax_t value;
        switch (spec.length) {
          // Arguments shorter than int arrive promoted to int, so they are read as int and cut
          // back: 300 with %hhd prints 44.
          case 'H': value = static_cast<signed char>(va_arg(args, int)); break;
          case 'h': value = static_cast<short>(va_arg(args, int)); break;
          case 'l': value = va_arg(args, long); break;
          case 'L': value = va_arg(args, long long); break;
          case 'z': value = va_arg(args, ptrdiff_t); break;
          case 'j': value = va_arg(args, intmax_t); break;
          case 't': value = va_arg(args, ptrdiff_t); break;
          default: value = va_arg(args, int); break;
        }
        // Negating in unsigned arithmetic also works for the smallest intmax_t, whose positive
        // counterpart does not fit the signed type.
        const uintmax_t magnitude = value < 0 ? uintmax_t(0) - static_cast<uintmax_t>(value) : static_cast<uintmax_t>(value);
        putInteger(out, spec, magnitude, value < 0);
        break;
      }
      case 'u':
      case 'o':
      case 'x':
      case 'X': {
        uintmax_t value;
        switch (spec.length) {
          case 'H': value = static_cast<unsigned char>(va_arg(args, unsigned)); break;
          case 'h': value = static_cast<unsigned short>(va_arg(args, unsigned)); break;
          case 'l': value = va_arg(args, unsigned long); break;
          case 'L': value = va_arg(args, unsigned long long); break;
          case 'z': value = va_arg(args, size_t); break;
          case 'j': value = va_arg(args, uintmax_t); break;
          case 't': value = static_cast<uintmax_t>(va_arg(args, ptrdiff_t)); break;
          default: value = va_arg(args, unsigned); break;
        }
        putInteger(out, spec, value, false);
        break;
      }
      case 'c': {
        const char c = static_cast<char>(va_arg(args, int));
        Spec text = spec;
        // A precision of 0 would otherwise cut the character away. The fixed length of 1 lets a
        // zero byte through as well.
        text.precision = -1;
        putText(out, text, &c, 1);
        break;
      }
      case 's': {
        if (spec.length == 'l') {
          // Wide texts: characters outside ASCII become '?'.
          const wchar_t* wide = va_arg(args, const wchar_t*);
          String narrow;
          for (; wide && *wide; ++wide) narrow += *wide < 0x80 ? static_cast<char>(*wide) : '?';
          if (!wide) narrow = "(null)";
          putText(out, spec, narrow.data(), narrow.size());
        } else {
          const char* text = va_arg(args, const char*);
          if (!text) text = "(null)";
          size_t length = 0;
          while (text[length] && (spec.precision < 0 || length < static_cast<size_t>(spec.precision))) ++length;
          putText(out, spec, text, length);
        }
        break;
      }
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
        // A long double has to be fetched as its own type to keep the argument list in step; it is
        // then formatted at double precision.
        putFloating(out, spec, spec.length == 'D' ? static_cast<double>(va_arg(args, long double)) : va_arg(args, double));
        break;
      case '%':
        out += '%';
        break;
      // The pointer is consumed so that the arguments of later conversions stay lined up.
      case 'n':
        (void)va_arg(args, void*);  // taken, never written through
        break;
      case 'p': {
        Spec hex = spec;
        hex.conversion = 'x';
        hex.alternate = true;
        putInteger(out, hex, reinterpret_cast<uintptr_t>(va_arg(args, void*)), false);
        break;
      }
      default:
        // Unknown, or the end of the text: copied as it stands.
        if (!*p) {
          out.append(start, static_cast<size_t>(p - start));
          return;
        }
        out.append(start, static_cast<size_t>(p + 1 - start));
        break;
    }
    ++p;
  }
}

}  // namespace palisade
