// The [rename] section of wininit.ini, with which old Windows systems move
// and delete files at the next restart.
#pragma once

#include <string_view>

#include "lib/text.h"

namespace palisade {

// `text` (the whole wininit.ini) with the line "target=source" added: right
// after the first "[rename]" line, so that a new entry stands above the older
// ones; without such a line the section is appended at the end.
String withWininitEntry(std::string_view text, std::string_view target, std::string_view source);

}  // namespace palisade
