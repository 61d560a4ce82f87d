#include "payload/compress.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <vector>

#include "payload/codec.h"
#include "payload/match_finder.h"

namespace palisade {

namespace {

using lz::BinaryTree;
using lz::Candidate;
using lz::commonLength;
using lz::HashChains;
using lz::kMinMatch;
using lz::kMinRun;
using lz::periodicMatch;
using lz::runLength;

// ---------------------------------------------------------------- bit costs
//
// Token layout (bits in stream order, fields lowest bit first):
//   literal run   0, num(2,2) = count - 1, then the bytes
//   back reference 1 0, num(2,1) = length - 4, num(12,2) = distance - 4
//   byte run      1 1, the byte, num(1,1) = count - 3
// num(base, step): k one bits, a zero bit, then base + step * k bits (at most 32).

// Ones of the prefix of the num() field that holds `value`: the fewest that
// make the field wide enough (a field is at most 32 bits wide).
template <unsigned base, unsigned step>
constexpr unsigned numOnes(uint64_t value) {
  unsigned bits = std::min(32u, unsigned(std::bit_width(value)));
  return bits <= base ? 0 : (bits - base + step - 1) / step;
}

template <unsigned base, unsigned step>
constexpr unsigned numWidth(unsigned ones) {
  return std::min(32u, base + step * ones);
}

template <unsigned base, unsigned step>
constexpr unsigned numCost(uint64_t value) {
  unsigned ones = numOnes<base, step>(value);
  return ones + 1 + numWidth<base, step>(ones);
}

// Header bits of a literal run of `count` bytes (0 for none).
constexpr unsigned literalHeaderBits(uint64_t count) { return count == 0 ? 0 : 1 + numCost<2, 2>(count - 1); }
inline unsigned matchCost(uint64_t length, uint64_t distance) {
  return 2 + numCost<2, 1>(length - kMinMatch) + numCost<12, 2>(distance - 4);
}
inline unsigned runCost(uint64_t length) { return 2 + 8 + numCost<1, 1>(length - kMinRun); }

// ---------------------------------------------------------------- bit writer

class BitWriter {
 public:
  explicit BitWriter(String& out) : out_(out) {}

  // Up to 32 bits, lowest first.
  void put(uint64_t value, unsigned width) {
    acc_ |= (value & ((uint64_t(1) << width) - 1)) << count_;
    count_ += width;
    if (count_ >= 32) {
      char bytes[4];
      uint32_t word = uint32_t(acc_);
      std::memcpy(bytes, &word, 4);
      out_.append(bytes, 4);
      acc_ >>= 32;
      count_ -= 32;
    }
  }

  template <unsigned base, unsigned step>
  void putNum(uint64_t value) {
    unsigned ones = numOnes<base, step>(value);
    for (unsigned left = ones; left > 0;) {
      unsigned now = std::min(left, 32u);
      put((uint64_t(1) << now) - 1, now);
      left -= now;
    }
    put(0, 1);
    put(value, numWidth<base, step>(ones));
  }

  void flush() {
    while (count_ > 0) {
      out_.push_back(char(acc_ & 0xFF));
      acc_ >>= 8;
      count_ = count_ > 8 ? count_ - 8 : 0;
    }
  }

 private:
  String& out_;
  uint64_t acc_ = 0;
  unsigned count_ = 0;
};

// Turns parse decisions into tokens; literals are gathered into runs.
class Emitter {
 public:
  Emitter(const uint8_t* data, String& out) : data_(data), bits_(out) {}

  void literals(size_t pos, size_t count) {
    if (pending_ == 0) start_ = pos;
    pending_ += count;
  }
  void match(size_t length, size_t distance) {
    flushLiterals();
    bits_.put(1, 2);  // 1 then 0
    bits_.putNum<2, 1>(length - kMinMatch);
    bits_.putNum<12, 2>(distance - 4);
  }
  void run(uint8_t value, size_t length) {
    flushLiterals();
    bits_.put(3, 2);  // 1 then 1
    bits_.put(value, 8);
    bits_.putNum<1, 1>(length - kMinRun);
  }
  void finish() {
    flushLiterals();
    bits_.flush();
  }
  size_t pendingLiterals() const { return pending_; }

 private:
  void flushLiterals() {
    if (pending_ == 0) return;
    bits_.put(0, 1);
    bits_.putNum<2, 2>(pending_ - 1);
    const uint8_t* p = data_ + start_;
    size_t i = 0;
    for (; pending_ - i >= 4; i += 4) {
      uint32_t word;
      std::memcpy(&word, p + i, 4);
      bits_.put(word, 32);
    }
    for (; i < pending_; ++i) bits_.put(p[i], 8);
    pending_ = 0;
  }

  const uint8_t* data_;
  BitWriter bits_;
  size_t start_ = 0;
  size_t pending_ = 0;
};

// ---------------------------------------------------------------- levels

// The optimal parse prices steps shorter than its level's `nice`; matches
// and runs of `nice` bytes or more end its stretch and are taken as they are.
constexpr size_t kMaxNice = 256;

struct Level {
  unsigned depth;       // match-finder steps per position (chain links or tree nodes)
  unsigned lazy;        // positions looked ahead for a better match (0 = greedy)
  size_t nice;          // a match this long is taken without looking further
  unsigned windowBits;  // farthest distance kept in the chains
  bool optimal;         // parse by bit price instead of greedy/lazy
};

constexpr Level kLevels[9] = {
    {1, 0, 16, 20, false},    // 1: greedy, one probe
    {4, 0, 32, 20, false},    // 2: greedy
    {8, 1, 48, 21, false},    // 3: lazy
    {16, 1, 64, 22, false},   // 4: lazy
    {32, 1, 96, 22, false},   // 5: lazy
    {64, 2, 128, 22, false},  // 6: two-step lazy
    {8, 0, 32, 22, true},     // 7: optimal parse, binary tree
    {16, 0, 64, 23, true},    // 8: optimal parse, binary tree
    {256, 0, 256, 24, true},  // 9: optimal parse, binary tree, 16 MiB window
};
static_assert(std::all_of(std::begin(kLevels), std::end(kLevels),
                          [](const Level& level) { return !level.optimal || level.nice <= kMaxNice; }));

// Bits a token saves against sending its bytes as literals (positive: worth it).
inline long matchGain(size_t length, size_t distance) { return long(8 * length) - long(matchCost(length, distance)); }
inline long runGain(size_t length) { return long(8 * length) - long(runCost(length)); }

// The best token at `pos`: a byte run or a back reference. length 0: none
// worth taking. distance 0 marks a byte run.
struct Choice {
  size_t length = 0;
  size_t distance = 0;
  long gain = 0;
};

// Ending a literal run and starting a new one later costs a few bits, so a
// token must save at least this much to be taken.
constexpr long kMinGain = 4;

Choice bestAt(const HashChains& chains, const uint8_t* data, size_t size, size_t pos, const Level& level) {
  Choice choice;
  size_t limit = size - pos;
  size_t run = runLength(data + pos, limit);
  if (run >= kMinRun) {
    choice = {run, 0, runGain(run)};
    if (run >= level.nice) return choice;
  }
  Candidate m = chains.longest(pos, level.depth, limit, level.nice);
  if (m.length >= kMinMatch) {
    long gain = matchGain(m.length, m.distance);
    if (gain > choice.gain) choice = {m.length, m.distance, gain};
  }
  if (choice.gain < kMinGain) choice = Choice{};
  return choice;
}

void parseGreedy(const uint8_t* data, size_t size, const Level& level, Emitter& out) {
  HashChains chains(data, size, level.windowBits);
  size_t pos = 0;
  while (pos < size) {
    Choice here = bestAt(chains, data, size, pos, level);
    if (here.length == 0) {
      chains.advance(pos + 1);
      out.literals(pos, 1);
      ++pos;
      continue;
    }
    // Lazy evaluation: a better token one or two bytes on wins over this
    // one when it saves more than the literals it leaves behind.
    for (unsigned ahead = 0; ahead < level.lazy && here.length < level.nice && pos + 1 < size; ++ahead) {
      chains.advance(pos + 1);
      Choice next = bestAt(chains, data, size, pos + 1, level);
      if (next.length == 0 || next.gain - 9 <= here.gain) break;
      out.literals(pos, 1);
      ++pos;
      here = next;
    }
    if (here.distance == 0) {
      out.run(data[pos], here.length);
    } else {
      out.match(here.length, here.distance);
    }
    chains.advance(pos + here.length, level.depth <= 8);
    pos += here.length;
  }
}

// ---------------------------------------------------------------- optimal parse

// A literal run's header grows by 3 bits each time its count passes a power
// of 4: a run of groupLow(g)..groupHigh(g) bytes pays 4 + 3g bits.
constexpr unsigned kRunGroups = 8;  // runs of up to 4^8 bytes
constexpr size_t groupLow(unsigned g) { return g == 0 ? 1 : (size_t(1) << (2 * g)) + 1; }
constexpr size_t groupHigh(unsigned g) { return size_t(1) << (2 * g + 2); }
static_assert(literalHeaderBits(groupLow(0)) == 4 && literalHeaderBits(groupHigh(0)) == 4 &&
              literalHeaderBits(groupLow(3)) == 13 && literalHeaderBits(groupHigh(3)) == 13 &&
              literalHeaderBits(groupHigh(3) + 1) == 16 && literalHeaderBits(groupHigh(kRunGroups - 1)) == 25);

// Bits of a back reference's length field, by length.
struct LengthBits {
  uint8_t bits[kMaxNice + 1] = {};
  constexpr LengthBits() {
    for (size_t length = kMinMatch; length <= kMaxNice; ++length) bits[length] = uint8_t(numCost<2, 1>(length - kMinMatch));
  }
};
constexpr LengthBits kLengthBits;

// Shortest path over a stretch of positions with exact bit prices. Each
// position has two prices: `price`, of the cheapest path whose last step is a
// token (back reference or byte run) ending there, and `litPrice`, of the
// cheapest path ending there with a literal run. A literal run follows a
// token (two runs in a row cost more than one joined), so
//   litPrice[i] = min over j < i of price[j] + 8 (i - j) + header(i - j).
// The header is nondecreasing in the run's length, so a position j whose
// price[j] - 8 j is no lower than that of a later position never gives the
// minimum again: the rest form a stack, ascending in both, in which each
// header group's best is the first position inside its window.
// The stretch's first position continues the run still pending in the
// emitter. A stretch ends at kStretch positions or where a match or run of
// at least `nice` bytes starts; that token is then taken as it is.
void parseOptimal(const uint8_t* data, size_t size, const Level& level, Emitter& out) {
  constexpr size_t kStretch = size_t(1) << 15;
  static_assert(groupHigh(kRunGroups - 1) >= kStretch);
  constexpr uint32_t kInfinite = UINT32_MAX;
  const size_t nice = level.nice;
  BinaryTree tree(data, size, level.windowBits, level.depth, nice);
  struct Node {
    uint32_t price;     // last step a token; kInfinite: no such path
    uint32_t litPrice;  // last step a literal run
    uint32_t litStart;  // where that run starts
    uint32_t length : 31;         // of the token
    uint32_t afterLiterals : 1;  // the token follows a literal run
    uint32_t distance;  // 0: byte run
  };
  const size_t nodeCount = std::min(kStretch, size) + 1;
  std::vector<Node> nodes(nodeCount);
  struct Entry {
    uint32_t at;
    int32_t key;  // price[at] - 8 at
  };
  std::vector<Entry> stack(nodeCount);
  std::vector<Candidate> found;
  struct Step {
    uint32_t length;
    uint32_t distance;
    bool literal;
  };
  std::vector<Step> path;

  size_t start = 0;
  while (start < size) {
    size_t end = std::min(size, start + kStretch);
    size_t count = end - start;
    const uint64_t pending = out.pendingLiterals();
    const unsigned pendingHeader = literalHeaderBits(pending);
    nodes[0] = {0, kInfinite, 0, 0, 0, 0};
    size_t depth = 0;                // entries on the stack
    size_t first[kRunGroups] = {};  // per group: first entry not before its window
    // Steps are shorter than `nice` (longer ones end the stretch), so nodes
    // are made ready just that far ahead: a stretch cut short by a long
    // token then costs only what it covered.
    size_t ready = 0;
    size_t stop = count;  // where the stretch's path ends
    Choice forced;        // a long token taken at `stop`

    for (size_t j = 0;; ++j) {
      for (size_t reach = std::min(count, j + nice); ready < reach;) nodes[++ready].price = kInfinite;
      Node& here = nodes[j];
      if (j > 0) {
        // The token path one position back becomes a place to start a run.
        const Node& back = nodes[j - 1];
        if (j > 1 && back.price != kInfinite) {
          int32_t key = int32_t(back.price) - 8 * int32_t(j - 1);
          while (depth > 0 && stack[depth - 1].key >= key) --depth;
          stack[depth] = {uint32_t(j - 1), key};
          for (size_t& f : first) f = std::min(f, depth);
          ++depth;
        }
        // The cheapest literal run ending here: continuing the pending run
        // from the stretch's start, or a new one after a token.
        uint32_t best = uint32_t(8 * j + literalHeaderBits(pending + j) - pendingHeader);
        uint32_t from = 0;
        for (unsigned g = 0; g < kRunGroups && depth > 0 && j - stack[0].at >= groupLow(g); ++g) {
          size_t& f = first[g];
          while (f < depth && j - stack[f].at > groupHigh(g)) ++f;
          if (f == depth || j - stack[f].at < groupLow(g)) continue;
          uint32_t price = uint32_t(stack[f].key + 8 * int32_t(j)) + 4 + 3 * g;
          if (price < best) {
            best = price;
            from = stack[f].at;
          }
        }
        here.litPrice = best;
        here.litStart = from;
      }
      if (j == count) break;
      const bool afterLiterals = here.litPrice < here.price;
      const uint32_t base = afterLiterals ? here.litPrice : here.price;

      size_t pos = start + j;
      size_t limit = size - pos;
      size_t run = runLength(data + pos, limit);
      if (run >= nice) {
        forced = {run, 0, 0};
        stop = j;
        break;
      }
      tree.matches(pos, found);
      if (!found.empty() && found.back().length >= nice) {
        // The tree looks no further than `nice`: extend the match in full,
        // over multiples of its distance when it repeats with that period.
        Candidate full = periodicMatch(data, pos, limit, found.back().distance, pos);
        forced = {full.length, full.distance, 0};
        stop = j;
        break;
      }
      size_t room = count - j;  // steps must end inside the stretch
      if (run >= kMinRun) {
        size_t top = std::min(run, room);
        for (size_t length = kMinRun; length <= top; ++length) {
          uint32_t price = base + runCost(length);
          Node& to = nodes[j + length];
          if (price < to.price) {
            to.price = price;
            to.length = uint32_t(length);
            to.afterLiterals = afterLiterals;
            to.distance = 0;
          }
        }
      }
      size_t length = kMinMatch;
      for (const Candidate& c : found) {
        size_t top = std::min<size_t>(c.length, room);
        const uint32_t fixed = base + 2 + numCost<12, 2>(c.distance - 4);
        for (; length <= top; ++length) {
          uint32_t price = fixed + kLengthBits.bits[length];
          Node& to = nodes[j + length];
          if (price < to.price) {
            to.price = price;
            to.length = uint32_t(length);
            to.afterLiterals = afterLiterals;
            to.distance = c.distance;
          }
        }
      }
    }

    // Walk back from `stop` and emit the steps in order.
    path.clear();
    bool literal = nodes[stop].litPrice < nodes[stop].price;
    for (size_t j = stop; j > 0;) {
      const Node& node = nodes[j];
      if (literal) {
        path.push_back({uint32_t(j - node.litStart), 0, true});
        j = node.litStart;
        literal = false;
      } else {
        path.push_back({node.length, node.distance, false});
        literal = node.afterLiterals;
        j -= node.length;
      }
    }
    size_t pos = start;
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      if (it->literal) {
        out.literals(pos, it->length);
      } else if (it->distance != 0) {
        out.match(it->length, it->distance);
      } else {
        out.run(data[pos], it->length);
      }
      pos += it->length;
    }
    start += stop;
    if (forced.length != 0) {
      if (forced.distance == 0) {
        out.run(data[start], forced.length);
      } else {
        out.match(forced.length, forced.distance);
      }
      tree.advance(start + forced.length);
      start += forced.length;
    }
  }
}

}  // namespace

String compress(std::string_view input, int level) {
  String image;
  // The decompressed length is a signed 32-bit field.
  if (input.size() > size_t(INT32_MAX)) return image;
  const Level& params = kLevels[std::clamp(level, 1, 9) - 1];
  const uint8_t* data = reinterpret_cast<const uint8_t*>(input.data());
  size_t size = input.size();

  image.reserve(size + size / 8 + 16);
  uint32_t header[2] = {kCompressedMagic, uint32_t(size)};
  image.append(reinterpret_cast<const char*>(header), sizeof header);

  Emitter out(data, image);
  if (params.optimal) {
    parseOptimal(data, size, params, out);
  } else {
    parseGreedy(data, size, params, out);
  }
  out.finish();
  return image;
}

}  // namespace palisade
