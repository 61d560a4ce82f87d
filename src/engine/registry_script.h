// The product's registry changes: the product registry key and the registry
// script of the setup data. The script is a text of comma-separated records,
// each one line (a quoted field may span line ends; blank lines are skipped):
//   key path                                          a key to create
//   key path, value name, type, data, install, uninstall
//                                                     a value to write
// Any other number of fields is an illegal record. Reading the records and
// converting the data are pure text work; the Windows side applies them.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "lib/text.h"

namespace palisade {

struct InstallState;

// A key path that begins with this prefix (compared case-sensitively)
// stands for the same path under every user profile's hive.
constexpr std::string_view kAllUsersPrefix = "\\HKAU\\";

// True when `path` is an all-users path; `rest` is then the path below the
// hive (the prefix removed).
bool isAllUsersPath(std::string_view path, String& rest);

// The rights with which the product's keys are opened: read and write, plus
// the 64-bit view for a 64-bit product (SetupFlag::Product64Bit).
uint32_t productRegistryRights(uint64_t setupFlags);

// The product registry key below a hive or HKEY_LOCAL_MACHINE.
String productRegistryKey(std::string_view name);

// Registry value types of the type field that the data conversion knows.
namespace RegistryType {
constexpr uint32_t Text = 1;
constexpr uint32_t ExpandableText = 2;
constexpr uint32_t Binary = 3;
constexpr uint32_t Number = 4;
constexpr uint32_t Number64 = 11;
}  // namespace RegistryType

struct RegistryScriptRecord {
  enum class Kind { Key, Value, Illegal };
  Kind kind = Kind::Illegal;
  String text;  // the record as it stands in the script (no line end)
  // Key: the trimmed key path. Value: the fields as they stand.
  String keyPath;
  String valueName;
  uint32_t type = 0;
  String data;           // the data field before conversion
  bool install = false;  // the install field is exactly "1"
  bool uninstall = false;  // the uninstall field is exactly "1"
};

// The records of the script, in order. A key record whose trimmed path is
// empty is kept (the caller skips it).
std::vector<RegistryScriptRecord> readRegistryScript(std::string_view script);

// An optional sign and decimal digits at the start of `text`, read up to the
// first other character (0 when there are none), as their low 32 bits.
uint32_t leadingNumber32(std::string_view text);

// The type field, read as leadingNumber32.
uint32_t registryTypeCode(std::string_view field);

// The bytes to write for a value of `type` given as `field`:
//   1  the text with %Variable% references expanded by `expand` (when given)
//   2  the text as it stands
//   3  spaces removed, then pairs of hexadecimal digits as bytes; the text as
//      it stands when a character is not a hexadecimal digit or the count of
//      digits is odd
//   4  an optional sign and decimal digits (reading stops at the first other
//      character), the low 32 bits, 4 bytes little-endian
//   11 decimal digits from the start, the low 64 bits, 8 bytes little-endian
//   any other type: the text as it stands
// Texts carry no terminating zero.
using TextExpansion = std::function<void(String& text)>;
String registryValueData(uint32_t type, std::string_view field, const TextExpansion& expand = {});

#ifdef _WIN32
// The product registry key (every user's hive, then HKEY_LOCAL_MACHINE) and
// the registry script; failures go to the failure summary.
void createProductRegistryKey(InstallState& state);
void runRegistryScript(InstallState& state);
#endif

}  // namespace palisade
