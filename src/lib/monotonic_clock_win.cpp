/*
 * Milliseconds since system start; 64 bits avoid the 49.7-day wrap.
 */
#include <windows.h>

#include "lib/monotonic_clock.h"

namespace palisade {

uint64_t monotonicMs() { return GetTickCount64(); }

}  // namespace palisade
