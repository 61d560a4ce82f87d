/*
 * Holds the rules for installing one file: where it goes, whether it may replace what is there,
 * which shortcut it gets and what is recorded for its removal. It only computes answers from the
 * record's kind and flags and from facts passed in, without touching the disk. destinationOf gives
 * the path; destinationMatters tells whether the existing file there has to be examined, and
 * decideInstall uses what was found. The remaining functions build and read the text of the shared
 * files list and the keys of written files.
 */
#include "engine/file_install.h"

#include "engine/folders.h"
#include "lib/path.h"
#include "lib/version_compare.h"
#include "payload/archive.h"
#include "payload/corrupt.h"

namespace palisade {

namespace {

// The byte that marks a type library in the shared list.
constexpr char kTypeLibraryMarker = '\xA9';

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// A lone "\" is kept, since removing it would leave no folder at all.
std::string_view withoutTrailingBackslash(std::string_view folder) {
  if (folder.size() > 1 && folder.back() == '\\') folder.remove_suffix(1);
  return folder;
}

bool isInstallationFolderKind(int32_t kind) { return isRemovableKind(kind); }

// Builds a refusal; an empty line means that the file is skipped without a log message.
InstallDecision skip(String line = String()) {
  InstallDecision decision;
  decision.install = false;
  decision.logLine = std::move(line);
  return decision;
}

}  // namespace

// The mode is a small number packed into some bits of the flags, so it has to be shifted down
// before it is compared with OverwriteMode.
int overwriteMode(int32_t fileFlags) {
  return (fileFlags & FileFlag::OverwriteMask) >> FileFlag::OverwriteShift;
}

// The range tests here and in isSharedKind and isVersionedKind depend on the numeric order of the
// FileKind values, so a kind inserted between them changes these answers.
bool isRemovableKind(int32_t kind) {
  return kind == FileKind::Plain || kind == FileKind::Startup || (kind >= FileKind::Versioned && kind <= FileKind::Last);
}

bool isSharedKind(int32_t kind) {
  return kind == FileKind::Shared || (kind >= FileKind::System && kind <= FileKind::TypeLibrary);
}

// The folder part is removed first, so the dot in "C:\app.exe\readme" does not count. Only the
// last extension matters: "a.exe.bak" is not an executable.
bool hasExeExtension(std::string_view path) {
  const String name = fileNameOf(path);
  const size_t dot = name.rfind('.');
  return dot != String::npos && equalsIgnoreCase(std::string_view(name).substr(dot + 1), "exe");
}

bool isVersionedKind(int32_t kind) { return kind >= FileKind::System && kind <= FileKind::Versioned; }

// The entry is the path plus at most one marker character, which sharedEntryPath takes off again.
// A Shared file without the Permanent flag gets no marker, while a System file gets the space
// whatever its flags.
String sharedListEntry(std::string_view path, int32_t kind, int32_t fileFlags) {
  String entry(path);
  const bool keep = fileFlags & FileFlag::Permanent;
  switch (kind) {
    case FileKind::Shared:
      if (keep) entry += ' ';
      break;
    case FileKind::System:
      entry += ' ';
      break;
    case FileKind::ComServer:
      entry += keep ? ' ' : '^';
      break;
    case FileKind::TypeLibrary:
      entry += keep ? ' ' : kTypeLibraryMarker;
      break;
    default:
      break;
  }
  return entry;
}

// The first rule that applies wins: a destination with a folder, then the uninstall data flag,
// then the default folder of the kind. `mayCreateFolder` is set only for a given destination and
// for the installation folder, not for the system, fonts or shared folders.
Destination destinationOf(const FileRecord& record, const InstallFolders& folders, const TextExpansion& expand) {
  Destination out;
  out.name = record.name;
  String destination = record.destination;
  // A destination without a folder only renames the file.
  if (!destination.empty() && destination.find('\\') == String::npos) {
    // The new name then goes through the default rules below: a font with the destination
    // "new.ttf" ends up as "new.ttf" in the fonts folder.
    out.name = destination;
    destination.clear();
  }

  if (!destination.empty()) {
    if (expand) expand(destination);
    // A folder variable whose value already ends in a backslash gives two when one follows it in
    // the text: "C:\App\\" becomes "C:\App\".
    if (endsWith(destination, "\\\\")) destination.pop_back();
    const String& base = record.kind == FileKind::Shared ? folders.shared : folders.installation;
    out.path = resolveFolderAgainst(destination, base);
    // A trailing backslash marks a folder, to which the file name is added; without one the
    // destination is taken as the full path of the file. The empty test protects back().
    if (!out.path.empty() && out.path.back() == '\\') out.path += fileNameOf(out.name);
    out.mayCreateFolder = true;
    return out;
  }

  if (record.fileFlags & FileFlag::UninstallDataFolder) {
    out.path = joinPath(folders.uninstallData, out.name);
    return out;
  }

  switch (record.kind) {
    case FileKind::Shared:
      out.path = joinPath(folders.shared, out.name);
      break;
    case FileKind::Font:
      out.path = joinPath(folders.fonts, out.name);
      break;
    case FileKind::System:
    case FileKind::ComServer:
    case FileKind::TypeLibrary:
      out.path = joinPath(folders.system, out.name);
      break;
    default:
      if (!isInstallationFolderKind(record.kind)) {
        // The path stays empty in this case, so the caller has to look at `corruptCode` before
        // using it.
        out.corruptCode = Corrupt::NoDefaultFolder;
        return out;
      }
      out.path = joinPath(folders.installation, out.name);
      out.mayCreateFolder = true;
      break;
  }
  return out;
}

// True when the folder is not the installation folder itself. Letter case and one trailing
// backslash make no difference: "C:\App\" and "c:\app" are the same.
bool isOwnFolder(std::string_view folder, std::string_view installationFolder) {
  return !equalsIgnoreCase(withoutTrailingBackslash(folder), withoutTrailingBackslash(installationFolder));
}

// Must agree with decideInstall: false is right only where that function gives the same answer
// whatever `existing` holds. A new mode or kind that looks at the existing file has to be added
// here too.
bool destinationMatters(int32_t kind, int32_t fileFlags) {
  switch (overwriteMode(fileFlags)) {
    case OverwriteMode::Never:
      return false;
    case OverwriteMode::OnlyExisting:
    case OverwriteMode::OnlyMissing:
    case OverwriteMode::UnlessNewer:
      return true;
    default:
      return kind == FileKind::Shared || kind == FileKind::Font || isVersionedKind(kind);
  }
}

// The overwrite mode is judged first and can only refuse; a file that passes it still has to pass
// the rules of its kind. With UnlessNewer and an existing file of the same time, a Plain file is
// installed but a Shared one is skipped as up to date.
InstallDecision decideInstall(int32_t kind, int32_t fileFlags, std::string_view path, std::string_view recordVersion,
                              const ExistingFile& existing) {
  const String where(path);
  switch (overwriteMode(fileFlags)) {
    case OverwriteMode::Never:
      return skip();
    case OverwriteMode::OnlyExisting:
      if (!existing.exists) return skip();
      break;
    case OverwriteMode::OnlyMissing:
      if (existing.exists) {
        InstallDecision decision = skip(where + " was not installed because it already exists.\r\n");
        // A file that was already there is still noted for removal if its kind is removable and it
        // is not permanent.
        decision.recordSkippedForRemoval = recordsFileForRemoval(kind, fileFlags);
        return decision;
      }
      break;
    case OverwriteMode::UnlessNewer:
      if (existing.exists && existing.time == ExistingTime::Later)
        return skip(where + " was not installed because the existing file is newer.\r\n");
      break;
    default:
      break;
  }

  InstallDecision decision;
  if (!existing.exists) return decision;
  // Any other time value, whether older or unknown, counts as out of date and lets the file be
  // replaced.
  const bool upToDate = existing.time == ExistingTime::Same || existing.time == ExistingTime::Later;
  if (kind == FileKind::Shared || kind == FileKind::Font) {
    decision.existedBefore = true;
    if (upToDate) {
      decision = skip(where + " is up to date.\r\n");
      // skip() returned a fresh decision, so the flag set above has been lost and must be set
      // again; the versioned branch below does the same.
      decision.existedBefore = true;
      return decision;
    }
    decision.logLine = where + " is out of date and will be replaced.\r\n";
    return decision;
  }
  if (isVersionedKind(kind)) {
    decision.existedBefore = true;
    String reason;
    // Both tests have to pass. Version 2.1 over 2.1 is refused by the version; 2.2 over 2.1 passes
    // it but is still refused if the existing file has the same or a later time. If either version
    // is blank, the time alone decides.
    if (!isBlankText(recordVersion) && !existing.version.empty() &&
        compareVersions(recordVersion, existing.version) <= 0)
      reason = " was not installed because its version is not newer.\r\n";
    else if (upToDate)
      reason = " was not installed because its date is not newer.\r\n";
    if (!reason.empty()) {
      decision = skip(where + reason);
      decision.existedBefore = true;
      decision.recordSkippedForRemoval = kind == FileKind::Versioned && recordsFileForRemoval(kind, fileFlags);
      return decision;
    }
    decision.logLine = where + " is out of date and will be replaced.\r\n";
  }
  return decision;
}

// A Startup file gets a shortcut without any flag, a Plain file only with the desktop or start
// menu flag, and other kinds get none even if those flags are set.
std::optional<Shortcut> fileShortcut(const FileRecord& record, std::string_view path) {
  const bool wanted = record.kind == FileKind::Startup ||
                      (record.kind == FileKind::Plain &&
                       (record.fileFlags & (FileFlag::DesktopShortcut | FileFlag::StartMenuShortcut)));
  if (!wanted) return std::nullopt;
  Shortcut shortcut;
  shortcut.desktop = (record.fileFlags & FileFlag::DesktopShortcut) ? 1 : 0;
  shortcut.startMenu = (record.fileFlags & FileFlag::StartMenuShortcut) ? 1 : 0;
  shortcut.startup = record.kind == FileKind::Startup ? 1 : 0;
  shortcut.permanent = (record.fileFlags & FileFlag::Permanent) ? 1 : 0;
  shortcut.target = String(path);
  shortcut.caption = record.text;
  shortcut.icon = record.shortcutIcon;
  shortcut.arguments = record.shortcutArguments;
  shortcut.workingFolder = record.shortcutWorkingFolder;
  return shortcut;
}

bool recordsFileForRemoval(int32_t kind, int32_t fileFlags) {
  return isRemovableKind(kind) && !(fileFlags & FileFlag::Permanent);
}

// Differs from recordsFileForRemoval in the Shared kind: its folder is recorded although the file
// itself is not, because shared files are tracked in their own list.
bool recordsFolderForRemoval(int32_t kind, int32_t fileFlags) {
  return (isRemovableKind(kind) || kind == FileKind::Shared) && !(fileFlags & FileFlag::Permanent);
}

// Makes paths that differ only in ASCII letter case share one key: "C:\App\A.DLL" gives
// "c:\app\a.dll". Other letters are left unchanged.
String writtenFileKey(std::string_view path) {
  String key(path);
  for (char& c : key) c = toLowerAscii(c);
  return key;
}

// The quotes force a match of the whole entry: without them, C:\a.dll would be found inside
// "C:\a.dll^". `entry` must therefore include its marker, and the same path with another marker
// counts as not listed.
bool sharedFilesLists(std::string_view text, std::string_view entry) {
  const String quoted = "\"" + String(entry) + "\"";
  return findIgnoreCase(text, quoted) != std::string_view::npos;
}

// Two entries give "first";"second". Duplicates are not checked here; sharedFilesLists answers
// that beforehand.
void appendSharedFilesEntry(String& text, std::string_view entry) {
  if (!text.empty()) text += ';';
  text += '"';
  text.append(entry);
  text += '"';
}

// Undoes sharedListEntry: "C:\a.dll^" gives C:\a.dll, and an entry without a marker comes back
// unchanged.
String sharedEntryPath(std::string_view entry) {
  if (endsWith(entry, "^")) entry.remove_suffix(1);
  if (endsWith(entry, " ")) entry.remove_suffix(1);
  if (!entry.empty() && entry.back() == kTypeLibraryMarker) entry.remove_suffix(1);
  return String(entry);
}

}  // namespace palisade
