// The file associations of the setup data, written under the classes root.
#include <windows.h>
#include <shlobj.h>

#include "engine/associations.h"
#include "engine/registry_script.h"
#include "engine/stages.h"
#include "engine/variables.h"
#include "lib/fault_guard.h"
#include "lib/registry.h"
#include "lib/text.h"
#include "state/install_state.h"

namespace palisade {

namespace {

// Writes `value` as the default value of the open key, after keeping a
// different, non-blank old value under the backup name.
bool replaceDefaultValue(RegistryKey& key, const String& backupName, const String& value) {
  // The old value has to be read before the new one is written. When an installation is repeated,
  // old and new are equal, so the backup name is not written and a backup kept by the first run
  // survives. The result is that of the last write alone.
  const String old = key.readText("");
  if (needsBackup(old, value)) key.writeText(backupName, old);
  return key.writeText("", value);
}

String currentLanguageName(const InstallState& state) {
  const LanguageTable& table = state.setup.languages;
  // An index outside the table gives an empty name, and then only associations without a language
  // of their own apply.
  if (table.languageIndex < 0 || size_t(table.languageIndex) >= table.languages.size()) return String();
  return table.languages[size_t(table.languageIndex)];
}

// Writes the type key with its icon, verb and command; true when the command
// was written.
bool writeTypeKey(InstallState& state, const FileAssociation& association, const String& typeKey, bool useExisting,
                  const String& backupName, uint32_t rights) {
  RegistryKey key;
  if (!key.open(RegistryRoot::ClassesRoot, typeKey, 0, rights)) return false;
  if (!useExisting && !isBlankText(association.description))
    replaceDefaultValue(key, backupName, association.description);
  if (!isBlankText(association.icon) && key.openSubkey("DefaultIcon", 0, rights)) {
    String icon = association.icon;
    expandVariables(state, icon);
    replaceDefaultValue(key, backupName, icon);
    // DefaultIcon is left before "shell" is opened, because both belong directly under the type
    // key.
    key.close();
  }
  bool made = false;
  if (key.openSubkey("shell", 0, rights)) {
    // The default value of "shell" names the verb that a double click runs, so it is changed only
    // when bit 0 of the options is set.
    if (association.options & 1) replaceDefaultValue(key, backupName, association.verb);
    if (key.openSubkey(association.verb, 0, rights)) {
      key.writeText("", association.verbText);
      if (key.openSubkey("command", 0, rights)) {
        String command = association.command;
        // The variables are expanded in a copy, so the setup data keeps its unexpanded text.
        expandVariables(state, command);
        made = replaceDefaultValue(key, backupName, command);
      }
    }
  }
  key.closeAll();
  return made;
}

void installOne(InstallState& state, const FileAssociation& association, const String& backupName,
                uint32_t rights) {
  bool useExisting = usesExistingType(association.typeKey);
  const String extension = withLeadingDot(association.extension);
  String typeKey = association.typeKey;

  RegistryKey extensionKey;
  // An empty type key can only rely on a type that is already registered, hence OpenOnly. "!name"
  // can fall back to a type of its own and is opened without that flag.
  const uint32_t openFlags = association.typeKey.empty() ? RegistryOpen::OpenOnly : 0;
  if (extensionKey.open(RegistryRoot::ClassesRoot, extension, openFlags, rights)) {
    if (useExisting) {
      if (!chooseExistingType(extensionKey.readText(""), typeKey, useExisting)) {
        state.failureSummary += format("Association failed/no label:  \"%s\".\r\n\r\n", extension.c_str());
        return;
      }
    }
    // Tested again because chooseExistingType may just have cleared the flag. When the extension's
    // current type is used, its default value stays untouched.
    if (!useExisting) replaceDefaultValue(extensionKey, backupName, typeKey);
    extensionKey.close();
  } else if (useExisting) {
    state.failureSummary += format("Association failed/key inaccessible:  \"%s\".\r\n\r\n", extension.c_str());
    return;
  }

  const bool made = writeTypeKey(state, association, typeKey, useExisting, backupName, rights);
  // Recorded even when the command was not written, since some of the keys may already have been
  // changed. The line carries the resolved names: the extension with its dot and the type key
  // finally chosen.
  state.uninstall.associationLines += associationLine(extension, typeKey, association.verb);
  if (!made) state.failureSummary += format("Failed to associate file type:  \"%s\".\r\n\r\n", extension.c_str());
}

}  // namespace

void installFileAssociations(InstallState& state) {
  const std::vector<FileAssociation>& associations = state.setup.fileAssociations;
  if (associations.empty()) return;
  // One guard spans the whole loop, so a fault in one association also ends the ones after it and
  // skips the shell notification. Lines and failure texts added to the state before the fault
  // remain.
  const bool finished = runGuarded([&state, &associations] {
    const String backupName = associationBackupValueName(state.productName);
    const String language = currentLanguageName(state);
    const uint32_t rights = productRegistryRights(state.setupFlags);
    for (const FileAssociation& association : associations) {
      if (!associationApplies(association, language)) continue;
      installOne(state, association, backupName, rights);
    }
    // Tells the shell once, after the loop, that associations have changed, so that it does not go
    // on using what it has cached.
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
  });
  if (!finished) state.failureSummary += "Crashed while installing associations.\r\n";
}

}  // namespace palisade
