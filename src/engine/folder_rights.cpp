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

std::vector<AccessEntry> privateFolderEntries(bool administrator) {
  using namespace AccessRight;
  std::vector<AccessEntry> entries = {
      {Trustee::Administrators, FileAll, AccessInheritance::Everything},
      {Trustee::LocalSystem, FileAll, AccessInheritance::Everything},
  };
  if (!administrator) entries.push_back({Trustee::CurrentUser, FileAll, AccessInheritance::Everything});
  return entries;
}

String privateFolderName(const uint8_t (&random)[16]) {
  static const char kDigits[] = "0123456789abcdef";
  String name = "PalisadeBatch-";
  for (uint8_t byte : random) {
    name += kDigits[byte >> 4];
    name += kDigits[byte & 0xF];
  }
  return name;
}

bool isInFolders(std::string_view path, const std::vector<String>& folders) {
  for (String folder : folders) {
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    if (folder.empty() || path.size() < folder.size()) continue;
    if (!equalsIgnoreCase(path.substr(0, folder.size()), folder)) continue;
    if (path.size() == folder.size() || path[folder.size()] == '\\' || path[folder.size()] == '/') return true;
  }
  return false;
}

}  // namespace palisade
