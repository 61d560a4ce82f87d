// A read cursor over bytes in memory: the payload header and the archive
// records are read with it. Every read is bounded: a read that would run past
// the end fails, leaves the position where it was and makes failed() true.
#pragma once

#include <cstdint>
#include <string_view>

#include "lib/text.h"

namespace palisade {

class PayloadCursor {
 public:
  explicit PayloadCursor(std::string_view bytes) : bytes_(bytes) {}

  // The next little-endian 32-bit word.
  bool nextWord(uint32_t& value);
  bool nextInt(int32_t& value);
  // The text up to the next 0 byte; the terminator is consumed. Fails when
  // there is no terminator before the end.
  bool nextText(String& text);
  // The next n bytes (n >= 0), copied or as a view into the cursor's bytes.
  bool nextBytes(int64_t n, String& out);
  bool nextView(int64_t n, std::string_view& out);

  int64_t position() const { return position_; }
  int64_t remaining() const { return static_cast<int64_t>(bytes_.size()) - position_; }
  bool failed() const { return failed_; }

 private:
  std::string_view bytes_;
  int64_t position_ = 0;
  bool failed_ = false;
};

}  // namespace palisade
