// The Uninstall.DAT reader over arbitrary bytes: a damaged file must never
// crash it, and what it reads must survive a write and a second read (the
// uninstaller rewrites the file from what it read).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "payload/language_table.h"
#include "state/uninstall_data.h"
#include "fuzz_input.h"

using namespace palisade;
using fuzzing::check;

namespace {

// Removal lines as a written file gives them back: the list refuses blank
// lines and paths of three characters or fewer.
std::vector<String> keptRemovalLines(const std::vector<String>& lines) {
  std::vector<String> kept;
  for (const String& line : lines)
    if (line.size() > 3) kept.push_back(line);
  return kept;
}

String languageText(const SetupData& setup, int code) {
  const auto& strings = setup.languages.strings;
  if (static_cast<size_t>(code) >= strings.size() || strings[static_cast<size_t>(code)].empty()) return String();
  return strings[static_cast<size_t>(code)].front();
}

String withoutTrailingLineEnds(String text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  return text;
}

String joinedLines(const std::vector<String>& lines) {
  String text;
  for (const String& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(fuzzing::inputText(data, size));
  SetupData first;
  UninstallDataLists firstLists;
  readUninstallData(input, first, firstLists);
  check(first.languages.strings.size() <= 1001);

  // Write everything back the way the installer records it, and read again.
  UninstallRecords records;
  for (const String& line : firstLists.removalLines) records.removalList.add(line, RemovalKind::File);
  for (const FileAssociation& association : firstLists.associations)
    records.associationLines += association.extension + "~!~" + association.typeKey + "~!~" + association.verb + "\r\n";
  records.firewallLines = joinedLines(firstLists.firewallLines);
  records.driverPackageLines = joinedLines(firstLists.driverPackageLines);
  records.installerPackageLines = joinedLines(firstLists.installerPackageLines);
  records.registryValueLines = joinedLines(firstLists.registryValueLines);
  const String written = uninstallDataText(records, first);

  SetupData second;
  UninstallDataLists secondLists;
  readUninstallData(written, second, secondLists);

  check(keptRemovalLines(secondLists.removalLines) == keptRemovalLines(firstLists.removalLines));
  for (TextCode code : kPersistedLanguageCodes)
    check(languageText(second, codeNumber(code)) == languageText(first, codeNumber(code)));
  check(second.pageHeaderText == first.pageHeaderText);
  check(second.programsToClose == first.programsToClose);
  check(secondLists.associations == firstLists.associations);
  check(secondLists.firewallLines == firstLists.firewallLines);
  check(secondLists.driverPackageLines == firstLists.driverPackageLines);
  check(secondLists.installerPackageLines == firstLists.installerPackageLines);
  check(secondLists.registryValueLines == firstLists.registryValueLines);
  check(withoutTrailingLineEnds(second.registryScript) == withoutTrailingLineEnds(first.registryScript));

  // Only the deletions for the uninstaller are kept, their numbers as signed bytes.
  std::vector<FileDeletion> kept;
  for (FileDeletion deletion : first.conditionalDeletions) {
    if (!(deletion.flags & 8)) continue;
    deletion.kind = static_cast<int8_t>(deletion.kind);
    kept.push_back(deletion);
  }
  check(second.conditionalDeletions == kept);
  return 0;
}
