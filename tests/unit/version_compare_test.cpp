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
      {"", "0"},             // no number at all is below any number
      {".5", "0.6"},         // a leading dot counts as 0
      {"1.0 beta", "1.1"},   // the suffix only decides between equal lists
      {"v1-2", "v1-3"},      // any other character separates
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
}

TEST(VersionCompare, HugeNumbersStayOneComponent) {
  // A run of digits too long for 64 bits is still one large number.
  EXPECT_GT(compareVersions("99999999999999999999999", "18446744073709551614.9"), 0);
  EXPECT_EQ(compareVersions("99999999999999999999999", "88888888888888888888888"), 0);
}

}  // namespace
}  // namespace palisade
