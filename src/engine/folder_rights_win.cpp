/*
 * Turns the portable access entries into Windows access lists and puts them on folders and files.
 * The common path is to resolve each trustee to a SID, fill the system's entry records and let
 * SetEntriesInAclW build the list. Granting merges into the folder's current list, while
 * protecting and the private folder start from an empty one and shut out inheritance. Failures
 * travel as system error codes, which the functions that take the installation state write to the
 * stage log instead of stopping the run.
 */
#include <windows.h>
#include <aclapi.h>

#include "engine/folder_rights.h"
#include "engine/stages.h"
#include "engine/uninstall_registration.h"
#include "lib/fault_guard.h"
#include "lib/file_ops.h"
#include "lib/handle.h"
#include "lib/path.h"
#include "lib/system_error.h"
#include "state/install_state.h"
#include "state/uninstall_data.h"

namespace palisade {

namespace {

constexpr int kFolderMissing = ERROR_PATH_NOT_FOUND;  // 3
constexpr int kCrashed = 1124;

// Room for the longest SID the system allows, so a SID can be stored by value without asking for
// its length first.
struct Sid {
  BYTE bytes[SECURITY_MAX_SID_SIZE];
};

// The user of the process's token.
bool currentUserSid(Sid& sid) {
  OwnedHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.out())) return false;
  // The system writes the SID behind the TOKEN_USER structure in the same buffer and points to it
  // from there, hence the extra room. The SID is copied out below because the buffer ends with
  // this function.
  alignas(TOKEN_USER) BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD size = 0;
  if (!GetTokenInformation(token.get(), TokenUser, buffer, sizeof(buffer), &size)) return false;
  const PSID user = reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid;
  return CopySid(sizeof(sid.bytes), sid.bytes, user) != FALSE;
}

// Every trustee not named in the conditions ends up as the local system, so a new enumerator needs
// a branch of its own here.
bool sidOf(Trustee trustee, Sid& sid) {
  if (trustee == Trustee::CurrentUser) return currentUserSid(sid);
  const WELL_KNOWN_SID_TYPE type = trustee == Trustee::Everyone         ? WinWorldSid
                                   : trustee == Trustee::Administrators ? WinBuiltinAdministratorsSid
                                                                        : WinLocalSystemSid;
  DWORD size = sizeof(sid.bytes);
  return CreateWellKnownSid(type, nullptr, sid.bytes, &size) != FALSE;
}

// The system's entries for `entries`; false when a trustee cannot be named.
bool explicitEntries(const std::vector<AccessEntry>& entries, ACCESS_MODE mode, std::vector<Sid>& sids,
                     std::vector<EXPLICIT_ACCESS_W>& out) {
  // Sized once before the loop, since each record in `out` keeps a raw pointer into `sids`. The
  // caller must keep `sids` alive and unchanged until SetEntriesInAclW has read the records.
  sids.resize(entries.size());
  out.assign(entries.size(), EXPLICIT_ACCESS_W{});
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!sidOf(entries[i].trustee, sids[i])) return false;
    EXPLICIT_ACCESS_W& e = out[i];
    e.grfAccessPermissions = entries[i].rights;
    e.grfAccessMode = mode;
    e.grfInheritance = entries[i].inheritance;
    e.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    e.Trustee.TrusteeType =
        entries[i].trustee == Trustee::CurrentUser ? TRUSTEE_IS_USER : TRUSTEE_IS_WELL_KNOWN_GROUP;
    e.Trustee.ptstrName = reinterpret_cast<LPWSTR>(sids[i].bytes);
  }
  return true;
}

// Lets "C:\App\" and "C:\App" compare as the same folder.
String withoutBackslashAtEnd(String path) {
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

bool isFolder(const String& folder) {
  const uint32_t attributes = fileAttributes(folder);
  // The invalid value has all bits set, the directory bit included, so without the first test a
  // missing path would pass as a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Reads the folder's list, merges the granted entries into it and writes the result back; the
// entries that others hold there are kept.
int grant(const String& folder) {
  if (!isFolder(folder)) return kFolderMissing;
  std::vector<Sid> sids;
  std::vector<EXPLICIT_ACCESS_W> entries;
  if (!explicitEntries(grantedFolderEntries(), GRANT_ACCESS, sids, entries)) return ERROR_NO_SUCH_GROUP;
  std::u16string path = toWidePath(folder);
  PACL current = nullptr;
  OwnedLocal<void> descriptor;
  PSECURITY_DESCRIPTOR raw = nullptr;
  DWORD result = GetNamedSecurityInfoW(reinterpret_cast<LPWSTR>(path.data()), SE_FILE_OBJECT,
                                       DACL_SECURITY_INFORMATION, nullptr, nullptr, &current, nullptr, &raw);
  // `current` points into this block, so the block has to stay owned until the merge has read the
  // old list.
  descriptor.reset(raw);
  if (result != ERROR_SUCCESS) return static_cast<int>(result);
  PACL merged = nullptr;
  result = SetEntriesInAclW(static_cast<ULONG>(entries.size()), entries.data(), current, &merged);
  OwnedLocal<ACL> mergedOwner(merged);
  if (result != ERROR_SUCCESS) return static_cast<int>(result);
  // No protection flag is passed, so the folder goes on inheriting from its parent. The call also
  // hands the inheritable entries on to what already exists below the folder.
  result = SetNamedSecurityInfoW(reinterpret_cast<LPWSTR>(path.data()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                 nullptr, nullptr, merged, nullptr);
  return static_cast<int>(result);
}

}  // namespace

int grantFolderRights(const String& folder, String& log) {
  log += "Granting rights to directory \"" + folder + "\"...";
  int code = 0;
  // When the guarded call reports failure, `code` may not have been set by grant(), so a fixed
  // code replaces it and the log line still gets its ending.
  if (!runGuarded([&] { code = grant(folder); })) code = kCrashed;
  if (code == 0)
    log += "OK\r\n";
  else
    log += format("FAILED code %d: %s\r\n\r\n", code, systemErrorText(static_cast<uint32_t>(code)).c_str());
  return code;
}

uint32_t protectFolder(const String& folder) {
  if (!isFolder(folder)) return kFolderMissing;
  std::vector<Sid> sids;
  std::vector<EXPLICIT_ACCESS_W> entries;
  if (!explicitEntries(protectedFolderEntries(), SET_ACCESS, sids, entries)) return ERROR_NO_SUCH_GROUP;
  PACL list = nullptr;
  // No old list is passed, so the new one holds these entries and nothing else.
  DWORD result = SetEntriesInAclW(static_cast<ULONG>(entries.size()), entries.data(), nullptr, &list);
  OwnedLocal<ACL> listOwner(list);
  if (result != ERROR_SUCCESS) return result;
  std::u16string path = toWidePath(folder);
  // The protected flag stops inheritance from the parent; without it, full access granted on the
  // installation folder would flow back into this list.
  return SetNamedSecurityInfoW(reinterpret_cast<LPWSTR>(path.data()), SE_FILE_OBJECT,
                               DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                               list, nullptr);
}

uint32_t protectFile(const String& file) {
  const uint32_t attributes = fileAttributes(file);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return ERROR_FILE_NOT_FOUND;
  std::vector<Sid> sids;
  std::vector<EXPLICIT_ACCESS_W> entries;
  Sid owner;
  if (!explicitEntries(protectedFolderEntries(), SET_ACCESS, sids, entries) ||
      !sidOf(Trustee::CurrentUser, owner))
    return ERROR_NO_SUCH_GROUP;
  // The entries are shared with the folder case and carry inheritance bits, which have no meaning
  // on a file.
  for (EXPLICIT_ACCESS_W& e : entries) e.grfInheritance = NO_INHERITANCE;
  PACL list = nullptr;
  DWORD result = SetEntriesInAclW(static_cast<ULONG>(entries.size()), entries.data(), nullptr, &list);
  OwnedLocal<ACL> listOwner(list);
  if (result != ERROR_SUCCESS) return result;
  // A file has nothing below it to pass the list on to, so the descriptor
  // is set as it stands.
  SECURITY_DESCRIPTOR descriptor;
  // The descriptor stores only pointers to the owner SID and the list, so both must live until
  // SetFileSecurityW returns.
  if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorOwner(&descriptor, owner.bytes, FALSE) ||
      !SetSecurityDescriptorDacl(&descriptor, TRUE, list, FALSE) ||
      !SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
    return GetLastError();
  const std::u16string path = toWidePath(file);
  if (!SetFileSecurityW(wideChars(path),
                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                        &descriptor))
    return GetLastError();
  return ERROR_SUCCESS;
}

// The result code is dropped here; a failure shows up in the stage log only.
void grantDirectoryRights(InstallState& state, const String& folder) {
  String log;
  grantFolderRights(folder, log);
  state.stageLog.append(log);
}

namespace {

bool uninstallDataInGrantedFolder(const InstallState& state) {
  return equalsIgnoreCase(withoutBackslashAtEnd(state.uninstallDataFolder),
                          withoutBackslashAtEnd(state.installationFolder));
}

}  // namespace

void protectUninstallFiles(InstallState& state) {
  // Covers the case where the uninstall data lies directly in the granted folder. That folder has
  // to stay open to everybody, so the files are protected one by one; protectUninstallDataFolder
  // handles the opposite case.
  if (!state.setupFlag(SetupFlag::GrantInstallFolderRights) || !uninstallDataInGrantedFolder(state)) return;
  for (const String& file : {uninstallDataPath(state.uninstallDataFolder), uninstallerPath(state)}) {
    // A file that was not written is passed over without a log line.
    if (fileAttributes(file) == INVALID_FILE_ATTRIBUTES) continue;
    if (const uint32_t code = protectFile(file))
      state.stageLog.appendf("Failed to protect \"%s\": code %u: %s\r\n", file.c_str(), code,
                             systemErrorText(code).c_str());
  }
}

void protectUninstallDataFolder(InstallState& state) {
  if (!state.setupFlag(SetupFlag::GrantInstallFolderRights)) return;
  const String& folder = state.uninstallDataFolder;
  // When both folders are the same, protecting this one would undo the grant on the installation
  // folder.
  if (folder.empty() || uninstallDataInGrantedFolder(state)) return;
  if (const uint32_t code = protectFolder(folder))
    state.stageLog.appendf("Failed to protect the uninstall data folder \"%s\": code %u: %s\r\n", folder.c_str(),
                           code, systemErrorText(code).c_str());
}

// Builds the list first and hands it to the call that creates the folder, so there is no moment at
// which the folder carries inherited rights. Each early return leaves `path_` empty, which callers
// must check and which makes the destructor do nothing.
PrivateFolder::PrivateFolder(const String& parent) {
  std::vector<Sid> sids;
  std::vector<EXPLICIT_ACCESS_W> entries;
  if (!explicitEntries(privateFolderEntries(), SET_ACCESS, sids, entries)) return;
  PACL list = nullptr;
  if (SetEntriesInAclW(static_cast<ULONG>(entries.size()), entries.data(), nullptr, &list) != ERROR_SUCCESS) return;
  OwnedLocal<ACL> listOwner(list);
  SECURITY_DESCRIPTOR descriptor;
  if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&descriptor, TRUE, list, FALSE) ||
      !SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
    return;
  SECURITY_ATTRIBUTES attributes = {sizeof(attributes), &descriptor, FALSE};
  // A name that is taken (by anybody) is never used: the folder must be new.
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    // Process 1234 at tick 5000 first tries "PalisadeBatch-1234-5000-0"; the attempt number keeps
    // the names apart when the tick count has not moved.
    const String candidate =
        joinPath(parent, format("PalisadeBatch-%lu-%lu-%u", static_cast<unsigned long>(GetCurrentProcessId()),
                                static_cast<unsigned long>(GetTickCount()), attempt));
    const std::u16string wide = toWidePath(candidate);
    if (CreateDirectoryW(wideChars(wide), &attributes)) {
      path_ = candidate;
      return;
    }
    // Only a taken name is worth another try; other errors, such as a missing parent, would come
    // back each time.
    if (GetLastError() != ERROR_ALREADY_EXISTS) return;
  }
}

PrivateFolder::~PrivateFolder() {
  if (path_.empty()) return;
  WIN32_FIND_DATAW found;
  const std::u16string pattern = toWidePath(joinPath(path_, "*"));
  OwnedFind search(FindFirstFileW(wideChars(pattern), &found));
  if (search) {
    do {
      const String name = fromWidePath(found.cFileName);
      // Passes over folders, which include the "." and ".." entries of the search.
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        const std::u16string file = toWidePath(joinPath(path_, name));
        DeleteFileW(wideChars(file));
      }
    } while (FindNextFileW(search.get(), &found));
  }
  // An open search handle keeps the folder in use, so it has to be closed before RemoveDirectoryW.
  search.reset();
  const std::u16string folder = toWidePath(path_);
  RemoveDirectoryW(wideChars(folder));
}

}  // namespace palisade
