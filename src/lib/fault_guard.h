// A guard around code that may fault: a processor exception (access
// violation, illegal instruction, division by zero ...) raised inside `body`
// ends `body` and makes the call return false, instead of ending the
// process. (The runtime raises no C++ exceptions of its own.) Objects of the abandoned frames are not destroyed, so
// keep the guarded code to plain calls whose leftovers do no harm.
//
// Used around the code that a product brings or the shell runs for it: the
// association step and the root shortcut.
#pragma once

#include "lib/function_ref.h"

#ifdef _WIN32
namespace palisade {

// True when `body` ran to its end. Guards may nest; a fault is taken by the
// innermost guard of its thread.
bool runGuarded(FunctionRef<void()> body);

}  // namespace palisade
#endif
