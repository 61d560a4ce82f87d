// Privileges of the process token.
#pragma once

#include "lib/text.h"

namespace palisade {

#ifdef _WIN32
// Enables or disables a named privilege in the process token; false when the
// token cannot be opened, the name is unknown or the change was refused.
bool setPrivilege(const char* name, bool enable);
#endif

}  // namespace palisade
