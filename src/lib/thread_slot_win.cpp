#include "lib/thread_slot_win.h"

#include "lib/fatal.h"
#include "lib/run_once_win.h"

namespace palisade {

// The slot is taken on first use, so that a slot at namespace scope needs no
// constructor and is usable from any other constructor.
DWORD ThreadSlotStorage::index() {
  runOnce(once_, [this] { index_ = TlsAlloc(); });
  if (index_ == TLS_OUT_OF_INDEXES) PALISADE_INTERNAL_FATAL();
  return index_;
}

void* ThreadSlotStorage::get() {
  const DWORD error = GetLastError();
  void* value = TlsGetValue(index());
  // A successful TlsGetValue sets the last error to 0; callers read a
  // slot between a failed call and its GetLastError.
  SetLastError(error);
  return value;
}

void ThreadSlotStorage::set(void* value) {
  const DWORD error = GetLastError();
  TlsSetValue(index(), value);
  SetLastError(error);
}

}  // namespace palisade
