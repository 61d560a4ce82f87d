// The setup data: everything the setup-data stream carries about the
// product, one field per stream field. The builder fills this record and the
// stream writer turns it into bytes; the installer's stream reader fills the
// copy held by the installation state (`SetupState::setup`).
//
// What the record holds after reading is what the stream holds, with these
// exceptions applied by the reader at read time:
//   - productDescription, sharedFolder, startMenuFolder,
//     defaultInstallationFolder and uninstallKeyName get their defaults;
//     "<os>" in the default installation folder becomes the Windows folder;
//   - appearance.mono and appearance.maximize are derived;
//   - pageHeaderText has its names substituted after the end mark.
// The option words, the automatic-mode choice and the product name are kept
// here as stored; their live values (which the command line and the run
// change) are SetupState::setupFlags, setupOptions, automaticMode and
// productName.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "lib/date_time.h"
#include "lib/text.h"
#include "payload/language_table.h"

namespace palisade {

// A conditional deletion (`FileDeletion`): a path with wildcards that the
// installer or the uninstaller deletes under a condition of its kind.
struct FileDeletion {
  String path;
  int kind = 0;
  String text;        // a date for the date kinds
  uint8_t flags = 0;  // bit 2: before the files are installed; bit 3: by the uninstaller

  bool operator==(const FileDeletion&) const = default;
};

// A file association (`FileAssociation`).
struct FileAssociation {
  int32_t options = 0;  // bit 0: the verb becomes the default action
  String extension;
  String typeKey;
  String description;
  String verb;
  String verbText;
  String command;
  String language;
  String icon;

  bool operator==(const FileAssociation&) const = default;
};

// A shortcut to make. The file stage adds entries of the same shape.
struct Shortcut {
  String target;
  String caption;        // empty: TextCode::DefaultShortcutCaption with the target's file name
  String icon;
  String arguments;
  String workingFolder;  // empty: the installation folder
  uint8_t desktop = 0;
  uint8_t startMenu = 0;
  uint8_t startup = 0;
  String folder;         // one more link in this folder when not empty
  uint8_t showMode = 0;  // 1 minimized, 2 maximized, other normal
  uint8_t permanent = 0; // not recorded for removal
  // Not in the stream: entries read from the setup data have their target
  // variable-expanded when used.
  bool expandTarget = false;

  bool operator==(const Shortcut&) const = default;
};

// A value of the product's Uninstall key (`UninstallData`).
struct UninstallData {
  String name;  // may carry a key path before its last backslash
  uint8_t kind = 0;
  String data;

  bool operator==(const UninstallData&) const = default;
};

// A program that must not run during the installation or uninstallation.
struct ProgramToClose {
  String windowClass;
  String windowTitle;  // "*" first: found anywhere in the window's title
  String displayName;
  uint8_t closeMode = 0;  // 0 WM_CLOSE, 1 WM_QUIT, 2 ask (Retry/Cancel)
  uint8_t phases = 0;     // bit 0: installer; bit 1: uninstaller, first pass; bit 2: its second pass

  bool operator==(const ProgramToClose&) const = default;
};

// The background window's appearance. The installer fills it from the setup
// data, the uninstaller from the product's Uninstall key; the initial values
// are those a record starts with.
struct Appearance {
  String taskbarText;
  String displayTitle;
  String languageTitle;   // TextCode::ProductTitle (not in the stream)
  double titleSize = 1.0; // a factor of 26 points
  uint32_t titleColour = 0xFFFEF7;  // COLORREF
  uint8_t titleShadow = 1;          // shadow offset in pixels, 0 none
  uint8_t titlePosition = 0;        // 0 to 6
  String titleFont = "Cambria Bold Italic, Times New Roman Bold Italic";
  uint32_t topColour = 0xFFFFFFFF;
  uint32_t bottomColour = 0xFFFFFFFF;
  bool mono = false;     // derived: top colour equals bottom colour
  bool maximize = true;  // derived: SetupFlag::BackgroundMaximized
  // A device-independent bitmap (header, colour table, rows; no file header).
  String backgroundPicture;
  int32_t transparentIndex = -1;  // -1: none
  int32_t pictureSize = 0;        // percent, 0 to 100
  int32_t stretchMode = 2;
  uint8_t pictureFrame = 1;       // 1 sunken edge, 2 thin border, other none
  uint8_t copyrightPosition = 0;  // 0: no copyright line
  uint32_t copyrightColour = 0xFEFCEC;
  double copyrightSize = 1.0;     // a factor of 16 points
  String copyrightText;
  String copyrightFont = "Calibri Bold Italic, Verdana Bold Italic, Arial Bold Italic";

  bool operator==(const Appearance&) const = default;
};

// Page styles of the wizard pages, in stream order.
struct PageStyles {
  int32_t greeting = 0;
  int32_t language = 0;
  int32_t licence = 0;
  int32_t readme = 0;
  int32_t destination = 0;
  int32_t startMenu = 0;
  int32_t progress = 0;
  int32_t summary = 0;

  bool operator==(const PageStyles&) const = default;
};

// Stream limits.
constexpr int kMaxLicenceTexts = 20;
constexpr int kMaxReadmeTexts = 20;
constexpr int kMaxFileAssociations = 1000;
constexpr int kMaxShortcuts = 1000;
constexpr int kMaxUninstallKeyValues = 1000;
constexpr int kMaxFileDeletions = 1001;
constexpr int kMaxProgramsToClose = 1000;
constexpr int kMaxPictureSize = 100;
constexpr int kMaxStatusPause = 9999;  // milliseconds

struct SetupData {
  // ---- Option words and start-up (fields 1 to 3), as stored ----
  uint64_t setupFlags = 0;
  uint32_t setupOptions = 0;
  uint8_t automaticModeChoice = 0;  // 1 forces automatic mode on, 2 off, other: command line

  // ---- Background window and progress (fields 4 to 7, 21, 22, 30 to 38a) ----
  Appearance appearance;
  int32_t progressPositionCode = 0;

  // ---- Progress and shortcuts (fields 8 to 10) ----
  uint16_t statusPause = 0;  // ms a status text stays at least; below 10,000
  uint8_t shortcutMode = 0;  // 1 all users, other the current user
  DateTime uninstallerTime;  // given to the uninstaller file; unset keeps the time of writing

  // ---- Product and folders (fields 11 to 19) ----
  String publisher;
  String productName;         // as stored; the live name is SetupState::productName
  String productDescription;  // empty in the stream: the product name
  uint8_t sharedFolderBase = 0;  // 1 all-users application data, other common files
  String sharedFolder;
  String startMenuFolder;
  String productVersion;
  String defaultInstallationFolder;
  String productRegistryPath;

  // ---- Registry script (field 20): lines of comma-separated items ----
  String registryScript;

  // ---- Wizard texts and uninstall registration (fields 23 to 29) ----
  std::vector<String> licenceTexts;  // one page each, at most 20
  std::vector<String> readmeTexts;   // one page each, at most 20
  String uninstallDataSubfolder;
  String uninstallerFileName;
  String uninstallKeyName;  // empty in the stream: the product name
  String installLocationRegistryPath;
  String pageHeaderText;

  // ---- Add-on to a master product (field 39, only with SetupFlag::MasterAddOn) ----
  String masterProductName;
  String masterDisplayName;

  // ---- Desktop folder (fields 40, 41) ----
  String desktopFolderName;
  String desktopFolderIcon;  // the bytes of an icon file

  // ---- Batches (field 42) ----
  String preInstallationBatch;
  String postInstallationBatch;
  String installationExitBatch;
  String firstUninstallBatch;
  String secondUninstallBatch;
  String upgradeBatch;         // run when an older version is installed
  String reinstallationBatch;  // run when a previous installation is found

  // ---- Checks before the wizard (fields 43 to 46) ----
  std::array<uint8_t, 20> reserved{};  // not used by the installer
  uint32_t excludedSystems = 0;         // mask of operating-system class bits
  uint8_t archiveSource = 0;            // 0 the loaded image, other the file
  uint8_t administratorRequirement = 0; // 0 none, 1 required, 2 and 3 recommended

  // ---- Summary choices and web addresses (field 47) ----
  String documentToOpen;
  String programToLaunch;
  String secondDocumentToOpen;
  String webAddressAfterInstallation;
  String webAddressAfterUpgrade;
  String webAddressAfterDowngrade;
  String webAddressAfterReinstallation;
  String webAddressAfterUninstallation;

  // ---- Versions, password, firewall (fields 48 to 51) ----
  String warnBelowVersion;
  String installationPassword;  // empty: no password page
  String uninstallBelowVersion;
  String firewallExceptions;

  // ---- Space and page styles (field 52) ----
  int32_t extraSpace = 0;  // bytes
  PageStyles pageStyles;

  // ---- Uninstaller icon (field 53, only with SetupFlag::RegisterUninstaller) ----
  String uninstallerIcon;

  // ---- Lists (fields 54 to 59) ----
  std::vector<FileDeletion> conditionalDeletions;  // at most 1,001
  std::vector<FileAssociation> fileAssociations;   // at most 1,000
  std::vector<Shortcut> shortcuts;                 // at most 1,000
  String rootShortcutTarget;
  String rootShortcutCaption;
  std::vector<UninstallData> uninstallKeyValues;   // at most 1,000
  std::vector<ProgramToClose> programsToClose;     // at most 1,000

  // ---- Language strings (fields 60 to 62) ----
  LanguageTable languages;

  bool operator==(const SetupData&) const = default;
};

}  // namespace palisade
