// Failures the C++ library reports by throwing: a string or container asked
// to grow past its limit, a position past the end. They are faults of the
// program; one that nothing catches ends the run with the internal fatal
// stop, never silently.
#pragma once

#include <cstddef>

namespace palisade {

// Throws what the library's throw helpers throw: `text` followed by `number`.
[[noreturn]] void throwLibraryFailure(const char* text, size_t number);

// The terminate handler of the runtime: names what was thrown (the library's
// own text, or "terminate" when nothing was) in the internal fatal stop.
[[noreturn]] void stopOnUncaughtException();

}  // namespace palisade
