#include "lib/worker_threads.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace palisade {

namespace {

std::mutex gLock;
std::vector<uint32_t>& ids() {
  static std::vector<uint32_t> list;
  return list;
}

}  // namespace

void registerWorkerThread(uint32_t threadId) {
  std::lock_guard<std::mutex> hold(gLock);
  ids().push_back(threadId);
}

void unregisterWorkerThread(uint32_t threadId) {
  std::lock_guard<std::mutex> hold(gLock);
  auto& list = ids();
  auto found = std::find(list.begin(), list.end(), threadId);
  if (found != list.end()) list.erase(found);
}

bool isWorkerThread(uint32_t threadId) {
  std::lock_guard<std::mutex> hold(gLock);
  const auto& list = ids();
  return std::find(list.begin(), list.end(), threadId) != list.end();
}

}  // namespace palisade
