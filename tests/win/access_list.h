// The access list and owner of a file or folder as the system reads them
// back: per allowed entry its trustee (a well-known kind or "other"), mask
// and inheritance flags, whether it was inherited, and whether the list is
// protected against inheritance.
#pragma once

#include <windows.h>
#include <aclapi.h>

#include <string>
#include <vector>

#include "engine/folder_rights.h"

namespace testsupport {

struct ReadBackEntry {
  palisade::AccessEntry entry;
  bool inherited = false;
};

struct ReadBackList {
  bool read = false;
  bool protectedList = false;
  bool ownerIsAdministrators = false;
  std::vector<palisade::AccessEntry> entries;  // every allowed entry of a known trustee
  int inheritedEntries = 0;
  int others = 0;  // allowed entries of other trustees, and entries of other kinds
};

inline bool isProcessUser(PSID sid) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  alignas(TOKEN_USER) BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD size = 0;
  const bool got = GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &size);
  CloseHandle(token);
  return got && EqualSid(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, sid);
}

inline ReadBackList readBack(const std::string& target) {
  using palisade::Trustee;
  ReadBackList list;
  PACL dacl = nullptr;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::wstring path(target.begin(), target.end());
  if (GetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | OWNER_SECURITY_INFORMATION,
                            &owner, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
    return list;
  list.read = true;
  list.ownerIsAdministrators = owner && IsWellKnownSid(owner, WinBuiltinAdministratorsSid);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  list.protectedList = control & SE_DACL_PROTECTED;
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) continue;
    if (static_cast<ACE_HEADER*>(ace)->AceFlags & INHERITED_ACE) ++list.inheritedEntries;
    if (static_cast<ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE) {
      ++list.others;
      continue;
    }
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    PSID sid = &allowed->SidStart;
    const uint32_t inheritance = allowed->Header.AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE | INHERIT_ONLY_ACE);
    if (IsWellKnownSid(sid, WinWorldSid))
      list.entries.push_back({Trustee::Everyone, allowed->Mask, inheritance});
    else if (IsWellKnownSid(sid, WinBuiltinAdministratorsSid))
      list.entries.push_back({Trustee::Administrators, allowed->Mask, inheritance});
    else if (IsWellKnownSid(sid, WinLocalSystemSid))
      list.entries.push_back({Trustee::LocalSystem, allowed->Mask, inheritance});
    else if (isProcessUser(sid))
      list.entries.push_back({Trustee::CurrentUser, allowed->Mask, inheritance});
    else
      ++list.others;
  }
  LocalFree(descriptor);
  return list;
}

}  // namespace testsupport
