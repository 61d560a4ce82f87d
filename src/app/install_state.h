// The installation state: one record for the whole run, owned by app/ and
// passed by reference to the stages. The setup-data fields are added by the
// payload reader; the command-line fields are filled at start-up.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "engine/stage_log.h"
#include "lib/text.h"
#include "payload/setup_data.h"
#include "uninstall/uninstall_data.h"

namespace palisade {

using WindowHandle = void*;  // HWND on Windows; kept opaque so portable code can hold it

struct InstallState {
  // Product-family name used in messages and captions.
  String productFamily = "Palisade Setup";

  // From the command line.
  bool automaticMode = false;
  bool uninstallMode = false;
  bool startMinimized = false;
  String installationFolder;  // /d:"dir"
  String productName;         // /n:"name", else from the setup data
  String launchOnExit;        // /r:"program"
  String batchAdditions[3];   // /b1 /b2 /b3: pre-installation, post-installation, installation-exit

  // The executable that carries the payload.
  String ownFileName;
  void* instance = nullptr;  // HINSTANCE

  // Windows the orderly exit tears down.
  WindowHandle progressDialog = nullptr;
  WindowHandle backgroundWindow = nullptr;

  // Small icon of the appearance record (HICON), from icon resource 1.
  void* smallIcon = nullptr;

  // Thread-local CBT hook of the message boxes (HHOOK); empty when none.
  void* messageBoxHook = nullptr;

  uint64_t setupFlags = 0;
  uint32_t setupOptions = 0;

  // ---- Setup data (the decoded setup-data stream) ----
  // Every stream field, with its read-time defaults; the live option words,
  // automatic mode and product name are the fields above.
  SetupData setup;
  // The Windows folder, which replaces "<os>" in the default installation
  // folder and in the language strings; set before the setup data is read.
  String windowsFolder;
  // WOW64 file-system redirection as it was before a 64-bit product switched
  // it off while the setup data was read; reverted at the end of the run.
  void* wow64Redirection = nullptr;

  // ---- Payload (payload/payload_win.cpp) ----
  // Where the own ".setup" section lies and what its header says; the
  // archive reader and the uninstaller registration work from these.
  const uint8_t* payloadImage = nullptr;  // image base + the section's virtual address
  int64_t payloadImageBytes = 0;          // bytes of the section readable at payloadImage
  uint32_t payloadRawOffset = 0;          // the section's pointer to raw data
  uint32_t payloadRawSize = 0;            // the section's size of raw data
  int payloadSectionIndex = -1;
  uint16_t payloadPeOffset = 0;           // e_lfanew of the own file
  uint16_t payloadSectionCount = 0;       // section count of the own file
  int64_t payloadSectionTable = 0;        // file offset of the section table
  int32_t payloadLength = 0;              // header, setup-data block and archive together
  uint32_t executableChecksum = 0;        // checked with setup flags bit 32
  int64_t archiveOffset = 0;              // from the start of the section
  int32_t archiveLength = 0;
  uint32_t archiveChecksum = 0;
  int32_t fileCount = 0;
  std::vector<int32_t> fileSizes;         // data size of each archive record, in order
  // The uninstaller: with setup options bit 5 the installer without its
  // payload; otherwise empty, and the uninstaller is a copy of the whole
  // installer file. uninstallerSize is the uninstaller's length either way.
  String uninstallerImage;
  int64_t uninstallerSize = 0;

  // ---- Folders and variables (engine/folders_install, engine/variables) ----
  // The installation folder is installationFolder above (/d, then the folder
  // rules, then the destination page). The shared, start-menu and default
  // installation folders are resolved in place in `setup` (sharedFolder is
  // %SharedDir%, empty when the product has none).
  String oldVersion;           // %OldVersion%: DisplayVersion of the previous installation
  String uninstallDataFolder;  // %UninstallDir%: fixed after the wizard
  // The previous installation, from the product's Uninstall key.
  bool previousInstallationFound = false;
  String previousInstallLocation;  // InstallLocation
  String previousSharedFiles;      // SharedFiles
  String previousStartMenu;        // ProductStartMenu

  // ---- Uninstall data (uninstall/uninstall_data) ----
  // The removal list and the lines the stages record for Uninstall.DAT.
  UninstallRecords uninstall;

  // ---- The installation run (engine/install_sequence) ----
  // The two reporting channels of every stage: the stage log and the failure
  // summary (an empty summary at the end means the installation succeeded).
  StageLog stageLog;
  String failureSummary;
  // Tick count of the last status text shown (waitForStatus measures from it).
  uint32_t lastStatusTime = 0;
  WindowHandle progressBar = nullptr;
  // What the previous-installation question recorded by comparing the
  // versions; New when it compared nothing.
  enum class InstallKind { New, Reinstallation, Upgrade, Downgrade };
  InstallKind installKind = InstallKind::New;
  bool restartWanted = false;
  // Ticked summary choices: document, program, view log, second document.
  bool summaryChoices[4] = {false, false, false, false};

  // ---- Filled by the file stage (engine/file_install), read by later stages ----
  // Full paths with the ASCII letters lower-cased, of every file this run wrote.
  std::unordered_set<String> writtenFiles;
  // Files of the shared kinds: the full path followed by at most one marker
  // byte (space: keep; "^": COM server; 0xA9: type library).
  std::vector<String> sharedList;
  std::vector<String> comServers;      // kind 7
  std::vector<String> typeLibraries;   // kind 8
  std::vector<String> drivers;         // kind 10
  // Shortcut entries of installed files, made by the shortcut stage.
  std::vector<Shortcut> fileShortcuts;
  // ""entry"" items separated by ";": the shared files this product counted.
  String sharedFilesText;
  // The installed fonts, filled by the font registration and kept in the
  // Uninstall key: per font the double-quoted title, a space, the
  // double-quoted file name and a space.
  String fontList;

  bool setupFlag(int bit) const { return (setupFlags >> bit) & 1u; }
  bool setupOption(int bit) const { return (setupOptions >> bit) & 1u; }
};

}  // namespace palisade
