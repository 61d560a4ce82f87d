#include "builder/names.h"

#include <cstdio>

#include "payload/setup_names.h"

namespace palisade::builder {

namespace {

// Setup flags and setup options: the shared list's manifest names and bits.
#define PALISADE_NAME_VALUE(identifier, name, bit) {name, bit},
// The shared list is expanded through PALISADE_NAME_VALUE, which drops the identifier and keeps
// the name and the bit. The helper has to stay defined until both lists are expanded.
constexpr NameValue kSetupFlags[] = {PALISADE_SETUP_FLAGS(PALISADE_NAME_VALUE)};
constexpr NameValue kSetupOptions[] = {PALISADE_SETUP_OPTIONS(PALISADE_NAME_VALUE)};
#undef PALISADE_NAME_VALUE

// Number 3 has no word here, so describeValue() prints it as "3". Do not renumber to close the
// gap: lookupName() hands these numbers to the manifest reader.
constexpr NameValue kFileKinds[] = {
    {"file", 0},          {"shared", 1},        {"placed", 2},
    {"font", 4},          {"startup", 5},       {"system", 6},      {"com-server", 7},
    {"type-library", 8},  {"versioned", 9},     {"driver", 10},     {"package", 11},
    {"applet", 12},
};

// The gap between 1 and 5 belongs to the overwrite mode, whose values 0 to 4 need three bits. A
// flag placed there would change that mode.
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

// These are positions, not masks: "windows-xp" is 8 and stands for 1 << 8, or 0x100.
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
// By ArchiveMethod.
constexpr NameValue kArchiveMethods[] = {{"lz", 0}, {"zstd", 1}};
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
// The values are those of the Windows types REG_SZ, REG_EXPAND_SZ and REG_DWORD, which leaves a
// hole at 3 (REG_BINARY).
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
const NameTable kArchiveMethodNames{"archive method", kArchiveMethods};
const NameTable kAdministratorNames{"administrator requirement", kAdministrator};
const NameTable kPageStyleNames{"page style", kPageStyles};
const NameTable kTextPositionNames{"text position", kTextPositions};
const NameTable kStretchModeNames{"stretch mode", kStretchModes};
const NameTable kPictureFrameNames{"picture frame", kPictureFrames};
// The sixteen entries cover every pairing of the two fields, so nameOf() finds nothing only when a
// bit outside 0-1 and 3-4 is set.
const NameTable kProgressPositionNames{"progress position", kProgressPositions};
const NameTable kShowModeNames{"show mode", kShowModes};
const NameTable kDeletionConditionNames{"deletion condition", kDeletionConditions};
const NameTable kDeletionFlagNames{"deletion flag", kDeletionFlags};
const NameTable kCloseModeNames{"close mode", kCloseModes};
const NameTable kClosePhaseNames{"close phase", kClosePhases};
const NameTable kUninstallValueKindNames{"uninstall value kind", kUninstallValueKinds};
const NameTable kRegistryTypeNames{"registry type", kRegistryTypes};
const NameTable kFirewallProtocolNames{"firewall protocol", kFirewallProtocols};

// The index is the page's position, so moving a word renames pages. A ninth word would not
// compile, while a dropped one would leave a null pointer at the end.
const char* const kPageNames[kPageCount] = {"greeting", "language",  "licence",  "readme",
                                            "destination", "start-menu", "progress", "summary"};

// The result is optional because 0 is a real value in many tables ("file", "none") and cannot also
// mean unknown.
std::optional<int64_t> lookupName(const NameTable& table, std::string_view name) {
  for (const NameValue& entry : table.entries) {
    if (name == entry.name) return entry.value;
  }
  return std::nullopt;
}

// The pointer refers to text held by the table, so the caller must not free it.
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

// Walks from bit 0 upwards and looks up the bit's number, not its mask. With kFileFlagNames, 0x25
// has bits 0, 2 and 5 set and gives "desktop-shortcut, bit 2, permanent". A table of stored values
// would give wrong words here.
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

// The fallback keeps unnamed values visible: with kFileKindNames, 4 gives "font" and 3 gives "3".
std::string describeValue(const NameTable& table, int64_t value) {
  const char* name = nameOf(table, value);
  return name ? std::string(name) : std::to_string(value);
}

std::string hex(uint64_t value, int digits) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "0x%0*llX", digits, static_cast<unsigned long long>(value));
  return buffer;
}

}  // namespace palisade::builder
