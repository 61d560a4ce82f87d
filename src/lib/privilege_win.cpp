/*
 * Switches privileges in the process token and tests for Administrators rights. The test asks
 * AccessCheck whether a token may read an object that admits that group alone, so a group marked
 * deny-only in the token does not count. isAdministrator picks the thread's token or else the
 * process's, isAdministratorToken duplicates it for impersonation, and grantedToAdministrators
 * runs the check. `defaultAnswer` covers only failures to open or duplicate a token; a failure
 * after that gives false.
 */
#include <windows.h>

#include <vector>

#include "lib/handle.h"
#include "lib/privilege.h"

namespace palisade {

bool setPrivilege(const char* name, bool enable) {
  OwnedHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.out())) return false;
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  bool ok = LookupPrivilegeValueA(nullptr, name, &privileges.Privileges[0].Luid);
  if (ok) {
    privileges.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
    // AdjustTokenPrivileges succeeds with ERROR_NOT_ALL_ASSIGNED when the
    // token does not hold the privilege at all.
    ok = AdjustTokenPrivileges(token.get(), FALSE, &privileges, 0, nullptr, nullptr) &&
         GetLastError() == ERROR_SUCCESS;
  }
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
  OwnedSid sid;
  if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0,
                                0, 0, sid.out()))
    return false;
  const PSID administrators = sid.get();

  bool granted = false;
  // ACCESS_ALLOWED_ACE already contains the first DWORD of the SID, so one is subtracted. With the
  // 16-byte Administrators SID that makes 8 + 12 + 16 - 4 = 32.
  const DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(administrators) - sizeof(DWORD);
  std::vector<unsigned char> aclBuffer(aclSize);
  auto* acl = reinterpret_cast<ACL*>(aclBuffer.data());
  // The descriptor will hold pointers to the list and the SID, so `aclBuffer` and `sid` must
  // outlive the check. AccessCheck refuses a descriptor without owner and group, which is why both
  // are set.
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
  return granted;
}

}  // namespace

bool isAdministrator(bool defaultAnswer) {
  OwnedHandle token;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY | TOKEN_DUPLICATE, TRUE, token.out())) {
    // Only a thread without a token falls back to the process. After another error the thread may
    // be impersonating a user whom the process token does not describe.
    if (GetLastError() != ERROR_NO_TOKEN) return defaultAnswer;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, token.out())) return defaultAnswer;
  }
  return isAdministratorToken(token.get(), defaultAnswer);
}

bool isAdministratorToken(void* token, bool defaultAnswer) {
  OwnedHandle impersonation;
  // AccessCheck accepts only impersonation tokens, and a process token is a primary one.
  if (!DuplicateToken(token, SecurityImpersonation, impersonation.out())) return defaultAnswer;
  return grantedToAdministrators(impersonation.get());
}

}  // namespace palisade
