// The product registry key and the registry script, applied to the registry.
#include <windows.h>

#include "engine/registry_script.h"
#include "engine/stages.h"
#include "engine/variables.h"
#include "lib/registry.h"
#include "lib/system_error.h"
#include "state/install_state.h"

namespace palisade {

namespace {

// Writes `data` as a value of `type` into the open key; the registry's
// result becomes the last error.
bool writeTypedValue(RegistryKey& key, const String& name, uint32_t type, const String& data) {
  // The registry call returns its code instead of setting the last error, so both ways of failing
  // store one here; runValueRecord reads it back through lastErrorText.
  if (!key.isOpen()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  const LONG result = RegSetValueExA(static_cast<HKEY>(key.handle()), name.c_str(), 0, type,
                                     reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()));
  SetLastError(static_cast<DWORD>(result));
  return result == ERROR_SUCCESS;
}

// The value under every user profile's hive whose key can be created.
void writeTypedValueForAllUsers(const String& path, const String& name, uint32_t type, const String& data,
                                uint32_t rights) {
  // Only the view bits are taken over from the caller. The access bits are chosen for each open:
  // read-only for the hive, create and write for the key below it.
  const uint32_t views = rights & RegistryRights::Views;
  for (const String& profile : userProfiles()) {
    RegistryKey hive;
    // A profile whose hive or key cannot be opened is passed over, and the remaining profiles
    // still get the value.
    if (!hive.open(RegistryRoot::Users, profile, RegistryOpen::OpenOnly, RegistryRights::ReadOnly | views)) continue;
    // The same object now stands for the key below the hive, so the write that follows lands in
    // that key.
    if (!hive.openSubkey(path, 0, RegistryRights::CreateWrite | views)) continue;
    writeTypedValue(hive, name, type, data);
  }
}

void runKeyRecord(const RegistryScriptRecord& record, uint32_t rights) {
  // A path that trims to nothing is ignored, not reported as illegal.
  if (record.keyPath.empty()) return;
  String rest;
  if (isAllUsersPath(record.keyPath, rest)) {
    allUsersCreateKey(rest, rights);
    return;
  }
  RegistryKey key;
  // Opening is all the work there is: without OpenOnly a missing key is created.
  key.openPath(record.keyPath, 0, rights);
}

void runValueRecord(InstallState& state, const RegistryScriptRecord& record, uint32_t rights) {
  if (!record.install) return;
  // Converted once, ahead of the all-users branch, so that every profile receives the same bytes.
  // Variables are expanded in the data of type 1 only; the key path and value name are used as
  // they stand.
  const String data =
      registryValueData(record.type, record.data, [&state](String& text) { expandVariables(state, text); });
  String rest;
  if (isAllUsersPath(record.keyPath, rest)) {
    writeTypedValueForAllUsers(rest, record.valueName, record.type, data, rights);
    return;
  }
  RegistryKey key;
  if (!key.openPath(record.keyPath, 0, rights)) {
    // A failure is noted and ends this record only; the script goes on with the next one.
    state.failureSummary += "Failed to create registry key: " + record.keyPath + "\r\n";
    return;
  }
  if (!writeTypedValue(key, record.valueName, record.type, data))
    state.failureSummary += "Failed to create registry value \"" + record.valueName + "\": " + lastErrorText() + "\r\n";
}

}  // namespace

void createProductRegistryKey(InstallState& state) {
  const String& name = state.setup.productRegistryPath;
  if (name.empty()) return;
  const uint32_t rights = productRegistryRights(state.setupFlags);
  const String path = productRegistryKey(name);
  allUsersCreateKey(path, rights);
  RegistryKey key;
  if (key.open(RegistryRoot::LocalMachine, path, 0, rights)) return;
  // Saved at once, because later calls could overwrite the last error before the message is built.
  const DWORD code = GetLastError();
  if (code != 0)
    state.failureSummary += format("Error creating registry keys at \\Software\\%s\r\nCode %d: %s\r\n\r\n",
                                   name.c_str(), static_cast<int>(code), systemErrorText(code).c_str());
}

void runRegistryScript(InstallState& state) {
  const uint32_t rights = productRegistryRights(state.setupFlags);
  // The temporary vector lives until the loop ends, so the records can be passed on by reference.
  for (const RegistryScriptRecord& record : readRegistryScript(state.setup.registryScript)) {
    switch (record.kind) {
      case RegistryScriptRecord::Kind::Key:
        runKeyRecord(record, rights);
        break;
      case RegistryScriptRecord::Kind::Value:
        runValueRecord(state, record, rights);
        break;
      case RegistryScriptRecord::Kind::Illegal:
        state.failureSummary += "Illegal registry entry: " + record.text + "\r\n";
        break;
    }
  }
}

// Both steps add their failures to state.failureSummary and return nothing, so the script runs
// even when the product key could not be made.
void writeProductRegistry(InstallState& state) {
  createProductRegistryKey(state);
  runRegistryScript(state);
}

}  // namespace palisade
