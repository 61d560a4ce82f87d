// The uninstaller file and the product's entry under the Uninstall key.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "engine/stages.h"
#include "engine/uninstall_registration.h"
#include "engine/variables.h"
#include "lib/csv_record.h"
#include "lib/date_format.h"
#include "lib/drives.h"
#include "lib/file.h"
#include "lib/file_ops.h"
#include "lib/file_times.h"
#include "lib/path.h"
#include "lib/registry.h"
#include "lib/system_error.h"
#include "lib/system_functions_win.h"
#include "reboot/pending.h"
#include "state/install_state.h"
#include "ui/folder_page_rules.h"

namespace palisade {

namespace {

constexpr WORD kIconLanguage = 1033;

using BeginUpdateResourceWFn = HANDLE(WINAPI*)(LPCWSTR, BOOL);
using UpdateResourceWFn = BOOL(WINAPI*)(HANDLE, LPCWSTR, LPCWSTR, WORD, LPVOID, DWORD);
using EndUpdateResourceWFn = BOOL(WINAPI*)(HANDLE, BOOL);

// Writes the icon images and their group into the open update.
bool updateIcon(HANDLE update, UpdateResourceWFn updateResource, const String& iconFile) {
  IconResources icon;
  if (!iconResourcesFromIco(iconFile, icon)) return false;
  for (size_t i = 0; i < icon.images.size(); ++i) {
    String& image = icon.images[i];
    if (!updateResource(update, MAKEINTRESOURCEW(3), MAKEINTRESOURCEW(i + 1), kIconLanguage, image.data(),
                        static_cast<DWORD>(image.size())))
      return false;
  }
  return updateResource(update, MAKEINTRESOURCEW(14), MAKEINTRESOURCEW(1), kIconLanguage,
                        icon.groupDirectory.data(), static_cast<DWORD>(icon.groupDirectory.size()));
}

// Gives the written uninstaller the setup data's icon; the existing
// resources are kept.
void replaceUninstallerIcon(InstallState& state, const String& path) {
  const auto begin = systemFunction<BeginUpdateResourceWFn>("kernel32.dll", "BeginUpdateResourceW");
  const auto update = systemFunction<UpdateResourceWFn>("kernel32.dll", "UpdateResourceW");
  const auto end = systemFunction<EndUpdateResourceWFn>("kernel32.dll", "EndUpdateResourceW");
  HANDLE handle = nullptr;
  if (begin && update && end) {
    const std::u16string widePath = toWidePath(path);
    handle = begin(wideChars(widePath), FALSE);
  }
  if (!handle) {
    state.stageLog.append("Failed to open uninstaller for icon replacement.\r\n");
    return;
  }
  if (updateIcon(handle, update, state.setup.uninstallerIcon)) {
    if (end(handle, FALSE)) return;
  } else {
    end(handle, TRUE);
  }
  state.stageLog.append("Failed to replace uninstaller icon.\r\n");
}

// A byte copy of the running installer, read from its open file (the one
// checked to be the running image, never the file its name leads to by now)
// and dated like it; when the uninstaller is in use, the copy goes to a
// temporary file that replaces it at the next restart. The copy takes normal
// attributes, not the installer's: an installer on a disc is read-only, and
// a read-only uninstaller could neither be replaced by a reinstallation nor
// deleted by its own self-removal. A copy that fails half-way is removed.
bool copyAsOrdinaryFile(File* source, const String& target) {
  if (!source) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  File copy;
  if (copy.open(target, OpenFlag::CreateOrTruncate | OpenFlag::NoRead) != 0) return false;
  const int64_t size = source->size();
  if (size < 0 || !copy.copyRange(*source, 0, size)) {
    const DWORD error = GetLastError();
    copy.close();
    deleteFile(target);
    SetLastError(error);
    return false;
  }
  FileTime written = 0;
  if (fileTimes(*source, nullptr, nullptr, &written)) setFileTimes(copy, nullptr, nullptr, &written);
  copy.close();
  setFileAttributes(target, FILE_ATTRIBUTE_NORMAL);
  return true;
}

void copyInstaller(InstallState& state, const String& path) {
  if (copyAsOrdinaryFile(state.ownFile, path)) return;
  const String temporary = makeTempFileName(folderOf(path), String(), TempNameFlag::NoFallback);
  if (temporary.empty()) {
    state.failureSummary +=
        format("Failed to register '%s' for replacement because no temporary file could be created.\r\n%s\r\n\r\n",
               path.c_str(), lastErrorText().c_str());
    return;
  }
  if (copyAsOrdinaryFile(state.ownFile, temporary) && moveFile(temporary, MoveFlag::AtRestart, path)) {
    state.setupFlags |= maskOf(SetupFlag::RestartRequired);
    state.stageLog.appendf(
        "\"%s\" was successfully registered for replacement.\r\nTemporary file is \"%s\"\r\nReboot will be "
        "required.\r\n\r\n",
        path.c_str(), temporary.c_str());
    return;
  }
  const String reason = lastErrorText();
  state.failureSummary += format("Failed to register '%s' for replacement with temporary file '%s'\r\n%s\r\n\r\n",
                                 path.c_str(), temporary.c_str(), reason.c_str());
  deleteFile(temporary);
}

int64_t installationBytes(const InstallState& state) {
  const char drive = driveOf(state.installationFolder);
  return requiredSpace(state, drive ? clusterSize(drive) : -1);
}

bool writeValue(RegistryKey& key, const String& name, const UninstallValue& value) {
  switch (value.kind) {
    case UninstallValue::Kind::Text:
      return key.writeText(name, value.text);
    case UninstallValue::Kind::ExpandableText:
      return key.writeText(name, value.text, RegistryWrite::Expandable);
    case UninstallValue::Kind::Number:
      return key.writeNumber(name, value.number);
    case UninstallValue::Kind::Remove:
      return key.deleteValue(name) != RegistryDeleteResult::Failed;
  }
  return false;
}

// An extra value whose name holds a backslash goes to the key that the text
// before the last backslash names (created when missing).
bool writeEntryValue(RegistryKey& entry, const UninstallValue& value) {
  if (!value.extra || value.name.find('\\') == String::npos) return writeValue(entry, value.name, value);
  String keyPath, valueName;
  splitAtLastBackslash(value.name, keyPath, valueName);
  RegistryKey key;
  if (!key.openPath(keyPath, 0, RegistryRights::ReadWrite)) return false;
  return writeValue(key, valueName, value);
}

// The keys of `keyPath` (itself, then each parent) that do not exist yet,
// deepest first; a root alone is never among them.
std::vector<String> missingKeys(const String& keyPath) {
  std::vector<String> missing;
  String path = keyPath;
  while (!path.empty() && path.back() == '\\') path.pop_back();
  for (int i = 0; i < 20 && std::count(path.begin(), path.end(), '\\') >= 2; ++i) {
    RegistryKey key;
    if (key.openPath(path, RegistryOpen::OpenOnly, RegistryRights::Read)) break;
    missing.push_back(path);
    path.resize(path.find_last_of('\\'));
  }
  return missing;
}

// Writes the installation folder to the setup data's install-location value
// and records what the uninstaller must take away again: the value, unless
// it was there before with something other than this product's previous
// location (then it belongs to someone else), as a single registry value
// line, and each key the write created as a key record of the registry
// script, which the uninstaller deletes once empty.
void writeInstallLocation(InstallState& state) {
  const String& location = state.setup.installLocationRegistryPath;
  if (location.empty()) return;
  String keyPath, valueName;
  splitAtLastBackslash(location, keyPath, valueName);
  const std::vector<String> created = missingKeys(keyPath);
  RegistryKey key;
  if (!key.openPath(keyPath, 0, RegistryRights::ReadWrite)) return;
  const bool existed = key.valueExists(valueName);
  const String before = key.readText(valueName);
  if (!key.writeText(valueName, state.installationFolder)) return;
  const bool ours = !existed || (!state.previousInstallLocation.empty() &&
                                 equalsIgnoreCase(before, state.previousInstallLocation));
  if (ours) state.uninstall.registryValueLines += location + "\r\n";
  String& script = state.setup.registryScript;
  for (const String& path : created) {
    if (!script.empty() && script.back() != '\n') script += "\r\n";
    script += csvRecord({path});
  }
}

String trimTrailingBlanks(String text) {
  const size_t end = text.find_last_not_of(" \t\r\n");
  text.erase(end == String::npos ? 0 : end + 1);
  return text;
}

}  // namespace

void writeUninstaller(InstallState& state) {
  const String path = uninstallerPath(state);
  // The uninstaller is made anew in its protected folder, so that it takes
  // the folder's list; one that was there before (whoever made it) goes
  // first. One in use stays and is replaced at the next restart.
  if (fileAttributes(path) != INVALID_FILE_ATTRIBUTES) deleteFile(path);
  if (!state.setupOption(SetupOption::UninstallerWithoutPayload)) {
    copyInstaller(state, path);
    return;
  }
  bool replacedAtRestart = false;
  const bool written = writeFileReplacingAtRestart(state, path, state.uninstallerImage.data(),
                                                   static_cast<int64_t>(state.uninstallerImage.size()),
                                                   state.setup.uninstallerTime, FILE_ATTRIBUTE_NORMAL,
                                                   /*allowRestart=*/true, replacedAtRestart);
  if (written && !state.setup.uninstallerIcon.empty()) replaceUninstallerIcon(state, path);
}

void writeUninstallEntry(InstallState& state) {
  String keptError;
  bool saved = false;
  RegistryKey key;
  if (!key.open(RegistryRoot::LocalMachine, uninstallKeyPath(uninstallKeyName(state)), 0, RegistryRights::ReadWrite)) {
    keptError = lastErrorText();
  } else {
    UninstallEntryFacts facts;
    facts.installationBytes = installationBytes(state);
    facts.installTime = localNow();
    const std::vector<UninstallValue> values =
        uninstallEntryValues(state, facts, [&state](String& text) { expandVariables(state, text); });
    String uninstallString;
    for (const UninstallValue& value : values) {
      const bool written = writeEntryValue(key, value);
      if (value.extra) {
        if (!written)
          state.failureSummary += format("Failed to save data in registry key \"%s\": %s\r\n", value.name.c_str(),
                                         lastErrorText().c_str());
      } else if (value.name == "UninstallString") {
        uninstallString = value.text;
        if (!written) keptError = lastErrorText();
      }
    }
    saved = key.readText("UninstallString") == uninstallString;
  }
  writeInstallLocation(state);
  if (saved) return;
  keptError = trimTrailingBlanks(keptError);
  if (!keptError.empty()) state.failureSummary += "System error: " + keptError + "\r\n\r\n";
  state.failureSummary +=
      "Unable to save the uninstall information to the registry.  Uninstall will not work properly.\r\n\r\n";
}

void registerUninstallation(InstallState& state) {
  writeUninstaller(state);
  writeUninstallEntry(state);
}

void writeRestartMarker(InstallState& state) {
  if (!state.setupFlag(SetupFlag::RestartMarker)) return;
  const String path = joinPath(state.installationFolder, "reboot.dat");
  {
    File file;
    if (file.open(path, OpenFlag::CreateOrTruncate) != 0) return;
  }
  deleteFile(path, DeleteFlag::AtRestart);
}

bool isProductInstalled(const String& keyName, String& installationFolder) {
  installationFolder.clear();
  RegistryKey key;
  if (!key.open(RegistryRoot::LocalMachine, uninstallKeyPath(keyName), RegistryOpen::OpenOnly, RegistryRights::Read))
    return false;
  installationFolder = key.readText("InstallLocation");
  return key.valueExists("UninstallString") || key.valueExists("QuietUninstallString");
}

}  // namespace palisade
