// The system's message for an error number, as the logs show it.
#pragma once

#include <cstdint>

#include "lib/text.h"

#ifdef _WIN32
namespace palisade {

// Empty for 0, "Unknown" for 1124, "Incorrect password." for 86, otherwise
// the system's message without trailing blanks and line ends.
String systemErrorText(uint32_t number);
// systemErrorText of GetLastError(); the last error is left as it was.
String lastErrorText();

}  // namespace palisade
#endif
