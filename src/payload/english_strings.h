// The built-in English texts of the language codes: what the builder puts
// into a product's table for every code its manifest does not set.
#pragma once

#include "payload/language_table.h"
#include "payload/setup_names.h"

namespace palisade {

// Codes 0 to 104 have a role; the table covers exactly those.
constexpr int kEnglishStringCount = 105;
static_assert(kEnglishStringCount == codeNumber(TextCode::MustUninstallButton) + 1,
              "the English table ends with the last named code");

// The English text of `code`; empty for a code without a role (26, 27, 60),
// for the language's own licence and read-me texts (63, 64: a product adds
// them when it has them) and outside 0 to 104.
const char* englishString(int code);

// A table of one language named "English" with every text above.
LanguageTable englishLanguageTable();

}  // namespace palisade
