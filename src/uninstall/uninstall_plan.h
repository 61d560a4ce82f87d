// The uninstaller's decisions, apart from the system calls that carry them
// out: the order of the undo steps with their status texts and progress
// positions, the reading of the Uninstall key's list values, the shared-file
// reference counts, the folders to remove and in which order, the registry
// keys and values to delete, the file kept for a later run, the restart and
// the self-removal batch.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "lib/text.h"
#include "payload/firewall_entries.h"
#include "payload/setup_data.h"
#include "payload/setup_names.h"

namespace palisade {

// ---- Values of the Uninstall key ----

// ProductFlags: the setup flags as a signed 64-bit decimal number (a minus
// sign when bit 63 is set). Reading stops at the first character that is not
// a digit; no digits read as 0, and a number out of range keeps the limit.
uint64_t parseProductFlags(std::string_view text);

// CopyrightColor: six hexadecimal digits, red, green and blue, as a COLORREF
// (0x00BBGGRR). False, `colour` unchanged, for any other text.
bool parseColourText(std::string_view text, uint32_t& colour);

// ---- The undo steps ----

enum class UndoStep {
  Associations,
  Fonts,
  InstallLog,
  SharedFiles,
  InstallerPackages,
  Files,
  PendingOperations,
  Folders,
  ThumbnailCaches,
  RewriteUninstallData,
  StartMenuFolder,
  RegistryValues,
  ProductRegistryKey,
  RegistryScript,
  Firewall,
  DriverPackages,
  InstallationFolder,
  SharedFolder,
};

struct UndoStepPlan {
  UndoStep step;
  std::optional<TextCode> status;  // shown when the step begins; none: the status line stays
  int progress;                    // position set when the step begins; -1: the bar stays
  bool holdStatus;                 // afterwards the status stays visible for kStatusHoldMs since it was shown
};

constexpr int kStatusHoldMs = 600;

// Every step in the order the uninstaller runs them.
const std::vector<UndoStepPlan>& undoSteps();

// The progress position while the removal line `done` (0-based) of `total`
// is handled: 11 plus 81 times the fraction done, rounded.
int fileProgress(size_t done, size_t total);
// Set after the pending renames and conditional deletions are through.
constexpr int kProgressAfterPendingOperations = 93;
constexpr int kProgressDone = 100;

// ---- Removal lines and folders ----

// Longest path first, so that a folder comes before the folders that
// contain it; paths of equal length keep their order.
void sortFoldersLongestFirst(std::vector<String>& folders);

// The folders that removing `folder` tries, in order: the folder, then each
// parent while the one before it could be removed. The chain ends before the
// installation folder and before any of `keptFolders` (compared without
// regard to letter case: the system's own folders, such as Startup or the
// desktop, which stay even when a product's links leave them empty) and
// before a drive root; each entry is tried only while the previous one was
// removed.
std::vector<String> folderRemovalChain(std::string_view folder, std::string_view installationFolder,
                                       const std::vector<String>& keptFolders = {});

// The start-menu folders to remove: the product's folder under the programs
// folder, then each parent that is still part of `productStartMenu`, at most
// 20; none when the product has no start-menu folder.
std::vector<String> startMenuRemovalChain(std::string_view programsFolder, std::string_view productStartMenu);

// ---- Shared files ----

struct SharedFileEntry {
  String path;
  bool comServer = false;    // "^": unregister the COM server before deleting
  bool keep = false;         // " ": the file itself is never deleted
  bool typeLibrary = false;  // 0xA9: unregister the type library before deleting
};

// The double-quoted entries of the SharedFiles value (separated by ";"),
// each with its end markers stripped, each at most once, in the order "^",
// blank, 0xA9. An unterminated entry ends the list; empty paths are skipped.
std::vector<SharedFileEntry> parseSharedFiles(std::string_view text);

struct SharedFileDecision {
  bool touchCount = false;  // the count is lowered (written, or deleted at 0)
  uint32_t newCount = 0;    // deleted when 0
  bool unregister = false;  // COM server or type library, per its marker
  bool deleteFile = false;
};
// What happens to one shared file whose SharedDLLs count exists (or not) and
// holds `count`. A missing count leaves the file alone; a count that reaches
// 0 releases the file, which is then unregistered and deleted unless it is
// marked to keep. A count of 0 stays 0.
SharedFileDecision decideSharedFile(const SharedFileEntry& entry, bool countExists, uint32_t count);

// ---- Lists of the Uninstall key and Uninstall.DAT ----

struct FontEntry {
  String name;
  String file;
};
// ProductFonts: pairs of double-quoted strings, up to the first incomplete pair.
std::vector<FontEntry> parseProductFonts(std::string_view text);

struct InstallerPackage {
  String path;
  int uiLevel = 0;
};
// An [MSI] line: the package path before the last comma (blanks and one pair
// of surrounding double quotes removed) and the decimal user-interface level
// after it. False when there is no comma or no path.
bool parseInstallerPackageLine(std::string_view line, InstallerPackage& package);

// [Firewall] lines: payload/firewall_entries.h (parseFirewallLine).

// ---- Registry ----

struct RegistryUndo {
  enum class Kind { DeleteValue, DeleteKeyIfEmpty };
  Kind kind = Kind::DeleteValue;
  bool allUsers = false;  // "\HKAU\": under every user's hive; keyPath is relative to the hive
  String keyPath;         // otherwise in the registry path syntax
  String valueName;       // empty: the default value
};
// The undo of the registry script (engine/registry_script.h reads it): the
// values whose uninstall flag is exactly "1", in script order, then the key
// records whose trimmed path holds at least two backslashes, deepest first
// (keys of one depth in reverse script order), so that a key comes after the
// values and the keys below it whichever of them the script lists first.
// Other records are ignored.
std::vector<RegistryUndo> registryScriptUndo(std::string_view script);

// The parents of "Software\<name>" that are tried after the key itself, each
// only when empty: "Software\A\B" for the name "A\B\C", then "Software\A";
// never "Software" itself, at most 20.
std::vector<String> productKeyParents(std::string_view productRegistryName);

// ---- Uninstall.DAT after the run ----

// The text written back after the files, folders and installer packages were
// handled: the files that could not be deleted, the folders that still
// exist, the installer package lines whose removal failed, and what the
// setup data carries (strings, programs to close, registry script,
// conditional deletions). The association, firewall, driver and registry
// value sections are not written again.
String remainingUninstallData(const std::vector<String>& filesLeft, const std::vector<String>& foldersLeft,
                              const std::vector<String>& packageLinesLeft, const SetupData& setup);

// ---- The end ----

enum class RestartAction { None, Ask, Now };
// Only a successful run with SetupFlag::RestartAfterUninstall restarts: at once in
// automatic mode, else after a question.
RestartAction restartAfterUninstall(bool succeeded, uint64_t setupFlags, bool automaticMode);

// delunins.bat: deletes the uninstaller (retrying once a second until the
// process has ended, at most kSelfDeletionTries times), waits three
// seconds, removes the uninstall subfolder and each of its parents (at most
// 50) and the installation folder when they are empty, then deletes itself
// and has `interpreter` remove its own folder. Each "%" of a path is
// doubled, so that the command processor reads the path as it stands.
constexpr int kSelfDeletionTries = 120;
String selfDeletionBatchText(std::string_view uninstallerPath, std::string_view installationFolder,
                             std::string_view uninstallSubfolder, std::string_view batchPath,
                             std::string_view batchFolder, std::string_view interpreter);

}  // namespace palisade
