// Temporary folder and temporary file names.
#pragma once

#include "lib/text.h"

#ifdef _WIN32
namespace palisade {

// The system's temporary folder, with its trailing backslash.
String tempFolder();
// A new empty file "QRT....tmp" made by the system in `folder` (the
// temporary folder when empty). Empty when no name could be made.
String tempFileName(const String& folder);

}  // namespace palisade
#endif
