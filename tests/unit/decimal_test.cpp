// Decimal texts of doubles: the same texts as std::to_chars and
// std::from_chars, which the runtime does without to keep its size down.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "lib/decimal.h"

namespace palisade {
namespace {

// std::to_chars writes no terminating zero, so the text is built from the range up to result.ptr.
// The shortest form of a double needs at most 24 characters, well within the buffer.
String reference(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return String(buffer, result.ptr);
}

TEST(Decimal, TextIsTheShortestThatReadsBackAsToCharsWritesIt) {
  std::vector<double> values = {1.0,     1.5,      0.1,     12.0,    100000.0, 1e6,  1200000.0, 1234567.0,
                                1e15,    1e22,     1e-5,    0.0001,  1.5e-7,   -2.5, -0.0,      0.0,
                                1e300,   5e-324,   1.0 / 3, 2.0 / 3, 123.456,  1e21, 9.5e20,    0.3,
                                -1e-10,  65536.25, 4.35,    1e100,   HUGE_VAL, -HUGE_VAL};
  // The fixed seed gives the same values on every run, so a failure can be repeated.
  std::mt19937_64 rng(5);
  for (int i = 0; i < 2000; ++i) {
    // Sizes as people type them, and any bit pattern.
    values.push_back(double(int64_t(rng() % 200000) - 100000) / double(int64_t(1) << (rng() % 12)));
    values.push_back(double(rng() % 100000) / 100.0);
    double any;
    const uint64_t bits = rng();
    // Copying the bytes reaches bit patterns that arithmetic would seldom produce, such as
    // subnormal numbers. Infinities and NaNs are then skipped; the infinities are already in the
    // list above.
    std::memcpy(&any, &bits, sizeof any);
    if (std::isfinite(any)) values.push_back(any);
  }
  for (double value : values) EXPECT_EQ(decimalText(value), reference(value)) << value;
  EXPECT_EQ(decimalText(std::nan("")), "nan");
}

TEST(Decimal, ReadingTakesWhatFromCharsTakes) {
  // Reading stops at the first character that doesn't fit: "2.5E-2x" gives 0.025, "1e" gives 1 and
  // "0x10" gives 0. A leading plus sign is refused.
  const char* texts[] = {"1.5",   "12",   "-3.25", ".5",    "5.",   "1e3",   "1e",     "1e+",  "2.5E-2x",
                         "+1",    "0x10", "",      "-",     ".",    "abc",   "inf",    "-inf", "infinity",
                         "nan",   "1e999", "7 8",  "00012", "1.2.3", "-0",   "3e-2z"};
  for (const char* text : texts) {
    // None of the texts reads as -99, so a result that was left alone can be told from one that
    // was written.
    double expected = -99, actual = -99;
    const std::string_view view(text);
    const bool ok = std::from_chars(view.data(), view.data() + view.size(), expected).ec == std::errc();
    EXPECT_EQ(readDecimal(view, actual), ok) << '"' << text << '"';
    // A NaN is unequal even to itself, so for "nan" only the success is compared.
    if (ok && !std::isnan(expected)) {
      EXPECT_EQ(actual, expected) << '"' << text << '"';
    } else if (!ok) {
      EXPECT_EQ(actual, -99) << '"' << text << '"';  // left as it was
    }
  }
}

TEST(Decimal, ReadingRoundsToTheNearestDoubleAsFromCharsDoes) {
  std::mt19937_64 rng(7);
  // The edges of the range and exact ties are where rounding goes wrong. 9007199254740993 lies
  // midway between two doubles and goes to the even one, 9007199254740992; the tiny digit far
  // behind the point in a later text tips it up to 9007199254740994.
  std::vector<std::string> texts = {
      "0.1", "2.2250738585072011e-308", "2.2250738585072014e-308", "4.9406564584124654e-324", "2e-324", "3e-324",
      "1e-400", "1.7976931348623157e308", "1.7976931348623158e308", "1.7976931348623159e308", "9007199254740993",
      "9007199254740992.5", "9007199254740993.0000000000000000000000000000000000001", "123456789012345678901234567890",
      "0.000000000000000000000000000000000000000000001", "1e308", "1e309", "-1e-320", "00000.00000e99999999999",
      // Halfway between 1 and the next double, and a hair either side.
      "1.00000000000000011102230246251565404236316680908203125",
      "1.00000000000000011102230246251565404236316680908203124",
      "1.00000000000000011102230246251565404236316680908203126"};
  // 900 digits are far more than the 17 that identify a double, so the reader has to cope with a
  // very long tail.
  std::string many = "0.";
  for (int i = 0; i < 900; ++i) many += char('0' + rng() % 10);
  texts.push_back(many);
  for (int i = 0; i < 3000; ++i) {
    std::string text = std::to_string(rng() % 100000000000000000ull);
    if (rng() % 2) text.insert(text.size() / 2, ".");
    // The exponents run from -340 to 319, so some texts fall below the smallest double and some
    // above the largest.
    text += "e" + std::to_string(int(rng() % 660) - 340);
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    double expected = -99, actual = -99;
    const bool ok = std::from_chars(text.data(), text.data() + text.size(), expected).ec == std::errc();
    EXPECT_EQ(readDecimal(text, actual), ok) << text;
    // Compared after failures too: both values must then still be -99.
    EXPECT_EQ(actual, expected) << text;
  }
}

TEST(Decimal, EveryDoubleReadsBackFromItsText) {
  std::mt19937_64 rng(9);
  for (int i = 0; i < 3000; ++i) {
    double value;
    const uint64_t bits = rng();
    std::memcpy(&value, &bits, sizeof value);
    // NaN would fail the comparison below even if it were read back correctly.
    if (!std::isfinite(value)) continue;
    double read = 0;
    // Here the two functions are checked against each other, without the standard library as a
    // reference: the text must hold enough digits, and reading must round them to the same double.
    ASSERT_TRUE(readDecimal(decimalText(value), read)) << decimalText(value);
    EXPECT_EQ(read, value) << decimalText(value);
  }
}

}  // namespace
}  // namespace palisade
