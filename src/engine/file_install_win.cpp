// The file stage on Windows: takes the records of the archive in order,
// gathers what the machine holds at each destination, lets the rules of
// file_install decide and writes the file.
#include <windows.h>

#include <unordered_set>

#include "engine/file_install.h"
#include "engine/folders.h"
#include "engine/stages.h"
#include "engine/variables.h"
#include "lib/file_ops.h"
#include "lib/file_times.h"
#include "lib/folders.h"
#include "lib/path.h"
#include "lib/registry.h"
#include "lib/system_error.h"
#include "lib/version_compare.h"
#include "payload/corrupt.h"
#include "payload/language_table.h"
#include "payload/payload.h"
#include "reboot/pending.h"
#include "ui/progress.h"

namespace palisade {

namespace {

constexpr const char* kSharedDllsKey = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

// The last-write time of the file at `path`, without opening it (a file in
// use still answers).
bool lastWriteTime(const String& path, FileTime& out) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  const BOOL found = withPath(
      path, [&](const char* ansi) { return GetFileAttributesExA(ansi, GetFileExInfoStandard, &data); },
      [&](const wchar_t* wide) { return GetFileAttributesExW(wide, GetFileExInfoStandard, &data); });
  if (!found) return false;
  out = (FileTime{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime;
  return true;
}

// The record's time as the writer applies it, against the installed copy's.
ExistingTime compareTimes(const String& path, const DateTime& time) {
  FileTime recordFileTime = 0;
  FileTime existing = 0;
  if (!dateTimeToFileTime(time, recordFileTime) || !lastWriteTime(path, existing)) return ExistingTime::Unknown;
  if (existing < recordFileTime) return ExistingTime::Earlier;
  return existing == recordFileTime ? ExistingTime::Same : ExistingTime::Later;
}

ExistingFile inspectDestination(const String& path, int32_t kind, const DateTime& time) {
  ExistingFile existing;
  existing.exists = fileAttributes(path) != INVALID_FILE_ATTRIBUTES;
  if (!existing.exists) return existing;
  existing.time = compareTimes(path, time);
  if (isVersionedKind(kind)) existing.version = fileVersion(path);
  return existing;
}

// Creates the folder of a file. On failure the failure summary says why and
// the file is not installed.
bool makeFolder(InstallState& state, const String& folder, const String& path) {
  if (createFolder(folder)) return true;
  const DWORD error = GetLastError();
  const uint32_t attributes = fileAttributes(folder);
  const String reason = (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
                            ? String("Cannot create directory because there is a file with the same name.")
                            : systemErrorText(error);
  state.failureSummary += format("%s %s\r\n%s\r\n\r\nNot installed: %s\r\n\r\n",
                                 languageString(state, TextCode::FolderNotCreated).c_str(), folder.c_str(),
                                 reason.c_str(), path.c_str());
  return false;
}

// Writes the record's data: held data at once, streamed data as the archive
// decodes it. A damaged archive found on the way stops the run once the
// partial file is gone.
bool writeRecord(InstallState& state, ArchiveSession& archive, const FileRecord& record, const String& path,
                 bool existedBefore, bool& replacedAtRestart) {
  if (!record.dataStreamed)
    return writeFileReplacingAtRestart(state, path, record.data.data(), static_cast<int64_t>(record.data.size()),
                                       record.modificationTime, record.attributes, existedBefore, replacedAtRestart);
  int code = 0;
  const bool written = writeStreamedFile(
      state, path, record.dataSize, [&archive](std::string_view& piece) { return nextRecordData(archive, piece); },
      record.modificationTime, record.attributes, existedBefore, replacedAtRestart, code);
  if (code != 0) stopArchive(state, archive, code);
  return written;
}

// What the stage keeps from one record to the next.
struct StageRun {
  InstallFolders folders;
  // Folders this run made or found, lower-cased: thousands of files share a
  // few folders, and asking the system again for each file is most of the
  // cost of a small one. Should one vanish meanwhile, the writer's first
  // failed attempt makes it again.
  std::unordered_set<String> madeFolders;
};

void installRecord(InstallState& state, ArchiveSession& archive, const FileRecord& record, StageRun& run) {
  const Destination destination =
      destinationOf(record, run.folders, [&state](String& text) { expandVariables(state, text); });
  if (destination.corruptCode) corrupt(state, destination.corruptCode);
  const String& path = destination.path;

  // nextRecord has moved the progress bar to this record's position.
  showFileStatus(state, state.setupFlag(SetupFlag::FixedProgressStatus) ? languageString(state, TextCode::ProgressTitle)
                                                                         : path);

  // Counted and registered even when the file is skipped below.
  if (isSharedKind(record.kind)) state.sharedList.push_back(sharedListEntry(path, record.kind, record.fileFlags));
  if (record.kind == FileKind::ComServer) state.comServers.push_back(path);
  if (record.kind == FileKind::TypeLibrary) state.typeLibraries.push_back(path);

  const ExistingFile existing = destinationMatters(record.kind, record.fileFlags)
                                    ? inspectDestination(path, record.kind, record.modificationTime)
                                    : ExistingFile{};
  const InstallDecision decision = decideInstall(record.kind, record.fileFlags, path, record.text, existing);
  if (decision.recordSkippedForRemoval) state.uninstall.removalList.add(path, RemovalKind::File);
  if (!decision.logLine.empty()) state.stageLog.append(decision.logLine);
  if (!decision.install) return;

  if (std::optional<Shortcut> shortcut = fileShortcut(record, path)) state.fileShortcuts.push_back(*shortcut);

  if (destination.mayCreateFolder) {
    const String folder = folderOf(path);
    if (isOwnFolder(folder, state.installationFolder)) {
      String key = writtenFileKey(folder);
      if (!run.madeFolders.count(key)) {
        if (!makeFolder(state, folder, path)) return;
        run.madeFolders.insert(std::move(key));
      }
      if (recordsFolderForRemoval(record.kind, record.fileFlags))
        state.uninstall.removalList.add(folder, RemovalKind::Folder);
    }
  }

  if (recordsFileForRemoval(record.kind, record.fileFlags)) state.uninstall.removalList.add(path, RemovalKind::File);

  bool replacedAtRestart = false;
  if (!writeRecord(state, archive, record, path, decision.existedBefore, replacedAtRestart))
    return;  // the writer reported it

  if (state.setupFlag(SetupFlag::DetailedLog))
    state.stageLog.append(fileNameOf(destination.name) + " >>> " + path + "\r\n");
  if (record.kind == FileKind::Driver) state.drivers.push_back(path);
  const bool registers = record.kind == FileKind::Font || record.kind == FileKind::Package ||
                         record.kind == FileKind::Applet ||
                         (state.setupFlag(SetupFlag::BindExecutables) && hasExeExtension(path));
  if (registers) {
    FileRecord named = record;
    named.name = destination.name;
    registerWrittenFile(state, named, path);
  }
  state.writtenFiles.insert(writtenFileKey(path));
}

// A registry value name for a path: "|" paths as UTF-16 bytes for the wide
// registry calls.
String valueName(const String& path, uint32_t& flags) {
  if (!isUtf8Path(path)) return path;
  flags |= RegistryWrite::Wide;
  const std::u16string wide = toWidePath(path);
  String bytes;
  for (char16_t unit : wide) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

}  // namespace

void installFiles(InstallState& state, ArchiveSession& archive) {
  StageRun run;
  run.folders.installation = state.installationFolder;
  run.folders.shared = state.setup.sharedFolder;
  run.folders.fonts = fontDir();
  run.folders.system = systemDir();
  run.folders.uninstallData = state.uninstallDataFolder;
  for (int index = 0; index < state.fileCount; ++index)
    installRecord(state, archive, nextRecord(state, archive, index), run);
  flushFileStatus(state);
  announceFontChange(state);
}

void countSharedFiles(InstallState& state) {
  // The text starts as the previous installation left it: the entries that
  // it counted stay listed, so that the uninstaller still releases them.
  state.sharedFilesText = state.previousSharedFiles;
  // Nothing to count needs no key: a machine without one has not failed.
  if (state.sharedList.empty()) return;
  // A new system (and a stripped one) may have no such key yet: the counts
  // start it, or the uninstaller would never release the files.
  RegistryKey key;
  if (!key.open(RegistryRoot::LocalMachine, kSharedDllsKey, 0, RegistryRights::ReadWrite)) {
    state.failureSummary += "Registry error: unable to increment shared file reference counts.\r\n\r\n";
    return;
  }
  for (const String& entry : state.sharedList) {
    if (sharedFilesLists(state.previousSharedFiles, entry)) continue;  // counted by an earlier installation
    const String path = sharedEntryPath(entry);
    uint32_t flags = 0;
    const String name = valueName(path, flags);
    const int32_t count = key.readNumber(name, 0, flags & RegistryWrite::Wide ? RegistryRead::Wide : 0);
    if (!key.writeNumber(name, count + 1, flags)) {
      // Not listed: the uninstaller must not release a count this run never raised.
      state.stageLog.append("Failed to increment reference count of shared file \"" + path +
                            "\" : " + lastErrorText() + "\r\n");
      continue;
    }
    appendSharedFilesEntry(state.sharedFilesText, entry);
  }
}

}  // namespace palisade
