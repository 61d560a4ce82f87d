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
#include <string_view>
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

// The list of a private working folder: administrators, the system and,
// unless the program runs with administrator rights, the user who runs it;
// nobody else, not even to read. A program with administrator rights leaves
// its user out, as the same user's other programs without those rights
// would otherwise be let in.
std::vector<AccessEntry> privateFolderEntries(bool administrator);

// The name of a private working folder, made of 16 random bytes, so that
// nobody can know it, and so take it, beforehand.
String privateFolderName(const uint8_t (&random)[16]);

// Whether `path` lies in (or is) one of `folders`, in any letter case. The
// code in a file of a folder that every user may change must not run with
// this program's rights.
bool isInFolders(std::string_view path, const std::vector<String>& folders);

#ifdef _WIN32
// Adds the granted entries to `folder`'s list, with the log lines. Returns
// the code that the log shows (0 success).
int grantFolderRights(const String& folder, String& log);
// Replaces `folder`'s list with the protected one, and with administrator
// rights makes the Administrators group its owner (a folder that another
// user made first stays theirs otherwise, and an owner may always change the
// list). The system's error (0 success).
uint32_t protectFolder(const String& folder);
// Protects the folder that will hold Uninstall.DAT and the uninstaller,
// before anything is written into it; files made in it later take its list.
// With the registration of the uninstaller only, whatever else the flags say.
void protectUninstallDataFolder(InstallState& state);
// The folders that every user may change: the installation folder and the
// shared folder when they were granted to everybody.
std::vector<String> foldersOpenToEveryone(const InstallState& state);
// Whether the code in `path` must not be loaded or run by this program: it
// runs with administrator rights and the file lies in a folder that every
// user may change (anyone could have put their own code there). A separate
// process, such as the system's regsvr32, would run that code with the same
// rights, so such a file is not registered at all.
bool refusesCodeFrom(const InstallState& state, const String& path);

// A new folder in `parent` that has the private list from the moment it
// exists (so nobody can put a file of theirs into it first), under a name
// nobody can know beforehand; a name that is taken is never used. While the
// owner lives the folder cannot be renamed (and so swapped for another);
// its content and the folder go with the owner unless it was released.
// Empty path when none could be made. `name` makes the names (for tests).
class PrivateFolder {
 public:
  using NameSource = String (*)();
  explicit PrivateFolder(const String& parent, NameSource name = nullptr);
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  const String& path() const { return path_; }
  // Leaves the folder and its content to whoever removes them (a batch that
  // outlives this program and deletes itself and its folder).
  void release();

 private:
  String path_;
  void* handle_ = nullptr;
};

// A new random folder name (empty when the system gives no random bytes).
String newPrivateFolderName();
#endif

}  // namespace palisade
