// The access lists of the product's folders: the grant the publisher asked
// for, and the uninstall-data folder that must stay out of its reach.
#include <gtest/gtest.h>

#include "engine/folder_rights.h"
#include "payload/setup_names.h"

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
  for (const bool administrator : {false, true}) {
    SCOPED_TRACE(administrator ? "with administrator rights" : "without");
    bool user = false, administrators = false;
    for (const AccessEntry& e : privateFolderEntries(administrator)) {
      EXPECT_NE(e.trustee, Trustee::Everyone);
      EXPECT_EQ(e.inheritance, AccessInheritance::Everything);
      user = user || (e.trustee == Trustee::CurrentUser && e.rights == FileAll);
      administrators = administrators || (e.trustee == Trustee::Administrators && e.rights == FileAll);
    }
    EXPECT_TRUE(administrators);
    // Without administrator rights the program needs its user's entry to
    // write and delete its batch; with them, the user's entry would let in
    // the same user's programs that run without those rights.
    EXPECT_EQ(user, !administrator);
  }
}

TEST(FolderRights, PrivateFolderNamesCarryAllTheRandomBytes) {
  uint8_t a[16] = {}, b[16] = {};
  b[15] = 1;
  EXPECT_EQ(privateFolderName(a), "PalisadeBatch-00000000000000000000000000000000");
  EXPECT_EQ(privateFolderName(b), "PalisadeBatch-00000000000000000000000000000001");
  uint8_t c[16] = {0xAB, 0xCD, 0xEF};
  EXPECT_EQ(privateFolderName(c).substr(0, 20), "PalisadeBatch-abcdef");
}

TEST(FolderRights, AFileIsInAFolderOnlyBelowItsWholeName) {
  const std::vector<String> folders = {"C:\\Tools\\App\\", "D:\\Shared"};
  const struct {
    const char* path;
    bool inside;
  } cases[] = {
      {"C:\\Tools\\App\\server.dll", true},  {"c:\\tools\\app\\bin\\server.dll", true},
      {"C:\\Tools\\App", true},              {"C:\\Tools\\Application\\server.dll", false},
      {"C:\\Tools\\server.dll", false},      {"D:\\Shared\\x.ocx", true},
      {"D:\\SharedX\\x.ocx", false},         {"E:\\Tools\\App\\server.dll", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isInFolders(c.path, folders), c.inside) << c.path;
  EXPECT_FALSE(isInFolders("C:\\Tools\\App\\server.dll", {}));
  EXPECT_FALSE(isInFolders("C:\\x.dll", {""})) << "an empty folder holds nothing";
}

// Uninstall.DAT and the uninstaller must not lie in a folder granted to
// everybody: the grant needs an uninstall-data subfolder of its own.
TEST(FolderRights, TheGrantNeedsAnUninstallDataFolderOfItsOwn) {
  const uint64_t grant = maskOf(SetupFlag::GrantInstallFolderRights);
  const uint64_t registration = maskOf(SetupFlag::RegisterUninstaller);
  const struct {
    uint64_t flags;
    const char* subfolder;
    bool needsOne;
  } cases[] = {
      {grant | registration, "", true},         {grant | registration, "\\", true},
      {grant | registration, " . ", true},      {grant | registration, "Uninstall", false},
      {grant | registration, "\\Data\\", false}, {registration, "", false},
      {grant, "", false},  // nothing is written there without the registration
  };
  for (const auto& c : cases)
    EXPECT_EQ(uninstallDataNeedsOwnFolder(c.flags, c.subfolder), c.needsOne) << c.flags << " '" << c.subfolder << "'";
}

}  // namespace
}  // namespace palisade
