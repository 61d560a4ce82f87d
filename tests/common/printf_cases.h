// The program's printf engine against a reference printf (the C library's
// on the host; under Wine, the mingw-w64 printf the runtime used before):
// every conversion the program's texts use, the flags around them, and
// doubles of every kind through the floating-point conversions.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "lib/text.h"

namespace palisade::printfcases {

using Reference = int (*)(char*, size_t, const char*, va_list);

// Packs the arguments into a va_list, the form a Reference takes. The text must stay shorter than
// the buffer, because the returned length decides how many bytes are copied out of it.
inline std::string referenceText(Reference reference, const char* fmt, ...) {
  char buffer[2048];
  va_list args;
  va_start(args, fmt);
  const int n = reference(buffer, sizeof buffer, fmt, args);
  va_end(args);
  return n < 0 ? std::string("<error>") : std::string(buffer, static_cast<size_t>(n));
}

inline void checkConversions(Reference reference) {
  // The lowest 64-bit value is reached by subtraction, since its digits without the sign do not
  // fit a long long.
  const long long big = -9223372036854775807LL - 1;
  const wchar_t* wide = L"wide";
// The arguments are evaluated twice, once for each engine, so they must have no side effects. A
// failure prints them as written.
#define PALISADE_PRINTF_CASE(...) \
  EXPECT_EQ(palisade::format(__VA_ARGS__), referenceText(reference, __VA_ARGS__)) << #__VA_ARGS__
  PALISADE_PRINTF_CASE("plain text, no conversion");
  // Zero with precision 0 gives no digits at all, and the sign counts in the width: -42 in %05d is
  // -0042.
  PALISADE_PRINTF_CASE("%d|%i|%5d|%-5d|%05d|%+d|% d|%.3d|%.0d|%-+6d", 42, -42, 42, 42, -42, 42, 42, 7, 0, 9);
  PALISADE_PRINTF_CASE("%d %d %d", 0, 2147483647, -2147483647 - 1);
  PALISADE_PRINTF_CASE("%u|%lu|%llu|%zu|%lld|%lld", 4294967295u, 123456789ul, 18446744073709551615ull,
                       static_cast<size_t>(77), big, 1234567890123LL);
  PALISADE_PRINTF_CASE("%x|%X|%02X|%04x|%04X|%08X|%#x|%#o|%o|%#X", 255u, 255u, 10u, 0xBEEFu, 0xBEEFu, 0xDEADu,
                       255u, 8u, 8u, 0u);
  PALISADE_PRINTF_CASE("%08llX|%016llX|%0*llX|%lx", 0x123456789ABCull, 0xFFFFFFFFFFFFFFFFull, 12, 0xABCull,
                       0x7FFFFFFFul);
  // The length modifiers cut the value down: 300 becomes 44 in a char, 70000 becomes 4464 in a
  // short.
  PALISADE_PRINTF_CASE("%hhd|%hhu|%hd|%hu", 300, 300, 70000, 70000);
  PALISADE_PRINTF_CASE("%02d.%02d.%04d %02d:%02d", 1, 12, 2026, 9, 5);
  PALISADE_PRINTF_CASE("%c%c%c|%3c|%-3c|", 'a', 'B', 0xE9, 'x', 'y');
  PALISADE_PRINTF_CASE("%s|%10s|%-10s|%.3s|%10.2s|%s", "text", "right", "left", "cut here", "ab", "");
  // A negative width taken from an argument means left-aligned, so -5 pads "n" with four spaces on
  // its right.
  PALISADE_PRINTF_CASE("%*d|%-*d|%.*s|%*s", 6, 1, 6, 2, 2, "xyz", -5, "n");
  PALISADE_PRINTF_CASE("%ls|%5ls", wide, wide);
  PALISADE_PRINTF_CASE("100%% done, %d%%", 50);
  PALISADE_PRINTF_CASE("%.2f KB|%.1f seconds|%.0f|%f|%.3f", 1.5, 12.25, 2711952500310355968.0, 0.1, -0.0005);
  // All but 1.005 are exact ties in binary, so these show the tie rule: rounding to even gives
  // 0.12 for 0.125 and 2 for 2.5.
  PALISADE_PRINTF_CASE("%.2f|%.2f|%.2f|%.1f|%.0f|%.0f|%.0f", 0.125, 0.375, 1.005, 0.25, 0.5, 1.5, 2.5);
  PALISADE_PRINTF_CASE("%8.2f|%-8.2f|%08.2f|%+.2f|% .2f|%#.0f", 3.14159, 3.14159, -3.14159, 2.0, 2.0, 7.0);
  PALISADE_PRINTF_CASE("%e|%E|%.0e|%#.0e|%.3e|%12.4e|%e", 1.0, 123456.789, 5e-310, 2.0, 9.9995, -1e100, 0.0);
  // The pairs lie on both sides of the switch to an exponent: 100000 stays as it is, 1e6 becomes
  // 1e+06.
  PALISADE_PRINTF_CASE("%g|%g|%g|%g|%G|%.3g|%#g|%g|%g", 100000.0, 1e6, 0.0001, 0.00001, 1e-20, 3.14159, 1.0,
                       123456789.0, 0.0);
  PALISADE_PRINTF_CASE("%.0f|%.1f|%e", 1e300, 1.7976931348623157e308, 4.9406564584124654e-324);
#undef PALISADE_PRINTF_CASE
}

// Doubles as the program formats them (sizes, seconds, versions) and any
// bit pattern, through the fixed and scientific conversions.
inline void checkDoubles(Reference reference) {
  // The fixed seed draws the same values on every run, so a mismatch can be repeated.
  std::mt19937_64 rng(11);
  std::vector<double> values = {0.0, -0.0, 1.0, 0.5, 0.05, 0.005, 0.045, 1023.995, 99.95, 9.995, 1e15, 1e16, 1e22, 1e23};
  for (int i = 0; i < 3000; ++i) {
    // Dividing by 1024 is exact, so some values end in exact ties such as .125.
    values.push_back(double(rng() % 10000000000ull) / 1024.0);
    values.push_back(double(rng() % 100000) / 1000.0);
    double any;
    // Random bits reach very large, tiny and negative numbers; infinities and NaNs are left out.
    const uint64_t bits = rng();
    std::memcpy(&any, &bits, sizeof any);
    if (std::isfinite(any)) values.push_back(any);
  }
  int shown = 0;
  for (double value : values) {
    // Ranges from 0 to 17 and is used only by "%.*e", though the failure message prints it for
    // each format.
    const int precision = static_cast<int>(rng() % 18);
    for (const char* fmt : {"%.2f", "%.1f", "%.0f", "%.*e"}) {
      const bool star = std::strchr(fmt, '*') != nullptr;
      if (!star && std::fabs(value) > 1e40) continue;  // the long fixed texts are covered above
      const std::string ours = star ? palisade::format(fmt, precision, value) : palisade::format(fmt, value);
      const std::string theirs =
          star ? referenceText(reference, fmt, precision, value) : referenceText(reference, fmt, value);
      EXPECT_EQ(ours, theirs) << fmt << " " << precision;
      // Gives up at the eleventh mismatch, so that a broken conversion does not flood the log.
      if (ours != theirs && ++shown > 10) return;
    }
  }
}

}  // namespace palisade::printfcases
