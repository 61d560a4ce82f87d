// A once-per-process call on the system's one-time initialization, so the
// runtime needs no thread library for it.
#pragma once

#include <windows.h>

#include <type_traits>

namespace palisade {

namespace run_once_detail {
template <typename Body>
BOOL CALLBACK runBody(PINIT_ONCE, PVOID body, PVOID*) {
  (*static_cast<Body*>(body))();
  return TRUE;
}
}  // namespace run_once_detail

// Runs `body` on the first thread that comes here with `once`; a thread that
// comes while it runs waits until it has finished. `once` starts as
// INIT_ONCE_STATIC_INIT.
template <typename Body>
void runOnce(INIT_ONCE& once, Body&& body) {
  using Callable = std::remove_reference_t<Body>;
  InitOnceExecuteOnce(&once, run_once_detail::runBody<Callable>, const_cast<void*>(static_cast<const void*>(&body)),
                      nullptr);
}

}  // namespace palisade
