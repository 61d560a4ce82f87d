// The file undo steps: shared files with their reference counts, the files
// and folders of the removal list, the start-menu folder.
#include <windows.h>

#include "engine/folders.h"
#include "lib/file_ops.h"
#include "lib/folders.h"
#include "lib/path.h"
#include "lib/registry.h"
#include "payload/language_table.h"
#include "reboot/pending.h"
#include "ui/message_box.h"
#include "ui/progress.h"
#include "uninstall/uninstall_components.h"
#include "uninstall/uninstall_driver.h"

namespace palisade {

namespace {

constexpr const char* kSharedDllsKey = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

// Folds ASCII letters alone; the bytes of other characters stay as they are. A lookup in
// run.deletedFiles has to fold its path the same way to match.
String lowerAsciiPath(const String& path) {
  String lower = path;
  for (char& c : lower) c = toLowerAscii(c);
  return lower;
}

// True for a folder as well as a file; attributes that cannot be read count as absent.
bool exists(const String& path) { return fileAttributes(path) != INVALID_FILE_ATTRIBUTES; }

// A SharedDLLs count, named by the path; a "|" path through the wide calls.
class SharedCount {
 public:
  // The key is held by reference and must stay open while this object is used. A plain path is its
  // own value name; a wide one is kept in two forms, UTF-16 for the calls by wide name and bytes
  // for readNumber and writeNumber.
  SharedCount(RegistryKey& key, const String& path) : key_(key), wide_(isUtf8Path(path)) {
    if (!wide_) {
      name_ = path;
      return;
    }
    wideName_ = toWidePath(path);
    for (char16_t unit : wideName_) {
      // Each UTF-16 unit goes in low byte first: U+20AC becomes the bytes 0xAC 0x20.
      name_ += static_cast<char>(unit & 0xFF);
      name_ += static_cast<char>(unit >> 8);
    }
  }
  bool exists() { return wide_ ? key_.valueExistsWide(wideName_) : key_.valueExists(name_); }
  uint32_t read() { return static_cast<uint32_t>(key_.readNumber(name_, 0, wide_ ? RegistryRead::Wide : 0)); }
  // A count of 0 removes the value instead of storing 0, so exists() is false for the path from
  // then on.
  void write(uint32_t count) {
    if (count != 0) {
      key_.writeNumber(name_, static_cast<int32_t>(count), wide_ ? RegistryWrite::Wide : 0);
    } else if (wide_) {
      RegDeleteValueW(static_cast<HKEY>(key_.handle()), wideChars(wideName_));
    } else {
      key_.deleteValue(name_);
    }
  }

 private:
  RegistryKey& key_;
  bool wide_;
  String name_;
  std::u16string wideName_;
};

void deleteThumbnailCache(const ContainmentRoot& root, const String& folder) {
  const String path = joinPath(folder, "thumbs.db");
  if (exists(path)) deleteProductFile(root, path);
}

}  // namespace

bool deleteProductFile(const ContainmentRoot& root, const String& path) {
  switch (deleteFileInside(root, path)) {
    case Deletion::Outside: return deleteFileWithFlags(path, 0);
    case Deletion::Deleted: return true;
    case Deletion::Failed:
    case Deletion::Elsewhere: break;
  }
  return false;
}

bool removeProductFolder(const ContainmentRoot& root, const String& path) {
  switch (removeFolderInside(root, path)) {
    case Deletion::Outside: return removeFolder(path);
    case Deletion::Deleted: return true;
    case Deletion::Failed:
    case Deletion::Elsewhere: break;
  }
  return false;
}

// Lowers the count of each listed file and deletes the files this releases. If the counts key
// cannot be opened, the SharedFiles value stays in place and the failure goes into the summary.
void releaseSharedFiles(InstallState& state, UninstallRun& run) {
  run.sharedFiles = run.key.readText("SharedFiles");
  if (run.sharedFiles.empty()) return;
  // The counts are where the installation raised them: in this process's own
  // registry view, also for a 64-bit product.
  RegistryKey counts;
  if (!counts.open(RegistryRoot::LocalMachine, kSharedDllsKey, RegistryOpen::OpenOnly, RegistryRights::ReadWrite)) {
    state.failureSummary += "REGISTRY ERROR:  Unable to adjust shared file reference counts.\r\n\r\n";
    return;
  }
  for (const SharedFileEntry& entry : parseSharedFiles(run.sharedFiles)) {
    SharedCount count(counts, entry.path);
    const bool countExists = count.exists();
    // The count is read only when its value exists; for a missing one decideSharedFile leaves both
    // count and file alone.
    const SharedFileDecision decision = decideSharedFile(entry, countExists, countExists ? count.read() : 0);
    if (!decision.touchCount) continue;
    // The count is written before the user is asked, so answering No keeps the file but still
    // gives up the product's reference to it.
    count.write(decision.newCount);
    if (!decision.deleteFile) continue;
    if (decision.unregister) {
      if (entry.comServer) unregisterComServer(state, entry.path);
      if (entry.typeLibrary) unregisterTypeLibraryFile(state, entry.path);
    }
    if (!exists(entry.path)) continue;
    // Automatic mode deletes without asking, whatever the flag says.
    if (!state.automaticMode && state.setupFlag(SetupFlag::UninstallerAsksBeforeFiles)) {
      const String caption = languageString(state, TextCode::FileDeletionCaption);
      const String question = fillTextArgument(languageString(state, TextCode::FileDeletionQuestion), entry.path);
      if (!askYesNo(state, question, &caption)) continue;
    }
    deleteFileWithFlags(entry.path, 0);
  }
  counts.closeAll();
  // With the value gone, a later run returns at the top and does not lower the same counts a
  // second time.
  run.key.deleteValue("SharedFiles");
}

void removeInstalledFiles(InstallState& state, UninstallRun& run) {
  state.uninstall.removalList.clear();
  const ContainmentRoot root = containmentRoot(state.installationFolder);
  const std::vector<String>& lines = run.lists.removalLines;
  for (size_t i = 0; i < lines.size(); ++i) {
    const String& line = lines[i];
    if (line.empty()) continue;
    if (line.front() == '~') {
      if (line.size() > 1) run.folders.push_back(line.substr(1));
      continue;
    }
    showStatus(state, line);
    setProgress(state, fileProgress(i, lines.size()));
    if (!exists(line)) continue;
    // A file whose folder has become a link stays where the link leads; it
    // is reported and kept like a file that could not be deleted.
    if (deleteProductFile(root, line)) {
      run.deletedFiles.insert(lowerAsciiPath(line));
      continue;
    }
    state.failureSummary +=
        format("%s %s\r\n", languageString(state, TextCode::DeletionFailurePrefix).c_str(), line.c_str());
    state.uninstall.removalList.add(line, RemovalKind::File);
    run.filesLeft.push_back(line);
  }
}

namespace {

// The system's folders that hold a product's links or files: they stay when
// the product leaves them empty.
std::vector<String> systemFolders() {
  return {desktopDir(),    desktopAllDir(),   startMenuDir(), startMenuAllDir(), smProgramsDir(),
          smProgramsAllDir(), startupDir(),   startupAllDir(), documentDir(),    documentAllDir(),
          favoritesDir(),  favoritesAllDir(), appDataDir(),   appDataAllDir(),   programsDir(),
          commonDir()};
}

}  // namespace

void removeInstalledFolders(InstallState& state, UninstallRun& run) {
  sortFoldersLongestFirst(run.folders);
  const std::vector<String> kept = systemFolders();
  const ContainmentRoot root = containmentRoot(state.installationFolder);
  for (const String& folder : run.folders) {
    showStatus(state, folder);
    for (const String& step : folderRemovalChain(folder, state.installationFolder, kept)) {
      deleteThumbnailCache(root, step);
      if (!removeProductFolder(root, step)) break;
    }
  }
  // What could not go (a user's file still in it) is tried again by a later run.
  for (const String& folder : run.folders)
    if (folderExists(folder)) run.foldersLeft.push_back(folder);
}

// Reads state.setup.shortcutMode, which openUninstallation must have set: 1 means the programs
// folder of all users, any other value the current user's.
void removeStartMenuFolder(InstallState& state, UninstallRun& run) {
  run.productStartMenu = run.key.readText("ProductStartMenu");
  const String programs = state.setup.shortcutMode == 1 ? smProgramsAllDir() : smProgramsDir();
  for (const String& folder : startMenuRemovalChain(programs, run.productStartMenu))
    if (!removeFolder(folder)) break;
}

void deleteInstallationThumbnailCaches(InstallState& state) {
  const ContainmentRoot root = containmentRoot(state.installationFolder);
  deleteThumbnailCache(root, state.installationFolder);
  deleteThumbnailCache(root, state.uninstallDataFolder);
}

}  // namespace palisade
