// The installation state: one record for the whole run, made at start-up and
// passed by reference to the stages. The setup data and the payload's
// whereabouts come from its SetupState base, which the payload reader fills;
// the command-line fields are filled at start-up.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "lib/fatal.h"
#include "lib/text.h"
#include "payload/report_settings.h"
#include "payload/setup_state.h"
#include "state/stage_log.h"
#include "state/uninstall_data.h"

namespace palisade {

class File;

using WindowHandle = void*;  // HWND on Windows; kept opaque so portable code can hold it

struct InstallState : SetupState {
  // From the command line.
  bool uninstallMode = false;
  bool startMinimized = false;
  String installationFolder;  // /d:"dir"
  String launchOnExit;        // /r:"program"
  String batchAdditions[3];   // /b1 /b2 /b3: pre-installation, post-installation, installation-exit

  // The executable that carries the payload: its name, and the file itself,
  // held open (nobody writes it meanwhile) and checked to be the running
  // image; the uninstaller is copied from it. Null before it is open.
  String ownFileName;
  File* ownFile = nullptr;

  // Windows the orderly exit tears down.
  WindowHandle progressDialog = nullptr;
  WindowHandle backgroundWindow = nullptr;

  // Small icon of the appearance record (HICON), from icon resource 1.
  void* smallIcon = nullptr;

  // Thread-local CBT hook of the message boxes (HHOOK); empty when none.
  void* messageBoxHook = nullptr;

  // ---- Folders and variables (engine/folders_install, engine/variables) ----
  // The installation folder is installationFolder above (/d, then the folder
  // rules, then the destination page). The shared, start-menu and default
  // installation folders are resolved in place in `setup` (sharedFolder is
  // %SharedDir%, empty when the product has none).
  String oldVersion;           // %OldVersion%: DisplayVersion of the previous installation
  String uninstallDataFolder;  // %UninstallDir%: fixed after the wizard
  // The previous installation, from the product's Uninstall key.
  // Folders made while the wizard ran, each with the outermost of them that
  // did not exist before: a cancel before the installation takes them away
  // again (when still empty). Emptied when the installation begins.
  struct MadeFolder {
    String folder;
    String outermost;
  };
  std::vector<MadeFolder> foldersMadeBeforeInstalling;
  bool previousInstallationFound = false;
  String previousInstallLocation;  // InstallLocation
  String previousSharedFiles;      // SharedFiles
  String previousStartMenu;        // ProductStartMenu

  // ---- Uninstall data (state/uninstall_data) ----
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
  // The position the bar was last given (-1: none since the page opened).
  int progressShown = -1;
  // The pace of the file stage's reports (ui/progress): when messages were
  // last served and a status text last put on the page, and the text that
  // waits for its turn.
  uint32_t lastServeTime = 0;
  uint32_t lastStatusShownTime = 0;
  bool statusWaiting = false;
  String waitingStatus;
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
  // A font was registered: the file stage ends with WM_FONTCHANGE.
  bool fontsChanged = false;

  // ---- The crash report (crash/) ----
  // The product's report settings, from the executable; the thread that
  // started the process; what the user adds to a report that is sent.
  ReportSettings reportSettings;
  uint32_t mainThreadId = 0;
  String crashEmail;
  String crashComments;
};

}  // namespace palisade
