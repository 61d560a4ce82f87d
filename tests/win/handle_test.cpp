// The owner of Win32 handles: what it closes, when, and how often.
#include <windows.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "lib/handle.h"
#include "win/scratch_folder.h"

using namespace palisade;
using testsupport::ScratchFolder;
using testsupport::writeWholeFile;

namespace {

// A kind whose closing call only records which handle it was given.
struct Recorded {
  using Handle = int;
  // The value of an owner that holds nothing. It must be one that held() rejects, or empty owners
  // would record a closing of 0.
  static Handle empty() { return 0; }
  static bool held(Handle handle) { return handle != 0; }
  static void close(Handle handle) { closed.push_back(handle); }
  // Shared by all owners, so it shows the order of closings across several of them as well as
  // their number.
  static std::vector<int> closed;
};
std::vector<int> Recorded::closed;

using Owner = Owned<Recorded>;

// Each case is checked twice: run() looks at the list while its owners still live, and the loop
// compares it again once they are destroyed. A handle closed too early fails the first check, one
// closed twice or not at all fails the second.
TEST(OwnedHandle, EachHandleIsClosedExactlyOnceWhateverPathItTakes) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas cannot capture anything; they reach the list
    // because it is static.
    void (*run)();                     // checks what is closed while its owners live
    std::vector<int> closedAtTheEnd;  // after every owner is gone
  } cases[] = {
      {"an empty owner closes nothing", [] { Owner empty; empty.reset(); }, {}},
      {"the end of the owner", [] { Owner a(7); }, {7}},
      {"a move hands the handle over",
       [] {
         Owner a(7);
         Owner b(std::move(a));
         EXPECT_FALSE(a);
         EXPECT_EQ(b.get(), 7);
       },
       {7}},
      {"a move assignment closes what the target held",
       [] {
         Owner a(7);
         Owner b(8);
         // b gives up 8 at once, and 7 follows when b itself ends, hence {8, 7}. The emptied a
         // adds nothing.
         b = std::move(a);
         EXPECT_EQ(Recorded::closed, std::vector<int>{8});
         EXPECT_EQ(b.get(), 7);
       },
       {8, 7}},
      {"a move onto itself keeps the handle",
       [] {
         Owner a(7);
         // The reference makes this a move onto itself without the literal form that compilers may
         // warn about.
         Owner& same = a;
         a = std::move(same);
         EXPECT_TRUE(Recorded::closed.empty());
         EXPECT_EQ(a.get(), 7);
       },
       {7}},
      {"reset closes the old handle and takes the new one",
       [] {
         Owner a(7);
         a.reset(9);
         EXPECT_EQ(Recorded::closed, std::vector<int>{7});
         // The first reset closes 9 and leaves the owner empty, so the second has nothing to
         // close.
         a.reset();
         a.reset();
         EXPECT_EQ(Recorded::closed, (std::vector<int>{7, 9}));
       },
       {7, 9}},
      {"a released handle is never closed",
       [] {
         Owner a(7);
         EXPECT_EQ(a.release(), 7);
         EXPECT_FALSE(a);
       },
       {}},
      {"out closes the old handle before a call writes the new one",
       [] {
         Owner a(7);
         *a.out() = 5;
         EXPECT_EQ(Recorded::closed, std::vector<int>{7});
       },
       {7, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The list outlives each case; without this, the handles of the case before would be counted
    // again.
    Recorded::closed.clear();
    c.run();
    EXPECT_EQ(Recorded::closed, c.closedAtTheEnd);
  }
}

// True when `path` is held open without sharing by someone.
bool lockedByAnOwner(const std::wstring& path) {
  // The probe itself shares everything, so a sharing violation can only come from how the other
  // handle was opened. Other failures, such as a missing file, do not count as locked. A probe
  // that does open is closed again on return.
  OwnedHandle probe(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr));
  return !probe && GetLastError() == ERROR_SHARING_VIOLATION;
}

TEST(OwnedHandle, AFileStaysOpenAsLongAsAnOwnerHoldsIt) {
  ScratchFolder scratch;
  const std::wstring path = scratch.wide() + L"\\held.txt";
  ASSERT_TRUE(writeWholeFile(path, "data"));
  auto openUnshared = [&] {
    // A share mode of 0 keeps every other open out while this handle lives, which is what makes it
    // visible to lockedByAnOwner.
    return OwnedHandle(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  };

  // Declared outside the block so that it outlives inner.
  OwnedHandle outer;
  {
    OwnedHandle inner = openUnshared();
    ASSERT_TRUE(inner);
    EXPECT_TRUE(lockedByAnOwner(path));
    outer = std::move(inner);
  }
  // The end of the owner it was moved from did not close it.
  EXPECT_TRUE(lockedByAnOwner(path));
  outer.reset();
  EXPECT_FALSE(lockedByAnOwner(path));

  // Given up by its owner, the handle stays open until closed by hand.
  HANDLE raw = openUnshared().release();
  ASSERT_NE(raw, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(lockedByAnOwner(path));
  // No owner is left to close it. Success here also proves that the handle was still open.
  EXPECT_TRUE(CloseHandle(raw));
  EXPECT_FALSE(lockedByAnOwner(path));
}

TEST(OwnedHandle, FailedCreationsHoldNothing) {
  ScratchFolder scratch;
  const std::wstring missing = scratch.wide() + L"\\missing\\x.txt";
  // CreateFile answers INVALID_HANDLE_VALUE, OpenMutex nullptr: neither is held.
  OwnedHandle file(CreateFileW(missing.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_FALSE(file);
  OwnedHandle mutex(OpenMutexA(SYNCHRONIZE, FALSE, "Palisade handle test: no such mutex"));
  EXPECT_FALSE(mutex);
  WIN32_FIND_DATAW data;
  // Nothing in the scratch folder matches, so the search fails with INVALID_HANDLE_VALUE and there
  // is no search to close.
  OwnedFind search(FindFirstFileW((scratch.wide() + L"\\*.none").c_str(), &data));
  EXPECT_FALSE(search);
  OwnedFind empty;
  // The empty value is not null, so testing the raw handle against nullptr would take an empty
  // owner for a full one.
  EXPECT_EQ(empty.get(), INVALID_HANDLE_VALUE);
}

TEST(OwnedHandle, AClosedKeyNoLongerAnswers) {
  OwnedKey key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, key.out()), ERROR_SUCCESS);
  // Copied before reset, which leaves the owner without the value the second query needs.
  const HKEY raw = key.get();
  DWORD subkeys = 0;
  // Shows that the key answers while it is owned, so the later failure can be put down to the
  // closing.
  EXPECT_EQ(RegQueryInfoKeyA(raw, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  key.reset();
  // No other key may be opened between reset and this call: Windows can give a closed handle's
  // value out again, and the query would then succeed.
  EXPECT_EQ(RegQueryInfoKeyA(raw, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_INVALID_HANDLE);
}

}  // namespace
