// The printf engine against the C library's own printf.
#include <cstdio>

#include "common/printf_cases.h"

namespace palisade {
namespace {

TEST(PrintfRules, ConversionsAsTheLibraryWritesThem) { printfcases::checkConversions(std::vsnprintf); }

TEST(PrintfRules, DoublesAsTheLibraryWritesThem) { printfcases::checkDoubles(std::vsnprintf); }

TEST(PrintfRules, NeverWritesThroughN) {
  int target = 17;
  EXPECT_EQ(format("ab%ncd%d", &target, 5), "abcd5");
  EXPECT_EQ(target, 17);
}

}  // namespace
}  // namespace palisade
