#include <windows.h>
#include <aclapi.h>

#include "engine/folder_rights.h"
#include "engine/stages.h"
#include "lib/fault_guard.h"
#include "lib/file_ops.h"
#include "lib/handle.h"
#include "lib/path.h"
#include "lib/privilege.h"
#include "lib/system_error.h"
#include "state/install_state.h"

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

namespace {

// An access list built from `entries`, owned.
struct BuiltList {
  std::vector<Sid> sids;
  OwnedLocal<ACL> list;
};

uint32_t buildList(const std::vector<AccessEntry>& entries, BuiltList& built) {
  std::vector<EXPLICIT_ACCESS_W> explicitList;
  if (!explicitEntries(entries, SET_ACCESS, built.sids, explicitList)) return ERROR_NO_SUCH_GROUP;
  PACL list = nullptr;
  const DWORD result =
      SetEntriesInAclW(static_cast<ULONG>(explicitList.size()), explicitList.data(), nullptr, &list);
  built.list.reset(list);
  return result;
}

uint32_t setOwnerAndList(std::u16string& path, PSID owner, PACL list) {
  const SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION |
                                    (owner ? OWNER_SECURITY_INFORMATION : 0);
  return SetNamedSecurityInfoW(reinterpret_cast<LPWSTR>(path.data()), SE_FILE_OBJECT, what, owner, nullptr, list,
                               nullptr);
}

}  // namespace

uint32_t protectFolder(const String& folder) {
  if (!isFolder(folder)) return kFolderMissing;
  BuiltList built;
  if (const uint32_t result = buildList(protectedFolderEntries(), built)) return result;
  const bool administrator = isAdministrator(true);
  Sid owner;
  if (administrator && !sidOf(Trustee::Administrators, owner)) return ERROR_NO_SUCH_GROUP;
  std::u16string path = toWidePath(folder);
  PSID ownerSid = administrator ? static_cast<PSID>(owner.bytes) : nullptr;
  uint32_t result = setOwnerAndList(path, ownerSid, built.list.get());
  if (result == ERROR_ACCESS_DENIED && administrator) {
    // A folder that another user made and closed to everybody else: an
    // administrator may still take it over.
    setPrivilege("SeTakeOwnershipPrivilege", true);
    result = SetNamedSecurityInfoW(reinterpret_cast<LPWSTR>(path.data()), SE_FILE_OBJECT,
                                   OWNER_SECURITY_INFORMATION, ownerSid, nullptr, nullptr, nullptr);
    setPrivilege("SeTakeOwnershipPrivilege", false);
    if (result == ERROR_SUCCESS) result = setOwnerAndList(path, ownerSid, built.list.get());
  }
  return result;
}

// The result code is dropped here; a failure shows up in the stage log only.
void grantDirectoryRights(InstallState& state, const String& folder) {
  String log;
  grantFolderRights(folder, log);
  state.stageLog.append(log);
}

void protectUninstallDataFolder(InstallState& state) {
  if (!state.setupFlag(SetupFlag::RegisterUninstaller)) return;
  const String& folder = state.uninstallDataFolder;
  if (folder.empty()) return;
  if (const uint32_t code = protectFolder(folder))
    state.stageLog.appendf("Failed to protect the uninstall data folder \"%s\": code %u: %s\r\n", folder.c_str(),
                           code, systemErrorText(code).c_str());
}

std::vector<String> foldersOpenToEveryone(const InstallState& state) {
  std::vector<String> folders;
  if (state.setupFlag(SetupFlag::GrantInstallFolderRights) && !state.installationFolder.empty())
    folders.push_back(state.installationFolder);
  if (state.setupFlag(SetupFlag::GrantSharedFolderRights) && !state.setup.sharedFolder.empty())
    folders.push_back(state.setup.sharedFolder);
  return folders;
}

bool refusesCodeFrom(const InstallState& state, const String& path) {
  return isInFolders(path, foldersOpenToEveryone(state)) && isAdministrator(true);
}

String newPrivateFolderName() {
  // RtlGenRandom, from a library that every process of this program has
  // loaded already.
  using GenRandomFn = BOOLEAN(WINAPI*)(PVOID, ULONG);
  HMODULE advapi = GetModuleHandleW(L"advapi32.dll");
  const auto genRandom =
      advapi ? reinterpret_cast<GenRandomFn>(reinterpret_cast<void*>(GetProcAddress(advapi, "SystemFunction036")))
             : nullptr;
  uint8_t random[16] = {};
  if (!genRandom || !genRandom(random, sizeof(random))) return String();
  return privateFolderName(random);
}

PrivateFolder::PrivateFolder(const String& parent, NameSource name) {
  if (!name) name = newPrivateFolderName;
  const bool administrator = isAdministrator(true);
  BuiltList built;
  if (buildList(privateFolderEntries(administrator), built) != ERROR_SUCCESS) return;
  Sid owner;
  if (administrator && !sidOf(Trustee::Administrators, owner)) return;
  SECURITY_DESCRIPTOR descriptor;
  if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&descriptor, TRUE, built.list.get(), FALSE) ||
      !SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED) ||
      (administrator && !SetSecurityDescriptorOwner(&descriptor, owner.bytes, FALSE)))
    return;
  SECURITY_ATTRIBUTES attributes = {sizeof(attributes), &descriptor, FALSE};
  // A name that is taken (by anybody) is never used: the folder must be new.
  for (unsigned attempt = 0; attempt < 8; ++attempt) {
    const String leaf = name();
    if (leaf.empty()) return;
    const String candidate = joinPath(parent, leaf);
    const std::u16string wide = toWidePath(candidate);
    if (!CreateDirectoryW(wideChars(wide), &attributes)) {
      if (GetLastError() == ERROR_ALREADY_EXISTS) continue;
      return;
    }
    // Held open without delete sharing, the folder cannot be renamed away
    // and replaced by another of the same name while its batch is in use.
    HANDLE held = CreateFileW(wideChars(wide), FILE_LIST_DIRECTORY | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    handle_ = held == INVALID_HANDLE_VALUE ? nullptr : held;
    path_ = candidate;
    return;
  }
  SetLastError(ERROR_ALREADY_EXISTS);
}

void PrivateFolder::release() {
  if (handle_) CloseHandle(handle_);
  handle_ = nullptr;
  path_.clear();
}

PrivateFolder::~PrivateFolder() {
  if (handle_) CloseHandle(handle_);
  if (path_.empty()) return;
  WIN32_FIND_DATAW found;
  const std::u16string pattern = toWidePath(joinPath(path_, "*"));
  OwnedFind search(FindFirstFileW(wideChars(pattern), &found));
  if (search) {
    do {
      const String name = fromWidePath(found.cFileName);
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        const std::u16string file = toWidePath(joinPath(path_, name));
        DeleteFileW(wideChars(file));
      }
    } while (FindNextFileW(search.get(), &found));
  }
  search.reset();
  const std::u16string folder = toWidePath(path_);
  RemoveDirectoryW(wideChars(folder));
}

}  // namespace palisade
