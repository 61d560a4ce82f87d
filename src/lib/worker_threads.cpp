/*
 * Keeps one list of thread ids, which registration, removal and lookup each reach under the same
 * lock.
 */
#include "lib/worker_threads.h"

#include <algorithm>
#include <vector>

#include "lib/thread_lock.h"

namespace palisade {

namespace {

ThreadLock gLock;
// Built on first use; callers hold gLock while they use the reference.
std::vector<uint32_t>& ids() {
  static std::vector<uint32_t> list;
  return list;
}

}  // namespace

void registerWorkerThread(uint32_t threadId) {
  ThreadLockHold hold(gLock);
  ids().push_back(threadId);
}

void unregisterWorkerThread(uint32_t threadId) {
  ThreadLockHold hold(gLock);
  auto& list = ids();
  auto found = std::find(list.begin(), list.end(), threadId);
  // Removes one entry per call, so an id registered twice stays listed until its second removal;
  // an unknown id is ignored.
  if (found != list.end()) list.erase(found);
}

bool isWorkerThread(uint32_t threadId) {
  ThreadLockHold hold(gLock);
  const auto& list = ids();
  return std::find(list.begin(), list.end(), threadId) != list.end();
}

}  // namespace palisade
