#include "lib/exact_decimal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace palisade {

namespace {

// An unsigned integer of any size, 32 bits a limb, least significant first,
// without leading zero limbs.
class BigNumber {
 public:
  explicit BigNumber(uint64_t value = 0) {
    while (value) {
      limbs_.push_back(static_cast<uint32_t>(value));
      value >>= 32;
    }
  }

  bool isZero() const { return limbs_.empty(); }

  size_t bitLength() const {
    if (limbs_.empty()) return 0;
    size_t bits = 32 * (limbs_.size() - 1);
    for (uint32_t top = limbs_.back(); top; top >>= 1) ++bits;
    return bits;
  }

  void multiplyAdd(uint32_t factor, uint32_t addend) {
    uint64_t carry = addend;
    for (uint32_t& limb : limbs_) {
      const uint64_t product = uint64_t(limb) * factor + carry;
      limb = static_cast<uint32_t>(product);
      carry = product >> 32;
    }
    if (carry) limbs_.push_back(static_cast<uint32_t>(carry));
    trim();
  }

  void multiplyByPowerOf(uint32_t base, long count) {
    // The largest power of 5 or 10 that fits a limb, then the rest.
    const uint32_t chunk = base == 5 ? 1220703125u : 1000000000u;  // 5^13, 10^9
    const long perChunk = base == 5 ? 13 : 9;
    for (; count >= perChunk; count -= perChunk) multiplyAdd(chunk, 0);
    uint32_t rest = 1;
    for (; count > 0; --count) rest *= base;
    multiplyAdd(rest, 0);
  }

  void shiftLeft(size_t bits) {
    if (limbs_.empty() || bits == 0) return;
    const size_t whole = bits / 32, part = bits % 32;
    if (part) {
      uint32_t carry = 0;
      for (uint32_t& limb : limbs_) {
        const uint32_t next = limb >> (32 - part);
        limb = (limb << part) | carry;
        carry = next;
      }
      if (carry) limbs_.push_back(carry);
    }
    limbs_.insert(limbs_.begin(), whole, 0);
  }

  void shiftRightOne() {
    for (size_t i = 0; i < limbs_.size(); ++i)
      limbs_[i] = (limbs_[i] >> 1) | (i + 1 < limbs_.size() ? limbs_[i + 1] << 31 : 0);
    trim();
  }

  // Divides by a limb; returns the remainder.
  uint32_t divide(uint32_t divisor) {
    uint64_t remainder = 0;
    for (size_t i = limbs_.size(); i-- > 0;) {
      const uint64_t current = (remainder << 32) | limbs_[i];
      limbs_[i] = static_cast<uint32_t>(current / divisor);
      remainder = current % divisor;
    }
    trim();
    return static_cast<uint32_t>(remainder);
  }

  friend int compare(const BigNumber& a, const BigNumber& b) {
    if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
    for (size_t i = a.limbs_.size(); i-- > 0;)
      if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
    return 0;
  }

  // this -= other, where other <= this.
  void subtract(const BigNumber& other) {
    int64_t borrow = 0;
    for (size_t i = 0; i < limbs_.size(); ++i) {
      int64_t difference = int64_t(limbs_[i]) - borrow - (i < other.limbs_.size() ? int64_t(other.limbs_[i]) : 0);
      borrow = difference < 0;
      limbs_[i] = static_cast<uint32_t>(difference + (borrow << 32));
    }
    trim();
  }

  std::string decimal() const {
    if (limbs_.empty()) return "0";
    BigNumber rest = *this;
    std::string reversed;
    while (!rest.isZero()) {
      uint32_t group = rest.divide(1000000000u);
      for (int i = 0; i < 9; ++i, group /= 10) reversed += static_cast<char>('0' + group % 10);
    }
    while (reversed.size() > 1 && reversed.back() == '0') reversed.pop_back();  // leading zeros
    return std::string(reversed.rbegin(), reversed.rend());
  }

 private:
  void trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }

  std::vector<uint32_t> limbs_;
};

// floor(numerator / denominator) for a quotient below 2^63, and whether the
// remainder is below, at or above half the denominator (-1, 0, 1).
uint64_t divideRounding(BigNumber numerator, BigNumber denominator, int& half) {
  uint64_t quotient = 0;
  denominator.shiftLeft(62);
  for (int bit = 62; bit >= 0; --bit) {
    if (compare(numerator, denominator) >= 0) {
      numerator.subtract(denominator);
      quotient |= uint64_t(1) << bit;
    }
    if (bit > 0) denominator.shiftRightOne();
  }
  numerator.shiftLeft(1);
  half = compare(numerator, denominator);
  return quotient;
}

// The exact decimal value of mantissa x 2^exponent.
DecimalDigits exactDigitsOf(uint64_t mantissa, int exponent) {
  DecimalDigits result;
  if (mantissa == 0) return result;
  BigNumber number(mantissa);
  if (exponent >= 0) {
    number.shiftLeft(static_cast<size_t>(exponent));
  } else {
    number.multiplyByPowerOf(5, -exponent);  // mantissa / 2^n = mantissa x 5^n / 10^n
  }
  result.digits = number.decimal();
  result.point = static_cast<int>(result.digits.size()) + (exponent < 0 ? exponent : 0);
  while (result.digits.size() > 1 && result.digits.back() == '0') result.digits.pop_back();
  return result;
}

// Compares two non-zero decimal numbers.
int compareDigits(const DecimalDigits& a, const DecimalDigits& b) {
  if (a.point != b.point) return a.point < b.point ? -1 : 1;
  const size_t length = std::max(a.digits.size(), b.digits.size());
  for (size_t i = 0; i < length; ++i) {
    const char x = i < a.digits.size() ? a.digits[i] : '0', y = i < b.digits.size() ? b.digits[i] : '0';
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

void splitDouble(double value, uint64_t& mantissa, int& exponent, bool& lowerGapHalf) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  mantissa = bits & ((uint64_t(1) << 52) - 1);
  lowerGapHalf = biased > 1 && mantissa == 0;  // a power of two: the double below is nearer
  if (biased) mantissa |= uint64_t(1) << 52;
  exponent = (biased ? biased : 1) - 1075;  // value = mantissa x 2^exponent
}

}  // namespace

DecimalDigits exactDigits(double value) {
  uint64_t mantissa;
  int exponent;
  bool lowerGapHalf;
  splitDouble(value, mantissa, exponent, lowerGapHalf);
  return exactDigitsOf(mantissa, exponent);
}

DecimalDigits shortestDigits(double value) {
  uint64_t mantissa;
  int exponent;
  bool lowerGapHalf;
  splitDouble(value, mantissa, exponent, lowerGapHalf);
  const DecimalDigits exact = exactDigitsOf(mantissa, exponent);
  // Digits read back as `value` when they lie between the midpoints to the
  // neighbouring doubles; on a midpoint, when the mantissa is even.
  const DecimalDigits high = exactDigitsOf(2 * mantissa + 1, exponent - 1);
  const DecimalDigits low =
      lowerGapHalf ? exactDigitsOf(4 * mantissa - 1, exponent - 2) : exactDigitsOf(2 * mantissa - 1, exponent - 1);
  const bool even = (mantissa & 1) == 0;
  DecimalDigits digits;
  for (int count = 1; count <= 17; ++count) {
    digits = roundDigits(exact, count);
    const int above = compareDigits(digits, low), below = compareDigits(digits, high);
    if ((above > 0 || (above == 0 && even)) && (below < 0 || (below == 0 && even))) break;
  }
  return digits;
}

DecimalDigits roundDigits(const DecimalDigits& number, int keep) {
  DecimalDigits result;
  const std::string& digits = number.digits;
  if (digits == "0") return result;
  if (keep < 0) return result;
  if (static_cast<size_t>(keep) >= digits.size()) return number;
  bool up;
  const char next = digits[static_cast<size_t>(keep)];
  if (next != '5') {
    up = next > '5';
  } else if (digits.find_first_not_of('0', static_cast<size_t>(keep) + 1) != std::string::npos) {
    up = true;
  } else {
    // A tie: to the even neighbour.
    up = keep > 0 && (digits[static_cast<size_t>(keep) - 1] - '0') % 2 == 1;
  }
  std::string kept = digits.substr(0, static_cast<size_t>(keep));
  int point = number.point;
  if (up) {
    size_t i = kept.size();
    while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
    if (i == 0) {
      kept.insert(kept.begin(), '1');
      ++point;
    } else {
      ++kept[i - 1];
    }
  }
  while (!kept.empty() && kept.back() == '0') kept.pop_back();
  if (kept.empty()) return result;
  result.digits = kept;
  result.point = point;
  return result;
}

bool nearestDouble(std::string_view digits, long exponent, double& value) {
  size_t first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) {
    value = 0;
    return true;
  }
  digits.remove_prefix(first);
  // Beyond 800 digits only whether anything follows matters: every number
  // halfway between two doubles has fewer significant digits, so a trailing
  // 1 in place of the rest rounds the same way.
  constexpr size_t kKeptDigits = 800;
  std::string kept(digits.substr(0, kKeptDigits));
  if (digits.size() > kKeptDigits) {
    const bool more = digits.find_first_not_of('0', kKeptDigits) != std::string_view::npos;
    exponent += static_cast<long>(digits.size() - kKeptDigits);
    if (more) {
      kept += '1';
      --exponent;
    }
  }
  // value = kept x 10^exponent lies in [10^(magnitude-1), 10^magnitude).
  const long magnitude = static_cast<long>(kept.size()) + exponent;
  if (magnitude > 310) return false;
  if (magnitude < -330) return false;

  BigNumber numerator, denominator(1);
  for (char c : kept) numerator.multiplyAdd(10, static_cast<uint32_t>(c - '0'));
  if (exponent >= 0) {
    numerator.multiplyByPowerOf(10, exponent);
  } else {
    denominator.multiplyByPowerOf(10, -exponent);
  }
  // Find the binary exponent e with 2^52 <= value / 2^e < 2^53, no lower
  // than that of the smallest subnormal.
  long binary = static_cast<long>(numerator.bitLength()) - static_cast<long>(denominator.bitLength()) - 53;
  for (;;) {
    if (binary < -1074) binary = -1074;
    BigNumber top = numerator, bottom = denominator;
    if (binary < 0) {
      top.shiftLeft(static_cast<size_t>(-binary));
    } else {
      bottom.shiftLeft(static_cast<size_t>(binary));
    }
    int half = 0;
    uint64_t quotient = divideRounding(top, bottom, half);
    if (quotient >= (uint64_t(1) << 53)) {
      ++binary;
      continue;
    }
    if (quotient < (uint64_t(1) << 52) && binary > -1074) {
      --binary;
      continue;
    }
    if (half > 0 || (half == 0 && (quotient & 1))) ++quotient;
    if (quotient == (uint64_t(1) << 53)) {
      quotient >>= 1;
      ++binary;
    }
    if (quotient == 0) return false;                      // below half the smallest subnormal
    if (binary + 52 > 1023) return false;                  // beyond the largest double
    value = std::ldexp(static_cast<double>(quotient), static_cast<int>(binary));
    return true;
  }
}

}  // namespace palisade
