#include "lib/monotonic_clock.h"

// The Windows form is in monotonic_clock_win.cpp.
#if !defined(_WIN32)

#include <chrono>

namespace palisade {

uint64_t monotonicMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace palisade

#endif
