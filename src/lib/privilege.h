// Rights of the user and privileges of the process token.
#pragma once

#include "lib/text.h"

namespace palisade {

#ifdef _WIN32
// Enables or disables a named privilege in the process token; false when the
// token cannot be opened, the name is unknown or the change was refused.
bool setPrivilege(const char* name, bool enable);

// Whether the user of the thread (or, without a thread token, of the
// process) is granted access by a security descriptor that admits the local
// Administrators group alone. When the token cannot be opened or duplicated
// the answer is `defaultAnswer`.
bool isAdministrator(bool defaultAnswer);
// The same check for a token the caller opened (it needs TOKEN_DUPLICATE and
// TOKEN_QUERY; without them the answer is `defaultAnswer`).
bool isAdministratorToken(void* token, bool defaultAnswer);
#endif

}  // namespace palisade
