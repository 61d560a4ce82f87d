// Decimal texts of doubles: the same texts as std::to_chars and
// std::from_chars, which the runtime does without to keep its size down.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <random>

#include "lib/decimal.h"

namespace palisade {
namespace {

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
  std::mt19937_64 rng(5);
  for (int i = 0; i < 2000; ++i) {
    // Sizes as people type them, and any bit pattern.
    values.push_back(double(int64_t(rng() % 200000) - 100000) / double(int64_t(1) << (rng() % 12)));
    values.push_back(double(rng() % 100000) / 100.0);
    double any;
    const uint64_t bits = rng();
    std::memcpy(&any, &bits, sizeof any);
    if (std::isfinite(any)) values.push_back(any);
  }
  for (double value : values) EXPECT_EQ(decimalText(value), reference(value)) << value;
  EXPECT_EQ(decimalText(std::nan("")), "nan");
}

TEST(Decimal, ReadingTakesWhatFromCharsTakes) {
  const char* texts[] = {"1.5",   "12",   "-3.25", ".5",    "5.",   "1e3",   "1e",     "1e+",  "2.5E-2x",
                         "+1",    "0x10", "",      "-",     ".",    "abc",   "inf",    "-inf", "infinity",
                         "nan",   "1e999", "7 8",  "00012", "1.2.3", "-0",   "3e-2z"};
  for (const char* text : texts) {
    double expected = -99, actual = -99;
    const std::string_view view(text);
    const bool ok = std::from_chars(view.data(), view.data() + view.size(), expected).ec == std::errc();
    EXPECT_EQ(readDecimal(view, actual), ok) << '"' << text << '"';
    if (ok && !std::isnan(expected)) {
      EXPECT_EQ(actual, expected) << '"' << text << '"';
    } else if (!ok) {
      EXPECT_EQ(actual, -99) << '"' << text << '"';  // left as it was
    }
  }
}

}  // namespace
}  // namespace palisade
