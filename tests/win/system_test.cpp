// Operating-system facts of the running Wine, compared with what the system
// reports through its own functions in the same run.
#include <windows.h>

#include <gtest/gtest.h>

#include "lib/handle.h"
#include "lib/os_version.h"
#include "lib/privilege.h"
#include "lib/system_exit.h"

namespace palisade {
namespace {

TEST(SystemFacts, RecordIsWhatTheSystemReports) {
  OSVERSIONINFOEXA info{};
  info.dwOSVersionInfoSize = sizeof(info);
  ASSERT_TRUE(GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info)));
  const SystemVersion& v = systemVersion();
  EXPECT_EQ(v.major, info.dwMajorVersion);
  EXPECT_EQ(v.minor, info.dwMinorVersion);
  EXPECT_EQ(v.build, info.dwBuildNumber);
  EXPECT_EQ(v.platformId, info.dwPlatformId);
  EXPECT_EQ(v.productType, info.wProductType);
  EXPECT_EQ(v.suiteMask, info.wSuiteMask);
  EXPECT_EQ(v.servicePackText, String(info.szCSDVersion));
  EXPECT_EQ(&systemInfo(), &v);  // read once, kept

  SYSTEM_INFO native{};
  GetNativeSystemInfo(&native);
  const bool x64 = native.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64;
  EXPECT_EQ(v.is64Bit, x64);
  EXPECT_EQ(bitness(), x64 ? "64" : "32");

  DWORD productType = 0;
  if (v.major > 5 && GetProductInfo(v.major, v.minor, v.servicePackMajor, v.servicePackMinor, &productType)) {
    EXPECT_EQ(v.productInfoType, productType);
  }
  EXPECT_EQ(v.serverR2, GetSystemMetrics(SM_SERVERR2) != 0);
}

TEST(SystemFacts, NameAndBitOfThisSystem) {
  const SystemVersion& v = systemVersion();
  EXPECT_EQ(systemBit(), systemBitOf(v));
  EXPECT_EQ(systemName(0), systemNameOf(v, 0));
  // Wine reports an NT system of version 6 or later: a known class bit, and
  // a name that starts with its short form and carries " x64" on a 64-bit
  // machine.
  ASSERT_TRUE(isNtFamily());
  EXPECT_NE(systemBit(), SystemBit::Unknown);
  const String shortName = systemName(NameForm::Short | NameForm::NoServicePack);
  EXPECT_EQ(systemName(0).compare(0, shortName.size(), shortName), 0) << systemName(0);
  EXPECT_EQ(systemName(NameForm::NoServicePack).find(" x64") != String::npos, v.is64Bit) << systemName(0);
  EXPECT_TRUE(isNt5OrLater());
  EXPECT_EQ(isVistaOrLater(), v.major > 5);
  EXPECT_EQ(systemMajorVersion(), v.major);
}

bool inAdministratorsGroup() {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  OwnedSid administrators;
  if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                administrators.out()))
    return false;
  BOOL member = FALSE;
  CheckTokenMembership(nullptr, administrators.get(), &member);
  return member != FALSE;
}

TEST(SystemFacts, AdministratorCheck) {
  EXPECT_EQ(isAdministrator(false), inAdministratorsGroup());
  EXPECT_EQ(isAdministrator(true), inAdministratorsGroup());

  // A token that cannot be duplicated cannot be examined: the caller's
  // default decides.
  OwnedHandle queryOnly;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, queryOnly.out()));
  EXPECT_TRUE(isAdministratorToken(queryOnly.get(), true));
  EXPECT_FALSE(isAdministratorToken(queryOnly.get(), false));

  OwnedHandle full;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, full.out()));
  EXPECT_EQ(isAdministratorToken(full.get(), false), inAdministratorsGroup());
}

// Whether the process token has the privilege enabled, asked of the system.
int privilegeState(const char* name) {
  LUID luid;
  if (!LookupPrivilegeValueA(nullptr, name, &luid)) return -1;
  OwnedHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.out())) return -1;
  PRIVILEGE_SET set{};
  set.PrivilegeCount = 1;
  set.Privilege[0].Luid = luid;
  BOOL enabled = FALSE;
  const BOOL ok = PrivilegeCheck(token.get(), &set, &enabled);
  return ok ? (enabled ? 1 : 0) : -1;
}

TEST(SystemFacts, SetPrivilegeEnablesAndDisables) {
  const char* name = "SeShutdownPrivilege";
  ASSERT_TRUE(setPrivilege(name, true));
  EXPECT_EQ(privilegeState(name), 1);
  ASSERT_TRUE(setPrivilege(name, false));
  EXPECT_EQ(privilegeState(name), 0);
  EXPECT_FALSE(setPrivilege("SeNoSuchPrivilege", true));
}

TEST(SystemFacts, ExitWindowsRefusesUnknownKinds) {
  // Only kinds that cannot end the session are called here; the flags of
  // the others are checked by the unit tests of planExitWindows.
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(exitWindows(7, false, kInstallationRestartReason));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(exitWindows(-1, true, kInstallationRestartReason));
}

}  // namespace
}  // namespace palisade
