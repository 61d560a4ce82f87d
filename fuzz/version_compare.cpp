// Version texts over arbitrary bytes (they come from the version resources of
// files on the machine and from the setup data): no fault, the comparison is
// an order, and the normal form is stable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lib/version_compare.h"

using namespace palisade;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

int sign(int value) { return (value > 0) - (value < 0); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Two texts split at the first 0 byte (or the middle).
  size_t cut = input.find('\0');
  if (cut == std::string_view::npos) cut = input.size() / 2;
  const std::string_view a = input.substr(0, cut);
  const std::string_view b = input.substr(cut < input.size() ? cut + 1 : cut);

  check(compareVersions(a, a) == 0);
  check(sign(compareVersions(a, b)) == -sign(compareVersions(b, a)));

  const String normal = normalizeFileVersion(a);
  check(normalizeFileVersion(normal) == normal);
  check(normal.empty() == isBlankText(a));
  return 0;
}
