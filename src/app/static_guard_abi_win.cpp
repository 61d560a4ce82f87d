// The C++ ABI's entry points for thread-safe statics. The C++ library's own
// versions wait on the POSIX thread library; these use the system's lock
// (lib/static_guard_win.cpp). Linked into the runtime's executables only:
// the tests keep the library's versions and call ours by their own names.
#include <cstdint>

#include "lib/static_guard_win.h"

extern "C" {

int __cxa_guard_acquire(uint64_t* guard) noexcept { return palisade::acquireStaticGuard(guard); }
void __cxa_guard_release(uint64_t* guard) noexcept { palisade::releaseStaticGuard(guard); }
void __cxa_guard_abort(uint64_t* guard) noexcept { palisade::abortStaticGuard(guard); }

}
