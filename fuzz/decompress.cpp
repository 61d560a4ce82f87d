// The decompressor over arbitrary bytes, and the compressor's round trip of
// the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "payload/codec.h"
#include "payload/compress.h"
#include "fuzz_input.h"

using namespace palisade;
using fuzzing::check;

namespace {

// A valid stream may expand a few bytes into up to 2 GiB (a byte run's count
// is a 32-bit field), which is correct behaviour but more memory than the
// fuzzer allows; images that declare more than this are not decoded.
constexpr int32_t kMaxDeclared = 1 << 24;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const String input(fuzzing::inputText(data, size));

  int32_t declared = -1;
  if (size >= 8) std::memcpy(&declared, data + 4, 4);
  if (declared <= kMaxDeclared) {
    String decoded = input;
    if (decompress(decoded)) {
      check(declared >= 0 && decoded.size() == size_t(declared));
    } else {
      check(decoded == input);  // a failed decode leaves its input alone
    }
  }

  // Whatever the bytes, compressing and decompressing gives them back. The
  // level comes from the first byte so that every level gets its share.
  int level = size > 0 ? 1 + data[0] % 9 : 6;
  String packed = compress(input, level);
  check(decompress(packed));
  check(packed == input);
  return 0;
}
