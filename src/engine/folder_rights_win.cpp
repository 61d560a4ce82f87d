#include <windows.h>
#include <aclapi.h>

#include "engine/folder_rights.h"
#include "engine/stages.h"
#include "lib/fault_guard.h"
#include "lib/file_ops.h"
#include "lib/handle.h"
#include "lib/path.h"
#include "lib/system_error.h"
#include "state/install_state.h"

namespace palisade {

namespace {

constexpr int kFolderMissing = ERROR_PATH_NOT_FOUND;  // 3
constexpr int kCrashed = 1124;

struct Sid {
  BYTE bytes[SECURITY_MAX_SID_SIZE];
};

bool sidOf(Trustee trustee, Sid& sid) {
  const WELL_KNOWN_SID_TYPE type = trustee == Trustee::Everyone         ? WinWorldSid
                                   : trustee == Trustee::Administrators ? WinBuiltinAdministratorsSid
                                                                        : WinLocalSystemSid;
  DWORD size = sizeof(sid.bytes);
  return CreateWellKnownSid(type, nullptr, sid.bytes, &size) != FALSE;
}

// The system's entries for `entries`; false when a trustee cannot be named.
bool explicitEntries(const std::vector<AccessEntry>& entries, ACCESS_MODE mode, std::vector<Sid>& sids,
                     std::vector<EXPLICIT_ACCESS_W>& out) {
  sids.resize(entries.size());
  out.assign(entries.size(), EXPLICIT_ACCESS_W{});
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!sidOf(entries[i].trustee, sids[i])) return false;
    EXPLICIT_ACCESS_W& e = out[i];
    e.grfAccessPermissions = entries[i].rights;
    e.grfAccessMode = mode;
    e.grfInheritance = entries[i].inheritance;
    e.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    e.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    e.Trustee.ptstrName = reinterpret_cast<LPWSTR>(sids[i].bytes);
  }
  return true;
}

String withoutBackslashAtEnd(String path) {
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

bool isFolder(const String& folder) {
  const uint32_t attributes = fileAttributes(folder);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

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
  descriptor.reset(raw);
  if (result != ERROR_SUCCESS) return static_cast<int>(result);
  PACL merged = nullptr;
  result = SetEntriesInAclW(static_cast<ULONG>(entries.size()), entries.data(), current, &merged);
  OwnedLocal<ACL> mergedOwner(merged);
  if (result != ERROR_SUCCESS) return static_cast<int>(result);
  result = SetNamedSecurityInfoW(reinterpret_cast<LPWSTR>(path.data()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                 nullptr, nullptr, merged, nullptr);
  return static_cast<int>(result);
}

}  // namespace

int grantFolderRights(const String& folder, String& log) {
  log += "Granting rights to directory \"" + folder + "\"...";
  int code = 0;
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
  DWORD result = SetEntriesInAclW(static_cast<ULONG>(entries.size()), entries.data(), nullptr, &list);
  OwnedLocal<ACL> listOwner(list);
  if (result != ERROR_SUCCESS) return result;
  std::u16string path = toWidePath(folder);
  return SetNamedSecurityInfoW(reinterpret_cast<LPWSTR>(path.data()), SE_FILE_OBJECT,
                               DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                               list, nullptr);
}

void grantDirectoryRights(InstallState& state, const String& folder) {
  String log;
  grantFolderRights(folder, log);
  state.stageLog.append(log);
}

void protectUninstallDataFolder(InstallState& state) {
  if (!state.setupFlag(SetupFlag::GrantInstallFolderRights)) return;
  const String& folder = state.uninstallDataFolder;
  if (folder.empty() ||
      equalsIgnoreCase(withoutBackslashAtEnd(folder), withoutBackslashAtEnd(state.installationFolder)))
    return;
  if (const uint32_t code = protectFolder(folder))
    state.stageLog.appendf("Failed to protect the uninstall data folder \"%s\": code %u: %s\r\n", folder.c_str(),
                           code, systemErrorText(code).c_str());
}

}  // namespace palisade
