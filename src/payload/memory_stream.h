// A byte buffer with a read position, and its writing counterpart.
//
// The reader never fails hard: a read that runs past the end copies what is
// left, fills the rest of the destination with zero bytes and leaves the
// position at the end. Callers that need to know look at the return value;
// the setup-data reader relies on its end mark to catch a short stream.
// All numbers are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lib/text.h"

namespace palisade {

class MemoryStream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(String buffer) : buffer_(std::move(buffer)) {}

  // The whole buffer, independent of the position (the checksum of the
  // setup data is taken over it). The mutable form lets the decoder work in
  // place before anything is read.
  const String& buffer() const { return buffer_; }
  String& buffer() { return buffer_; }

  size_t position() const { return position_; }
  size_t remaining() const { return buffer_.size() - position_; }
  bool atEnd() const { return position_ >= buffer_.size(); }

  // Copies n bytes; true when all n were available. When not, the bytes that
  // were left are copied, the rest of `bytes` is zeroed and the position is
  // at the end.
  bool read(void* bytes, size_t n);

  // A text up to and excluding the next 0 byte, which is consumed. At the end
  // of the buffer without a terminator: what was left, and false.
  bool readText(String& text);

  // A 32-bit length n, then n bytes. A negative n, or n bytes that run past
  // the end, leave `blob` empty and return false (the position is then at the
  // end for a length past it, after the length word for a negative one).
  bool readBlob(String& blob);

  // n raw bytes into `bytes`. Past the end only the bytes that are left are
  // kept (never an allocation larger than the buffer); false then.
  bool readBytes(String& bytes, size_t n);

  uint8_t readU8();
  uint16_t readU16();
  uint32_t readU32();
  int32_t readI32();
  uint64_t readU64();
  double readF64();

 private:
  String buffer_;
  size_t position_ = 0;
};

// Builds a buffer in the format MemoryStream reads.
class MemoryStreamWriter {
 public:
  void write(const void* bytes, size_t n);
  void writeU8(uint8_t value);
  void writeU16(uint16_t value);
  void writeU32(uint32_t value);
  void writeI32(int32_t value);
  void writeU64(uint64_t value);
  void writeF64(double value);
  // A text and its 0 terminator; false (nothing written) when the text itself
  // holds a 0 byte, which would cut it short when read.
  bool writeText(std::string_view text);
  // A 32-bit length and the bytes; false (nothing written) above 2^31 - 1 bytes.
  bool writeBlob(std::string_view bytes);

  const String& data() const { return data_; }
  String take() { return std::move(data_); }

 private:
  String data_;
};

}  // namespace palisade
