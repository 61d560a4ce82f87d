// The printf engine against the mingw-w64 printf that the runtime's texts
// came from before it had its own: the same texts byte for byte.
#include <cstdio>

#include "common/printf_cases.h"

namespace palisade {
namespace {

TEST(PrintfRules, ConversionsAsMingwWritesThem) { printfcases::checkConversions(__mingw_vsnprintf); }

TEST(PrintfRules, DoublesAsMingwWritesThem) { printfcases::checkDoubles(__mingw_vsnprintf); }

}  // namespace
}  // namespace palisade
