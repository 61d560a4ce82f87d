// A lock for the library's small shared tables. On Windows it is the
// system's slim reader/writer lock, so the runtime needs no thread library
// for it; elsewhere it is the standard mutex.
#pragma once

#if !defined(_WIN32)
#include <mutex>
#endif

namespace palisade {

class ThreadLock {
 public:
  constexpr ThreadLock() = default;
  ThreadLock(const ThreadLock&) = delete;
  ThreadLock& operator=(const ThreadLock&) = delete;

  void lock();
  void unlock();

 private:
#if defined(_WIN32)
  // An SRWLOCK: one pointer, all zero while nobody holds it, so a lock at
  // namespace scope is ready before any constructor runs.
  void* state_ = nullptr;
#else
  std::mutex mutex_;
#endif
};

#if !defined(_WIN32)
inline void ThreadLock::lock() { mutex_.lock(); }
inline void ThreadLock::unlock() { mutex_.unlock(); }
#endif

// Holds a lock for its scope.
class ThreadLockHold {
 public:
  explicit ThreadLockHold(ThreadLock& lock) : lock_(lock) { lock_.lock(); }
  ~ThreadLockHold() { lock_.unlock(); }
  ThreadLockHold(const ThreadLockHold&) = delete;
  ThreadLockHold& operator=(const ThreadLockHold&) = delete;

 private:
  ThreadLock& lock_;
};

}  // namespace palisade
