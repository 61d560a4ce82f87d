#include "builder/names.h"

namespace palisade::builder {

namespace {

// Setup flags: bit numbers of the 64-bit option word.
constexpr NameValue kSetupFlags[] = {
    {"uninstall-previous-first", 0},
    {"uninstaller-start-menu-link", 1},
    {"register-uninstaller", 2},
    {"uninstaller-asks-before-fonts", 4},
    {"compress-archive", 5},
    {"write-log", 6},
    {"destination-page", 7},
    {"single-instance", 8},
    {"uninstaller-automatic", 9},
    {"uninstaller-deletes-folder", 10},
    {"replace-at-restart", 11},
    {"change-path", 12},
    {"restart-required", 14},
    {"keep-background-picture", 15},
    {"master-add-on", 16},
    {"uninstaller-asks-before-files", 17},
    {"verify-written-files", 18},
    {"clear-attributes-on-failure", 19},
    {"detailed-log", 20},
    {"progress-not-cancellable", 21},
    {"no-final-page", 22},
    {"pre-install-batch-hidden", 23},
    {"post-install-batch-hidden", 24},
    {"exit-batch-hidden", 25},
    {"uninstall-batch-1-hidden", 26},
    {"uninstall-batch-2-hidden", 27},
    {"no-previous-install-question", 28},
    {"no-background-window", 29},
    {"confirm-destination", 31},
    {"verify-checksums", 32},
    {"uninstaller-desktop-link", 33},
    {"start-menu-page", 34},
    {"error-boxes-in-automatic-mode", 35},
    {"compare-versions", 36},
    {"no-network-destination", 37},
    {"uninstaller-link-in-data-folder", 38},
    {"background-maximized", 40},
    {"ask-restart-in-automatic-mode", 41},
    {"language-page-keeps-title", 42},
    {"no-greeting-page", 43},
    {"warn-below-version", 44},
    {"restart-after-uninstall", 45},
    {"copy-readme-texts", 46},
    {"copy-licence-texts", 47},
    {"64-bit", 48},
    {"fixed-progress-status", 49},
    {"grant-install-folder-rights", 50},
    {"progress-page", 51},
    {"small-icon-on-dialogs", 52},
    {"restart-marker", 53},
    {"uninstaller-keeps-log", 54},
    {"no-removable-destination", 55},
    {"no-uninstaller-on-removable", 56},
    {"summary-offers-log", 57},
    {"bind-executables", 58},
    {"log-start-menu-link", 59},
    {"upgrade-batch-hidden", 60},
    {"reinstall-batch-hidden", 61},
    {"grant-shared-folder-rights", 62},
};

constexpr NameValue kSetupOptions[] = {
    {"reinstall-batch-same-version-only", 0},
    {"restore-point", 1},
    {"launch-program-checked", 2},
    {"open-document-checked", 3},
    {"open-second-document-checked", 4},
    {"uninstaller-without-payload", 5},
    {"capture-pre-install-batch", 6},
    {"capture-post-install-batch", 7},
    {"capture-upgrade-batch", 8},
    {"capture-reinstall-batch", 9},
    {"button-pictures", 10},
};

constexpr NameValue kFileKinds[] = {
    {"file", 0},          {"shared", 1},        {"placed", 2},
    {"font", 4},          {"startup", 5},       {"system", 6},      {"com-server", 7},
    {"type-library", 8},  {"versioned", 9},     {"driver", 10},     {"package", 11},
    {"applet", 12},
};

constexpr NameValue kFileFlags[] = {
    {"desktop-shortcut", 0},
    {"start-menu-shortcut", 1},
    {"permanent", 5},
    {"in-uninstall-data-folder", 6},
    {"uninstall-package", 7},
};

constexpr NameValue kOverwriteModes[] = {
    {"always", 0},    {"never", 1}, {"existing-only", 2}, {"if-missing", 3},
    {"if-newer", 4},
};

// Windows file attributes within the mask the installer applies (0x1127).
constexpr NameValue kAttributes[] = {
    {"read-only", 0}, {"hidden", 1}, {"system", 2},
    {"archive", 5},   {"temporary", 8}, {"offline", 12},
};

constexpr NameValue kSystems[] = {
    {"unknown", 0},  {"win32s", 1},      {"windows-95", 2},  {"windows-98", 3},
    {"windows-me", 4}, {"nt-3", 5},      {"nt-4", 6},        {"windows-2000", 7},
    {"windows-xp", 8}, {"server-2003", 9}, {"windows-vista", 10}, {"server-2008", 11},
    {"windows-7", 12}, {"windows-8", 13}, {"server-2012", 14}, {"windows-10", 15},
};

constexpr NameValue kAutomaticModes[] = {{"command-line", 0}, {"on", 1}, {"off", 2}};
constexpr NameValue kSharedFolderBases[] = {{"common-files", 0}, {"common-app-data", 1}};
constexpr NameValue kShortcutModes[] = {{"current-user", 0}, {"all-users", 1}};
constexpr NameValue kArchiveSources[] = {{"image", 0}, {"file", 1}};
constexpr NameValue kAdministrator[] = {
    {"none", 0}, {"required", 1}, {"recommended", 2}};
constexpr NameValue kPageStyles[] = {{"plain", 0}, {"picture", 1}, {"banner", 2}};
constexpr NameValue kTextPositions[] = {
    {"none", 0},        {"top-left", 1},      {"top-center", 2},   {"top-right", 3},
    {"bottom-left", 4}, {"bottom-center", 5}, {"bottom-right", 6},
};
constexpr NameValue kStretchModes[] = {
    {"stretch", 0}, {"fit", 1}, {"whole-multiple", 2}, {"tile", 3}};
constexpr NameValue kPictureFrames[] = {{"none", 0}, {"sunken", 1}, {"border", 2}};
// Horizontal placement in bits 0-1 (1 left, 2 right, 3 centre), vertical in
// bits 3-4 (8 top, 16 bottom, 24 centre); 0 leaves the dialog where it is.
constexpr NameValue kProgressPositions[] = {
    {"unchanged", 0},
    {"top-left", 8 | 1},     {"top-center", 8 | 3},     {"top-right", 8 | 2},
    {"center-left", 24 | 1}, {"center", 24 | 3},        {"center-right", 24 | 2},
    {"bottom-left", 16 | 1}, {"bottom-center", 16 | 3}, {"bottom-right", 16 | 2},
    {"left", 1},             {"right", 2},              {"horizontal-center", 3},
    {"top", 8},              {"bottom", 16},            {"vertical-center", 24},
};
constexpr NameValue kShowModes[] = {{"normal", 0}, {"minimized", 1}, {"maximized", 2}};
constexpr NameValue kDeletionConditions[] = {
    {"always", 0},        {"date-equal", 1},   {"date-on-or-after", 2}, {"date-on-or-before", 3},
    {"size-equal", 4},    {"size-at-least", 5}, {"size-at-most", 6},
};
constexpr NameValue kDeletionFlags[] = {{"at-restart", 1}, {"install", 2}, {"uninstall", 3}};
constexpr NameValue kCloseModes[] = {{"close", 0}, {"quit", 1}, {"ask", 2}};
constexpr NameValue kClosePhases[] = {{"install", 0}, {"uninstall", 1}};
constexpr NameValue kUninstallValueKinds[] = {{"string", 1}, {"expandable", 2}, {"number", 4}};
constexpr NameValue kRegistryTypes[] = {
    {"string", 1}, {"expandable", 2}, {"binary", 3}, {"dword", 4}, {"qword", 11}};
constexpr NameValue kFirewallProtocols[] = {{"tcp", 0}, {"udp", 1}};

}  // namespace

const NameTable kSetupFlagNames{"setup flag", kSetupFlags};
const NameTable kSetupOptionNames{"setup option", kSetupOptions};
const NameTable kFileKindNames{"file kind", kFileKinds};
const NameTable kFileFlagNames{"file flag", kFileFlags};
const NameTable kOverwriteModeNames{"overwrite mode", kOverwriteModes};
const NameTable kAttributeNames{"attribute", kAttributes};
const NameTable kSystemNames{"system", kSystems};
const NameTable kAutomaticModeNames{"automatic mode", kAutomaticModes};
const NameTable kSharedFolderBaseNames{"shared-folder base", kSharedFolderBases};
const NameTable kShortcutModeNames{"shortcut mode", kShortcutModes};
const NameTable kArchiveSourceNames{"archive source", kArchiveSources};
const NameTable kAdministratorNames{"administrator requirement", kAdministrator};
const NameTable kPageStyleNames{"page style", kPageStyles};
const NameTable kTextPositionNames{"text position", kTextPositions};
const NameTable kStretchModeNames{"stretch mode", kStretchModes};
const NameTable kPictureFrameNames{"picture frame", kPictureFrames};
const NameTable kProgressPositionNames{"progress position", kProgressPositions};
const NameTable kShowModeNames{"show mode", kShowModes};
const NameTable kDeletionConditionNames{"deletion condition", kDeletionConditions};
const NameTable kDeletionFlagNames{"deletion flag", kDeletionFlags};
const NameTable kCloseModeNames{"close mode", kCloseModes};
const NameTable kClosePhaseNames{"close phase", kClosePhases};
const NameTable kUninstallValueKindNames{"uninstall value kind", kUninstallValueKinds};
const NameTable kRegistryTypeNames{"registry type", kRegistryTypes};
const NameTable kFirewallProtocolNames{"firewall protocol", kFirewallProtocols};

const char* const kPageNames[kPageCount] = {"greeting", "language",  "licence",  "readme",
                                            "destination", "start-menu", "progress", "summary"};

std::optional<int64_t> lookupName(const NameTable& table, std::string_view name) {
  for (const NameValue& entry : table.entries) {
    if (name == entry.name) return entry.value;
  }
  return std::nullopt;
}

const char* nameOf(const NameTable& table, int64_t value) {
  for (const NameValue& entry : table.entries) {
    if (entry.value == value) return entry.name;
  }
  return nullptr;
}

std::string listNames(const NameTable& table) {
  std::string out;
  for (const NameValue& entry : table.entries) {
    if (!out.empty()) out += ", ";
    out += entry.name;
  }
  return out;
}

std::string describeBits(const NameTable& table, uint64_t bits) {
  std::string out;
  for (int bit = 0; bit < 64; ++bit) {
    if (!((bits >> bit) & 1u)) continue;
    if (!out.empty()) out += ", ";
    const char* name = nameOf(table, bit);
    out += name ? std::string(name) : "bit " + std::to_string(bit);
  }
  return out;
}

std::string describeValue(const NameTable& table, int64_t value) {
  const char* name = nameOf(table, value);
  return name ? std::string(name) : std::to_string(value);
}

}  // namespace palisade::builder
