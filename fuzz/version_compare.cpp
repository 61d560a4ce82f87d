// Version texts over arbitrary bytes (they come from the version resources of
// files on the machine and from the setup data): no fault, the comparison is
// an order, and the normal form is stable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lib/version_compare.h"
#include "fuzz_input.h"

using namespace palisade;
using fuzzing::check;

namespace {

int sign(int value) { return (value > 0) - (value < 0); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzzing::inputText(data, size);
  // Two texts split at the first 0 byte; without one, the two halves.
  const bool hasZero = input.find('\0') != std::string_view::npos;
  std::string_view rest = input;
  const std::string_view a = hasZero ? fuzzing::nextField(rest, '\0') : input.substr(0, input.size() / 2);
  const std::string_view b = hasZero ? rest : input.substr(input.size() / 2);

  check(compareVersions(a, a) == 0);
  check(sign(compareVersions(a, b)) == -sign(compareVersions(b, a)));

  const String normal = normalizeFileVersion(a);
  check(normalizeFileVersion(normal) == normal);
  check(normal.empty() == isBlankText(a));
  return 0;
}
