/*
 * Turns a flat byte buffer into numbers, texts and blobs, and builds such buffers. The readers
 * share one position; every fixed-width number goes through read, while texts and blobs are copied
 * straight out of the buffer. The writers append to one string. No field carries a type tag, so
 * fields must be read in the order and widths in which they were written.
 */
#include "payload/memory_stream.h"

#include <cstring>
#include <limits>

namespace palisade {

namespace {

template <typename T>
T fromLittleEndian(const uint8_t* bytes) {
  T value = 0;
  // The cast to T comes before the shift because the upper bytes of a 64-bit value would not fit
  // in an int. Bytes 34 12 (hex) give 0x1234.
  for (size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(bytes[i]) << (8 * i);
  return value;
}

template <typename T>
void appendLittleEndian(String& out, T value) {
  for (size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

bool MemoryStream::read(void* bytes, size_t n) {
  const size_t available = remaining();
  const size_t taken = n < available ? n : available;
  if (taken) std::memcpy(bytes, buffer_.data() + position_, taken);
  // The number readers ignore the result and pass uninitialised arrays, so this fill is what
  // defines their value: readU32 with only 05 01 left gives 0x0105, or 261.
  if (taken < n) std::memset(static_cast<uint8_t*>(bytes) + taken, 0, n - taken);
  position_ += taken;
  return taken == n;
}

bool MemoryStream::readText(String& text) {
  const size_t end = buffer_.find('\0', position_);
  if (end == String::npos) {
    text.assign(buffer_, position_, String::npos);
    position_ = buffer_.size();
    return false;
  }
  text.assign(buffer_, position_, end - position_);
  position_ = end + 1;
  return true;
}

bool MemoryStream::readBlob(String& blob) {
  blob.clear();
  const int32_t length = readI32();
  // Tested before the cast to size_t, which would turn -1 into a huge length and move the position
  // to the end.
  if (length < 0) return false;
  const size_t n = static_cast<size_t>(length);
  if (n > remaining()) {
    position_ = buffer_.size();
    return false;
  }
  blob.assign(buffer_, position_, n);
  position_ += n;
  return true;
}

bool MemoryStream::readBytes(String& bytes, size_t n) {
  const size_t available = remaining();
  const size_t taken = n < available ? n : available;
  bytes.assign(buffer_, position_, taken);
  position_ += taken;
  return taken == n;
}

uint8_t MemoryStream::readU8() {
  uint8_t value = 0;
  read(&value, 1);
  return value;
}

uint16_t MemoryStream::readU16() {
  uint8_t bytes[2];
  read(bytes, sizeof bytes);
  return fromLittleEndian<uint16_t>(bytes);
}

uint32_t MemoryStream::readU32() {
  uint8_t bytes[4];
  read(bytes, sizeof bytes);
  return fromLittleEndian<uint32_t>(bytes);
}

int32_t MemoryStream::readI32() { return static_cast<int32_t>(readU32()); }

uint64_t MemoryStream::readU64() {
  uint8_t bytes[8];
  read(bytes, sizeof bytes);
  return fromLittleEndian<uint64_t>(bytes);
}

double MemoryStream::readF64() {
  const uint64_t bits = readU64();
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void MemoryStreamWriter::write(const void* bytes, size_t n) {
  data_.append(static_cast<const char*>(bytes), n);
}

void MemoryStreamWriter::writeU8(uint8_t value) { data_.push_back(static_cast<char>(value)); }
void MemoryStreamWriter::writeU16(uint16_t value) { appendLittleEndian(data_, value); }
void MemoryStreamWriter::writeU32(uint32_t value) { appendLittleEndian(data_, value); }
// Goes through uint32_t so that the shifts work on the bit pattern: -2 is stored as FE FF FF FF.
void MemoryStreamWriter::writeI32(int32_t value) { appendLittleEndian(data_, static_cast<uint32_t>(value)); }
void MemoryStreamWriter::writeU64(uint64_t value) { appendLittleEndian(data_, value); }

void MemoryStreamWriter::writeF64(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  writeU64(bits);
}

bool MemoryStreamWriter::writeText(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return false;
  data_.append(text);
  data_.push_back('\0');
  return true;
}

bool MemoryStreamWriter::writeBlob(std::string_view bytes) {
  // readBlob takes the length as signed, so a larger one would come back negative.
  if (bytes.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return false;
  writeI32(static_cast<int32_t>(bytes.size()));
  data_.append(bytes);
  return true;
}

}  // namespace palisade
