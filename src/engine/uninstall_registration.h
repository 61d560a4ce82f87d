// Uninstall registration: the uninstaller program in the uninstall-data
// folder and the product's entry under the Windows Uninstall key. The entry is
// what Windows lists among the installed programs and also the uninstaller's
// memory: it finds there everything that Uninstall.DAT does not hold. The
// names and the table of values are computed here from the state; the
// Windows side writes them.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/registry_script.h"
#include "lib/date_format.h"
#include "lib/text.h"

namespace palisade {

struct InstallState;

// Below HKEY_LOCAL_MACHINE; the product's entry is the subkey named by the
// uninstall key name.
constexpr std::string_view kUninstallKeyParent = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// The setup data's uninstall key name, or the product name when it is empty.
String uninstallKeyName(const InstallState& state);
// kUninstallKeyParent, a backslash and `name`.
String uninstallKeyPath(std::string_view name);
// The uninstall-data folder joined with the uninstaller's file name.
String uninstallerPath(const InstallState& state);
// /u:"name", each double quote of the name doubled (the command line reads
// "" inside a quoted section as one quote).
String uninstallerArguments(std::string_view keyName);

// The numbers of a product version that holds a dot: the decimal number at
// its start and the one after the first dot, each read up to the first
// non-digit. False (nothing set) for a version without a dot.
bool versionNumbers(std::string_view version, int32_t& major, int32_t& minor);

// One value of the product's entry.
struct UninstallValue {
  enum class Kind {
    Text,
    ExpandableText,
    Number,
    Remove,  // an existing value of this name is deleted
  };
  String name;
  Kind kind = Kind::Text;
  String text;
  int32_t number = 0;
  // A value of the setup data's own list: its name may begin with a key path
  // (the text before its last backslash), and a failed write is reported.
  bool extra = false;

  bool operator==(const UninstallValue&) const = default;
};

// What the entry needs besides the state.
struct UninstallEntryFacts {
  int64_t installationBytes = 0;  // requiredSpace() on the installation drive (ui/folder_page_rules.h)
  DateTime installTime;       // local time
};

// The values of the entry, in the order they are written. `expand` fills
// the %Variable% references of the extra values' data (none when not given).
std::vector<UninstallValue> uninstallEntryValues(InstallState& state, const UninstallEntryFacts& facts,
                                                 const TextExpansion& expand = {});

// The resources that give the uninstaller the product's icon, from an .ico
// file: each image as an icon resource (numbers 1, 2, 3 ...) and the group
// directory (resource number 1) that lists them.
struct IconResources {
  std::vector<String> images;
  String groupDirectory;
};
// False when `ico` is not an icon file whose images all lie inside it.
bool iconResourcesFromIco(std::string_view ico, IconResources& resources);

#ifdef _WIN32
// The uninstaller file with its icon (SetupOption::UninstallerWithoutPayload:
// the runtime without the payload; else a byte copy of the installer file).
void writeUninstaller(InstallState& state);
// The Uninstall key with its values, the install-location value, and the
// failure texts when the entry could not be saved.
void writeUninstallEntry(InstallState& state);
// The product's Uninstall key holds UninstallString or QuietUninstallString;
// `installationFolder` gets InstallLocation (empty when missing). The
// installer asks it of an add-on's master product.
bool isProductInstalled(const String& keyName, String& installationFolder);
#endif

}  // namespace palisade
