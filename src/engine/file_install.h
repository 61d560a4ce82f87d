// The file stage's rules: where a record of the archive goes, whether the
// file already on the machine may be replaced, and what the stage records for
// the uninstaller and the later stages. Pure decisions on facts; the Windows
// side (file_install_win.cpp) gathers the facts and acts on the answers.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "lib/text.h"
#include "payload/setup_data.h"

namespace palisade {

struct FileRecord;

// Kinds of file record.
namespace FileKind {
constexpr int32_t Plain = 0;
constexpr int32_t Shared = 1;        // reference counted, in the shared folder
constexpr int32_t Font = 4;
constexpr int32_t Startup = 5;       // always gets a startup shortcut
constexpr int32_t System = 6;        // versioned, reference counted, in the system folder
constexpr int32_t ComServer = 7;
constexpr int32_t TypeLibrary = 8;
constexpr int32_t Versioned = 9;     // versioned, in the installation folder
constexpr int32_t Driver = 10;
constexpr int32_t Package = 11;
constexpr int32_t Applet = 12;
constexpr int32_t Last = 12;
}  // namespace FileKind

// File flags of a record.
namespace FileFlag {
constexpr int32_t DesktopShortcut = 0x01;
constexpr int32_t StartMenuShortcut = 0x02;
constexpr int OverwriteShift = 2;
constexpr int32_t OverwriteMask = 0x1C;      // bits 2-4: the overwrite mode
constexpr int32_t Permanent = 0x20;          // never removed; a shared file to keep
constexpr int32_t UninstallDataFolder = 0x40;
constexpr int32_t UninstallPackage = 0x80;   // kind 11: removed with the product
}  // namespace FileFlag

// Overwrite modes (file flags bits 2-4).
namespace OverwriteMode {
constexpr int Always = 0;
constexpr int Never = 1;            // the file is skipped
constexpr int OnlyExisting = 2;     // skipped when the destination is missing
constexpr int OnlyMissing = 3;      // skipped when the destination exists
constexpr int UnlessNewer = 4;      // skipped when the installed copy is newer
}  // namespace OverwriteMode

int overwriteMode(int32_t fileFlags);

// Kinds 0, 5 and 9 to 12: the product's own files, which the uninstaller
// removes (unless file flags bit 5).
bool isRemovableKind(int32_t kind);
// Kinds 1, 6, 7 and 8: reference-counted files of the shared list.
bool isSharedKind(int32_t kind);
// The path's file name ends in ".exe" (letters in any case): an executable
// that the binding takes.
bool hasExeExtension(std::string_view path);
// Kinds 6 to 9: the version, then the time decides.
bool isVersionedKind(int32_t kind);

// The shared-list entry of a file of a shared kind: the path and at most one
// marker byte (space: keep the file; "^": COM server; 0xA9: type library).
String sharedListEntry(std::string_view path, int32_t kind, int32_t fileFlags);

// The folders a record can go to.
struct InstallFolders {
  String installation;
  String shared;
  String fonts;
  String system;
  String uninstallData;
};

struct Destination {
  // Non-zero: the corruption code that stops the installer (110: the kind
  // has no folder of its own and the record names none).
  int corruptCode = 0;
  // The record's name, or the new file name that the destination gave it.
  String name;
  String path;
  // The path came from a destination folder or an installation-folder kind:
  // its folder is created when it differs from the installation folder.
  bool mayCreateFolder = false;
};

// Expands the variables of a text in place.
using TextExpansion = std::function<void(String& text)>;

// Where a record goes:
//  - a destination without a backslash is a new file name, in the kind's
//    folder;
//  - any other destination is expanded, loses one backslash of a trailing
//    pair and is resolved against the shared folder (kind 1) or the
//    installation folder; a result ending in a backslash gets the last
//    component of the name;
//  - otherwise file flags bit 6 puts the file under the uninstall-data folder;
//  - otherwise the kind's folder: installation (0, 5, 9 to 12), shared (1),
//    fonts (4), system (6, 7, 8); any other kind is corrupt (110).
Destination destinationOf(const FileRecord& record, const InstallFolders& folders, const TextExpansion& expand);

// True when `folder` must be created for a file: it is not the installation
// folder itself (letters compared without regard to case, a trailing
// backslash ignored).
bool isOwnFolder(std::string_view folder, std::string_view installationFolder);

// The installed copy's modification time against the record's.
enum class ExistingTime {
  Unknown,  // the record's time is unset, or the installed copy's cannot be read
  Earlier,
  Same,
  Later,
};

// What the machine holds at the destination.
struct ExistingFile {
  bool exists = false;
  ExistingTime time = ExistingTime::Unknown;
  String version;  // normalised FileVersion; empty when none (read for kinds 6 to 9)
};

struct InstallDecision {
  bool install = true;
  // The stage-log line of the decision, CR LF included; empty for none.
  String logLine;
  // A skipped file that the uninstaller must still remove.
  bool recordSkippedForRemoval = false;
  // The destination existed and the kind tests it (kinds 1, 4, 6 to 9):
  // such a file may be replaced at the next restart when it is in use.
  bool existedBefore = false;
};

// Whether the file at the destination can change the decision for a record
// of `kind` with `fileFlags`: the overwrite modes that test it (2, 3, 4) and
// the kinds that compare with it (1, 4, 6 to 9). When not, the stage does not
// look at the destination at all.
bool destinationMatters(int32_t kind, int32_t fileFlags);

// The overwrite mode, then the kind's checks, for a record of `kind` going
// to `path`. `recordVersion` is the record's version text (kinds 6 to 9).
InstallDecision decideInstall(int32_t kind, int32_t fileFlags, std::string_view path, std::string_view recordVersion,
                              const ExistingFile& existing);

// The shortcut entry of an installed file: kind 0 with file flags bit 0 or 1,
// and every kind 5 file.
std::optional<Shortcut> fileShortcut(const FileRecord& record, std::string_view path);

// The file itself goes to the removal list (kinds 0, 5, 9 to 12 without
// file flags bit 5).
bool recordsFileForRemoval(int32_t kind, int32_t fileFlags);
// The folder created for it goes there too (those kinds and kind 1).
bool recordsFolderForRemoval(int32_t kind, int32_t fileFlags);

// The written-files key of a path: its ASCII letters lower-cased.
String writtenFileKey(std::string_view path);

// ---- The SharedFiles text: "entry" items separated by ";" ----

// True when the text lists the entry (marker included) in double quotes,
// letters compared without regard to case.
bool sharedFilesLists(std::string_view text, std::string_view entry);
// Appends the quoted entry, separated by ";" from what is there.
void appendSharedFilesEntry(String& text, std::string_view entry);
// The path of a shared-list entry: one trailing "^", then one trailing space,
// then one trailing byte 0xA9 removed.
String sharedEntryPath(std::string_view entry);

}  // namespace palisade
