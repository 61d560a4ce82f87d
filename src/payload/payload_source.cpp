/*
 * Serves bounded reads and in-place views from memory, or from a window that shifts the offset and
 * passes the request on to its base source.
 */
#include "payload/payload_source.h"

#include <cstring>

namespace palisade {

bool MemorySource::readAt(int64_t offset, void* buffer, int64_t length) {
  int64_t size = static_cast<int64_t>(bytes_.size());
  // Comparing the length with what is left after the offset avoids a sum that could overflow. An
  // empty range at the very end is still accepted.
  if (offset < 0 || length < 0 || offset > size || length > size - offset) return false;
  if (length > 0) std::memcpy(buffer, bytes_.data() + offset, static_cast<size_t>(length));
  return true;
}

const char* MemorySource::viewAt(int64_t offset, int64_t length) {
  int64_t size = static_cast<int64_t>(bytes_.size());
  if (offset < 0 || length < 0 || offset > size || length > size - offset) return nullptr;
  return bytes_.data() + offset;
}

const char* WindowSource::viewAt(int64_t offset, int64_t length) {
  if (offset < 0 || length < 0 || offset > length_ || length > length_ - offset) return nullptr;
  return base_.viewAt(offset_ + offset, length);
}

bool WindowSource::readAt(int64_t offset, void* buffer, int64_t length) {
  if (offset < 0 || length < 0 || offset > length_ || length > length_ - offset) return false;
  return base_.readAt(offset_ + offset, buffer, length);
}

}  // namespace palisade
