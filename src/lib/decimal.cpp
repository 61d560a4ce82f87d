#include "lib/decimal.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace palisade {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool startsWithWord(std::string_view text, const char* word) {
  const size_t n = std::strlen(word);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if ((text[i] | 0x20) != word[i]) return false;
  }
  return true;
}

}  // namespace

String decimalText(double value) {
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  if (value == 0) return std::signbit(value) ? "-0" : "0";
  // The fewest significant digits that read back exactly.
  char text[400];
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*e", digits - 1, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  // text: [-]d[.ddd]e(+|-)dd[d]
  const char* p = text;
  String sign;
  if (*p == '-') {
    sign = "-";
    ++p;
  }
  String mantissa;
  for (; *p != 'e'; ++p) {
    if (*p != '.') mantissa += *p;
  }
  const int exponent = std::atoi(p + 1);
  while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();
  const int n = static_cast<int>(mantissa.size());

  String scientific = mantissa.substr(0, 1);
  if (n > 1) scientific += "." + mantissa.substr(1);
  scientific += format("e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));

  String fixed;
  if (exponent >= n - 1) {
    // A whole number is written with all its digits, exact rather than
    // padded with zeros: 2711952500310355968, not 2711952500310356000.
    std::snprintf(text, sizeof text, "%.0f", std::fabs(value));
    fixed = text;
  } else if (exponent >= 0) {
    fixed = mantissa.substr(0, static_cast<size_t>(exponent + 1)) + "." + mantissa.substr(static_cast<size_t>(exponent + 1));
  } else {
    fixed = "0." + String(static_cast<size_t>(-exponent - 1), '0') + mantissa;
  }
  return sign + (fixed.size() <= scientific.size() ? fixed : scientific);
}

bool readDecimal(std::string_view text, double& value) {
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++i;
  const std::string_view rest = text.substr(i);
  if (startsWithWord(rest, "infinity") || startsWithWord(rest, "inf")) {
    value = negative ? -HUGE_VAL : HUGE_VAL;
    return true;
  }
  if (startsWithWord(rest, "nan")) {
    value = negative ? -std::nan("") : std::nan("");
    return true;
  }
  // The longest prefix of the form digits[.digits][e[-|+]digits].
  size_t digits = 0;
  while (i < text.size() && isDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && isDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '-' || text[j] == '+')) ++j;
    if (j < text.size() && isDigit(text[j])) {
      while (j < text.size() && isDigit(text[j])) ++j;
      i = j;
    }
  }
  const String number(text.substr(0, i));
  errno = 0;
  const double read = std::strtod(number.c_str(), nullptr);
  if (errno == ERANGE) return false;  // beyond the range of a double: left unchanged
  value = read;
  return true;
}

}  // namespace palisade
