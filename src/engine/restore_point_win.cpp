// The System Restore point of an installation: begun at the start of the
// installation phase, ended after the post-installation batch.
#include <windows.h>
#include <objbase.h>
#include <srrestoreptapi.h>

#include "engine/stages.h"
#include "lib/fault_guard.h"
#include "lib/handle.h"
#include "lib/path.h"
#include "lib/system_error.h"
#include "state/install_state.h"

namespace palisade {

namespace {

constexpr DWORD kComExecuteRights = 3;  // execute, local execute
constexpr DWORD kServiceDisabled = ERROR_SERVICE_DISABLED;  // 1058: System Restore is turned off

using SetRestorePoint = BOOL(WINAPI*)(PRESTOREPOINTINFOW, PSTATEMGRSTATUS);

// The change begun by createRestorePoint: one per run.
int64_t gRestorePointSequence = 0;

// Builds a SID under the NT authority. `count` tells how many sub-authorities are meant; the API
// takes eight slots and ignores the rest. Administrators, for example, need two, 32 and 544, which
// gives S-1-5-32-544. The result is empty on failure, and each caller tests for that.
OwnedSid ntSid(BYTE count, DWORD first, DWORD second = 0) {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  OwnedSid sid;
  if (!AllocateAndInitializeSid(&nt, count, first, second, 0, 0, 0, 0, 0, 0, sid.out())) sid.reset();
  return sid;
}

// The process's COM security: administrators own it; administrators, the
// local and network services, the caller itself and the system may call
// back into it. The empty text means success.
String initializeComSecurity() {
  const OwnedSid admins = ntSid(2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS);
  if (!admins) return "Unable to create admin SID.";
  const OwnedSid localService = ntSid(1, SECURITY_LOCAL_SERVICE_RID);
  if (!localService) return "Unable to create local service SID.";
  const OwnedSid networkService = ntSid(1, SECURITY_NETWORK_SERVICE_RID);
  if (!networkService) return "Unable to create network service SID.";
  const OwnedSid self = ntSid(1, SECURITY_PRINCIPAL_SELF_RID);
  if (!self) return "Unable to create self SID.";
  const OwnedSid system = ntSid(1, SECURITY_LOCAL_SYSTEM_RID);
  if (!system) return "Unable to create local system SID.";

  // These are bare pointers: the five owners above must stay alive until CoInitializeSecurity has
  // returned.
  const PSID sids[] = {admins.get(), localService.get(), networkService.get(), self.get(), system.get()};
  DWORD size = sizeof(ACL);
  // An ACCESS_ALLOWED_ACE already contains the first DWORD of its SID, so that DWORD is taken off
  // before the full SID length is added. With 16 bytes for administrators and 12 for each of the
  // other four, the size is 8 + (8 + 16) + 4 * (8 + 12) = 112.
  for (PSID sid : sids) size += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(sid);
  // The ACL is built inside this buffer and the descriptor points to it, so the buffer must be
  // neither resized nor released before the COM call.
  std::vector<BYTE> aclBytes(size);
  ACL* acl = reinterpret_cast<ACL*>(aclBytes.data());
  bool aclMade = InitializeAcl(acl, size, ACL_REVISION);
  // After the first failure the && skips the remaining entries, so one test covers the
  // initialisation and all five additions.
  for (PSID sid : sids) aclMade = aclMade && AddAccessAllowedAce(acl, ACL_REVISION, kComExecuteRights, sid);
  if (!aclMade) return "Unable to create ACL.";

  SECURITY_DESCRIPTOR descriptor;
  if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION))
    return "Unable to create security descriptor.";
  if (!SetSecurityDescriptorOwner(&descriptor, admins.get(), FALSE)) return "Unable to set owner.";
  if (!SetSecurityDescriptorGroup(&descriptor, admins.get(), FALSE)) return "Unable to set group.";
  if (!SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE)) return "Unable to set ACL.";

  // COM security can be set once per process, and a call that comes too late fails with a code
  // that is returned as text here. The -1 leaves the choice of authentication services to COM. The
  // identify level lets a server learn who the caller is without acting in its name.
  const HRESULT result = CoInitializeSecurity(&descriptor, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT_PRIVACY,
                                              RPC_C_IMP_LEVEL_IDENTIFY, nullptr,
                                              EOAC_DISABLE_AAA | EOAC_NO_CUSTOM_MARSHAL, nullptr);
  if (FAILED(result))
    return format("Error 0x%08X: %s", static_cast<unsigned>(result),
                  systemErrorText(static_cast<uint32_t>(result)).c_str());
  return String();
}

// System Restore's client library, from the system folder only: a copy of
// that name beside the installer (a downloads folder, say) is never loaded
// into a process that runs with administrator rights.
OwnedModule loadRestoreClient() {
  wchar_t folder[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  // For a buffer that is too small the API returns the size it needs, not zero, so a length of
  // MAX_PATH or more means that `folder` holds no usable path.
  if (length == 0 || length >= MAX_PATH) return OwnedModule();
  std::wstring path(folder, length);
  path += L"\\srclient.dll";
  // With a full path, this flag also makes the search for the library's own dependencies begin in
  // its folder instead of the installer's.
  return OwnedModule(LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
}

SetRestorePoint restorePointFunction(const OwnedModule& module) {
  // Null when the library has no such export; both callers test for it before calling.
  return reinterpret_cast<SetRestorePoint>(reinterpret_cast<void*>(GetProcAddress(module.get(), "SRSetRestorePointW")));
}

// Begins the change; false with the text that the log shows.
bool beginRestorePoint(const String& description, String& error) {
  // Has to come first: System Restore calls back into this process through COM, and needs these
  // permissions for it.
  const String security = initializeComSecurity();
  if (!security.empty()) {
    error = "Failed to initialize COM security: " + security;
    return false;
  }
  const OwnedModule client = loadRestoreClient();
  if (!client) {
    error = "System Restore is not present.";
    return false;
  }
  const SetRestorePoint setRestorePoint = restorePointFunction(client);
  if (!setRestorePoint) {
    error = "SRSetRestorePointW is not present.";
    return false;
  }
  RESTOREPOINTINFOW info = {};
  info.dwEventType = BEGIN_SYSTEM_CHANGE;
  info.dwRestorePtType = APPLICATION_INSTALL;
  const std::u16string text = ansiToWide(description);
  // One place is kept for the terminating zero, which the zeroed structure already supplies; a
  // longer description is cut.
  const size_t count = std::min<size_t>(text.size(), MAX_DESC_W - 1);
  for (size_t i = 0; i < count; ++i) info.szDescription[i] = static_cast<WCHAR>(text[i]);
  STATEMGRSTATUS status = {};
  if (setRestorePoint(&info, &status)) {
    // commitRestorePoint passes this number back, which is how the system matches the end of the
    // change to its beginning.
    gRestorePointSequence = status.llSequenceNumber;
    return true;
  }
  // The reason is in the status structure, not in the last error.
  error = status.nStatus == kServiceDisabled
              ? String("System Restore is turned off.")
              : format("Failed, code %u: %s", static_cast<unsigned>(status.nStatus),
                       systemErrorText(status.nStatus).c_str());
  return false;
}

}  // namespace

bool createRestorePoint(InstallState& state, String& reason) {
  String description = state.productName;
  if (!state.setup.productVersion.empty()) description += " " + state.setup.productVersion;
  String error;
  bool begun = false;
  // `begun` is assigned only once beginRestorePoint has returned, so a fault inside it leaves
  // false, and "Crashed" replaces any text set before.
  if (!runGuarded([&] { begun = beginRestorePoint(description, error); })) error = "Crashed";
  if (begun) return true;
  reason = error + "\r\n\r\n";
  return false;
}

bool commitRestorePoint(InstallState&) {
  bool ended = false;
  runGuarded([&] {
    // The module used to begin the change was local to that call, so the library is loaded again.
    // COM security is not repeated, as it holds for the whole process.
    const OwnedModule client = loadRestoreClient();
    const SetRestorePoint setRestorePoint = client ? restorePointFunction(client) : nullptr;
    if (!setRestorePoint) return;
    RESTOREPOINTINFOW info = {};
    info.dwEventType = END_SYSTEM_CHANGE;
    info.dwRestorePtType = APPLICATION_INSTALL;
    info.llSequenceNumber = gRestorePointSequence;
    STATEMGRSTATUS status = {};
    // Stays false when the library or function is missing, the call fails, or a fault cuts the
    // block short.
    ended = setRestorePoint(&info, &status) != FALSE;
  });
  return ended;
}

}  // namespace palisade
