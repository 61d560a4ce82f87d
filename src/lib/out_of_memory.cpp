/*
 * Keeps a list of releasers, runs them when an allocation fails, and composes the text for the
 * fatal stop. One lock covers the list and the call count. The mark is atomic, so outOfMemoryMet
 * can read it without the lock.
 */
#include "lib/out_of_memory.h"

#include <atomic>
#include <vector>

#include "lib/thread_lock.h"

namespace palisade {

namespace {

ThreadLock gLock;
// A local static exists from its first use, whatever the order in which global objects are
// constructed.
std::vector<MemoryReleaser>& releasers() {
  static std::vector<MemoryReleaser> list;
  return list;
}
int gCalls = 0;
std::atomic<bool> gMet{false};

}  // namespace

void addMemoryReleaser(MemoryReleaser releaser) {
  ThreadLockHold hold(gLock);
  releasers().push_back(releaser);
}

bool releaseMemoryForRetry() {
  gMet = true;
  ThreadLockHold hold(gLock);
  if (gCalls >= kMaxMemoryReleaseCalls) return false;
  ++gCalls;
  bool released = false;
  // Every releaser runs even after one has succeeded; a single success is enough for a retry.
  for (MemoryReleaser releaser : releasers())
    if (releaser()) released = true;
  return released;
}

bool outOfMemoryMet() { return gMet; }

String outOfMemoryText(size_t requested, const char* advice, const uint32_t (&words)[kOutOfMemoryStackWords]) {
  // A 64-bit process may ask for more than 32 bits hold: the size is given
  // whole, in as many digits as it needs.
  const auto size = static_cast<unsigned long long>(requested);
  String text = format("%s.\r\nAdvice: %s\r\nRequested size = %llu (0x%08llX)\r\n\r\nStack contents:",
                       "Out Of Memory", advice, size, size);
  for (int i = 0; i < kOutOfMemoryStackWords; ++i) {
    text += i % 8 == 0 ? "\r" : " ";
    text += format("%08X", words[i]);
  }
  return text;
}

void resetOutOfMemoryState() {
  ThreadLockHold hold(gLock);
  releasers().clear();
  gCalls = 0;
  gMet = false;
}

}  // namespace palisade
