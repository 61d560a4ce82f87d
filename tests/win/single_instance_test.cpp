// The single-instance check of the installer: while another installer of the
// family holds the family's mutex, a second one stops before it changes
// anything; once it is gone, the installation runs.
#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include "lib/handle.h"
#include "win/scenario.h"

using namespace testsupport;
using palisade::OwnedHandle;

namespace {

constexpr const char* kInstanceMutex = "Palisade Instance";

const char* const kSingleInstanceProduct = R"(
[product]
name = "Single Instance Product"
version = "1.0"
publisher = "Palisade Tests"

[setup]
flags = ["single-instance", "write-log"]

[[files]]
source = "readme.txt"
)";

struct Fixture {
  Scenario scenario;
  std::string folder;
  bool built = false;
  std::string error;
  Fixture() {
    built = scenario.build(kSingleInstanceProduct, {{"readme.txt", "text"}}, error);
    folder = narrow1252(scenario.folder.wide()) + "\\Product";
  }
  int install() { return scenario.run(L"/a /d:\"" + widen(folder) + L"\""); }
  bool installed() const { return readWholeFile(widen(folder + "\\readme.txt")) == "text"; }
};

TEST(SingleInstance, AHeldMutexStopsTheSecondInstallerBeforeAnyChange) {
  Fixture run;
  ASSERT_TRUE(run.built) << run.error;
  {
    // The test plays the first installer: it owns the mutex.
    OwnedHandle mutex(CreateMutexA(nullptr, TRUE, kInstanceMutex));
    ASSERT_TRUE(mutex);
    EXPECT_EQ(run.install(), 1);
    EXPECT_FALSE(run.installed());
    EXPECT_EQ(GetFileAttributesW(widen(run.folder).c_str()), INVALID_FILE_ATTRIBUTES) << run.folder;
    ReleaseMutex(mutex.get());
  }
  EXPECT_EQ(run.install(), 1);
  EXPECT_TRUE(run.installed());
}

TEST(SingleInstance, AMutexThatRefusesFullAccessStillStopsTheSecondInstaller) {
  Fixture run;
  ASSERT_TRUE(run.built) << run.error;
  // Everyone may wait for this mutex, and do nothing else with it, as with a
  // mutex that another user's installer made.
  palisade::OwnedLocal<void> descriptor;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA("D:(A;;0x00100000;;;WD)", SDDL_REVISION_1,
                                                                   descriptor.out(), nullptr));
  SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor.get(), FALSE};
  OwnedHandle mutex(CreateMutexA(&attributes, TRUE, kInstanceMutex));
  ASSERT_TRUE(mutex);
  // Creation with full access is refused now, which is the case at hand.
  OwnedHandle again(CreateMutexA(nullptr, FALSE, kInstanceMutex));
  ASSERT_FALSE(again);
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  EXPECT_EQ(run.install(), 1);
  EXPECT_FALSE(run.installed());
  ReleaseMutex(mutex.get());
}

}  // namespace
