#include "payload/codec.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "payload/words.h"

namespace palisade {

namespace {

// Reads the token stream from the lowest bit of each byte up. `buf` holds
// `count` unread bits at its bottom; bits above them are either zero or the
// low bits of the byte at `next_`, so refilling by OR is always exact.
class BitReader {
 public:
  BitReader(const uint8_t* begin, const uint8_t* end) : begin_(begin), next_(begin), end_(end) {}

  // Afterwards at least 49 bits are buffered, or every bit left is.
  void refill() {
    if (end_ - next_ >= 8) {
      buf |= load64(next_) << count;
      next_ += (63 - count) >> 3;
      count |= 56;
    } else {
      while (count <= 48 && next_ < end_) {
        buf |= uint64_t(*next_++) << count;
        count += 8;
      }
    }
  }

  void consume(unsigned bits) {
    buf >>= bits;
    count -= bits;
  }

  uint64_t remaining() const { return count + uint64_t(end_ - next_) * 8; }
  uint64_t position() const { return uint64_t(next_ - begin_) * 8 - count; }

  void seek(uint64_t bit) {
    next_ = begin_ + bit / 8;
    buf = 0;
    count = 0;
    refill();
    consume(unsigned(bit % 8));
  }

  const uint8_t* bytes() const { return begin_; }
  const uint8_t* end() const { return end_; }
  const uint8_t* next() const { return next_; }

  // Takes over the state of a reader that worked on copies of the fields.
  void resume(uint64_t newBuf, unsigned newCount, const uint8_t* newNext) {
    buf = newBuf;
    count = newCount;
    next_ = newNext;
  }

  // num(base, step): a unary prefix of 1 bits, each widening the field by
  // `step`, ended by a 0 bit; then a field of base + step * ones bits (at
  // most 32). At least two bits must be left before the prefix, and the
  // field must fit in what is left.
  template <unsigned base, unsigned step>
  bool readNum(uint64_t& value) {
    // Refills only when needed: they cost more than the short fields do.
    if (count < 32) refill();
    if (count < 2) return false;  // after a refill, fewer than 2 buffered means fewer than 2 left
    unsigned ones = unsigned(std::countr_one(buf));
    uint64_t width;
    if (ones < count) {
      consume(ones + 1);
      width = base + uint64_t(step) * ones;
    } else {
      // A prefix longer than the buffered bits: count it across refills.
      // When the input ends inside it, the missing bits read as 0 and the
      // field read below fails.
      uint64_t total = 0;
      for (;;) {
        unsigned run = unsigned(std::countr_one(buf));
        if (run < count) {
          total += run;
          consume(run + 1);
          break;
        }
        total += count;
        consume(count);
        refill();
        if (count == 0) break;
      }
      width = base + uint64_t(step) * total;
    }
    if (width > 32) width = 32;
    if (count < width) {
      refill();
      if (count < width) return false;  // buffered bits are all that is left
    }
    value = buf & ((uint64_t(1) << width) - 1);
    consume(unsigned(width));
    return true;
  }

  uint64_t buf = 0;
  unsigned count = 0;

 private:
  const uint8_t* begin_;
  const uint8_t* next_;
  const uint8_t* end_;
};

// The output of one decode, written into a caller's buffer. Writes stay
// inside the current size, which is what the buffer already holds (a buffer
// reused from image to image) or grows geometrically, never past the
// decompressed length (see decompressInto()).
class Output {
 public:
  Output(String& text, uint64_t limit, uint64_t initial) : text_(text), limit_(limit) {
    if (text_.size() < std::min(limit, initial)) text_.resize(size_t(std::min(limit, initial)));
    take();
  }

  // Makes room for `n` more bytes after `pos`; false when they would pass
  // the decompressed length.
  bool room(uint64_t pos, uint64_t n) {
    if (n > limit_ - pos) return false;
    if (pos + n > size_) grow(pos + n);
    return true;
  }

  uint8_t* base() const { return base_; }
  uint64_t size() const { return size_; }

 private:
  void grow(uint64_t need) {
    uint64_t next = std::max<uint64_t>(need, uint64_t(size_) * 2);
    text_.resize(size_t(std::min(next, limit_)));
    take();
  }
  // The usable size never passes the decompressed length, even when the
  // buffer is larger: the decoder's spills stay within it.
  void take() {
    base_ = reinterpret_cast<uint8_t*>(text_.data());
    size_ = std::min<uint64_t>(text_.size(), limit_);
  }

  String& text_;
  uint8_t* base_;
  uint64_t size_;
  uint64_t limit_;
};

// Copies `len` bytes of the bit stream at bit `pos`, byte-aligned or not,
// to `dst` (room already made; the stream holds at least 8 * len bits there).
void copyBits(const uint8_t* stream, const uint8_t* streamEnd, uint64_t pos, uint8_t* dst,
              uint64_t len, uint8_t* dstEnd) {
  const uint8_t* src = stream + pos / 8;
  unsigned shift = unsigned(pos % 8);
  if (shift == 0) {
    std::memcpy(dst, src, size_t(len));
    return;
  }
  uint64_t i = 0;
  while (len - i >= 8 && streamEnd - (src + i) >= 9 && dstEnd - (dst + i) >= 8) {
    store64(dst + i, (load64(src + i) >> shift) | (uint64_t(src[i + 8]) << (64 - shift)));
    i += 8;
  }
  for (; i < len; ++i) dst[i] = uint8_t((src[i] >> shift) | (src[i + 1] << (8 - shift)));
}

inline void copy16(uint8_t* dst, const uint8_t* src) {
  uint8_t chunk[16];
  std::memcpy(chunk, src, 16);
  std::memcpy(dst, chunk, 16);
}

// The state of the reader while decoding in bulk, in locals the compiler
// can keep in registers.
struct BulkBits {
  uint64_t buf;
  unsigned count;
  const uint8_t* next;

  // Afterwards at least 56 bits are buffered; 8 bytes at `next` must be
  // readable and `count` below 64.
  [[gnu::always_inline]] void refill() {
    buf |= load64(next) << count;
    next += (63 - count) >> 3;
    count |= 56;
  }
  [[gnu::always_inline]] void consume(unsigned bits) {
    buf >>= bits;
    count -= bits;
  }
};

[[gnu::always_inline]] inline uint64_t lowBits(uint64_t value, unsigned width) {
  return value & ((uint64_t(1) << width) - 1);
}

// The bulk of a stream is decoded token by token while at least
// kInputMargin bytes of input lie ahead of the reader and kOutputMargin bytes
// of output room lie ahead of `pos`: refills then need no end test, every
// bit a token reads is a real input bit, and copies may store whole words
// past their end into output not yet produced. A token outside these bounds
// (a long prefix or count, a copy too long for the room, a fault) is left
// unread, the reader just before it, for the careful decoder, which gives it
// the same result. Returns the new output position.
constexpr ptrdiff_t kInputMargin = 32;
constexpr uint64_t kOutputMargin = 32;

[[gnu::always_inline]] inline uint64_t decodeBulkBody(BitReader& reader, uint8_t* const base, const uint64_t size,
                                                      uint64_t pos) {
  const uint8_t* const begin = reader.bytes();
  const uint8_t* const end = reader.end();
  if (end - begin < kInputMargin || size < kOutputMargin) return pos;
  // A token refills at most twice, each time moving on at most 7 bytes,
  // so its 8-byte loads stay inside the input.
  const uint8_t* const lastStart = end - kInputMargin;
  const uint64_t lastPos = size - kOutputMargin;
  BulkBits bits{reader.buf, reader.count, reader.next()};

  while (bits.next <= lastStart && pos <= lastPos) {
    bits.refill();
    uint8_t* const dst = base + pos;
    if ((bits.buf & 1) == 0) {
      // Literal run: num(2, 2) + 1 bytes. Up to three prefix ones (256
      // bytes) here; the header then takes at most 13 bits.
      const uint64_t t = bits.buf >> 1;
      const unsigned ones = unsigned(std::countr_one(t));
      if (ones > 3) break;
      const unsigned width = 2 + 2 * ones;
      const uint64_t len = lowBits(t >> (ones + 1), width) + 1;
      const unsigned head = 1 + ones + 1 + width;
      if (head + 8 * len <= 56) {
        // Already buffered; the 8-byte store spills into room.
        store64(dst, bits.buf >> head);
        bits.consume(head + unsigned(8 * len));
        pos += len;
        continue;
      }
      if (len <= 7) {
        bits.consume(head);
        bits.refill();
        store64(dst, bits.buf);
        bits.consume(unsigned(8 * len));
        pos += len;
        continue;
      }
      // Longer runs come straight from the stream, 8 bytes a step from two
      // overlapping loads (exact for every shift, 0 included); the last step
      // may spill up to 7 bytes past the run.
      const uint64_t at = uint64_t(bits.next - begin) * 8 - bits.count + head;
      const uint8_t* const src = begin + at / 8;
      if (len > size - pos - 8 || end - src < ptrdiff_t(len) + 16) break;
      const unsigned shift = unsigned(at % 8);
      for (uint64_t i = 0; i < len; i += 8)
        store64(dst + i, (load64(src + i) >> shift) | (load64(src + i + 1) << (8 - shift)));
      const uint64_t after = at + 8 * len;
      bits.next = begin + after / 8;
      bits.buf = load64(bits.next) >> (after % 8);
      bits.count = 56 - unsigned(after % 8);
      bits.next += 7;
      pos += len;
      continue;
    }
    if ((bits.buf & 2) == 0) {
      // Back reference: num(2, 1) + 4 bytes from num(12, 2) + 4 back. The
      // length takes at most 19 bits with up to seven prefix ones; the
      // distance is read from a copy of the state, so nothing is taken
      // until the whole token is known to be good.
      const uint64_t t = bits.buf >> 2;
      const unsigned lengthOnes = unsigned(std::countr_one(t));
      if (lengthOnes > 7) break;
      const unsigned lengthWidth = 2 + lengthOnes;
      const uint64_t len = lowBits(t >> (lengthOnes + 1), lengthWidth) + 4;
      BulkBits d = bits;
      d.consume(2 + lengthOnes + 1 + lengthWidth);
      // Ten ones make the field 32 bits, the widest there is: 43 bits in
      // all, nearly always buffered already.
      if (d.count < 43) d.refill();
      const unsigned distanceOnes = unsigned(std::countr_one(d.buf));
      if (distanceOnes > 10) break;
      const unsigned distanceWidth = 12 + 2 * distanceOnes;
      const uint64_t distance = lowBits(d.buf >> (distanceOnes + 1), distanceWidth) + 4;
      if (distance > pos || len > distance || len > size - pos - 16) break;
      d.consume(distanceOnes + 1 + distanceWidth);
      bits = d;
      // 32 bytes whatever the length (room for them is left at `lastPos`),
      // both loads before the stores, then 16-byte steps: the source never
      // overlaps the bytes copied, so a spill past `len` lands in output
      // not yet produced.
      const uint8_t* const src = dst - distance;
      uint8_t head[32];
      std::memcpy(head, src, 32);
      std::memcpy(dst, head, 32);
      for (uint64_t i = 32; i < len; i += 16) copy16(dst + i, src + i);
      pos += len;
      continue;
    }
    // Byte run: an 8-bit value repeated num(1, 1) + 3 times, at most 52
    // bits with up to twenty prefix ones.
    const uint8_t value = uint8_t(bits.buf >> 2);
    const uint64_t t = bits.buf >> 10;
    const unsigned ones = unsigned(std::countr_one(t));
    if (ones > 20) break;
    const unsigned width = 1 + ones;
    const uint64_t len = lowBits(t >> (ones + 1), width) + 3;
    if (len > size - pos) break;
    bits.consume(10 + ones + 1 + width);
    std::memset(dst, value, size_t(len));
    pos += len;
  }
  reader.resume(bits.buf, bits.count, bits.next);
  return pos;
}

// The body twice on x86_64: for every processor, and with the BMI2 shifts
// (no flag updates, any register as the count) for those that have them,
// nearly every one made since 2013. The bulk decoder is mostly a chain of
// variable shifts.
bool portableDecoderOnly = false;

[[gnu::noinline]] uint64_t decodeBulkPortable(BitReader& reader, uint8_t* base, uint64_t size, uint64_t pos) {
  return decodeBulkBody(reader, base, size, pos);
}

#if defined(__x86_64__)
[[gnu::noinline, gnu::target("bmi2")]] uint64_t decodeBulkBmi2(BitReader& reader, uint8_t* base, uint64_t size,
                                                               uint64_t pos) {
  return decodeBulkBody(reader, base, size, pos);
}

bool haveBmi2() {
  static const bool have = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("bmi2") != 0;
  }();
  return have;
}
#endif

uint64_t decodeBulk(BitReader& reader, uint8_t* base, uint64_t size, uint64_t pos) {
#if defined(__x86_64__)
  if (!portableDecoderOnly && haveBmi2()) return decodeBulkBmi2(reader, base, size, pos);
#endif
  return decodeBulkPortable(reader, base, size, pos);
}

}  // namespace

void mask(String& data, uint32_t key) {
  uint8_t* p = reinterpret_cast<uint8_t*>(data.data());
  size_t n = data.size();
  uint64_t key2 = uint64_t(key) | (uint64_t(key) << 32);
  size_t i = 0;
  for (; n - i >= 8; i += 8) store64(p + i, load64(p + i) ^ key2);
  if (n - i >= 4) {
    uint32_t w = load32(p + i) ^ key;
    std::memcpy(p + i, &w, 4);
    i += 4;
  }
  for (unsigned k = 0; i < n; ++i, ++k) p[i] ^= uint8_t(key >> (8 * k));
}

namespace {

// Four words added at once: a vector register where the target has one,
// four plain additions where it has not.
typedef uint32_t Words4 __attribute__((vector_size(16)));

// The wrapping sum of `words` little-endian words at `p`.
uint32_t sumWords(const uint8_t* p, uint64_t words) {
  // Four independent sums of four lanes each, 64 bytes a step, keep the
  // loop at the speed of the loads.
  Words4 a = {}, b = {}, c = {}, d = {};
  uint64_t w = 0;
  for (; words - w >= 16; w += 16) {
    Words4 x0, x1, x2, x3;
    std::memcpy(&x0, p + w * 4, 16);
    std::memcpy(&x1, p + w * 4 + 16, 16);
    std::memcpy(&x2, p + w * 4 + 32, 16);
    std::memcpy(&x3, p + w * 4 + 48, 16);
    a += x0;
    b += x1;
    c += x2;
    d += x3;
  }
  a += b + c + d;
  uint32_t sum = a[0] + a[1] + a[2] + a[3];
  for (; w < words; ++w) sum += load32(p + w * 4);
  return sum;
}

// The bytes after the last whole word count as signed values.
uint32_t sumTail(const uint8_t* p, uint64_t n) {
  uint32_t sum = 0;
  for (uint64_t i = 0; i < n; ++i) sum += uint32_t(int32_t(int8_t(p[i])));
  return sum;
}

}  // namespace

uint32_t checksum(const void* data, int64_t length) {
  if (data == nullptr || length < 1) return kChecksumStart;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint64_t n = uint64_t(length);
  uint64_t words = n / 4;
  return kChecksumStart + sumWords(p, words) + sumTail(p + words * 4, n % 4) + uint32_t(n);
}

void ChecksumStream::add(const void* data, int64_t length) {
  if (data == nullptr || length < 1) return;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint64_t n = uint64_t(length);
  length_ += length;
  if (tailBytes_ > 0) {
    while (tailBytes_ < 4 && n > 0) {
      tail_[tailBytes_++] = *p++;
      --n;
    }
    if (tailBytes_ < 4) return;
    sum_ += load32(tail_);
    tailBytes_ = 0;
  }
  uint64_t words = n / 4;
  sum_ += sumWords(p, words);
  tailBytes_ = int(n % 4);
  std::memcpy(tail_, p + words * 4, size_t(tailBytes_));
}

uint32_t ChecksumStream::value() const {
  return sum_ + sumTail(tail_, uint64_t(tailBytes_)) + uint32_t(uint64_t(length_));
}

uint32_t checksum(const String& data) { return checksum(data.data(), int64_t(data.size())); }

uint32_t checksum(const String& data, int64_t start, int64_t length) {
  int64_t size = int64_t(data.size());
  // A start before the string would read outside it: it counts from 0.
  start = std::clamp<int64_t>(start, 0, size);
  length = std::min(length, size - start);
  return checksum(data.data() + start, length);
}

void usePortableDecoderOnly(bool yes) { portableDecoderOnly = yes; }

int64_t decompressInto(std::string_view image, String& buffer) {
  // The header is two whole words; a shorter input cannot hold D.
  if (image.size() < 8) return -1;
  const uint8_t* in = reinterpret_cast<const uint8_t*>(image.data());
  if (load32(in) != kCompressedMagic) return -1;
  int32_t declared = int32_t(load32(in + 4));
  if (declared < 0) return -1;
  const uint64_t total = uint64_t(declared);

  // The output is reserved in full only when the input could plausibly
  // expand to it; a small input claiming a huge length starts smaller and
  // grows as it really produces bytes, so a hostile header cannot make us
  // allocate gigabytes before the stream fails.
  const uint64_t initial = std::max<uint64_t>(uint64_t(1) << 16, uint64_t(image.size()) * 8);
  Output out(buffer, total, initial);
  BitReader bits(in, in + image.size());
  bits.seek(64);

  uint64_t pos = 0;
  while (pos < total) {
    pos = decodeBulk(bits, out.base(), out.size(), pos);
    if (pos == total) break;
    bits.refill();
    if (bits.count == 0) return -1;  // the token bit reads 0: a literal run with no bits for its count
    if ((bits.buf & 1) == 0) {
      // Literal run of n + 1 bytes, 8 bits each from the stream.
      bits.consume(1);
      uint64_t n;
      if (!bits.readNum<2, 2>(n)) return -1;
      uint64_t len = n + 1;
      if (bits.remaining() / 8 < len) return -1;
      if (!out.room(pos, len)) return -1;
      uint8_t* dst = out.base() + pos;
      if (len >= 16) {
        uint64_t at = bits.position();
        copyBits(bits.bytes(), bits.end(), at, dst, len, out.base() + out.size());
        bits.seek(at + len * 8);
      } else {
        uint64_t left = len;
        while (left > 0) {
          bits.refill();
          unsigned take = unsigned(std::min<uint64_t>(bits.count / 8, left));
          if (out.size() - (pos + (len - left)) >= 8) {
            store64(dst, bits.buf);
          } else {
            for (unsigned k = 0; k < take; ++k) dst[k] = uint8_t(bits.buf >> (8 * k));
          }
          bits.consume(take * 8);
          dst += take;
          left -= take;
        }
      }
      pos += len;
      continue;
    }
    if (bits.count < 2) return -1;  // the kind bit reads 0: a back reference with no bits left
    bool byteRun = (bits.buf & 2) != 0;
    bits.consume(2);
    if (byteRun) {
      // A byte repeated c + 3 times.
      bits.refill();
      if (bits.count < 8) return -1;
      uint8_t value = uint8_t(bits.buf);
      bits.consume(8);
      uint64_t c;
      if (!bits.readNum<1, 1>(c)) return -1;
      uint64_t len = c + 3;
      if (!out.room(pos, len)) return -1;
      std::memset(out.base() + pos, value, size_t(len));
      pos += len;
      continue;
    }
    // Back reference: L = l + 4 bytes from T = d + 4 bytes back, never
    // overlapping the bytes it writes.
    uint64_t l, d;
    if (!bits.readNum<2, 1>(l) || !bits.readNum<12, 2>(d)) return -1;
    uint64_t len = l + 4, distance = d + 4;
    if (distance > pos || len > distance) return -1;
    if (!out.room(pos, len)) return -1;
    uint8_t* dst = out.base() + pos;
    const uint8_t* src = dst - distance;
    if (out.size() - pos >= len + 16) {
      // Whole 16-byte steps may spill past the copy's end; the spill lands
      // in output not yet written and the source bytes all lie before `dst`.
      uint64_t i = 0;
      do {
        uint8_t chunk[16];
        std::memcpy(chunk, src + i, 16);
        std::memcpy(dst + i, chunk, 16);
        i += 16;
      } while (i < len);
    } else {
      std::memcpy(dst, src, size_t(len));
    }
    pos += len;
  }
  // Success only when the length matches exactly; the loop ends exactly at it.
  return int64_t(total);
}

bool decompress(String& data) {
  String decoded;
  const int64_t length = decompressInto(data, decoded);
  if (length < 0) return false;
  decoded.resize(size_t(length));
  data.swap(decoded);
  return true;
}

}  // namespace palisade
