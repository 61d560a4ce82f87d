#include "payload/match_finder.h"

#include <algorithm>

namespace palisade::lz {

namespace {

struct TableSizes {
  unsigned hashShift;
  size_t window;
};

// Hash table and ring sizes: as large as the level asks, as small as the
// input allows.
TableSizes tableSizes(size_t size, unsigned windowBits) {
  unsigned sizeBits = size <= 1 ? 1 : unsigned(std::bit_width(size - 1));
  unsigned hashBits = std::clamp(sizeBits, 10u, 20u);
  unsigned ringBits = std::min(windowBits, std::max(sizeBits, 10u));
  return {32 - hashBits, size_t(1) << ringBits};
}

}  // namespace

Candidate periodicMatch(const uint8_t* data, size_t pos, size_t limit, size_t period, size_t maxDistance) {
  Candidate best{0, 0};
  for (size_t distance = period; distance != 0 && distance <= pos && distance <= maxDistance; distance *= 2) {
    size_t cap = std::min(limit, distance);
    size_t length = commonLength(data + pos - distance, data + pos, cap);
    if (distance >= kMinMatch && length > best.length) best = {uint32_t(length), uint32_t(distance)};
    // Farther multiples help only while the copy is cut by its distance.
    if (length < cap || cap == limit) break;
  }
  return best;
}

// ---------------------------------------------------------------- hash chains

HashChains::HashChains(const uint8_t* data, size_t size, unsigned windowBits) : data_(data), size_(size) {
  TableSizes sizes = tableSizes(size, windowBits);
  hashShift_ = sizes.hashShift;
  window_ = sizes.window;
  head_.assign(size_t(1) << (32 - hashShift_), 0);
  prev_.assign(window_, 0);
}

void HashChains::insert(size_t pos) {
  if (size_ - pos < kMinMatch) return;
  uint32_t& head = head_[hash(pos)];
  prev_[pos & (window_ - 1)] = head;
  head = uint32_t(pos + 1);
}

void HashChains::advance(size_t to, bool sparse) {
  size_t from = next_;
  if (to <= from) return;
  if (to - from > 32 && (sparse || runLength(data_ + from, to - from) > 32)) {
    for (size_t i = from; i < from + 4; ++i) insert(i);
    from = to - 16;
  }
  for (size_t i = from; i < to; ++i) insert(i);
  next_ = to;
}

Candidate HashChains::longest(size_t pos, unsigned depth, size_t limit, size_t nice) const {
  Candidate best{0, 0};
  if (limit < kMinMatch) return best;
  const uint8_t* cur = data_ + pos;
  uint32_t next = head_[hash(pos)];
  size_t bestLength = kMinMatch - 1;
  size_t nearest = 0;
  while (next != 0 && depth-- > 0) {
    size_t cand = next - 1;
    size_t distance = pos - cand;
    if (distance > window_ - 1 || cand >= pos) break;
    next = prev_[cand & (window_ - 1)];
    if (nearest == 0) nearest = distance;
    if (distance < kMinMatch) continue;
    size_t cap = std::min(limit, distance);
    if (cap <= bestLength) continue;
    if (cur[bestLength] != data_[cand + bestLength]) continue;
    size_t length = commonLength(data_ + cand, cur, cap);
    if (length > bestLength) {
      bestLength = length;
      best = {uint32_t(length), uint32_t(distance)};
      if (length >= nice) break;
    }
  }
  // A match cut short by its own distance repeats with that period; short
  // of that, the nearest candidate may be a period too short to copy from.
  size_t period = best.length != 0 && best.length == best.distance && bestLength < limit ? best.distance
                  : bestLength < nice                                                    ? nearest
                                                                                         : 0;
  if (period != 0) {
    Candidate periodic = periodicMatch(data_, pos, limit, period, window_ - 1);
    if (periodic.length > bestLength) best = periodic;
  }
  return best;
}

// ---------------------------------------------------------------- binary tree

BinaryTree::BinaryTree(const uint8_t* data, size_t size, unsigned windowBits, unsigned depth, size_t nice)
    : data_(data), size_(size), depth_(depth), nice_(nice) {
  TableSizes sizes = tableSizes(size, windowBits);
  hashShift_ = sizes.hashShift;
  window_ = sizes.window;
  head_.assign(size_t(1) << (32 - hashShift_), 0);
  children_.assign(2 * window_, 0);
}

void BinaryTree::matches(size_t pos, std::vector<Candidate>& out) {
  out.clear();
  walk(pos, &out);
  next_ = pos + 1;
  // The tree keeps one position of a run of identical strings, so inside a
  // repetition it offers only the nearest copy: try its multiples. A match
  // cut short by its own distance repeats with that period.
  size_t longest = out.empty() ? kMinMatch - 1 : out.back().length;
  size_t period = !out.empty() && longest == out.back().distance && longest < size_ - pos ? longest
                  : longest < nice_                                                     ? nearest_
                                                                                        : 0;
  if (period != 0) {
    Candidate periodic = periodicMatch(data_, pos, size_ - pos, period, window_ - 1);
    if (periodic.length > longest) out.push_back(periodic);
  }
}

void BinaryTree::advance(size_t to) {
  size_t from = next_;
  if (to <= from) return;
  if (to - from > 32 && runLength(data_ + from, to - from) > 32) from = to - 16;
  for (size_t i = from; i < to; ++i) walk(i, nullptr);
  next_ = to;
}

void BinaryTree::walk(size_t pos, std::vector<Candidate>* out) {
  nearest_ = 0;
  size_t avail = size_ - pos;
  if (avail < kMinMatch) return;
  size_t limit = std::min(avail, nice_);
  const uint8_t* cur = data_ + pos;
  uint32_t& root = head_[hash(pos)];
  uint32_t node = root;
  root = uint32_t(pos + 1);
  // Slots still to fill: the subtree of strings above the new one and the
  // subtree of those below it, and how much each side is known to share.
  uint32_t* above = &children_[2 * (pos & (window_ - 1)) + 1];
  uint32_t* below = &children_[2 * (pos & (window_ - 1))];
  size_t aboveLength = 0, belowLength = 0;
  size_t best = kMinMatch - 1;
  for (unsigned steps = depth_;; --steps) {
    if (node == 0 || steps == 0 || pos - (node - 1) >= window_) {
      *above = *below = 0;
      return;
    }
    size_t cand = node - 1;
    size_t distance = pos - cand;
    if (nearest_ == 0) nearest_ = distance;
    uint32_t* pair = &children_[2 * (cand & (window_ - 1))];
    const uint8_t* other = data_ + cand;
    size_t length = std::min(aboveLength, belowLength);
    length += commonLength(other + length, cur + length, limit - length);
    if (out != nullptr) {
      size_t usable = std::min(length, distance);
      if (usable > best) {
        best = usable;
        out->push_back({uint32_t(usable), uint32_t(distance)});
      }
    }
    if (length == limit) {
      // Same as the new position as far as the tree looks: it takes over.
      *below = pair[0];
      *above = pair[1];
      return;
    }
    if (other[length] < cur[length]) {
      *below = node;
      below = &pair[1];
      node = *below;
      belowLength = length;
    } else {
      *above = node;
      above = &pair[0];
      node = *above;
      aboveLength = length;
    }
  }
}

}  // namespace palisade::lz
