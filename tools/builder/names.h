// Readable names for the numbers and bits of the setup data, shared by the
// manifest reader (name -> number) and the inspector (number -> name).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace palisade::builder {

struct NameValue {
  const char* name;
  int64_t value;  // a number, or a bit number for the bit tables
};

// One table: what it names (for messages) and its entries. A bit table's
// values are bit numbers; a value table's are the stored numbers.
struct NameTable {
  const char* what;
  std::span<const NameValue> entries;
};

// Setup flags (64 bits) and setup options (32 bits): bit numbers.
extern const NameTable kSetupFlagNames;
extern const NameTable kSetupOptionNames;
// File records: kind, file-flag bits 0, 1, 5-7, overwrite mode (bits 2-4),
// attribute bits (value = bit number of the Windows attribute).
extern const NameTable kFileKindNames;
extern const NameTable kFileFlagNames;
extern const NameTable kOverwriteModeNames;
// Where the overwrite mode lies in a record's file flags.
constexpr int kOverwriteShift = 2;
extern const NameTable kAttributeNames;
// Excluded systems: bit numbers of the operating-system class mask.
extern const NameTable kSystemNames;
// Values of single fields.
extern const NameTable kAutomaticModeNames;
extern const NameTable kSharedFolderBaseNames;
extern const NameTable kShortcutModeNames;
extern const NameTable kArchiveSourceNames;
extern const NameTable kArchiveMethodNames;
extern const NameTable kAdministratorNames;
extern const NameTable kPageStyleNames;
extern const NameTable kTextPositionNames;
extern const NameTable kStretchModeNames;
extern const NameTable kPictureFrameNames;
extern const NameTable kProgressPositionNames;
extern const NameTable kShowModeNames;
extern const NameTable kDeletionConditionNames;
extern const NameTable kDeletionFlagNames;  // bit numbers
extern const NameTable kCloseModeNames;
extern const NameTable kClosePhaseNames;    // bit numbers
extern const NameTable kUninstallValueKindNames;
extern const NameTable kRegistryTypeNames;
extern const NameTable kFirewallProtocolNames;  // bit numbers

// The value of `name` (exact, case-sensitive); nothing when unknown.
std::optional<int64_t> lookupName(const NameTable& table, std::string_view name);
// The first name of `value`; nullptr when it has none.
const char* nameOf(const NameTable& table, int64_t value);
// "a, b, c": every name of the table, for error messages.
std::string listNames(const NameTable& table);
// The set bits of `bits` as names, separated by ", "; a bit without a name is
// written "bit N". Empty when no bit is set.
std::string describeBits(const NameTable& table, uint64_t bits);
// The name of `value`, or the number itself when it has no name.
std::string describeValue(const NameTable& table, int64_t value);
// "0x" and the value's hexadecimal digits, at least `digits` of them.
std::string hex(uint64_t value, int digits = 8);

// Page order of the nine page-style words' last eight entries.
constexpr int kPageCount = 8;
extern const char* const kPageNames[kPageCount];

}  // namespace palisade::builder
