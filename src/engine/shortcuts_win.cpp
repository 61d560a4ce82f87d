// The shortcut stage: the links of the shortcut list (the stage's own
// entries, the setup data's records, the file stage's entries), the
// uninstaller's links and the root shortcut of a removable drive; then the
// copies that go next to the product, and the shell's notice at the end.
#include <windows.h>
#include <shlobj.h>
#include <winioctl.h>

#include <vector>

#include "engine/folders.h"
#include "engine/shortcut_link.h"
#include "engine/shortcut_rules.h"
#include "engine/stages.h"
#include "engine/uninstall_registration.h"
#include "engine/variables.h"
#include "lib/drives.h"
#include "lib/fault_guard.h"
#include "lib/file.h"
#include "lib/file_ops.h"
#include "lib/folders.h"
#include "lib/handle.h"
#include "lib/path.h"
#include "lib/system_error.h"
#include "payload/language_table.h"

namespace palisade {

namespace {

// Shared by the helpers of one createShortcuts call. desktopFolderTried records the attempt and
// not its success: after a failed creation the folder is not tried again, and later desktop links
// still go to the path kept in desktopFolder.
struct ShortcutRun {
  InstallState& state;
  bool verbose = false;
  bool desktopFolderTried = false;
  String desktopFolder;
};

// The failure summary's line of a link that could not be made.
void linkFailed(InstallState& state, const String& path) {
  // Read before anything else, because a later system call may replace the thread's last error.
  const String reason = lastErrorText();
  state.failureSummary +=
      format("%s %s\r\n%s\r\n\r\n", languageString(state, TextCode::WriteFailurePrefix).c_str(), path.c_str(),
             reason.c_str());
}

void removeLater(InstallState& state, const String& path, RemovalKind kind) {
  // Empty paths are dropped here, so callers can pass the start menu's second link without testing
  // whether there is one.
  if (!path.empty()) state.uninstall.removalList.add(path, kind);
}

bool writeBytes(const String& path, const String& bytes) {
  File file;
  if (file.open(path, OpenFlag::CreateOrTruncate | OpenFlag::NoRead) != 0) return false;
  // Empty content counts as success and leaves an empty file; whatever the file held before is
  // gone once it has been opened.
  return bytes.empty() || file.write(bytes.data(), static_cast<int64_t>(bytes.size()));
}

bool writeProfileString(const String& file, const char* section, const char* key, const String& value) {
  // One call takes either ANSI or wide strings, never a mix. As soon as the file or the value is a
  // UTF-8 string, all four strings are converted and the wide call is used.
  if (!isUtf8Path(file) && !isUtf8Path(value))
    return WritePrivateProfileStringA(section, key, value.c_str(), file.c_str()) != 0;
  const std::u16string wideFile = toWidePath(file);
  const std::u16string wideValue = toWidePath(value);
  const std::u16string wideSection = ansiToWide(section);
  const std::u16string wideKey = ansiToWide(key);
  return WritePrivateProfileStringW(wideChars(wideSection), wideChars(wideKey), wideChars(wideValue),
                                    wideChars(wideFile)) != 0;
}

void addAttributes(const String& path, uint32_t attributes) {
  const uint32_t current = fileAttributes(path);
  // The new bits are added to those already set. An unreadable path must be skipped:
  // INVALID_FILE_ATTRIBUTES has all bits set, so combining with it would ask for every attribute
  // at once.
  if (current != INVALID_FILE_ATTRIBUTES) setFileAttributes(path, current | attributes);
}

// The desktop folder with its Desktop.ini and icon, made before the first
// desktop link of a run that names one.
void makeDesktopFolder(ShortcutRun& run) {
  InstallState& state = run.state;
  run.desktopFolderTried = true;
  const String desktop = state.setup.shortcutMode == 1 ? desktopAllDir() : desktopDir();
  run.desktopFolder = joinPath(desktop, state.setup.desktopFolderName);
  // A failure is only reported. The function goes on, and the links are still attempted under this
  // path, each with its own result.
  if (!createFolder(run.desktopFolder)) {
    const String reason = lastErrorText();
    state.failureSummary +=
        format("Failed to create directory %s: %s\r\n\r\n", run.desktopFolder.c_str(), reason.c_str());
  }
  const String iniPath = joinPath(run.desktopFolder, "Desktop.ini");
  // Both lines are recorded whether or not the folder could be made, and before it is known if an
  // icon will lead to a Desktop.ini.
  removeLater(state, iniPath, RemovalKind::File);
  removeLater(state, run.desktopFolder, RemovalKind::Folder);

  if (state.setup.desktopFolderIcon.empty()) return;
  const String iconPath = joinPath(state.uninstallDataFolder, "Desktop Icon.ico");
  if (!writeBytes(iconPath, state.setup.desktopFolderIcon)) {
    state.failureSummary += format("Failed to create Desktop shortcut folder icon \"%s\"\r\n", iconPath.c_str());
    return;
  }
  // The ini refers to the icon by its full path in the uninstall data folder, so the icon must be
  // written first. Index 0 is the first icon of the file.
  writeProfileString(iniPath, ".ShellClassInfo", "IconFile", iconPath);
  writeProfileString(iniPath, ".ShellClassInfo", "IconIndex", "0");
  removeLater(state, iconPath, RemovalKind::File);
  // Explorer looks for a Desktop.ini only in folders marked system or read-only; without this
  // attribute the icon would not be shown.
  addAttributes(run.desktopFolder, FILE_ATTRIBUTE_SYSTEM);
  addAttributes(iniPath, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
}

// A link of an entry was made, or not: the failure summary, or the detailed
// log and the removal list.
void linkResult(ShortcutRun& run, LinkPlace place, bool made, const Shortcut& entry, const String& path,
                const String& second = String()) {
  InstallState& state = run.state;
  // A failed link reaches neither the detailed log nor the removal list. A permanent entry that
  // succeeds is still logged, but its outcome carries no removals.
  if (!made) {
    linkFailed(state, path);
    return;
  }
  const LinkOutcome outcome = linkOutcome(place, entry.caption, path, second, entry.permanent);
  if (run.verbose) state.stageLog.append(outcome.logLine);
  for (const LinkRemoval& removal : outcome.removals) removeLater(state, removal.path, removal.kind);
}

// The folders above `link` that do not exist yet, deepest first: making the
// link creates them.
std::vector<String> missingFolders(const String& link) {
  std::vector<String> missing;
  // Walks upwards until a folder exists or only a drive root such as "C:\" (three characters) is
  // left. For "C:\A\B\x" with nothing but the root present, the result is "C:\A\B", then "C:\A".
  for (String folder = folderOf(link); folder.size() > 3 && !folderExists(folder); folder = folderOf(folder)) {
    missing.push_back(folder);
    // Ends the walk when the parent is not shorter than the folder itself; otherwise the loop
    // could run forever.
    if (folderOf(folder).size() >= folder.size()) break;
  }
  return missing;
}

// The folders a made link brought with it go with the link: the removal
// list marks them created, so that the uninstaller removes them once empty.
void removeCreatedFolders(ShortcutRun& run, bool made, const Shortcut& entry, const std::vector<String>& created) {
  // Called after linkResult, so the folder lines follow the line of the link file, and each child
  // folder stands before its parent.
  if (!made || entry.permanent) return;
  for (const String& folder : created) removeLater(run.state, folder, RemovalKind::Folder);
}

// Makes up to four links from one entry, all with the same target, arguments, working folder, icon
// and flags. The entry is taken by value because the expanded texts and defaults are written back
// into it, while the caller's list must stay as it was.
void makeEntryLinks(ShortcutRun& run, Shortcut entry) {
  InstallState& state = run.state;
  expandVariables(state, entry.arguments);
  expandVariables(state, entry.workingFolder);
  String workingFolder = entryWorkingFolder(entry.workingFolder);
  // A working folder that is empty or does not exist is replaced by the installation folder, so
  // the link is not given a start folder known to be missing.
  if (workingFolder.empty() || !folderExists(workingFolder)) workingFolder = state.installationFolder;
  // Runs after the arguments were expanded, so the quoted path may come from a variable, and
  // before the target is completed below. Arguments of ~"C:\App\a.exe" /x give the target
  // C:\App\a.exe and leave /x.
  takeTargetFromArguments(entry.target, entry.arguments);
  if (entry.expandTarget) expandVariables(state, entry.target);
  // A target without a colon, such as "bin\a.exe", is resolved against the installation folder;
  // one with a drive letter or a URL scheme is kept as it is.
  if (entry.target.find(':') == String::npos)
    entry.target = resolveFolderAgainst(entry.target, state.installationFolder);
  // Needs the final target, because the default caption is filled with the target's file name.
  if (entry.caption.empty())
    entry.caption = fillTextArgument(languageString(state, TextCode::DefaultShortcutCaption), fileNameOf(entry.target));
  // Icons are resolved against the uninstall data folder, unlike targets. An empty icon stays
  // empty rather than turning into a folder path.
  const String icon = entry.icon.empty() ? String() : resolveFolderAgainst(entry.icon, state.uninstallDataFolder);
  const int flags = linkShowFlags(state.setup.shortcutMode, entry.showMode);
  const String& caption = entry.caption;
  String path;

  if (entry.desktop) {
    if (state.setup.desktopFolderName.empty()) {
      const bool made = makeDesktopLink(caption, entry.target, entry.arguments, workingFolder, icon, flags, path);
      linkResult(run, LinkPlace::Desktop, made, entry, path);
    } else {
      // The folder is made only when an entry really wants a desktop link, and once for the whole
      // run.
      if (!run.desktopFolderTried) makeDesktopFolder(run);
      const bool made = makeLink(entry.target, joinPath(run.desktopFolder, caption), entry.arguments, workingFolder,
                                 icon, flags, path);
      linkResult(run, LinkPlace::DesktopFolder, made, entry, path);
    }
  }

  if (entry.startMenu) {
    String second;
    // A start-menu link can come with a second one; its path is returned in `second` so that both
    // files reach the removal list.
    const bool made = makeStartMenuLink(joinPath(state.setup.startMenuFolder, caption), entry.target, entry.arguments,
                                        workingFolder, icon, flags, path, second);
    linkResult(run, LinkPlace::StartMenu, made, entry, path, second);
  }

  if (entry.startup) {
    const String startup = (flags & LinkFlag::AllUsers) ? startupAllDir() : startupDir();
    const String link = joinPath(startup, caption);
    // Must be asked before makeLink, which creates these folders. Afterwards the list would be
    // empty and the folders would not be recorded for the uninstaller.
    const std::vector<String> created = missingFolders(link);
    const bool made = makeLink(entry.target, link, entry.arguments, workingFolder, icon, flags, path);
    linkResult(run, LinkPlace::Startup, made, entry, path);
    removeCreatedFolders(run, made, entry, created);
  }

  if (!entry.folder.empty()) {
    // The folder is expanded in a copy, and the path checked for missing folders is the same one
    // handed to makeLink.
    String folder = entry.folder;
    expandVariables(state, folder);
    const String link = joinPath(folder, caption);
    const std::vector<String> created = missingFolders(link);
    const bool made = makeLink(entry.target, link, entry.arguments, workingFolder, icon, flags, path);
    linkResult(run, LinkPlace::Folder, made, entry, path);
    removeCreatedFolders(run, made, entry, created);
  }
}

// The entries the stage adds in front of the list: the desktop link to the
// uninstaller and the start-menu link to the installation log.
std::vector<Shortcut> stageEntries(InstallState& state, const String& uninstaller, const String& uninstallArguments) {
  // These entries go through makeEntryLinks like the others, so the uninstaller's desktop link
  // also lands in the named desktop folder when the setup data gives one.
  std::vector<Shortcut> entries;
  if (state.setupFlag(SetupFlag::RegisterUninstaller) && state.setupFlag(SetupFlag::UninstallerDesktopLink)) {
    Shortcut link;
    link.desktop = 1;
    link.target = uninstaller;
    link.arguments = uninstallArguments;
    link.caption = languageString(state, TextCode::UninstallerLinkCaption);
    entries.push_back(link);
  }
  if (state.setupFlag(SetupFlag::LogStartMenuLink)) {
    Shortcut link;
    link.startMenu = 1;
    link.target = joinPath(state.uninstallDataFolder, "Install.LOG");
    link.caption = languageString(state, TextCode::LogLinkCaption);
    entries.push_back(link);
  }
  return entries;
}

void logUninstallerLink(ShortcutRun& run, bool listWasEmpty, const String& path) {
  if (!run.verbose) return;
  // createShortcuts has already written the blank line when the list had entries; only an empty
  // list needs it here.
  if (listWasEmpty) run.state.stageLog.append("\r\n");
  run.state.stageLog.appendf("Uninstaller Shortcut >>> %s\r\n", path.c_str());
}

// These links bypass makeEntryLinks: they get no working folder, no icon and no variable
// expansion. The two flags are independent, so none, one or both links are made, and a link that
// succeeds is recorded for removal.
void makeUninstallerLinks(ShortcutRun& run, bool listWasEmpty, const String& uninstaller, const String& arguments) {
  InstallState& state = run.state;
  const String caption = languageString(state, TextCode::UninstallerLinkCaption);
  String path;
  if (state.setupFlag(SetupFlag::UninstallerStartMenuLink)) {
    String second;
    const int flags = state.setup.shortcutMode == 1 ? LinkFlag::AllUsers : 0;
    if (makeStartMenuLink(joinPath(state.setup.startMenuFolder, caption), uninstaller, arguments, String(), String(),
                          flags, path, second)) {
      logUninstallerLink(run, listWasEmpty, path);
      removeLater(state, path, RemovalKind::File);
      removeLater(state, second, RemovalKind::File);
    } else {
      linkFailed(state, path);
    }
  }
  if (state.setupFlag(SetupFlag::UninstallerLinkInDataFolder)) {
    if (makeLink(uninstaller, joinPath(state.uninstallDataFolder, caption), arguments, String(), String(), 0, path)) {
      logUninstallerLink(run, listWasEmpty, path);
      removeLater(state, path, RemovalKind::File);
    } else {
      linkFailed(state, path);
    }
  }
}

// Asks the drive which bus it hangs on.
DriveBus driveBus(char letter) {
  const String device = format("\\\\.\\%c:", letter);
  // Access 0 asks for neither reading nor writing, which is enough for a property query and works
  // without administrator rights.
  OwnedHandle drive(
      CreateFileA(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!drive) return DriveBus::Unknown;
  STORAGE_PROPERTY_QUERY query{};
  query.PropertyId = StorageDeviceProperty;
  query.QueryType = PropertyStandardQuery;
  STORAGE_DEVICE_DESCRIPTOR descriptor{};
  DWORD returned = 0;
  const BOOL asked = DeviceIoControl(drive.get(), IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query), &descriptor,
                                     sizeof(descriptor), &returned, nullptr);
  // The descriptor may be followed by more data than fits here, but only BusType matters. An
  // answer that ends before that field counts as Unknown, and isRootShortcutDrive then decides by
  // the drive type.
  if (!asked || returned < offsetof(STORAGE_DEVICE_DESCRIPTOR, BusType) + sizeof(descriptor.BusType))
    return DriveBus::Unknown;
  return descriptor.BusType == BusTypeUsb ? DriveBus::Usb : DriveBus::Other;
}

void makeRootShortcut(ShortcutRun& run) {
  InstallState& state = run.state;
  const char letter = driveOf(state.installationFolder);
  // A folder without a drive letter is turned away first, so the drive is never queried with an
  // empty letter.
  if (!letter || !isRootShortcutDrive(driveBus(letter), driveType(letter), letter)) return;
  String target = state.setup.rootShortcutTarget;
  expandVariables(state, target);
  String caption = state.setup.rootShortcutCaption;
  // The caption gets its names substituted first and its variables expanded afterwards; the target
  // gets only the variables.
  substituteNames(state, caption);
  expandVariables(state, caption);
  String path;
  if (makeLink(target, rootShortcutPath(letter, caption), String(), String(), String(), 0, path)) {
    if (run.verbose) state.stageLog.appendf("Root Shortcut(%s) >>> %s\r\n", caption.c_str(), path.c_str());
    removeLater(state, path, RemovalKind::File);
  } else {
    linkFailed(state, path);
  }
}

}  // namespace

void createShortcuts(InstallState& state) {
  ShortcutRun run{state, state.setupFlag(SetupFlag::DetailedLog), false, String()};
  const String uninstaller = joinPath(state.uninstallDataFolder, state.setup.uninstallerFileName);
  const String uninstallArguments = uninstallerArguments(state.setup.uninstallKeyName);

  std::vector<Shortcut> entries = stageEntries(state, uninstaller, uninstallArguments);
  entries.insert(entries.end(), state.setup.shortcuts.begin(), state.setup.shortcuts.end());
  entries.insert(entries.end(), state.fileShortcuts.begin(), state.fileShortcuts.end());
  if (!entries.empty()) {
    if (run.verbose) state.stageLog.append("\r\n");
    for (const Shortcut& entry : entries) makeEntryLinks(run, entry);
  }

  if (state.setupFlag(SetupFlag::RegisterUninstaller))
    makeUninstallerLinks(run, entries.empty(), uninstaller, uninstallArguments);

  // The drive query and the shell run code that is not ours; a fault in
  // them must not end the installation.
  if (!state.setup.rootShortcutTarget.empty() && !runGuarded([&run] { makeRootShortcut(run); }))
    state.failureSummary += "Crash while installing root shortcut.\r\n";
}

void copyInstallationDocuments(InstallState& state) {
  const String& picture = state.setup.appearance.backgroundPicture;
  if (state.setupFlag(SetupFlag::KeepBackgroundPicture) && !picture.empty()) {
    const String path = joinPath(state.uninstallDataFolder, "Installer Background.BMP");
    // The picture is held without a file header, so bitmapFileImage adds one before writing. A
    // failed write is not reported, and the file is then not recorded for removal.
    if (writeBytes(path, bitmapFileImage(picture))) removeLater(state, path, RemovalKind::File);
  }
  // Refers to the text lists inside the setup data instead of copying them, so it is valid only
  // while `state` is.
  struct Copies {
    SetupFlag flag;
    const std::vector<String>& texts;
    const char* stem;
  };
  const Copies copies[] = {{SetupFlag::CopyReadmeTexts, state.setup.readmeTexts, "readme"},
                           {SetupFlag::CopyLicenceTexts, state.setup.licenceTexts, "eula"}};
  for (const Copies& kind : copies) {
    if (!state.setupFlag(kind.flag)) continue;
    // names[i] belongs to kind.texts[i]. The texts {"A", "", "B"} give "readme1.txt", an empty
    // name and "readme2.txt"; a single text gives "readme.txt".
    const std::vector<String> names = documentCopyNames(kind.texts, kind.stem);
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i].empty()) continue;
      // A copy that cannot be written is left out without a word.
      const String path = joinPath(state.installationFolder, names[i]);
      if (writeBytes(path, kind.texts[i])) removeLater(state, path, RemovalKind::File);
    }
  }
}

void notifyDesktopChanged(InstallState& state) {
  // Chooses the desktop by the same test as makeDesktopFolder, so the shell refreshes the one that
  // received the folder.
  const String desktop = state.setup.shortcutMode == 1 ? desktopAllDir() : desktopDir();
  const std::u16string wide = toWidePath(desktop);
  SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHW, wideChars(wide), nullptr);
}

}  // namespace palisade
