// The clean-up of the system's pending rename list after the file stage (and
// the uninstaller's file step): operations left from an earlier run must not
// overwrite or delete the files that this run has just handled.
#include <windows.h>

#include "lib/file_ops.h"
#include "lib/path.h"
#include "lib/registry.h"
#include "lib/system_error.h"
#include "reboot/pending.h"
#include "reboot/pending_list.h"
#include "state/stage_log.h"

namespace palisade {

namespace {

constexpr const char* kSessionManager = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr const wchar_t* kPendingRenames = L"PendingFileRenameOperations";

String pathText(std::u16string_view path) { return fromWidePath(path); }

// The value's UTF-16 data; false when it is missing or unreadable. The
// registry layer's multi-string read stops at the first empty string, which
// this list uses for its deletions, so the value is read whole here.
bool readPendingData(HKEY key, std::u16string& data) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, kPendingRenames, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  if (type != REG_MULTI_SZ) return false;
  String bytes(size, '\0');
  if (RegQueryValueExW(key, kPendingRenames, nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size) !=
      ERROR_SUCCESS)
    return false;
  data.assign(size / 2, u'\0');
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
  return true;
}

}  // namespace

void dropPendingOperations(const std::unordered_set<String>& handled, StageLog* log) {
  RegistryKey key;
  if (key.open(RegistryRoot::LocalMachine, kSessionManager, RegistryOpen::OpenOnly | RegistryOpen::NoPush,
               RegistryRights::ReadWrite) == 0)
    return;
  HKEY handle = static_cast<HKEY>(key.handle());
  std::u16string data;
  if (!readPendingData(handle, data)) return;
  PendingCleanup cleanup = dropHandledOperations(data, handled, log != nullptr, pathText);
  if (log) log->append(cleanup.log);
  for (const String& source : cleanup.moveSources) deleteFileNow(source, DeleteFlag::RecycleBin);
  if (!cleanup.changed) return;
  const LONG result =
      RegSetValueExW(handle, kPendingRenames, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(cleanup.data.data()),
                     static_cast<DWORD>(cleanup.data.size() * sizeof(char16_t)));
  if (result == ERROR_SUCCESS) return;
  // The dropped operations are still pending and will run at the restart.
  if (log)
    log->appendf("Unable to update the list of pending file operations: %s\r\n",
                 systemErrorText(static_cast<uint32_t>(result)).c_str());
  SetLastError(static_cast<DWORD>(result));
}

}  // namespace palisade
