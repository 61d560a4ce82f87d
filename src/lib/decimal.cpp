/*
 * Lays out a double as its shortest text and reads such text back. Both directions leave the
 * rounding to exact_decimal: decimalText gets finished digits and chooses between two notations,
 * while readDecimal reduces the text to a digit string and a power of ten, from which
 * nearestDouble finds the value. Infinities and nan stay out of that arithmetic, and signs are
 * handled here because it works on magnitudes.
 */
#include "lib/decimal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "lib/exact_decimal.h"

namespace palisade {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The OR with 0x20 turns ASCII capitals into small letters, so `word` must be given in lower case.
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
  const String sign = value < 0 ? "-" : "";
  const DecimalDigits shortest = shortestDigits(value);
  const String& mantissa = shortest.digits;
  const int n = static_cast<int>(mantissa.size());
  // `point` counts from before the first digit, the exponent from after it: 1.5 has point 1 and
  // exponent 0.
  const int exponent = shortest.point - 1;

  String scientific = mantissa.substr(0, 1);
  if (n > 1) scientific += "." + mantissa.substr(1);
  scientific += format("e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));

  String fixed;
  if (exponent >= n - 1) {
    // A whole number is written with all its digits, exact rather than
    // padded with zeros: 2711952500310355968, not 2711952500310356000.
    const DecimalDigits exact = exactDigits(value);
    fixed = exact.digits + String(static_cast<size_t>(exact.point) - exact.digits.size(), '0');
  } else if (exponent >= 0) {
    fixed = mantissa.substr(0, static_cast<size_t>(exponent + 1)) + "." + mantissa.substr(static_cast<size_t>(exponent + 1));
  } else {
    // For 0.00015 the digits are 15 and the exponent -4, so three zeros follow the point.
    fixed = "0." + String(static_cast<size_t>(-exponent - 1), '0') + mantissa;
  }
  // A tie goes to the fixed form: 1200000 and 1.2e+06 both take seven characters.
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
  // A lone sign or point is refused, while "5." and ".5" pass.
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    // Looks ahead with `j`, so that an 'e' without digits stays outside the number: "2ex" reads as
    // 2.
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '-' || text[j] == '+')) ++j;
    if (j < text.size() && isDigit(text[j])) {
      while (j < text.size() && isDigit(text[j])) ++j;
      i = j;
    }
  }
  // The digits without the point, and the power of ten they are scaled by.
  String digitText;
  long scale = 0;
  size_t j = negative ? 1 : 0;
  bool fraction = false;
  for (; j < i && (isDigit(text[j]) || text[j] == '.'); ++j) {
    if (text[j] == '.') {
      fraction = true;
    } else {
      digitText += text[j];
      // "12.50e3" gives the digits 1250 and scale -2, which the exponent then raises to 1: 12500.
      if (fraction) --scale;
    }
  }
  if (j < i) {  // an exponent: saturated far beyond any double's range
    ++j;
    const bool negativeExponent = text[j] == '-';
    if (text[j] == '-' || text[j] == '+') ++j;
    long power = 0;
    // Stops growing at nine digits, which a 32-bit long still holds.
    for (; j < i; ++j) power = power < 100000000 ? power * 10 + (text[j] - '0') : power;
    scale += negativeExponent ? -power : power;
  }
  double read = 0;
  if (!nearestDouble(digitText, scale, read)) return false;  // beyond the range of a double: left unchanged
  if (negative) read = -read;
  value = read;
  return true;
}

}  // namespace palisade
