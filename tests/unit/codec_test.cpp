#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "payload/codec.h"
#include "payload/compress.h"

namespace palisade {
namespace {

// A compressed image from a header and a token stream written as '0'/'1'
// characters in stream order (spaces ignored), so that bit-level cases read
// the way the format is described.
String image(int32_t declared, const std::string& bits, uint32_t magic = kCompressedMagic) {
  String out(8, '\0');
  std::memcpy(out.data(), &magic, 4);
  std::memcpy(out.data() + 4, &declared, 4);
  unsigned n = 0;
  for (char c : bits) {
    if (c == ' ') continue;
    if (n % 8 == 0) out.push_back('\0');
    if (c == '1') out.back() = char(uint8_t(out.back()) | (1u << (n % 8)));
    ++n;
  }
  return out;
}

// The bits of a `width`-bit field, lowest first.
std::string field(uint64_t value, unsigned width) {
  std::string bits;
  for (unsigned i = 0; i < width; ++i) bits += ((value >> i) & 1) ? '1' : '0';
  return bits;
}

const std::string kA = field(0x41, 8);
const std::string kBlank = field(0x20, 8);

// num(base, step) with the fewest prefix ones that hold `value`.
std::string num(unsigned base, unsigned step, uint64_t value) {
  unsigned ones = 0;
  while (base + step * ones < 32 && (value >> (base + step * ones)) != 0) ++ones;
  return std::string(ones, '1') + "0" + field(value, std::min(32u, base + step * ones));
}
std::string literals(const std::string& text) {
  std::string bits = "0" + num(2, 2, text.size() - 1);
  for (char c : text) bits += field(uint8_t(c), 8);
  return bits;
}
std::string reference(uint64_t length, uint64_t distance) {
  return "10" + num(2, 1, length - 4) + num(12, 2, distance - 4);
}
std::string byteRun(uint8_t value, uint64_t count) { return "11" + field(value, 8) + num(1, 1, count - 3); }

// num(base, step) with `extra` more prefix ones than it needs, up to the
// 32-bit field: the same value, a longer code (the format allows it).
std::string wideNum(unsigned base, unsigned step, uint64_t value, unsigned extra) {
  std::string minimal = num(base, step, value);
  unsigned ones = unsigned(minimal.find('0')) + extra;
  return std::string(ones, '1') + "0" + field(value, std::min(32u, base + step * ones));
}

// Runs `check` with the decoder decompress() takes on this machine, then
// with the one for every processor.
template <typename Fn>
void withEachDecoder(Fn check) {
  for (bool portable : {false, true}) {
    SCOPED_TRACE(portable ? "portable decoder" : "decoder of this processor");
    usePortableDecoderOnly(portable);
    check();
  }
  usePortableDecoderOnly(false);
}

// A token stream built together with the bytes it stands for.
struct Stream {
  std::string bits;
  String out;

  void literals(const String& text, unsigned extra = 0) {
    bits += "0" + wideNum(2, 2, text.size() - 1, extra);
    for (char c : text) bits += field(uint8_t(c), 8);
    out += text;
  }
  void run(uint8_t value, uint64_t count, unsigned extra = 0) {
    bits += "11" + field(value, 8) + wideNum(1, 1, count - 3, extra);
    out += String(size_t(count), char(value));
  }
  void reference(uint64_t length, uint64_t distance, unsigned extraLength = 0, unsigned extraDistance = 0) {
    bits += "10" + wideNum(2, 1, length - 4, extraLength) + wideNum(12, 2, distance - 4, extraDistance);
    const size_t from = out.size() - size_t(distance);
    for (uint64_t i = 0; i < length; ++i) out += out[from + size_t(i)];
  }
  String image() const { return palisade::image(int32_t(out.size()), bits); }
};

struct DecodeCase {
  const char* name;
  int32_t declared;
  std::string bits;  // padded with 0 bits to whole bytes
  bool ok;
  String expected;  // when ok
};

class DecodeBits : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeBits, DecodesOrFailsUntouched) {
  const DecodeCase& c = GetParam();
  String data = image(c.declared, c.bits);
  const String before = data;
  bool ok = decompress(data);
  EXPECT_EQ(ok, c.ok);
  if (c.ok) {
    EXPECT_EQ(data, c.expected);
  } else {
    EXPECT_EQ(data, before) << "a failed decode must leave its input as it was";
  }
}

// The same image decoded into a buffer kept from an earlier, larger output
// (every byte stale): the same verdict, the same bytes in front, and a
// stream that runs past its declared length still fails however much room
// the buffer has.
TEST_P(DecodeBits, DecodesIntoAReusedLargerBuffer) {
  const DecodeCase& c = GetParam();
  const String data = image(c.declared, c.bits);
  withEachDecoder([&] {
    String buffer(size_t(1) << 17, '\xEE');
    const int64_t length = decompressInto(data, buffer);
    EXPECT_EQ(length >= 0, c.ok);
    if (c.ok) {
      ASSERT_EQ(length, int64_t(c.expected.size()));
      EXPECT_EQ(std::string_view(buffer).substr(0, size_t(length)), c.expected);
    }
  });
}

// Token lengths in bits: a literal run of 1-4 bytes 4 + 8n, of 5-16 bytes
// 7 + 8n; a byte run of 3-4 bytes 12; a short near back reference 18. The
// failing cases that are about running out of bits end on a byte boundary,
// so no padding bit can stand in for the missing ones.
INSTANTIATE_TEST_SUITE_P(
    Codec, DecodeBits,
    ::testing::Values(
        DecodeCase{"EmptyOutput", 0, "", true, ""},
        DecodeCase{"EmptyOutputIgnoresTrailingBits", 0, "1111 0101", true, ""},
        // literal, empty prefix, two-bit count 0, then 0x41 lowest bit first
        DecodeCase{"OneLiteral", 1, "0 0 00 1000 0010", true, "A"},
        DecodeCase{"ExtraBitsAfterLastTokenIgnored", 1, "0 0 00 1000 0010 1011", true, "A"},
        DecodeCase{"LiteralRunOfFour", 4, "0 0 11" + literals("ABCD").substr(4), true, "ABCD"},
        // prefix 1: a 4-bit count, 4 -> 5 bytes
        DecodeCase{"LiteralRunWiderCount", 5, "0 10 0010" + literals("ABCDE").substr(7), true, "ABCDE"},
        DecodeCase{"LiteralRunShortOfBytes", 2, "0 0 10" + kA + "1010", false, ""},
        DecodeCase{"LiteralRunPastDeclaredLength", 1, literals("AB"), false, ""},
        // 1, 1, 0x20, empty prefix, one-bit count
        DecodeCase{"ByteRunOfThree", 3, "11" + kBlank + "0 0", true, "   "},
        DecodeCase{"ByteRunOfFour", 4, "11" + kBlank + "0 1", true, "    "},
        // prefix 1: a 2-bit count, 3 -> 6 bytes
        DecodeCase{"ByteRunWiderCount", 6, "11" + kBlank + "10 11", true, "      "},
        DecodeCase{"ByteRunMissingCount", 11, literals("ABCD") + reference(4, 4) + "11" + kBlank, false, ""},
        DecodeCase{"ByteRunMissingValue", 3, "11 0101", false, ""},
        DecodeCase{"ByteRunPastDeclaredLength", 3, byteRun(' ', 4), false, ""},
        // 1, 0, empty prefix, l = 0, empty prefix, d = 0: 4 bytes from 4 back
        DecodeCase{"BackReference", 8, literals("ABCD") + "10 0 00 0" + field(0, 12), true, "ABCDABCD"},
        DecodeCase{"BackReferenceLonger", 10, literals("ABCDE") + reference(5, 5), true, "ABCDEABCDE"},
        DecodeCase{"BackReferencesDoubling", 16, literals("ABCD") + reference(4, 4) + reference(8, 8), true,
                   "ABCDABCDABCDABCD"},
        DecodeCase{"BackReferenceWiderDistance", 5004, literals("AB") + byteRun('x', 4998) + reference(4, 5000),
                   true, "AB" + String(4998, 'x') + "ABxx"},
        DecodeCase{"BackReferenceOverlapping", 9, literals("ABCD") + reference(5, 4), false, ""},
        DecodeCase{"BackReferenceOverlapAfterLengthReached", 4, literals("ABCD") + reference(5, 4), true, "ABCD"},
        DecodeCase{"BackReferenceBeforeStart", 9, literals("ABCD") + reference(4, 5), false, ""},
        DecodeCase{"BackReferencePastDeclaredLength", 7, literals("ABCD") + reference(4, 4), false, ""},
        // the distance field cut off by the end of the input
        DecodeCase{"BackReferenceDistanceCut", 8, literals("ABCD") + "10 0 00 0" + field(0, 6), false, ""},
        // the last bit is a lone 1: the kind bit reads 0, no bits for num()
        DecodeCase{"StreamEndsAfterOneBit", 6, literals("ABCDE") + "1", false, ""},
        DecodeCase{"StreamEndsBeforeToken", 5, byteRun('A', 3) + literals("B"), false, ""},
        DecodeCase{"StreamEndsExactly", 4, byteRun('A', 3) + literals("B"), true, "AAAB"},
        DecodeCase{"NumWithNoBitsLeft", 6, literals("ABCDE") + "0", false, ""},
        DecodeCase{"OutputShortOfDeclared", 2, literals("A"), false, ""},
        // a prefix of ones running to the very end of the input
        DecodeCase{"PrefixRunsOffTheEnd", 5, "0" + std::string(207, '1'), false, ""},
        // counts are exact: 2^32 - 1 + 3 is not 2
        DecodeCase{"CountDoesNotWrap", 2, "11" + kBlank + std::string(40, '1') + "0" + field(0xFFFFFFFF, 32), false,
                   ""}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

// Tokens in the middle of a long stream, with plenty of input and output
// on both sides, where the decoder takes its fastest path: good ones must
// come out exactly, bad ones fail the whole image and leave it untouched.
// A bad token appends the bytes a decoder that let it pass would write, so
// that the declared length fits it and only the token's own fault can fail
// the image.
struct MidStreamCase {
  const char* name;
  void (*token)(Stream&);
  bool ok;
  int declaredDelta = 0;  // added to the length of all the bytes
};

class MidStreamToken : public ::testing::TestWithParam<MidStreamCase> {};

TEST_P(MidStreamToken, DecodesOrFailsUntouched) {
  const MidStreamCase& c = GetParam();
  Stream s;
  s.literals("The quick brown fox jumps over the lazy dog; ");  // 45 bytes
  s.reference(20, 45);
  s.run('-', 30);
  s.literals("0123456789abcdef");  // 111 bytes so far
  c.token(s);
  // 67 bytes of input and output after the token.
  s.literals("after the token, more bytes follow so that the stream does not end");
  String data = s.image();
  const int32_t declared = int32_t(s.out.size()) + c.declaredDelta;
  std::memcpy(data.data() + 4, &declared, 4);
  const String before = data;
  withEachDecoder([&] {
    String decoded = data;
    ASSERT_EQ(decompress(decoded), c.ok);
    if (c.ok) {
      EXPECT_TRUE(decoded == s.out);
    } else {
      EXPECT_TRUE(decoded == before);
    }
  });
}

INSTANTIATE_TEST_SUITE_P(
    Codec, MidStreamToken,
    ::testing::Values(
        MidStreamCase{"ReferenceToFirstByte", [](Stream& s) { s.reference(9, s.out.size()); }, true},
        MidStreamCase{"ReferenceBeforeFirstByte",
                      [](Stream& s) {
                        s.bits += reference(9, s.out.size() + 1);
                        s.out += String(9, '?');
                      },
                      false},
        MidStreamCase{"ReferenceLengthEqualsShortDistance", [](Stream& s) { s.reference(5, 5); }, true},
        MidStreamCase{"ReferenceLengthEqualsDistance16", [](Stream& s) { s.reference(16, 16); }, true},
        MidStreamCase{"ReferenceLengthEqualsDistance33", [](Stream& s) { s.reference(33, 33); }, true},
        MidStreamCase{"ReferenceOverlapsByOne",
                      [](Stream& s) {
                        s.bits += reference(9, 8);
                        s.out += String(9, '?');
                      },
                      false},
        MidStreamCase{"ReferenceOf17OverlapsByOne",
                      [](Stream& s) {
                        s.bits += reference(17, 16);
                        s.out += String(17, '?');
                      },
                      false},
        MidStreamCase{"ReferenceLongerThan32", [](Stream& s) { s.reference(100, 111); }, true},
        MidStreamCase{"ReferenceLengthWithEightExtraOnes", [](Stream& s) { s.reference(6, 40, 8, 0); }, true},
        MidStreamCase{"ReferenceDistanceAtWidthCap", [](Stream& s) { s.reference(6, 40, 0, 10); }, true},
        MidStreamCase{"ReferenceDistancePastWidthCap", [](Stream& s) { s.reference(6, 40, 0, 14); }, true},
        MidStreamCase{"ReferenceBothWide", [](Stream& s) { s.reference(7, 70, 7, 10); }, true},
        MidStreamCase{"LiteralRunOfSeven", [](Stream& s) { s.literals("seven!!"); }, true},
        MidStreamCase{"LiteralRunOfEight", [](Stream& s) { s.literals("eight!!!"); }, true},
        MidStreamCase{"LiteralRunWithFourExtraOnes", [](Stream& s) { s.literals("abc", 4); }, true},
        MidStreamCase{"LiteralRunOf256", [](Stream& s) { s.literals(String(256, 'L')); }, true},
        MidStreamCase{"LiteralRunOf257", [](Stream& s) { s.literals(String(257, 'M')); }, true},
        MidStreamCase{"ByteRunWith21PrefixOnes", [](Stream& s) { s.run('r', 5, 20); }, true},
        MidStreamCase{"ByteRunOf1000", [](Stream& s) { s.run('R', 1000); }, true},
        // one byte of the run does not fit the declared length
        MidStreamCase{"ByteRunPastDeclaredLength", [](Stream& s) { s.run('x', 5000); }, false, -68}),
    [](const ::testing::TestParamInfo<MidStreamCase>& info) { return std::string(info.param.name); });

// Random token streams, with all kinds of tokens, lengths and distances
// (near, far, to the very first byte), some written with longer prefixes
// than they need, cut at every kind of last token: each image decodes to
// the bytes its tokens stand for, whatever the alignment of the tokens
// against the ends of the input and the output.
TEST(Codec, RandomTokenStreamsDecodeExactly) {
  std::mt19937 rng(2024);
  String reused;
  auto pick = [&](uint64_t lo, uint64_t hi) { return lo + rng() % (hi - lo + 1); };
  auto extra = [&] { return rng() % 8 == 0 ? unsigned(pick(1, 12)) : 0u; };
  for (int n = 0; n < 300; ++n) {
    Stream s;
    const size_t target = n < 290 ? pick(1, 2000) : pick(50000, 200000);
    while (s.out.size() < target) {
      const unsigned kind = unsigned(rng() % 10);
      const uint64_t pos = s.out.size();
      if (kind < 3 || pos < 4) {
        const uint64_t len = rng() % 4 == 0 ? pick(8, 300) : pick(1, 7);
        String text;
        for (uint64_t i = 0; i < len; ++i) text += char(rng() % 6 == 0 ? rng() : 'a' + rng() % 4);
        s.literals(text, extra());
      } else if (kind == 3) {
        s.run(uint8_t(rng()), rng() % 4 == 0 ? pick(3, 5000) : pick(3, 20), extra());
      } else {
        const uint64_t len = rng() % 8 == 0 ? pick(4, std::min<uint64_t>(pos, 600)) : pick(4, std::min<uint64_t>(pos, 40));
        uint64_t distance;
        switch (rng() % 4) {
          case 0: distance = pos; break;                          // the first byte
          case 1: distance = len; break;                          // just not overlapping
          case 2: distance = pick(len, std::min<uint64_t>(pos, len + 20)); break;
          default: distance = pick(len, pos); break;
        }
        s.reference(len, distance, extra(), extra());
      }
    }
    const String data = s.image();
    withEachDecoder([&] {
      String decoded = data;
      ASSERT_TRUE(decompress(decoded)) << "stream " << n;
      ASSERT_EQ(decoded.size(), s.out.size()) << "stream " << n;
      EXPECT_TRUE(decoded == s.out) << "stream " << n;
      // Again into the one buffer every stream is decoded into, which holds
      // the bytes of the streams before.
      const int64_t length = decompressInto(data, reused);
      ASSERT_EQ(length, int64_t(s.out.size())) << "stream " << n;
      EXPECT_TRUE(std::string_view(reused).substr(0, size_t(length)) == s.out) << "stream " << n;
    });
  }
}

TEST(Codec, WidthCapKeepsReadingPrefix) {
  // num(1,1) with 35 ones: width capped at 32; the count 97 (+3) = 100 bytes.
  String data = image(100, "11" + kBlank + std::string(35, '1') + "0" + field(97, 32));
  ASSERT_TRUE(decompress(data));
  EXPECT_EQ(data, String(100, ' '));
}

TEST(Codec, RejectsBadHeadersUntouched) {
  const String cases[] = {
      "",
      String("\xA1\x2B\xC7\x9E", 4),                  // magic alone: too short
      String("\xA1\x2B\xC7\x9E\x00", 5),              // D cut short
      String("\xA1\x2B\xC7\x9F\x00\x00\x00\x00", 8),  // other magic
      image(-1, ""),                                  // negative length
      image(INT32_MIN, "0 0 00" + kA),
  };
  for (const String& c : cases) {
    String data = c;
    EXPECT_FALSE(decompress(data)) << ::testing::PrintToString(c);
    EXPECT_EQ(data, c);
  }
}

TEST(Codec, HugeDeclaredLengthFromTinyInputFails) {
  // 2 GiB claimed, a 1 KiB byte run produced, then the stream ends.
  String data = image(INT32_MAX, "11" + kBlank + "111111110" + field(1021, 9));
  const String before = data;
  EXPECT_FALSE(decompress(data));
  EXPECT_EQ(data, before);
}

TEST(Codec, OutputGrowsPastFirstReservation) {
  // One byte run of 3 MiB from a 14-byte input: more than the first
  // reservation, so the output must grow while decoding.
  const uint64_t n = 3u << 20;
  String bits = "11" + field(0x5A, 8) + std::string(21, '1') + "0" + field(n - 3, 22);
  String data = image(int32_t(n), bits);
  ASSERT_TRUE(decompress(data));
  EXPECT_EQ(data, String(n, '\x5A'));
}

TEST(Codec, ChecksumExamples) {
  const uint8_t bytes[] = {0x01, 0x02, 0xFF};
  EXPECT_EQ(checksum(nullptr, 10), kChecksumStart);
  EXPECT_EQ(checksum(bytes, 0), kChecksumStart);
  EXPECT_EQ(checksum(bytes, -5), kChecksumStart);
  EXPECT_EQ(checksum(String()), kChecksumStart);
  EXPECT_EQ(checksum(bytes, 3), kChecksumStart + 1 + 2 - 1 + 3);
  // Whole words little-endian, tail bytes signed, then the length; wrapping.
  const uint8_t words[] = {0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF, 0x80};
  EXPECT_EQ(checksum(words, 9), uint32_t(kChecksumStart + 0x12345678u + 0xFFFFFFFFu - 128u + 9u));
}

TEST(Codec, ChecksumMatchesPlainSumAtEveryLength) {
  std::mt19937 rng(7);
  String data(300, '\0');
  for (char& c : data) c = char(rng());
  for (size_t n = 0; n <= data.size(); ++n) {
    uint32_t sum = kChecksumStart;
    for (size_t i = 0; i + 4 <= n; i += 4) {
      sum += uint32_t(uint8_t(data[i])) | uint32_t(uint8_t(data[i + 1])) << 8 |
             uint32_t(uint8_t(data[i + 2])) << 16 | uint32_t(uint8_t(data[i + 3])) << 24;
    }
    for (size_t i = n / 4 * 4; i < n; ++i) sum += uint32_t(int32_t(int8_t(data[i])));
    if (n > 0) sum += uint32_t(n);
    EXPECT_EQ(checksum(data.data(), int64_t(n)), sum) << n;
  }
}

TEST(Codec, ChecksumOfPiecesEqualsChecksumOfTheWhole) {
  // Pieces of every length up to a few words cut across word boundaries at
  // every offset, and empty pieces change nothing.
  std::mt19937 rng(11);
  String data(257, '\0');
  for (char& c : data) c = char(rng());
  for (size_t piece = 1; piece <= 9; ++piece) {
    for (size_t n : {size_t(0), size_t(1), size_t(3), size_t(4), size_t(5), size_t(64), data.size()}) {
      ChecksumStream stream;
      for (size_t at = 0; at < n; at += piece) {
        stream.add(data.data() + at, int64_t(std::min(piece, n - at)));
        stream.add(data.data(), 0);
      }
      EXPECT_EQ(stream.value(), checksum(data.data(), int64_t(n))) << "pieces of " << piece << ", " << n << " bytes";
      EXPECT_EQ(stream.length(), int64_t(n));
    }
  }
}

TEST(Codec, ChecksumRangeClipsToString) {
  const String data = "abcdefghij";
  EXPECT_EQ(checksum(data, 2, 5), checksum(data.data() + 2, 5));
  EXPECT_EQ(checksum(data, 4, 100), checksum(data.data() + 4, 6));
  EXPECT_EQ(checksum(data, 10, 3), kChecksumStart);
  EXPECT_EQ(checksum(data, 50, 3), kChecksumStart);
  EXPECT_EQ(checksum(data, 0, -1), kChecksumStart);
  EXPECT_EQ(checksum(data, -3, 4), checksum(data.data(), 4));
  EXPECT_EQ(checksum(data, 0, int64_t(data.size())), checksum(data));
}

TEST(Codec, MaskUsesKeyBytesLowFirst) {
  const uint32_t key = 0x44332211;
  struct Case {
    String in, out;
  } cases[] = {
      {"", ""},
      {String(1, '\0'), "\x11"},
      {String(3, '\0'), "\x11\x22\x33"},
      {String(6, '\0'), "\x11\x22\x33\x44\x11\x22"},
      {String(11, '\0'), "\x11\x22\x33\x44\x11\x22\x33\x44\x11\x22\x33"},
      {String("\xFF\x00\xFF\x00\xFF", 5), String("\xEE\x22\xCC\x44\xEE", 5)},
  };
  for (const Case& c : cases) {
    String data = c.in;
    mask(data, key);
    EXPECT_EQ(data, c.out);
    mask(data, key);
    EXPECT_EQ(data, c.in) << "masking twice restores the data";
  }
}

// ---------------------------------------------------------------- round trips

String randomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  String s(n, '\0');
  for (char& c : s) c = char(rng());
  return s;
}

// Text-like data with repeats at all distances, some far beyond 4 KiB.
String wordSoup(size_t n, uint32_t seed) {
  static const char* words[] = {"alpha ", "beta ", "gamma ", "delta ", "epsilon ", "zeta ", "eta ",
                                "theta ", "iota ", "kappa\r\n", "lambda ", "mu "};
  std::mt19937 rng(seed);
  String s;
  while (s.size() < n) {
    if (rng() % 16 == 0) s += char(rng());
    s += words[rng() % 12];
  }
  s.resize(n);
  return s;
}

// A real image whose header declares a length other than what its tokens
// produce fails, whether it is decoded into a new buffer or into a reused
// one with room for far more: the tokens that run past a shorter declared
// length must be caught by the fast decoder too.
TEST(Codec, DeclaredLengthOtherThanTheTokensFailsInAnyBuffer) {
  const String data = wordSoup(40000, 3);
  for (int level : {1, 9}) {
    const String packed = compress(data, level);
    const int32_t real = int32_t(data.size());
    for (int32_t declared : {real - 1, real - 100, real / 2, real + 1}) {
      SCOPED_TRACE(::testing::Message() << "level " << level << ", declared " << declared);
      String wrong = packed;
      std::memcpy(wrong.data() + 4, &declared, 4);
      withEachDecoder([&] {
        String copy = wrong;
        EXPECT_FALSE(decompress(copy));
        String roomy(size_t(real) + (1 << 20), '\x11');
        EXPECT_EQ(decompressInto(wrong, roomy), -1);
      });
    }
  }
}

String repoSources() {
  String all;
  for (const char* dir : {"src/lib", "src/app", "src/payload", "tests/unit"}) {
    std::filesystem::path root = std::filesystem::path(PALISADE_SOURCE_DIR) / dir;
    if (!std::filesystem::exists(root)) continue;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(root)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      std::ifstream in(file, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      all += text.str();
    }
  }
  return all;
}

struct Sample {
  const char* name;
  String data;
};

std::vector<Sample> samples() {
  String mixed;
  for (int i = 0; i < 40; ++i) {
    mixed += randomBytes(300 + i * 17, uint32_t(i));
    mixed += String(size_t(i * 37 % 2000), char(i));
    mixed += wordSoup(500, uint32_t(i));
  }
  String period2;
  for (int i = 0; i < 5000; ++i) period2 += (i % 2) ? '\0' : 'x';
  String period3;
  for (int i = 0; i < 3001; ++i) period3 += "ab\xFF"[i % 3];
  String sawtooth;
  for (int i = 0; i < 70000; ++i) sawtooth += char(i % 251);
  return {
      {"Empty", ""},
      {"OneByte", "Z"},
      {"TwoBytes", "\x00\xFF"},
      {"ThreeSame", "aaa"},
      {"FourDifferent", "wxyz"},
      {"Random", randomBytes(20000, 1)},
      {"RandomShort", randomBytes(37, 2)},
      {"Zeros", String(100000, '\0')},
      {"LongRun", "head" + String(300000, '\xCC') + "tail"},
      {"Period2", period2},
      {"Period3", period3},
      {"Sawtooth", sawtooth},
      {"WordSoup", wordSoup(200000, 3)},
      {"Mixed", mixed},
      {"Sources", repoSources()},
  };
}

class RoundTrip : public ::testing::TestWithParam<int> {};

TEST_P(RoundTrip, EveryInputComesBack) {
  int level = GetParam();
  for (const Sample& s : samples()) {
    String packed = compress(s.data, level);
    String data = packed;
    ASSERT_TRUE(decompress(data)) << s.name << " at level " << level;
    ASSERT_EQ(data.size(), s.data.size()) << s.name << " at level " << level;
    EXPECT_TRUE(data == s.data) << s.name << " at level " << level;
  }
}

INSTANTIATE_TEST_SUITE_P(Codec, RoundTrip, ::testing::Range(0, 11),
                         [](const ::testing::TestParamInfo<int>& info) { return "Level" + std::to_string(info.param); });

TEST(Codec, EveryTruncatedImageFailsUntouched) {
  // Literal runs, byte runs and references of all sizes; the writer sends no
  // whole byte that the last token does not need, so every shorter image
  // lacks bits.
  String text = wordSoup(3000, 11) + String(500, '\0') + randomBytes(300, 4) + wordSoup(1000, 11);
  for (int level : {1, 9}) {
    const String packed = compress(text, level);
    withEachDecoder([&] {
      for (size_t n = 0; n < packed.size(); ++n) {
        String cut = packed.substr(0, n);
        const String before = cut;
        ASSERT_FALSE(decompress(cut)) << "level " << level << ", " << n << " of " << packed.size() << " bytes";
        ASSERT_EQ(cut, before);
      }
    });
  }
}

TEST(Codec, CompressedImageStartsWithHeader) {
  String packed = compress("hello", 5);
  ASSERT_GE(packed.size(), 8u);
  uint32_t magic, declared;
  std::memcpy(&magic, packed.data(), 4);
  std::memcpy(&declared, packed.data() + 4, 4);
  EXPECT_EQ(magic, kCompressedMagic);
  EXPECT_EQ(declared, 5u);
}

// ---------------------------------------------------------------- optimal parse

// Bits of num(base, step) holding `value` with the fewest prefix ones.
uint64_t numBits(unsigned base, unsigned step, uint64_t value) {
  unsigned ones = 0;
  while (base + step * ones < 32 && (value >> (base + step * ones)) != 0) ++ones;
  return ones + 1 + std::min(32u, base + step * ones);
}

// The fewest bits of any token stream that decodes to `s`, by brute force:
// every split into literal runs, byte runs and back references of every
// length from every legal distance, each priced by its fields' widths.
// Quadratic in time and memory: for small inputs only.
uint64_t fewestBits(const String& s) {
  const size_t n = s.size();
  const uint8_t* p = reinterpret_cast<const uint8_t*>(s.data());
  constexpr uint64_t kNone = UINT64_MAX / 2;
  // common[a * (n + 1) + b]: the common prefix of the suffixes at a and b.
  std::vector<uint16_t> common((n + 1) * (n + 1), 0);
  for (size_t a = n; a-- > 0;) {
    for (size_t b = n; b-- > a + 1;) {
      if (p[a] == p[b]) common[a * (n + 1) + b] = uint16_t(common[(a + 1) * (n + 1) + b + 1] + 1);
    }
  }
  // afterToken[i]: ending at i with a back reference or byte run (or i = 0);
  // afterRun[i]: ending at i with a literal run.
  std::vector<uint64_t> afterToken(n + 1, kNone), afterRun(n + 1, kNone);
  afterToken[0] = 0;
  std::vector<uint64_t> runBits(n + 1, 0);  // a literal run, by its length
  for (size_t count = 1; count <= n; ++count) runBits[count] = 1 + numBits(2, 2, count - 1) + 8 * count;
  std::vector<size_t> nearest;  // per length: the nearest distance that copies it
  for (size_t j = 0; j <= n; ++j) {
    if (afterToken[j] != kNone) {
      for (size_t i = j + 1; i <= n; ++i) afterRun[i] = std::min(afterRun[i], afterToken[j] + runBits[i - j]);
    }
    const uint64_t here = std::min(afterToken[j], afterRun[j]);
    if (j == n || here == kNone) continue;
    size_t same = 1;
    while (j + same < n && p[j + same] == p[j]) ++same;
    for (size_t count = 3; count <= same; ++count) {
      afterToken[j + count] = std::min(afterToken[j + count], here + 10 + numBits(1, 1, count - 3));
    }
    nearest.assign(n - j + 1, 0);
    size_t covered = 3;
    for (size_t distance = 4; distance <= j; ++distance) {
      size_t usable = std::min<size_t>(common[(j - distance) * (n + 1) + j], distance);
      for (; covered < usable; ++covered) nearest[covered + 1] = distance;
    }
    for (size_t length = 4; length <= covered; ++length) {
      uint64_t bits = here + 2 + numBits(2, 1, length - 4) + numBits(12, 2, nearest[length] - 4);
      afterToken[j + length] = std::min(afterToken[j + length], bits);
    }
  }
  return std::min(afterToken[n], afterRun[n]);
}

// Prose-like text: words of random syllables drawn with skew, so copies come
// in every length and distance and the parse has real choices.
String prose(size_t n, uint32_t seed) {
  static const char* syllables[] = {"ta", "ren", "o", "mis", "ka", "lu", "ve", "st",
                                    "and", "qui", "e", "nor", "x", "pha", "il", "du"};
  std::mt19937 rng(seed);
  std::vector<String> words;
  for (int i = 0; i < 60; ++i) {
    String word;
    for (unsigned k = 0, parts = 1 + rng() % 4; k < parts; ++k) word += syllables[rng() % 16];
    words.push_back(word);
  }
  String s;
  while (s.size() < n) {
    unsigned r = rng() % 1000;
    s += words[(r * r / 1000) * words.size() / 1000];
    s += (rng() % 9 == 0) ? ", " : " ";
    if (rng() % 40 == 0) s += std::to_string(rng() % 10000) + ".\n";
  }
  s.resize(n);
  return s;
}

// Inputs for the parse: literal runs of lengths on both sides of each step
// of their header's width; prose; byte runs, near and far copies and a short
// period. Each fits one stretch of the parse and has no token of 256 bytes.
// The match finder offers each length's nearest source, except that a copy
// overlapping itself (a short period) can hide a farther source; on these
// inputs that costs nothing, so a difference from the fewest bits is the
// parse's own. (A parse that follows only the literal run reaching each
// position most cheaply spends a byte more on both prose inputs.)
std::vector<Sample> parseSamples() {
  const String anchor = randomBytes(24, 20);
  String steps;
  for (size_t length : {1, 4, 5, 16, 17, 64, 65, 256, 257}) {
    steps += randomBytes(length, uint32_t(length));
    steps += anchor;
  }
  String mixed = wordSoup(900, 21);
  mixed += String(7, 'x') + randomBytes(40, 22) + mixed.substr(100, 40) + String(3, '\0');
  for (int i = 0; i < 30; ++i) mixed += (i % 2) ? "\x01" : "\xFE";
  mixed += randomBytes(300, 23) + wordSoup(600, 24) + mixed.substr(5, 90);
  return {{"HeaderSteps", steps}, {"Prose103", prose(3000, 103)}, {"Prose111", prose(3000, 111)}, {"Mixed", mixed}};
}

TEST(Codec, OptimalParseSpendsTheFewestBits) {
  for (const Sample& s : parseSamples()) {
    ASSERT_LT(s.data.size(), 4000u);
    const uint64_t bits = fewestBits(s.data);
    const String packed = compress(s.data, 9);
    EXPECT_EQ(packed.size(), 8 + (bits + 7) / 8) << s.name << ": " << bits << " bits";
    String data = packed;
    ASSERT_TRUE(decompress(data)) << s.name;
    EXPECT_TRUE(data == s.data) << s.name;
  }
}

TEST(Codec, OptimalParseCarriesLiteralRunsAcrossStretches) {
  // Incompressible data longer than the parse's stretches of 32 KiB, then
  // copies of it from near and far: never more than one literal run of the
  // random part, and the copies cost a small fraction of their size.
  const String noise = randomBytes(100000, 30);
  const uint64_t oneRun = 1 + numBits(2, 2, noise.size() - 1) + 8 * noise.size();
  String far = noise + noise.substr(5, 70000) + noise.substr(60000, 20000);
  for (int level : {7, 8, 9}) {
    EXPECT_LE(compress(noise, level).size(), 8 + (oneRun + 7) / 8) << level;
    const String packed = compress(far, level);
    EXPECT_LT(packed.size(), 8 + (oneRun + 7) / 8 + 64) << level;
    String data = packed;
    ASSERT_TRUE(decompress(data)) << level;
    EXPECT_TRUE(data == far) << level;
  }
}

TEST(Codec, CompressesWhatRepeats) {
  // Generous bounds that only a broken parse misses.
  const String zeros(1 << 20, '\0');
  const String soup = wordSoup(200000, 9);
  const String noise = randomBytes(65536, 5);
  // Copies may not overlap, so a short period is sent as copies of doubling
  // length from doubling distances: a few dozen tokens for a megabyte.
  String periodic;
  while (periodic.size() < (1u << 20)) periodic += String("P\0", 2);
  String pattern = randomBytes(24, 6);
  String wide;
  while (wide.size() < (1u << 20)) wide += pattern;
  for (int level : {1, 5, 7, 9}) {
    EXPECT_LT(compress(zeros, level).size(), 64u) << level;
    EXPECT_LT(compress(periodic, level).size(), 400u) << level;
    EXPECT_LT(compress(wide, level).size(), 400u) << level;
    EXPECT_LT(compress(soup, level).size(), soup.size() / 2) << level;
    // Incompressible data costs little more than its own size.
    EXPECT_LT(compress(noise, level).size(), noise.size() + noise.size() / 64) << level;
  }
  const String sources = repoSources();
  ASSERT_GT(sources.size(), 10000u);
  size_t fast = compress(sources, 1).size();
  size_t best = compress(sources, 9).size();
  EXPECT_LT(best, fast) << "the optimal parse must beat the fastest level";
  EXPECT_LT(best, sources.size() / 2);
}

}  // namespace
}  // namespace palisade
