// Little-endian words at any byte position. The formats are little-endian
// and so is every target of this program, so a word is a plain copy.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace palisade {

static_assert(std::endian::native == std::endian::little, "little-endian targets only");

inline uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline uint64_t load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

inline void store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

}  // namespace palisade
