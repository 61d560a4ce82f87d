// The runtime's own thread primitives: the per-thread slots.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "lib/thread_slot_win.h"

using namespace palisade;

namespace {

constexpr DWORD kGenerousWaitMs = 60000;

DWORD WINAPI runBody(void* body) {
  (*static_cast<std::function<void()>*>(body))();
  return 0;
}

// Runs each body on a thread of its own and waits for all of them; false
// when they did not finish in a generous time.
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
