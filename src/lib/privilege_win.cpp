#include <windows.h>

#include <vector>

#include "lib/privilege.h"

namespace palisade {

bool setPrivilege(const char* name, bool enable) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  bool ok = LookupPrivilegeValueA(nullptr, name, &privileges.Privileges[0].Luid);
  if (ok) {
    privileges.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
    // AdjustTokenPrivileges succeeds with ERROR_NOT_ALL_ASSIGNED when the
    // token does not hold the privilege at all.
    ok = AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) &&
         GetLastError() == ERROR_SUCCESS;
  }
  CloseHandle(token);
  return ok;
}

namespace {

// Access bits of the private descriptor; only the check against it matters.
constexpr DWORD kAccessRead = 1;
constexpr DWORD kAccessWrite = 2;

// Checks `token` (an impersonation token) against a descriptor whose access
// list grants access to the Administrators group alone.
bool grantedToAdministrators(HANDLE token) {
  SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
  PSID administrators = nullptr;
  if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0,
                                0, 0, &administrators))
    return false;

  bool granted = false;
  const DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(administrators) - sizeof(DWORD);
  std::vector<unsigned char> aclBuffer(aclSize);
  auto* acl = reinterpret_cast<ACL*>(aclBuffer.data());
  SECURITY_DESCRIPTOR descriptor;
  if (InitializeAcl(acl, aclSize, ACL_REVISION) &&
      AddAccessAllowedAce(acl, ACL_REVISION, kAccessRead | kAccessWrite, administrators) &&
      InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
      SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) &&
      SetSecurityDescriptorOwner(&descriptor, administrators, FALSE) &&
      SetSecurityDescriptorGroup(&descriptor, administrators, FALSE) && IsValidSecurityDescriptor(&descriptor)) {
    GENERIC_MAPPING mapping{kAccessRead, kAccessWrite, 0, kAccessRead | kAccessWrite};
    PRIVILEGE_SET privileges{};
    DWORD privilegesSize = sizeof(privileges);
    DWORD grantedAccess = 0;
    BOOL status = FALSE;
    if (AccessCheck(&descriptor, token, kAccessRead, &mapping, &privileges, &privilegesSize, &grantedAccess,
                    &status))
      granted = status != FALSE;
  }
  FreeSid(administrators);
  return granted;
}

}  // namespace

bool isAdministrator(bool defaultAnswer) {
  HANDLE token = nullptr;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY | TOKEN_DUPLICATE, TRUE, &token)) {
    if (GetLastError() != ERROR_NO_TOKEN) return defaultAnswer;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &token)) return defaultAnswer;
  }
  const bool answer = isAdministratorToken(token, defaultAnswer);
  CloseHandle(token);
  return answer;
}

bool isAdministratorToken(void* token, bool defaultAnswer) {
  HANDLE impersonation = nullptr;
  if (!DuplicateToken(token, SecurityImpersonation, &impersonation)) return defaultAnswer;
  const bool granted = grantedToAdministrators(impersonation);
  CloseHandle(impersonation);
  return granted;
}

}  // namespace palisade
