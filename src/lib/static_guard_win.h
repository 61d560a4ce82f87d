// First-use initialization of function-local statics, on the system's own
// lock and condition variable, so the runtime needs no thread library for
// them. The compiler calls these through the C++ ABI's guard entry points
// (app/static_guard_abi_win.cpp, linked into the runtime only).
//
// A guard is 64 bits. Its first byte is the "initialized" flag that compiled
// code tests before it calls in; the second byte marks an initialization in
// progress and bytes 4 to 7 name the thread that runs it.
#pragma once

#include <cstdint>

namespace palisade {

// 1 when the caller must run the initializer (and then call release or
// abort), 0 when the static is ready. While another thread initializes it,
// the call waits until that thread releases (0) or aborts (the caller then
// runs the initializer itself). Only the static's own guard is waited for,
// so an initializer may reach other statics. An initializer that reaches
// its own static again stops the process.
int acquireStaticGuard(uint64_t* guard);
void releaseStaticGuard(uint64_t* guard);
void abortStaticGuard(uint64_t* guard);

}  // namespace palisade
