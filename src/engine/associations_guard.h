// A guard around code that may fault: a processor exception (access
// violation, illegal instruction, division by zero ...) or a C++ exception
// raised inside `body` ends `body` and makes the call return false, instead of
// ending the process. Objects of the abandoned frames are not destroyed, so
// keep the guarded code to plain calls whose leftovers do no harm.
//
// Used by the association step; nothing in it is specific to associations, so
// other guarded steps can share it.
#pragma once

#include <functional>

#ifdef _WIN32
namespace palisade {

// True when `body` ran to its end. Guards may nest; a fault is taken by the
// innermost guard of its thread.
bool runGuarded(const std::function<void()>& body);

}  // namespace palisade
#endif
