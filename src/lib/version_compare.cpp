#include "lib/version_compare.h"

#include <cstdint>
#include <vector>

namespace palisade {

namespace {

struct Version {
  std::vector<uint64_t> numbers;
  unsigned char suffix = 0;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

Version readVersion(std::string_view text) {
  Version version;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (isDigit(c)) {
      uint64_t number = 0;
      // Very long runs saturate instead of wrapping around.
      for (; i < text.size() && isDigit(text[i]); ++i) {
        const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
        number = number > (UINT64_MAX - digit) / 10 ? UINT64_MAX : number * 10 + digit;
      }
      version.numbers.push_back(number);
      continue;
    }
    if (c == '.' && version.numbers.empty()) version.numbers.push_back(0);
    if (isLetter(c)) version.suffix = static_cast<unsigned char>(c);
    ++i;
  }
  return version;
}

}  // namespace

int compareVersions(std::string_view a, std::string_view b) {
  const Version left = readVersion(a);
  const Version right = readVersion(b);
  const size_t shared = left.numbers.size() < right.numbers.size() ? left.numbers.size() : right.numbers.size();
  for (size_t i = 0; i < shared; ++i) {
    if (left.numbers[i] != right.numbers[i]) return left.numbers[i] < right.numbers[i] ? -1 : 1;
  }
  if (left.numbers.size() != right.numbers.size()) return left.numbers.size() < right.numbers.size() ? -1 : 1;
  if (left.suffix != right.suffix) return left.suffix < right.suffix ? -1 : 1;
  return 0;
}

}  // namespace palisade
