// The language string table of the setup data.
#pragma once

#include <vector>

#include "lib/text.h"

namespace palisade {

struct InstallState;

// The text of `code` in the chosen language with the product names filled
// in; empty when the table has no such text (or no table is loaded yet).
String languageString(InstallState& state, int code);

}  // namespace palisade
