// The decompressor over arbitrary bytes, and the compressor's round trip of
// the same bytes.
#include <algorithm>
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

// The format read one bit at a time, with no shortcuts: what decompress()
// must agree with, byte for byte and in every failure.
class PlainBits {
 public:
  PlainBits(const uint8_t* data, size_t size) : data_(data), bits_(uint64_t(size) * 8) {}
  uint64_t left() const { return bits_ - at_; }
  unsigned bit() {
    unsigned b = (data_[at_ / 8] >> (at_ % 8)) & 1;
    ++at_;
    return b;
  }
  bool field(unsigned width, uint64_t& value) {
    if (left() < width) return false;
    value = 0;
    for (unsigned i = 0; i < width; ++i) value |= uint64_t(bit()) << i;
    return true;
  }
  // A prefix of ones ended by a 0, then a field of base + step * ones bits
  // (at most 32); two bits at least must be left at the start.
  bool num(unsigned base, unsigned step, uint64_t& value) {
    if (left() < 2) return false;
    uint64_t ones = 0;
    for (;;) {
      if (left() == 0) return false;
      if (bit() == 0) break;
      ++ones;
    }
    return field(unsigned(std::min<uint64_t>(32, base + step * ones)), value);
  }

 private:
  const uint8_t* data_;
  uint64_t bits_;
  uint64_t at_ = 64;  // after the magic and the length
};

bool plainDecompress(const String& image, String& out) {
  if (image.size() < 8) return false;
  uint32_t magic;
  int32_t declared;
  std::memcpy(&magic, image.data(), 4);
  std::memcpy(&declared, image.data() + 4, 4);
  if (magic != kCompressedMagic || declared < 0) return false;
  const uint64_t total = uint64_t(declared);
  PlainBits in(reinterpret_cast<const uint8_t*>(image.data()), image.size());
  out.clear();
  while (out.size() < total) {
    const uint64_t room = total - out.size();
    if (in.left() == 0) return false;
    if (in.bit() == 0) {
      uint64_t n;
      if (!in.num(2, 2, n)) return false;
      if (in.left() / 8 < n + 1 || n + 1 > room) return false;
      for (uint64_t i = 0; i <= n; ++i) {
        uint64_t byte;
        in.field(8, byte);
        out += char(byte);
      }
      continue;
    }
    if (in.left() == 0) return false;
    if (in.bit() == 1) {
      uint64_t value, c;
      if (!in.field(8, value) || !in.num(1, 1, c) || c + 3 > room) return false;
      out.append(size_t(c + 3), char(value));
      continue;
    }
    uint64_t l, d;
    if (!in.num(2, 1, l) || !in.num(12, 2, d)) return false;
    const uint64_t length = l + 4, distance = d + 4;
    if (distance > out.size() || length > distance || length > room) return false;
    const size_t from = out.size() - size_t(distance);
    for (uint64_t i = 0; i < length; ++i) out += out[from + size_t(i)];
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const String input(fuzzing::inputText(data, size));

  int32_t declared = -1;
  if (size >= 8) std::memcpy(&declared, data + 4, 4);
  if (declared <= kMaxDeclared) {
    String expected;
    const bool plainOk = plainDecompress(input, expected);
    // The decoder of this processor, then the one for every processor.
    for (bool portable : {false, true}) {
      usePortableDecoderOnly(portable);
      String decoded = input;
      const bool ok = decompress(decoded);
      check(ok == plainOk);
      if (ok) {
        check(decoded == expected);
      } else {
        check(decoded == input);  // a failed decode leaves its input alone
      }
      // Straight from the fuzzer's own bytes (nothing readable past their
      // end, as at the end of a mapped file) into a buffer kept from input to
      // input, as the archive reader keeps one from block to block: the same
      // verdict and bytes.
      static String reused;
      const int64_t length = decompressInto(fuzzing::inputText(data, size), reused);
      check((length >= 0) == plainOk);
      if (length >= 0) check(std::string_view(reused).substr(0, size_t(length)) == expected);
    }
    usePortableDecoderOnly(false);
  }

  // Whatever the bytes, compressing and decompressing gives them back. The
  // level comes from the first byte so that every level gets its share.
  int level = size > 0 ? 1 + data[0] % 9 : 6;
  String packed = compress(input, level);
  check(decompress(packed));
  check(packed == input);
  return 0;
}
