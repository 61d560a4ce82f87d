#include <gtest/gtest.h>

#include <set>

#include "payload/english_strings.h"
#include "payload/setup_names.h"

namespace palisade {
namespace {

std::set<int> namedCodes() {
  std::set<int> codes;
#define PALISADE_TEST_CODE(identifier, code) codes.insert(code);
  PALISADE_TEXT_CODES(PALISADE_TEST_CODE)
#undef PALISADE_TEST_CODE
  return codes;
}

// A code with a role has a name, and a code without one has none: the
// English table (built independently, code by code) is empty exactly at the
// codes without a role and at the language's own licence and read-me texts.
TEST(SetupNames, EveryLanguageCodeWithARoleHasAName) {
  const std::set<int> named = namedCodes();
  const std::set<int> ownTexts = {codeNumber(TextCode::OwnLicenceText), codeNumber(TextCode::OwnReadmeText)};
  EXPECT_EQ(ownTexts, (std::set<int>{63, 64}));
  for (int code = 0; code < kEnglishStringCount; ++code) {
    const bool hasText = englishString(code)[0] != '\0';
    EXPECT_EQ(named.count(code) == 1, hasText || ownTexts.count(code) == 1) << "code " << code;
  }
  EXPECT_EQ(*named.rbegin(), kEnglishStringCount - 1);
}

}  // namespace
}  // namespace palisade
