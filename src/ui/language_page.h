// The language page's first choice, apart so that it can be tried with any
// name of the user's language (the system gives one name per machine).
#pragma once

#ifdef _WIN32
#include <windows.h>

#include "lib/text.h"

namespace palisade {

// Selects in the language list of `dialog` the first entry that begins with
// `ownName` (letter case aside; every entry begins with an empty name), else
// the first that begins with "English", else the first entry.
void selectFirstLanguage(HWND dialog, const String& ownName);

}  // namespace palisade
#endif
