// The uninstaller's readers of the Uninstall key's values and of the lines
// of Uninstall.DAT, over arbitrary bytes: no crash, and the decisions keep
// their promises (a folder chain never reaches the installation folder or a
// drive root, a shared file is deleted only at count 0 and not when kept,
// the product flags read back what was written).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "lib/text.h"
#include "state/uninstall_data.h"
#include "uninstall/uninstall_plan.h"
#include "fuzz_input.h"

using namespace palisade;
using fuzzing::check;

namespace {

// The installation folder as the chain compares it: trailing backslashes
// dropped, but never down to a drive root.
String withoutTrailingBackslashes(std::string_view path) {
  String text(path);
  auto rootLike = [](std::string_view p) {
    if (!p.empty() && p.front() == '|') p.remove_prefix(1);
    return p.size() <= 3;
  };
  while (!text.empty() && text.back() == '\\' && !rootLike(text)) text.pop_back();
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = fuzzing::inputText(data, size);
  if (size >= 8) {
    int64_t number;
    std::memcpy(&number, data, sizeof(number));
    check(parseProductFlags(std::to_string(number)) == static_cast<uint64_t>(number));
  }
  // Fields separated by zero bytes.
  const std::string_view first = fuzzing::nextField(input, '\0');
  const std::string_view second = fuzzing::nextField(input, '\0');
  const std::string_view rest = input;

  for (const SharedFileEntry& entry : parseSharedFiles(first)) {
    check(!entry.path.empty() && entry.path.find('"') == String::npos);
    for (uint32_t count : {0u, 1u, 2u, 0xFFFFFFFFu}) {
      const SharedFileDecision decision = decideSharedFile(entry, true, count);
      check(decision.touchCount);
      check(!decision.deleteFile || (decision.newCount == 0 && !entry.keep));
      check(!decision.unregister || decision.deleteFile);
    }
    check(!decideSharedFile(entry, false, 1).touchCount);
  }
  for (const FontEntry& font : parseProductFonts(first)) check(font.name.find('"') == String::npos);

  InstallerPackage package;
  if (parseInstallerPackageLine(first, package)) check(!package.path.empty());
  FirewallEntry firewall;
  if (parseFirewallLine(first, firewall)) check(firewall.target.find(';') == String::npos);
  uint32_t colour = 0;
  if (parseColourText(first, colour)) check(colour <= 0xFFFFFF);

  const std::vector<String> chain = folderRemovalChain(first, second);
  for (size_t i = 0; i < chain.size(); ++i) {
    check(!equalsIgnoreCase(chain[i], withoutTrailingBackslashes(second)));
    check(chain[i].size() > 3);
    if (i > 0) check(chain[i].size() < chain[i - 1].size());
  }
  check(startMenuRemovalChain(second, first).size() <= 20);
  check(productKeyParents(first).size() <= 20);

  bool keys = false;
  for (const RegistryUndo& undo : registryScriptUndo(rest)) {
    if (undo.kind == RegistryUndo::Kind::DeleteKeyIfEmpty) keys = true;
    else check(!keys);  // every value comes before the first key
  }

  // What is left after a run comes from the lines of an Uninstall.DAT: it
  // reads back as the same lines, and none of the sections that are not
  // written again.
  SetupData setup;
  UninstallDataLists lists;
  readUninstallData(rest, setup, lists);
  std::vector<String> files, folders;
  for (const String& removal : lists.removalLines) {
    if (removal.empty()) continue;
    if (removal.front() == '~')
      folders.push_back(removal.substr(1));
    else
      files.push_back(removal);
  }
  const String text = remainingUninstallData(files, folders, lists.installerPackageLines, setup);
  SetupData read;
  UninstallDataLists again;
  readUninstallData(text, read, again);
  check(again.installerPackageLines == lists.installerPackageLines);
  check(again.associations.empty() && again.firewallLines.empty() && again.driverPackageLines.empty() &&
        again.registryValueLines.empty());
  for (const String& removal : again.removalLines) {
    if (removal.empty()) continue;
    bool known = false;
    for (const String& original : lists.removalLines) known = known || original == removal;
    check(known);
  }
  (void)selfDeletionBatchText(first, second, rest, "C:\\Windows\\Temp\\PalisadeBatch-0\\delunins.bat",
                              "C:\\Windows\\Temp\\PalisadeBatch-0", "C:\\Windows\\system32\\cmd.exe");
  return 0;
}
