// The runtime's own thread primitives: the first-use guards of function-local
// statics (driven here the way compiled code drives them) and the per-thread
// slots.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>

#include "lib/static_guard_win.h"
#include "lib/thread_slot_win.h"

using namespace palisade;

namespace {

constexpr DWORD kGenerousWaitMs = 60000;

// A function-local static: its guard and its value.
struct Static {
  uint64_t guard = 0;
  int value = 0;
};

bool initialized(Static& s) { return __atomic_load_n(reinterpret_cast<unsigned char*>(&s.guard), __ATOMIC_ACQUIRE) != 0; }

// What compiled code does where it reaches a function-local static.
int reach(Static& s, const std::function<int()>& initializer) {
  if (!initialized(s) && acquireStaticGuard(&s.guard)) {
    s.value = initializer();
    releaseStaticGuard(&s.guard);
  }
  return s.value;
}

DWORD WINAPI runBody(void* body) {
  (*static_cast<std::function<void()>*>(body))();
  return 0;
}

// Runs each body on a thread of its own and waits for all of them; false
// when they did not finish in a generous time (a guard that never lets go).
bool runOnThreads(std::vector<std::function<void()>> bodies) {
  std::vector<HANDLE> threads;
  for (auto& body : bodies) {
    HANDLE thread = CreateThread(nullptr, 0, runBody, &body, 0, nullptr);
    if (!thread) ADD_FAILURE() << "CreateThread failed: " << GetLastError();
    else threads.push_back(thread);
  }
  const DWORD waited = WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, kGenerousWaitMs);
  const bool finished = waited < WAIT_OBJECT_0 + threads.size();
  for (HANDLE thread : threads) {
    // The bodies use this frame: a thread still stuck must not outlive it.
    if (!finished) TerminateThread(thread, 1);
    CloseHandle(thread);
  }
  return finished && threads.size() == bodies.size();
}

// Waits (with a limit) until `count` reaches `wanted`.
void waitForCount(const std::atomic<int>& count, int wanted) {
  const ULONGLONG end = GetTickCount64() + kGenerousWaitMs;
  while (count < wanted && GetTickCount64() < end) Sleep(1);
}

TEST(StaticGuard, ContendedStaticIsInitializedOnceAndEveryThreadGetsItsValue) {
  constexpr int kThreads = 8;
  Static s;
  std::atomic<int> arrived{0}, initializations{0};
  std::vector<int> seen(kThreads, -1);
  std::vector<std::function<void()>> bodies;
  for (int i = 0; i < kThreads; ++i)
    bodies.push_back([&, i] {
      ++arrived;
      seen[i] = reach(s, [&] {
        // Hold the initialization until every thread has come to the static,
        // so the others wait on it rather than find it ready.
        waitForCount(arrived, kThreads);
        Sleep(50);
        ++initializations;
        return 42;
      });
    });
  ASSERT_TRUE(runOnThreads(std::move(bodies)));
  EXPECT_EQ(initializations, 1);
  EXPECT_EQ(seen, std::vector<int>(kThreads, 42));
  EXPECT_TRUE(initialized(s));
}

TEST(StaticGuard, AnAbortedInitializationIsTakenOverByAWaitingThread) {
  Static s;
  std::atomic<int> holding{0}, waiting{0};
  std::atomic<bool> aborted{false}, abortedBeforeTakeOver{false};
  int firstAcquire = -1, secondAcquire = -1;
  ASSERT_TRUE(runOnThreads({
      [&] {
        firstAcquire = acquireStaticGuard(&s.guard);
        ++holding;
        waitForCount(waiting, 1);
        Sleep(50);
        aborted = true;
        abortStaticGuard(&s.guard);  // as when the initializer throws
      },
      [&] {
        waitForCount(holding, 1);
        ++waiting;
        secondAcquire = acquireStaticGuard(&s.guard);
        abortedBeforeTakeOver = aborted.load();
        if (secondAcquire) {
          s.value = 7;
          releaseStaticGuard(&s.guard);
        }
      },
  }));
  EXPECT_EQ(firstAcquire, 1);
  EXPECT_EQ(secondAcquire, 1);
  EXPECT_TRUE(abortedBeforeTakeOver);
  EXPECT_TRUE(initialized(s));
  EXPECT_EQ(s.value, 7);
}

TEST(StaticGuard, AnInitializerMayReachOtherStatics) {
  Static outer, inner, other;
  std::atomic<int> otherInitializations{0};
  int outerValue = -1;
  bool otherFinishedMeanwhile = false;
  const auto initializeOther = [&] {
    ++otherInitializations;
    return 5;
  };
  ASSERT_TRUE(runOnThreads({[&] {
    outerValue = reach(outer, [&] {
      // While this static is in progress another thread initializes an
      // unrelated one, and this initializer reaches a fresh static and that
      // one.
      otherFinishedMeanwhile = runOnThreads({[&] { reach(other, initializeOther); }});
      return reach(inner, [] { return 3; }) * 10 + reach(other, initializeOther);
    });
  }}));
  EXPECT_TRUE(otherFinishedMeanwhile);
  EXPECT_EQ(outerValue, 35);
  EXPECT_EQ(otherInitializations, 1);
  EXPECT_TRUE(initialized(outer) && initialized(inner) && initialized(other));
}

ThreadSlot<int> gNumber;
ThreadSlot<const char*> gName;

TEST(ThreadSlot, EachThreadStartsAtZeroAndKeepsItsOwnValue) {
  static const char kMain[] = "main", kOther[] = "other";
  gNumber = 11;
  gName = kMain;
  int otherStart = -1, otherEnd = -1;
  const char* otherName = kMain;
  ASSERT_TRUE(runOnThreads({[&] {
    otherStart = gNumber;
    otherName = gName;
    gNumber = -3;
    gName = kOther;
    otherEnd = gNumber;
  }}));
  EXPECT_EQ(otherStart, 0);
  EXPECT_EQ(otherName, nullptr);
  EXPECT_EQ(otherEnd, -3);
  EXPECT_EQ(static_cast<int>(gNumber), 11);
  EXPECT_EQ(static_cast<const char*>(gName), kMain);
}

TEST(ThreadSlot, ReadingAndWritingKeepTheLastError) {
  // Code reads a slot between a failed call and its GetLastError.
  SetLastError(ERROR_ACCESS_DENIED);
  gNumber = 1;
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  SetLastError(ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(static_cast<int>(gNumber), 1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
