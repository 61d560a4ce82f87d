// The registry undo steps: file associations with their backups, the single
// registry values, the product registry key in every hive and the registry
// script.
#include <windows.h>
#include <shlobj.h>

#include "engine/associations.h"
#include "engine/registry_script.h"
#include "lib/handle.h"
#include "lib/path.h"
#include "lib/registry.h"
#include "lib/system_error.h"
#include "uninstall/uninstall_driver.h"

namespace palisade {

namespace {


// Puts the backup value back as the key's default value and deletes the
// backup. True when there was a backup to restore.
bool restoreBackup(RegistryKey& key, const String& backupName) {
  const String backup = key.readText(backupName);
  if (isBlankText(backup)) return false;
  key.writeText(String(), backup);
  key.deleteValue(backupName);
  return true;
}

// A registry change that the uninstaller could not make is a failed undo
// step: it goes to the failure summary, so that the Uninstall key stays for
// another try. What is already gone is no failure.
void reportRegistryFailure(InstallState& state, const char* what, const String& name, LONG result) {
  if (result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND) return;
  state.failureSummary += format("Failed to delete registry %s %s: %s\r\n", what, name.c_str(),
                                 systemErrorText(static_cast<uint32_t>(result)).c_str());
}

// Deletes a key directly below the classes root (the registry layer opens
// keys below a root only): the whole tree.
void deleteClassesRootKey(InstallState& state, const String& name, uint32_t rights) {
  OwnedKey root;
  const REGSAM access = DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_SET_VALUE | (rights & RegistryRights::Views);
  LONG result = RegOpenKeyExA(HKEY_CLASSES_ROOT, "", 0, access, root.out());
  if (result == ERROR_SUCCESS) result = RegDeleteTreeA(root.get(), name.c_str());
  reportRegistryFailure(state, "key", "HKEY_CLASSES_ROOT\\" + name, result);
}

// One association: the backups of the extension's key, the type key, its
// icon, its shell key and the verb's command come back; what the
// installation added and nothing else holds goes.
void undoAssociation(InstallState& state, const FileAssociation& association, const String& backupName,
                     uint32_t rights) {
  const String extension = withLeadingDot(association.extension);
  bool extensionRestored = false;
  {
    RegistryKey key;
    if (key.open(RegistryRoot::ClassesRoot, extension, RegistryOpen::OpenOnly, rights))
      extensionRestored = restoreBackup(key, backupName);
  }

  RegistryKey type;
  if (!type.open(RegistryRoot::ClassesRoot, association.typeKey, RegistryOpen::OpenOnly, rights)) return;
  restoreBackup(type, backupName);
  bool iconRestored = false;
  if (type.openSubkey("DefaultIcon", RegistryOpen::OpenOnly, rights)) {
    iconRestored = restoreBackup(type, backupName);
    type.close();
  }
  bool shellDeleted = false;
  if (type.openSubkey("shell", RegistryOpen::OpenOnly, rights)) {
    restoreBackup(type, backupName);
    bool commandRestored = false;
    if (type.openSubkey(association.verb, 0, rights)) {
      if (type.openSubkey("command", RegistryOpen::OpenOnly, rights)) {
        commandRestored = restoreBackup(type, backupName);
        type.close();
      }
      type.close();
      if (!commandRestored) type.deleteKey(association.verb);
    }
    const bool shellEmpty = !type.hasSubkeys();
    type.close();
    if (shellEmpty) shellDeleted = type.deleteKey("shell") == RegistryDeleteResult::Deleted;
  }
  // The icon key came with the verb: once no verb is left and the icon had
  // no backup, it goes too, so that the type key can go.
  if (shellDeleted && !iconRestored) type.deleteKey("DefaultIcon", 0);
  if (type.hasSubkeys()) return;
  type.closeAll();
  deleteClassesRootKey(state, association.typeKey, rights);
  if (extensionRestored) return;
  // The extension's key loses the type the installation gave it; the key
  // itself goes only when nothing else is left in it, so that what other
  // programs keep there stays.
  RegistryKey key;
  if (!key.open(RegistryRoot::ClassesRoot, extension, RegistryOpen::OpenOnly, rights)) return;
  key.deleteValue(String());
  const bool empty = key.isEmpty();
  key.closeAll();
  if (empty) deleteClassesRootKey(state, extension, rights);
}

// Deletes a value through the wide-character call, so that a name in the
// "|" UTF-8 form reaches the registry as the name it stands for.
void deleteValueWide(InstallState& state, RegistryKey& key, const String& name) {
  const std::u16string wide = toWidePath(name);
  const LONG result = RegDeleteValueW(static_cast<HKEY>(key.handle()), wideChars(wide));
  reportRegistryFailure(state, "value", key.path() + "\\" + name, result);
}

}  // namespace

void undoFileAssociations(InstallState& state, UninstallRun& run) {
  if (run.lists.associations.empty()) return;
  const String backupName = associationBackupValueName(run.displayName);
  for (const FileAssociation& association : run.lists.associations) {
    if (association.extension.empty() || association.typeKey.empty()) continue;
    undoAssociation(state, association, backupName, run.rights);
  }
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

void deleteRegistryValues(InstallState& state, UninstallRun& run) {
  for (const String& line : run.lists.registryValueLines) {
    String keyPath, valueName;
    splitAtLastBackslash(line, keyPath, valueName);
    RegistryKey key;
    if (key.openPath(keyPath, RegistryOpen::OpenOnly, run.rights)) deleteValueWide(state, key, valueName);
  }
}

void deleteProductRegistryKey(InstallState&, UninstallRun& run) {
  run.productRegistry = run.key.readText("ProductRegistry");
  if (run.productRegistry.empty()) return;
  const String productKey = productRegistryKey(run.productRegistry);
  const std::vector<String> parents = productKeyParents(run.productRegistry);
  if (deleteRegistryKeyFullName(RegistryRoot::LocalMachine, productKey, 0, run.rights) ==
      RegistryDeleteResult::Deleted) {
    for (const String& parent : parents)
      if (deleteRegistryKeyFullName(RegistryRoot::LocalMachine, parent, RegistryDelete::OnlyIfEmpty, run.rights) !=
          RegistryDeleteResult::Deleted)
        break;
  }
  allUsersDeleteKey(productKey, 0, run.rights);
  for (const String& parent : parents) allUsersDeleteKey(parent, RegistryDelete::OnlyIfEmpty, run.rights);
  run.key.deleteValue("ProductRegistry");
}

void undoRegistryScript(InstallState& state, UninstallRun& run) {
  for (const RegistryUndo& undo : registryScriptUndo(state.setup.registryScript)) {
    if (undo.kind == RegistryUndo::Kind::DeleteValue) {
      if (undo.allUsers) {
        allUsersDeleteValue(undo.keyPath, undo.valueName, 0, run.rights);
        continue;
      }
      RegistryKey key;
      if (key.openPath(undo.keyPath, RegistryOpen::OpenOnly, run.rights)) key.deleteValue(undo.valueName);
    } else if (undo.allUsers) {
      allUsersDeleteKey(undo.keyPath, RegistryDelete::OnlyIfEmpty, run.rights);
    } else {
      deleteRegistryKeyByPath(undo.keyPath, RegistryDelete::OnlyIfEmpty, run.rights);
    }
  }
}

}  // namespace palisade
