// Rights on the product's folders. The publisher may ask that everybody gets
// full access to the installation folder (and the shared folder), so that
// unprivileged users can change the product's files. What the installer and
// the uninstaller later read or run with administrator rights must stay out
// of that reach: the uninstall-data folder (Uninstall.DAT, the uninstaller)
// gets an access list of its own that inherits nothing from the granted
// folder. The lists are described here, portably; the Windows side builds
// them.
#pragma once

#include <cstdint>
#include <vector>

#include "lib/text.h"

namespace palisade {

struct InstallState;

enum class Trustee { Everyone, Administrators, LocalSystem, CurrentUser };

// Access masks and inheritance bits, as the system's access entries hold them.
namespace AccessRight {
constexpr uint32_t GenericAll = 0x10000000;
constexpr uint32_t FileAll = 0x001F01FF;          // every right of a file or folder
constexpr uint32_t FileReadExecute = 0x001200A9;  // read, list, traverse, execute
constexpr uint32_t Delete = 0x00010000;
constexpr uint32_t WriteDac = 0x00040000;
constexpr uint32_t WriteOwner = 0x00080000;
constexpr uint32_t DeleteChild = 0x00000040;
}  // namespace AccessRight
namespace AccessInheritance {
constexpr uint32_t None = 0;
constexpr uint32_t Files = 0x1;        // object inherit
constexpr uint32_t Folders = 0x2;      // container inherit
constexpr uint32_t InheritOnly = 0x8;  // for what is below, not for the folder itself
constexpr uint32_t Everything = Files | Folders;
}  // namespace AccessInheritance

struct AccessEntry {
  Trustee trustee;
  uint32_t rights;
  uint32_t inheritance;
  bool operator==(const AccessEntry&) const = default;
};

// The entries added to the granted folder's list. Everything below the
// folder gets full access; the folder itself everything except removing or
// renaming what is in it against that item's own list, and changing the
// folder's list or owner, so that a protected subfolder cannot be swapped
// for one of the user's making.
std::vector<AccessEntry> grantedFolderEntries();

// The whole list of the uninstall-data folder, which inherits nothing:
// administrators, the system and the user who installs (who may be no
// administrator, and must still write Uninstall.DAT and uninstall later) may
// do anything, everybody else read and run; the files and folders made in it
// inherit the same.
std::vector<AccessEntry> protectedFolderEntries();

// The list of a private working folder: administrators, the system and the
// user who runs the program, nobody else, not even to read.
std::vector<AccessEntry> privateFolderEntries();

#ifdef _WIN32
// Adds the granted entries to `folder`'s list, with the log lines. Returns
// the code that the log shows (0 success).
int grantFolderRights(const String& folder, String& log);
// Replaces `folder`'s list with the protected one. The system's error (0
// success).
uint32_t protectFolder(const String& folder);
// Replaces a file's list with the protected one and makes the user who
// installs its owner (a file that another user made first stays theirs
// otherwise, and an owner may always change the list). The system's error.
uint32_t protectFile(const String& file);
// When the installation folder was granted to everybody, protects the
// uninstall-data folder (when it is a folder of its own).
void protectUninstallDataFolder(InstallState& state);
// When the installation folder was granted to everybody and it is the
// uninstall-data folder too, protects Uninstall.DAT and the uninstaller.
void protectUninstallFiles(InstallState& state);

// A new folder in `parent` that has the private list from the moment it
// exists (so nobody can put a file of theirs into it first); its content and
// the folder go when the owner goes. Empty path when none could be made.
class PrivateFolder {
 public:
  explicit PrivateFolder(const String& parent);
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  const String& path() const { return path_; }

 private:
  String path_;
};
#endif

}  // namespace palisade
