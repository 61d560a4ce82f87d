// Exact conversions between doubles and decimal digits, for the runtime's
// own number formatting: the digits a double holds exactly, rounded as printf
// rounds them, and the double nearest to a decimal text, as strtod finds it.
// Exact big-number arithmetic rather than the C library's, whose
// conversion code would add about 40 KB to the executable.
#pragma once

#include <string>
#include <string_view>

namespace palisade {

// A non-negative decimal number: 0.digits x 10^point. Digits have no leading
// zero; zero is the digits "0" with point 1.
struct DecimalDigits {
  std::string digits = "0";
  int point = 1;
};

// The exact decimal value of a finite double's magnitude.
DecimalDigits exactDigits(double value);

// The fewest significant digits that read back as the finite, non-zero
// `value` (its magnitude), the nearest such digits where several would.
DecimalDigits shortestDigits(double value);

// Keeps the digits before position `keep` (counted from the first digit; it
// may be zero or negative), rounding to nearest with ties to even as printf
// does. The result may gain a digit ("999" -> "1000", point + 1).
DecimalDigits roundDigits(const DecimalDigits& number, int keep);

// The double nearest to digits x 10^exponent (digits only '0'-'9', not
// empty), ties to even. False when that is beyond the largest double, or
// zero although a digit is not.
bool nearestDouble(std::string_view digits, long exponent, double& value);

}  // namespace palisade
