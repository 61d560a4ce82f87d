// Deletions inside a folder that a link planted in it cannot lead out of.
// Under Wine the link is a Unix symbolic link: Wine reports it as a reparse
// point and follows it even when asked to open the link itself, so the
// system's answer about where a file really lies is what stops the deletion.
#include <windows.h>

#include <gtest/gtest.h>

#include "lib/contained_delete.h"
#include "lib/path.h"
#include "reboot/pending.h"
#include "win/host_command.h"
#include "win/scratch_folder.h"

using namespace palisade;
using namespace testsupport;

namespace {

bool exists(const String& path) { return GetFileAttributesW(widenAscii(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// An installation folder with a file, an empty folder and a read-only file,
// and beside it a folder of someone else's, which the link "linked" inside
// the installation folder leads to.
class ContainedDelete : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CreateDirectoryW(widenAscii(app).c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(widenAscii(app + "\\empty").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(widenAscii(app + "\\deep").c_str(), nullptr));
    ASSERT_TRUE(writeWholeFile(widenAscii(app + "\\deep\\own.txt"), "own"));
    ASSERT_TRUE(writeWholeFile(widenAscii(app + "\\guarded.txt"), "own"));
    ASSERT_TRUE(SetFileAttributesW(widenAscii(app + "\\guarded.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(CreateDirectoryW(widenAscii(other).c_str(), nullptr));
    ASSERT_TRUE(writeWholeFile(widenAscii(other + "\\own.txt"), "someone else's"));
    ASSERT_TRUE(hostCommand(scratch.wide(), "ln -s '" + unixPath(widenAscii(other)) + "' '" +
                                                unixPath(widenAscii(app)) + "/linked'"));
    ASSERT_TRUE(GetFileAttributesW(widenAscii(app + "\\linked").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
  }
  void TearDown() override {
    hostCommand(scratch.wide(), "rm -f '" + unixPath(widenAscii(app)) + "/linked'");
  }

  ScratchFolder scratch;
  String app = scratch.path("app");
  String other = scratch.path("other");
};

TEST_F(ContainedDelete, OnlyWhatReallyLiesInsideIsDeleted) {
  const ContainmentRoot root = containmentRoot(app + "\\");
  ASSERT_TRUE(root.known);
  ASSERT_FALSE(root.finalPath.empty()) << "the system tells where the folder lies";
  const struct {
    const char* path;
    bool folder;
    Deletion expected;
    bool gone;
  } cases[] = {
      {"\\deep\\own.txt", false, Deletion::Deleted, true},
      {"\\guarded.txt", false, Deletion::Deleted, true},
      {"\\linked\\own.txt", false, Deletion::Elsewhere, false},
      {"\\empty", true, Deletion::Deleted, true},
      {"\\deep", true, Deletion::Deleted, true},
      // The system cannot remove a Unix link; it is never entered.
      {"\\linked", true, Deletion::Elsewhere, false},
  };
  for (const auto& c : cases) {
    const String path = app + c.path;
    SetLastError(0);
    const Deletion result = c.folder ? removeFolderInside(root, path) : deleteFileInside(root, path);
    EXPECT_EQ(static_cast<int>(result), static_cast<int>(c.expected)) << c.path;
    if (c.expected == Deletion::Elsewhere) {
      EXPECT_EQ(GetLastError(), kErrorLinkOnTheWay) << c.path;
    }
    EXPECT_EQ(exists(path), !c.gone) << c.path;
  }
  EXPECT_EQ(readWholeFile(widenAscii(other + "\\own.txt")), "someone else's");
  // What lies outside is the caller's to delete.
  EXPECT_EQ(deleteFileInside(root, other + "\\own.txt"), Deletion::Outside);
  EXPECT_TRUE(exists(other + "\\own.txt"));
}

TEST_F(ContainedDelete, ALinkInPlaceOfTheFolderHasNoInside) {
  const String linked = app + "\\linked";
  const ContainmentRoot root = containmentRoot(linked);
  EXPECT_FALSE(root.known);
  EXPECT_EQ(deleteFileInside(root, linked + "\\own.txt"), Deletion::Elsewhere);
  EXPECT_EQ(readWholeFile(widenAscii(other + "\\own.txt")), "someone else's");
}

TEST_F(ContainedDelete, AFolderTreeIsDeletedWithoutEnteringALink) {
  EXPECT_FALSE(deleteFolderTree(app, 0)) << "the link cannot go, so the folder stays";
  EXPECT_EQ(readWholeFile(widenAscii(other + "\\own.txt")), "someone else's");
  EXPECT_FALSE(exists(app + "\\deep"));
  EXPECT_FALSE(exists(app + "\\guarded.txt"));
  EXPECT_TRUE(exists(app + "\\linked"));
  // A link given as the tree itself goes as a link, or stays: never entered.
  deleteFolderTree(app + "\\linked", 0);
  EXPECT_EQ(readWholeFile(widenAscii(other + "\\own.txt")), "someone else's");
}

}  // namespace
