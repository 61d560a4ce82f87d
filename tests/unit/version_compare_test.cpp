#include <gtest/gtest.h>

#include "lib/version_compare.h"

namespace palisade {
namespace {

struct VersionCase {
  const char* lower;
  const char* higher;
};

TEST(VersionCompare, OrdersVersions) {
  const VersionCase cases[] = {
      {"1.9", "1.10"},       // numbers, not text
      {"2.0", "2.0.1"},      // the longer list is greater
      {"1.2", "1.2a"},       // a suffix beats none
      {"1.2a", "1.2b"},
      {"1.2B", "1.2a"},      // suffixes by character code
      {"", "0"},             // no number at all is below any number
      {".5", "0.6"},         // a leading dot counts as 0
      {"1.0 beta", "1.1"},   // the suffix only decides between equal lists
      {"v1-2", "v1-3"},      // any other character separates
      {"1a.2", "1.2b"},      // the last letter is the suffix, wherever it stands
      {"1.2ba", "1.2ab"},    // the last letter decides, not the first
      {"2b.1y", "2a.1z"},    // the first letter would give the opposite order
      {"0000000001.0000000009", "1.10"},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(std::string(c.lower) + " < " + c.higher);
    EXPECT_LT(compareVersions(c.lower, c.higher), 0);
    EXPECT_GT(compareVersions(c.higher, c.lower), 0);
  }
}

TEST(VersionCompare, EqualVersions) {
  EXPECT_EQ(compareVersions("1.2.3", "1.2.3"), 0);
  EXPECT_EQ(compareVersions("1,2,3", "1.2.3"), 0);  // separators do not matter
  EXPECT_EQ(compareVersions("01.2", "1.2"), 0);
  EXPECT_EQ(compareVersions(".1", "0.1"), 0);
  EXPECT_EQ(compareVersions("..1", "0.1"), 0);       // only the first dot before a number counts
  EXPECT_EQ(compareVersions("", ""), 0);
}

TEST(VersionCompare, HugeNumbersAreComparedByValue) {
  // Runs of digits too long for any machine word are still one number each.
  EXPECT_GT(compareVersions("99999999999999999999999", "18446744073709551614.9"), 0);
  EXPECT_GT(compareVersions("99999999999999999999999", "88888888888888888888888"), 0);
  EXPECT_EQ(compareVersions("000000000000000000000000042", "42"), 0);
  EXPECT_LT(compareVersions("1.18446744073709551615", "1.18446744073709551616"), 0);
}

TEST(VersionCompare, NormalizesFileVersionTexts) {
  const struct {
    const char* text;
    const char* normal;
  } cases[] = {
      {"1, 2, 3, 4", "0000000001.0000000002.0000000003.0000000004"},
      {"6.1.7601.17514 (win7sp1_rtm.101119-1850)", "0000000006.0000000001.0000007601.17514(WIN7SP1_RTM.101119-1850)"},
      {" 2.0b\t\r\n", "0000000002.000000000B"},
      {"12345678901", "12345678901"},  // longer components stay as they are
      {"1..2", "0000000001.0000000000.0000000002"},
      {"", ""},
      {" \t", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(normalizeFileVersion(c.text), c.normal);
  }
}

TEST(VersionCompare, NormalFormComparesLikeTheText) {
  // The record's text against an installed file's normalised version.
  EXPECT_EQ(compareVersions("1.2.3.4", normalizeFileVersion("1, 2, 3, 4")), 0);
  EXPECT_GT(compareVersions("1.2.3.10", normalizeFileVersion("1, 2, 3, 9")), 0);
  EXPECT_LT(compareVersions("1.2", normalizeFileVersion("1.2a")), 0);
  EXPECT_EQ(compareVersions("1.2A", normalizeFileVersion("1.2a")), 0);
}

}  // namespace
}  // namespace palisade
