// The access lists of the product's folders: the grant the publisher asked
// for, and the uninstall-data folder that must stay out of its reach.
#include <gtest/gtest.h>

#include "engine/folder_rights.h"

namespace palisade {
namespace {

using namespace AccessRight;

// Rights with which a user could change, replace, remove or rename what is
// in a folder, or the folder's own list.
constexpr uint32_t kWriteLike = 0x2 /*add file / write*/ | 0x4 /*add folder / append*/ | 0x10 /*write extended*/ |
                                0x100 /*write attributes*/ | DeleteChild | Delete | WriteDac | WriteOwner |
                                GenericAll | 0x40000000 /*generic write*/;

TEST(FolderRights, TheGrantGivesEverybodyFullAccessBelowTheFolder) {
  const std::vector<AccessEntry> entries = grantedFolderEntries();
  bool below = false;
  for (const AccessEntry& e : entries) {
    EXPECT_EQ(e.trustee, Trustee::Everyone);
    if (e.inheritance & AccessInheritance::InheritOnly) {
      below = true;
      EXPECT_EQ(e.rights, GenericAll);
      EXPECT_EQ(e.inheritance & AccessInheritance::Everything, AccessInheritance::Everything);
    } else {
      // The folder itself: users may add and change files, but cannot take
      // away or rename an item that its own list protects, nor change the
      // folder's list.
      EXPECT_EQ(e.rights & (DeleteChild | Delete | WriteDac | WriteOwner | GenericAll), 0u);
      EXPECT_EQ(e.rights & 0x7u, 0x7u) << "list, add files, add folders";
    }
  }
  EXPECT_TRUE(below);
}

TEST(FolderRights, TheUninstallDataFolderIsWritableByAdministratorsTheSystemAndTheInstallingUserOnly) {
  const std::vector<AccessEntry> entries = protectedFolderEntries();
  bool administrators = false, system = false, user = false, others = false;
  for (const AccessEntry& e : entries) {
    EXPECT_EQ(e.inheritance, AccessInheritance::Everything) << "files and folders made inside inherit it";
    switch (e.trustee) {
      case Trustee::Administrators: administrators = e.rights == FileAll; break;
      case Trustee::LocalSystem: system = e.rights == FileAll; break;
      case Trustee::Everyone:
        others = true;
        EXPECT_EQ(e.rights & kWriteLike, 0u);
        EXPECT_EQ(e.rights & FileReadExecute, FileReadExecute);
        break;
      case Trustee::CurrentUser: user = e.rights == FileAll; break;
    }
  }
  EXPECT_TRUE(administrators && system && user && others);
}

TEST(FolderRights, APrivateFolderLetsNobodyElseInNotEvenToRead) {
  bool user = false;
  for (const AccessEntry& e : privateFolderEntries()) {
    EXPECT_NE(e.trustee, Trustee::Everyone);
    EXPECT_EQ(e.inheritance, AccessInheritance::Everything);
    user = user || (e.trustee == Trustee::CurrentUser && e.rights == FileAll);
  }
  EXPECT_TRUE(user) << "the program itself must be able to write and delete its batch";
}

}  // namespace
}  // namespace palisade
