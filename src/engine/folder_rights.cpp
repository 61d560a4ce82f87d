/*
 * Describes three access lists as plain data, without calling the system. The granted entries are
 * meant to be merged into a list that exists, while the protected and private ones each form a
 * whole list.
 */
#include "engine/folder_rights.h"

namespace palisade {

std::vector<AccessEntry> grantedFolderEntries() {
  using namespace AccessRight;
  // The first entry reaches only what lies below the folder, the second only the folder itself:
  // 0x001F01FF without the four rights (0x000D0040) leaves 0x001201BF.
  return {
      {Trustee::Everyone, GenericAll, AccessInheritance::Everything | AccessInheritance::InheritOnly},
      {Trustee::Everyone, FileAll & ~(DeleteChild | Delete | WriteDac | WriteOwner), AccessInheritance::None},
  };
}

std::vector<AccessEntry> protectedFolderEntries() {
  using namespace AccessRight;
  return {
      {Trustee::Administrators, FileAll, AccessInheritance::Everything},
      {Trustee::LocalSystem, FileAll, AccessInheritance::Everything},
      {Trustee::CurrentUser, FileAll, AccessInheritance::Everything},
      {Trustee::Everyone, FileReadExecute, AccessInheritance::Everything},
  };
}

std::vector<AccessEntry> privateFolderEntries() {
  using namespace AccessRight;
  return {
      {Trustee::Administrators, FileAll, AccessInheritance::Everything},
      {Trustee::LocalSystem, FileAll, AccessInheritance::Everything},
      {Trustee::CurrentUser, FileAll, AccessInheritance::Everything},
  };
}

}  // namespace palisade
