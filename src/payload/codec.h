// The payload codec: the 32-bit XOR mask, the additive checksum and the LZ
// decompressor shared by the setup data, the archive blocks and the
// executable check. The compressor for the same format is in compress.h.
#pragma once

#include <cstdint>
#include <string_view>

#include "lib/text.h"

namespace palisade {

// Start value of every checksum; the builder and the installer must agree on it.
constexpr uint32_t kChecksumStart = 0x5A17C0DE;
// First word of a compressed image.
constexpr uint32_t kCompressedMagic = 0x9EC72BA1;

// XORs each whole little-endian word with `key`, then the (at most three)
// remaining bytes with the key's low, second and third byte. Applying it twice
// restores the data. Any length, 0 included.
void mask(String& data, uint32_t key);

// Wrapping 32-bit sum: kChecksumStart, plus every whole little-endian word,
// plus each remaining byte as a signed 8-bit value, plus the length.
// A null pointer or a length below 1 gives kChecksumStart.
uint32_t checksum(const void* data, int64_t length);
uint32_t checksum(const String& data);
// The range is clipped to the string: a start beyond the end becomes the end,
// a length beyond the end becomes what remains.
uint32_t checksum(const String& data, int64_t start, int64_t length);

// The same checksum over bytes that arrive in pieces: after any split of the
// input, value() equals checksum() of the pieces joined.
class ChecksumStream {
 public:
  void add(const void* data, int64_t length);
  void add(std::string_view bytes) { add(bytes.data(), int64_t(bytes.size())); }
  uint32_t value() const;
  int64_t length() const { return length_; }

 private:
  uint32_t sum_ = kChecksumStart;  // whole words so far
  int64_t length_ = 0;
  uint8_t tail_[4] = {};           // bytes of a word not yet whole
  int tailBytes_ = 0;
};

// Expands a compressed image (magic, decompressed length, token stream).
// true: `data` now holds the decompressed bytes. false: the image is not
// valid and `data` is left exactly as it was.
bool decompress(String& data);

// Expands the compressed image `image` into the front of `buffer`: returns
// the decompressed length, or -1 when the image is not valid. The buffer's
// bytes are reused: it grows when it is too small (never beyond the
// decompressed length) and is never shrunk, so one buffer kept from image to
// image pays for its memory once. Bytes past the returned length, and all of
// them after a failure, are unspecified. `image` may lie anywhere (a mapped
// file, say) but not in `buffer`.
int64_t decompressInto(std::string_view image, String& buffer);

// decompress() takes the fastest decoder the processor runs; with `yes` it
// takes the one for every processor, so that tests can check both on one
// machine. The output is the same either way.
void usePortableDecoderOnly(bool yes);

}  // namespace palisade
