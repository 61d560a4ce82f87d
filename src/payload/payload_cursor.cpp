/*
 * Decodes little-endian words, 0-terminated text and counted byte runs from memory by moving one
 * position forward, with nextInt built on nextWord and nextBytes on nextView, so that the bounds
 * checks and the failure mark stay in the functions underneath.
 */
#include "payload/payload_cursor.h"

#include <cstring>

namespace palisade {

bool PayloadCursor::nextWord(uint32_t& value) {
  if (remaining() < 4) {
    failed_ = true;
    return false;
  }
  const auto* p = reinterpret_cast<const uint8_t*>(bytes_.data()) + position_;
  value = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
          (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
  position_ += 4;
  return true;
}

bool PayloadCursor::nextInt(int32_t& value) {
  uint32_t word = 0;
  if (!nextWord(word)) return false;
  value = static_cast<int32_t>(word);
  return true;
}

bool PayloadCursor::nextText(String& text) {
  const char* start = bytes_.data() + position_;
  const void* end = std::memchr(start, 0, static_cast<size_t>(remaining()));
  if (!end) {
    failed_ = true;
    return false;
  }
  size_t length = static_cast<size_t>(static_cast<const char*>(end) - start);
  text.assign(start, length);
  // The extra 1 steps over the terminator: "ab" at position 0 has length 2 and moves the position
  // to 3, and an empty text still moves it by 1.
  position_ += static_cast<int64_t>(length) + 1;
  return true;
}

bool PayloadCursor::nextView(int64_t n, std::string_view& out) {
  if (n < 0 || n > remaining()) {
    failed_ = true;
    return false;
  }
  out = bytes_.substr(static_cast<size_t>(position_), static_cast<size_t>(n));
  position_ += n;
  return true;
}

bool PayloadCursor::nextBytes(int64_t n, String& out) {
  std::string_view view;
  if (!nextView(n, view)) return false;
  out.assign(view);
  return true;
}

}  // namespace palisade
