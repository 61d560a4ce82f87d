// The library's worker threads: the crash handler ends the process without a
// report when one of them faults, so each registers itself while it runs.
#pragma once

#include <cstdint>

namespace palisade {

void registerWorkerThread(uint32_t threadId);
void unregisterWorkerThread(uint32_t threadId);
bool isWorkerThread(uint32_t threadId);

// Registers the calling thread (its system id, given) for its lifetime.
class WorkerThreadScope {
 public:
  explicit WorkerThreadScope(uint32_t threadId) : id_(threadId) { registerWorkerThread(id_); }
  ~WorkerThreadScope() { unregisterWorkerThread(id_); }
  WorkerThreadScope(const WorkerThreadScope&) = delete;
  WorkerThreadScope& operator=(const WorkerThreadScope&) = delete;

 private:
  uint32_t id_;
};

}  // namespace palisade
