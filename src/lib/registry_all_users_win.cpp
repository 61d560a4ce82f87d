// The all-users operations: one change applied under the hive of every user
// profile that the machine knows and that is loaded.
#include <windows.h>

#include <functional>

#include "lib/registry.h"

namespace palisade {

namespace {

constexpr const char* kProfileList = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";

// Runs `change` on HKEY_USERS\<profile> for each profile whose hive can be
// opened; `change` returns false for a failure. False when no profile could
// be listed or any change failed.
bool forEachProfile(uint32_t rights, const std::function<bool(RegistryKey&)>& change) {
  const std::vector<String> profiles = userProfiles();
  if (profiles.empty()) return false;
  const uint32_t views = rights & RegistryRights::Views;
  bool allGood = true;
  for (const String& profile : profiles) {
    RegistryKey hive;
    // A profile whose hive is not loaded is not a failure.
    if (!hive.open(RegistryRoot::Users, profile, RegistryOpen::OpenOnly, RegistryRights::ReadOnly | views)) continue;
    if (!change(hive)) allGood = false;
  }
  return allGood;
}

}  // namespace

std::vector<String> userProfiles() {
  std::vector<String> profiles;
  RegistryKey list;
  if (list.open(RegistryRoot::LocalMachine, kProfileList, RegistryOpen::OpenOnly, RegistryRights::ReadOnly))
    list.enumerateSubkeys(profiles);
  return profiles;
}

bool allUsersCreateKey(const String& path, uint32_t rights) {
  return forEachProfile(rights, [&](RegistryKey& hive) { return hive.openSubkey(path, 0, rights) != 0; });
}

bool allUsersWriteValue(const String& path, const String& name, const RegistryVariant& value, uint32_t valueFlags,
                        uint32_t rights) {
  const uint32_t views = rights & RegistryRights::Views;
  return forEachProfile(rights, [&](RegistryKey& hive) {
    if (!hive.openSubkey(path, 0, RegistryRights::CreateWrite | views)) return false;
    return hive.writeValue(name, value, valueFlags);
  });
}

bool allUsersDeleteValue(const String& path, const String& name, uint32_t flags, uint32_t rights) {
  const uint32_t views = rights & RegistryRights::Views;
  return forEachProfile(rights, [&](RegistryKey& hive) {
    if (!hive.openSubkey(path, RegistryOpen::OpenOnly, RegistryRights::ReadWrite | views)) {
      // No key, no value: nothing to delete.
      return GetLastError() == ERROR_FILE_NOT_FOUND;
    }
    const bool deleted = hive.deleteValue(name) != RegistryDeleteResult::Failed;
    hive.close();
    if (deleted && (flags & RegistryDelete::DeleteEmptyKey)) hive.deleteKey(path, RegistryDelete::OnlyIfEmpty);
    return deleted;
  });
}

bool allUsersDeleteKey(const String& path, uint32_t flags, uint32_t rights) {
  return forEachProfile(rights, [&](RegistryKey& hive) {
    return hive.deleteKey(path, flags) != RegistryDeleteResult::Failed;
  });
}

}  // namespace palisade
