/*
 * Locks and unlocks exclusively by treating the pointer member as an SRWLOCK; a thread holding it
 * must not lock again.
 */
#include <windows.h>

#include "lib/thread_lock.h"

namespace palisade {

static_assert(sizeof(SRWLOCK) == sizeof(void*), "the lock's storage is one SRWLOCK");

void ThreadLock::lock() { AcquireSRWLockExclusive(reinterpret_cast<SRWLOCK*>(&state_)); }
void ThreadLock::unlock() { ReleaseSRWLockExclusive(reinterpret_cast<SRWLOCK*>(&state_)); }

}  // namespace palisade
