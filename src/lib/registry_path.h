// The registry path syntax of the setup data and of Uninstall.DAT, and the
// registry layer's constants. Portable: parsing is pure text work.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "lib/text.h"

namespace palisade {

// The roots, in the order in which both path syntaxes try them.
enum class RegistryRoot : int { LocalMachine, CurrentUser, ClassesRoot, Users, CurrentConfig, DynData };

struct RegistryRootNames {
  RegistryRoot root;
  const char* longName;     // HKEY_LOCAL_MACHINE
  const char* shortName;    // HKLM
  const char* shortPrefix;  // \HKLM\ (path syntax A)
};
extern const RegistryRootNames kRegistryRoots[6];

const char* registryRootLongName(RegistryRoot root);

// Open flags, passed to every open.
namespace RegistryOpen {
constexpr uint32_t NoPush = 0x01;     // the new key replaces the current one
constexpr uint32_t ErrorBox = 0x10;   // a failure shows the "Registry Error" box
constexpr uint32_t OpenOnly = 0x40;   // fail when the key does not exist (else it is created)
}  // namespace RegistryOpen

// Rights masks of the callers, and the view bits they may add.
namespace RegistryRights {
constexpr uint32_t ReadWrite = 0x2000F;
constexpr uint32_t Read = 0x20009;
constexpr uint32_t ReadWriteDelete = 0x3000F;
constexpr uint32_t All = 0xF003F;
constexpr uint32_t ReadOnly = 0x20019;
constexpr uint32_t CreateWrite = 0x20006;  // the all-users write
constexpr uint32_t View64 = 0x100;
constexpr uint32_t View32 = 0x200;
constexpr uint32_t Views = View64 | View32;
}  // namespace RegistryRights

// Flags of the value writes.
namespace RegistryWrite {
constexpr uint32_t DeleteWhenEmpty = 0x08;  // an empty text or a 0 deletes the value
constexpr uint32_t Binary = 0x80;
constexpr uint32_t Expandable = 0x100;
constexpr uint32_t QuoteItems = 0x400;  // multi-string: each item in double quotes
constexpr uint32_t Wide = 0x1000;       // name and data are UTF-16 (bytes, little-endian)
}  // namespace RegistryWrite

// Flags of the value reads.
namespace RegistryRead {
constexpr uint32_t Required = 0x02;      // a missing value is a fatal stop
constexpr uint32_t UnquoteItems = 0x200;  // multi-string: remove each item's double quotes
constexpr uint32_t Wide = 0x1000;         // the name is UTF-16 (bytes, little-endian)
constexpr uint32_t KeepTerminator = 0x2000;
// text: a REG_EXPAND_SZ value comes with its environment variables replaced
// (a REG_SZ value stays as it is)
constexpr uint32_t ExpandVariables = 0x4000;
}  // namespace RegistryRead

// Flags of the key deletions, the existence test and the all-users value deletion.
namespace RegistryDelete {
constexpr uint32_t ErrorBox = 0x10;
constexpr uint32_t OnlyIfEmpty = 0x20;      // no subkeys and no values, else result 4
constexpr uint32_t DeleteEmptyKey = 0x4000;  // all-users value deletion: then the key, when empty
}  // namespace RegistryDelete
namespace RegistryExists {
constexpr uint32_t ReadOnly = 0x04;  // test with read-only rights instead of all access
}

// Results of the deletions.
namespace RegistryDeleteResult {
constexpr int Deleted = 1;
constexpr int NotFound = 2;
constexpr int Failed = 3;
constexpr int NotEmpty = 4;
constexpr int BadRoot = 5;
}  // namespace RegistryDeleteResult

// Path syntax A (open by path): a short prefix such as \HKLM\ (any letter
// case), else the prefix without its trailing backslash, with everything
// after it as the subkey. False when no root fits.
bool parseRegistryPathA(std::string_view path, RegistryRoot& root, String& subkey);

// Path syntax B (delete key by path): an optional leading backslash, then the
// long or the short root name (any letter case) followed by a backslash or
// the end; the last component is the key, the text before it its parent.
struct RegistryKeyPath {
  RegistryRoot root = RegistryRoot::LocalMachine;
  String parent;
  String name;
};
bool parseRegistryPathB(std::string_view path, RegistryKeyPath& out);

// Splits at the last backslash: ("A\B\C") gives "A\B" and "C"; without a
// backslash the whole text is `after`.
void splitAtLastBackslash(std::string_view text, String& before, String& after);

// Multi-string data: each item followed by a zero (two zero bytes when
// `wide`), then one more zero. `quote` wraps each item in double quotes.
String joinMultiString(const std::vector<String>& items, bool wide, bool quote);
// Items up to the first empty item or the end of the data; `unquote` removes
// one pair of surrounding double quotes from each item.
std::vector<String> splitMultiString(std::string_view data, bool wide, bool unquote);

}  // namespace palisade
