// Milliseconds of a clock that never goes back, for time limits. On Windows
// the system's tick count (so the runtime needs no thread library for the
// standard clocks); elsewhere the standard steady clock.
#pragma once

#include <cstdint>

namespace palisade {

uint64_t monotonicMs();

}  // namespace palisade
