/*
 * Lets one thread initialize a function-local static while others wait, with the state kept in the
 * guard's own bytes. A thread that gets 1 from acquire must finish with release or abort, or the
 * waiters sleep on.
 */
#include "lib/static_guard_win.h"

#include <windows.h>

#include <cstring>

namespace palisade {

namespace {

// One lock and one condition for every guard: taken only by a first use,
// and never held while an initializer runs.
SRWLOCK gLock = SRWLOCK_INIT;
CONDITION_VARIABLE gChanged = CONDITION_VARIABLE_INIT;

unsigned char* flagByte(uint64_t* guard) { return reinterpret_cast<unsigned char*>(guard); }
unsigned char* busyByte(uint64_t* guard) { return reinterpret_cast<unsigned char*>(guard) + 1; }

DWORD initializer(uint64_t* guard) {
  DWORD id;
  std::memcpy(&id, reinterpret_cast<unsigned char*>(guard) + 4, sizeof id);
  return id;
}
void setInitializer(uint64_t* guard, DWORD id) { std::memcpy(reinterpret_cast<unsigned char*>(guard) + 4, &id, sizeof id); }

}  // namespace

int acquireStaticGuard(uint64_t* guard) {
  // The path without a lock once the static is ready. This load pairs with the release store in
  // releaseStaticGuard, which makes the finished static visible too.
  if (__atomic_load_n(flagByte(guard), __ATOMIC_ACQUIRE)) return 0;
  const DWORD self = GetCurrentThreadId();
  AcquireSRWLockExclusive(&gLock);
  for (;;) {
    // Tested again under the lock, since another thread may have finished meanwhile.
    if (__atomic_load_n(flagByte(guard), __ATOMIC_ACQUIRE)) break;
    if (!*busyByte(guard)) {
      *busyByte(guard) = 1;
      setInitializer(guard, self);
      ReleaseSRWLockExclusive(&gLock);
      return 1;
    }
    // Waiting for itself would never end: the program's own fault.
    if (initializer(guard) == self) {
      ReleaseSRWLockExclusive(&gLock);
      __builtin_trap();
    }
    // Gives up gLock while asleep. A wake may concern another guard, so the loop tests afresh.
    SleepConditionVariableSRW(&gChanged, &gLock, INFINITE, 0);
  }
  ReleaseSRWLockExclusive(&gLock);
  return 0;
}

void releaseStaticGuard(uint64_t* guard) {
  AcquireSRWLockExclusive(&gLock);
  *busyByte(guard) = 0;
  setInitializer(guard, 0);
  __atomic_store_n(flagByte(guard), 1, __ATOMIC_RELEASE);
  ReleaseSRWLockExclusive(&gLock);
  WakeAllConditionVariable(&gChanged);
}

// The flag stays 0, so one woken waiter takes over the initialization.
void abortStaticGuard(uint64_t* guard) {
  AcquireSRWLockExclusive(&gLock);
  *busyByte(guard) = 0;
  setInitializer(guard, 0);
  ReleaseSRWLockExclusive(&gLock);
  WakeAllConditionVariable(&gChanged);
}

}  // namespace palisade
