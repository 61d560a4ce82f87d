// Match finders of the compressor (compress.cpp): hash chains for the
// greedy and lazy levels, a binary tree for the optimal parse. A back
// reference may not overlap what it writes, so every candidate is cut to its
// own distance.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "payload/words.h"

namespace palisade::lz {

// The shortest back reference, and the shortest byte run.
constexpr unsigned kMinMatch = 4;
constexpr unsigned kMinRun = 3;

// Common prefix of a and b, at most `limit` bytes.
inline size_t commonLength(const uint8_t* a, const uint8_t* b, size_t limit) {
  size_t n = 0;
  while (limit - n >= 8) {
    uint64_t diff = load64(a + n) ^ load64(b + n);
    if (diff != 0) return n + (std::countr_zero(diff) >> 3);
    n += 8;
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

// Bytes equal to p[0] from p on, at most `limit`.
inline size_t runLength(const uint8_t* p, size_t limit) {
  if (limit < 2 || p[1] != p[0]) return limit == 0 ? 0 : 1;
  uint64_t pattern = 0x0101010101010101ull * p[0];
  size_t n = 0;
  while (limit - n >= 8) {
    uint64_t diff = load64(p + n) ^ pattern;
    if (diff != 0) return n + (std::countr_zero(diff) >> 3);
    n += 8;
  }
  while (n < limit && p[n] == p[0]) ++n;
  return n;
}

struct Candidate {
  uint32_t length;    // 0: none
  uint32_t distance;
};

// Bytes that repeat with a short period (UTF-16 text, fill patterns) match
// their nearest copy only as far as the period, since a copy may not overlap
// itself. Any multiple of the period back holds the same bytes, so doubling
// the distance doubles the copy, as far back as the repetition goes.
// Returns length 0 when the bytes at `pos` do not repeat at `period`.
Candidate periodicMatch(const uint8_t* data, size_t pos, size_t limit, size_t period, size_t maxDistance);

// Hash chains over 4-byte prefixes. The chain links live in a ring as long
// as the window, so a link older than the window is recognised and ends the
// walk. Tables are sized down to small inputs.
class HashChains {
 public:
  HashChains(const uint8_t* data, size_t size, unsigned windowBits);

  // Inserts every position before `to` not inserted yet, each exactly once
  // (a second insert would link a position to itself). With `sparse`, or
  // inside a long byte run whose positions all hash alike and only crowd the
  // chains, a long span keeps just its first and last few positions.
  void advance(size_t to, bool sparse = false);

  // The longest match at `pos` over at most `depth` links, up to `limit`
  // bytes; stops early at `nice`. Length 0 when none reaches kMinMatch.
  Candidate longest(size_t pos, unsigned depth, size_t limit, size_t nice) const;

 private:
  uint32_t hash(size_t pos) const { return (load32(data_ + pos) * 2654435761u) >> hashShift_; }
  void insert(size_t pos);

  const uint8_t* data_;
  size_t size_;
  size_t next_ = 0;  // first position not inserted
  unsigned hashShift_;
  size_t window_;
  std::vector<uint32_t> head_;  // position + 1 per hash; 0 is empty
  std::vector<uint32_t> prev_;  // the next older position + 1 with the same hash
};

// A binary tree of the window's positions ordered by the bytes that follow
// them, rooted per 4-byte hash. Each insertion walks from the root to the
// place of the new position and meets the candidates that share the longest
// prefixes on the way, so every improvement in match length is found in a
// few dozen steps. The tree is rebuilt around each new position; a node
// whose match reaches `nice` bytes is replaced by the new one.
class BinaryTree {
 public:
  BinaryTree(const uint8_t* data, size_t size, unsigned windowBits, unsigned depth, size_t nice);

  // Inserts `pos` (the next position not inserted) and lists every
  // improvement in length, shortest first, each cut to its own distance:
  // for lengths up to out[k].length, out[k].distance is the nearest source.
  // Lengths stop at `nice` unless a repetition makes them longer.
  void matches(size_t pos, std::vector<Candidate>& out);

  // Inserts the positions before `to` not inserted yet. Inside a long byte
  // run only the last few go in: the rest add nothing a byte run cannot do.
  void advance(size_t to);

 private:
  uint32_t hash(size_t pos) const { return (load32(data_ + pos) * 2654435761u) >> hashShift_; }
  void walk(size_t pos, std::vector<Candidate>* out);

  const uint8_t* data_;
  size_t size_;
  unsigned depth_;
  size_t nice_;
  size_t next_ = 0;     // first position not inserted
  size_t nearest_ = 0;  // distance of the last walk's first candidate
  unsigned hashShift_;
  size_t window_;
  std::vector<uint32_t> head_;      // root position + 1 per hash; 0 is empty
  std::vector<uint32_t> children_;  // per ring slot: below, above (position + 1)
};

}  // namespace palisade::lz
