#include "uninstall/uninstall_plan.h"

#include <algorithm>

#include "engine/batch_text.h"
#include "engine/registry_script.h"
#include "lib/path.h"
#include "state/removal_list.h"
#include "state/uninstall_data.h"

namespace palisade {

namespace {

constexpr std::string_view kBlanks = " \t\r\n";

// Returns a view into the caller's text, which must outlive it; text of nothing but blanks gives
// an empty view.
std::string_view trimmed(std::string_view text, std::string_view blanks = kBlanks) {
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// A drive root ("C:\", "C:") or shorter, which no chain ever climbs into.
bool isRootLike(std::string_view path) {
  // The "|" that marks a UTF-8 path is not part of its length: "|C:\" counts as 3 characters.
  if (isUtf8Path(path)) path.remove_prefix(1);
  return path.size() <= 3;
}

// Stops at the first character that is not a digit: " -12x" gives -12, and text without digits
// gives 0.
int decimalValue(std::string_view text) {
  text = trimmed(text);
  bool negative = false;
  size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Clamped after each digit, so that value cannot overflow however long the number is.
    if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
  }
  return static_cast<int>(negative ? -value : value);
}

// The text between the next pair of double quotes from `position`; false
// when no complete pair is left.
bool nextQuoted(std::string_view text, size_t& position, std::string_view& quoted) {
  // On false, position and quoted are unchanged. On success position lies just past the closing
  // quote, so whatever separates two entries is skipped by the next search.
  const size_t open = text.find('"', position);
  if (open == std::string_view::npos) return false;
  const size_t close = text.find('"', open + 1);
  if (close == std::string_view::npos) return false;
  quoted = text.substr(open + 1, close - open - 1);
  position = close + 1;
  return true;
}

}  // namespace

uint64_t parseProductFlags(std::string_view text) {
  text = trimmed(text);
  bool negative = false;
  size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // The magnitude may reach 2^63 for the most negative value.
  const uint64_t limit = negative ? (uint64_t{1} << 63) : (uint64_t{1} << 63) - 1;
  uint64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
    // Tests before multiplying, because the product itself could wrap. Once the limit is reached,
    // further digits leave it there.
    value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
  }
  // Two's complement negation on unsigned bits: "-1" gives 64 set bits, and a magnitude of 2^63
  // gives bit 63 alone, with no signed overflow.
  return negative ? ~value + 1 : value;
}

bool parseColourText(std::string_view text, uint32_t& colour) {
  // The length is fixed, so "#FF8000" and "F80" are both refused.
  if (text.size() != 6) return false;
  uint32_t rgb = 0;
  for (char c : text) {
    uint32_t digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<uint32_t>(c - '0');
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<uint32_t>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<uint32_t>(c - 'a' + 10);
    else
      return false;
    rgb = rgb << 4 | digit;
  }
  // Swaps red and blue: "FF8000" is read as 0xFF8000 and becomes 0x0080FF. This is the only write
  // to colour, so a bad digit leaves it untouched.
  colour = (rgb >> 16) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
  return true;
}

const std::vector<UndoStepPlan>& undoSteps() {
  // The order carries dependencies. Files come before the folders that hold them, and the
  // uninstall data is rewritten only after both, when it is known what was left. The progress
  // numbers must not fall: Files starts at 10, fileProgress covers 11 to 92, and PendingOperations
  // goes on from 92.
  static const std::vector<UndoStepPlan> steps = {
      {UndoStep::Associations, TextCode::UninstallStatusAssociations, 1, true},
      {UndoStep::Fonts, TextCode::UninstallStatusFonts, 3, true},
      {UndoStep::InstallLog, TextCode::UninstallStatusFiles, 5, false},
      {UndoStep::SharedFiles, std::nullopt, -1, false},
      {UndoStep::InstallerPackages, std::nullopt, -1, false},
      {UndoStep::Files, std::nullopt, 10, false},
      {UndoStep::PendingOperations, std::nullopt, 92, false},
      {UndoStep::Folders, std::nullopt, kProgressAfterPendingOperations, false},
      {UndoStep::ThumbnailCaches, std::nullopt, -1, false},
      {UndoStep::RewriteUninstallData, std::nullopt, -1, false},
      {UndoStep::StartMenuFolder, std::nullopt, -1, true},
      {UndoStep::RegistryValues, TextCode::UninstallStatusRegistry, 95, false},
      {UndoStep::ProductRegistryKey, std::nullopt, -1, false},
      {UndoStep::RegistryScript, std::nullopt, -1, false},
      {UndoStep::Firewall, std::nullopt, 96, false},
      {UndoStep::DriverPackages, std::nullopt, 97, false},
      {UndoStep::InstallationFolder, std::nullopt, -1, false},
      {UndoStep::SharedFolder, std::nullopt, 98, false},
  };
  return steps;
}

int fileProgress(size_t done, size_t total) {
  // Also guards the division below against a total of 0.
  if (total == 0 || done >= total) return 92;
  // Adding half the divisor rounds to the nearest number: 1 of 2 gives (162 + 2) / 4 = 41, so
  // position 52.
  return 11 + static_cast<int>((81 * done * 2 + total) / (2 * total));
}

void sortFoldersLongestFirst(std::vector<String>& folders) {
  // A path is longer than that of any folder containing it, so comparing lengths is enough to put
  // children before parents.
  std::stable_sort(folders.begin(), folders.end(),
                   [](const String& a, const String& b) { return a.size() > b.size(); });
}

// Climbs from the folder towards the root and stops before the first path that must stay. If the
// folder itself is such a path, the chain is empty.
std::vector<String> folderRemovalChain(std::string_view folder, std::string_view installationFolder,
                                       const std::vector<String>& keptFolders) {
  auto withoutTrailingBackslash = [](std::string_view path) {
    // Stored paths may or may not end in a backslash; stripping it lets "C:\App\" match "c:\app".
    // A root such as "C:\" keeps its backslash.
    String text(path);
    while (!text.empty() && text.back() == '\\' && !isRootLike(text)) text.pop_back();
    return text;
  };
  auto kept = [&](const String& path) {
    for (const String& keep : keptFolders)
      if (equalsIgnoreCase(path, withoutTrailingBackslash(keep))) return true;
    return false;
  };
  std::vector<String> chain;
  String current = withoutTrailingBackslash(folder);
  const String install = withoutTrailingBackslash(installationFolder);
  while (!current.empty() && !isRootLike(current) && !equalsIgnoreCase(current, install) && !kept(current)) {
    chain.push_back(current);
    String parent = folderOf(current);
    // Each step must shorten the path; otherwise the loop would not end.
    if (parent.size() >= current.size()) break;
    current = std::move(parent);
  }
  return chain;
}

std::vector<String> startMenuRemovalChain(std::string_view programsFolder, std::string_view productStartMenu) {
  std::vector<String> chain;
  // Trimming both ends turns "\" or blanks into an empty name. That gives an empty chain, so the
  // programs folder itself is not offered for removal.
  String relative(trimmed(productStartMenu, "\\ \t"));
  // "Vendor\Product" gives the programs folder plus "Vendor\Product", then plus "Vendor"; the
  // missing backslash then ends the loop.
  for (int i = 0; i < 20 && !relative.empty(); ++i) {
    chain.push_back(joinPath(programsFolder, relative));
    const size_t slash = relative.find_last_of('\\');
    if (slash == String::npos) break;
    relative.resize(slash);
    while (!relative.empty() && relative.back() == '\\') relative.pop_back();
  }
  return chain;
}

std::vector<SharedFileEntry> parseSharedFiles(std::string_view text) {
  std::vector<SharedFileEntry> entries;
  size_t position = 0;
  std::string_view quoted;
  while (nextQuoted(text, position, quoted)) {
    SharedFileEntry entry;
    // Markers are taken off from the end, so the tests must run in the reverse of the order in
    // which they follow the path. "C:\a.dll ^" loses "^", then the blank, and leaves "C:\a.dll"
    // with comServer and keep set.
    if (!quoted.empty() && quoted.back() == '^') {
      entry.comServer = true;
      quoted.remove_suffix(1);
    }
    if (!quoted.empty() && quoted.back() == ' ') {
      entry.keep = true;
      quoted.remove_suffix(1);
    }
    // The cast matters where char is signed: there the byte 0xA9 would be negative and never equal
    // 0xA9.
    if (!quoted.empty() && static_cast<unsigned char>(quoted.back()) == 0xA9) {
      entry.typeLibrary = true;
      quoted.remove_suffix(1);
    }
    // An entry of markers alone is dropped, but the entries after it are still read.
    if (quoted.empty()) continue;
    entry.path = String(quoted);
    entries.push_back(std::move(entry));
  }
  return entries;
}

// A count of 3 becomes 2 and the file stays; a count of 1 becomes 0 and the file is unregistered,
// if marked, and deleted. With keep set, the count still falls but the file remains.
SharedFileDecision decideSharedFile(const SharedFileEntry& entry, bool countExists, uint32_t count) {
  SharedFileDecision decision;
  if (!countExists) return decision;
  decision.touchCount = true;
  // Subtracting from 0 would wrap to 4294967295 and hold the file for good.
  decision.newCount = count > 0 ? count - 1 : 0;
  if (decision.newCount > 0 || entry.keep) return decision;
  decision.unregister = entry.comServer || entry.typeLibrary;
  decision.deleteFile = true;
  return decision;
}

std::vector<FontEntry> parseProductFonts(std::string_view text) {
  std::vector<FontEntry> fonts;
  size_t position = 0;
  std::string_view name, file;
  // The name is read before the file because && evaluates from left to right; a last name without
  // a file is dropped.
  while (nextQuoted(text, position, name) && nextQuoted(text, position, file))
    fonts.push_back({String(name), String(file)});
  return fonts;
}

bool parseInstallerPackageLine(std::string_view line, InstallerPackage& package) {
  // The last comma is used because the path may contain commas itself: C:\a,b.msi,3 gives the path
  // C:\a,b.msi and level 3.
  const size_t comma = line.find_last_of(',');
  if (comma == std::string_view::npos) return false;
  std::string_view path = trimmed(line.substr(0, comma));
  // The length test keeps a lone quote from counting as both the opening and the closing one.
  if (path.size() >= 2 && path.front() == '"' && path.back() == '"') path = trimmed(path.substr(1, path.size() - 2));
  if (path.empty()) return false;
  package.path = String(path);
  package.uiLevel = decimalValue(line.substr(comma + 1));
  return true;
}

namespace {

// The number of components of the key's path, its root (or the user's hive)
// included.
int keyDepth(const RegistryUndo& undo) {
  // The prefix for all users has been cut from keyPath, so it is added back as one component.
  // "Software\A" under all users has depth 3, like a full path of three components. Repeated
  // backslashes do not add to the depth.
  int depth = undo.allUsers ? 1 : 0;
  bool inComponent = false;
  for (char c : undo.keyPath) {
    if (c == '\\') {
      inComponent = false;
    } else if (!inComponent) {
      inComponent = true;
      ++depth;
    }
  }
  return depth;
}

}  // namespace

// Values and keys are gathered in separate lists, because a key can be deleted only when empty and
// so has to follow the values, wherever the script lists it.
std::vector<RegistryUndo> registryScriptUndo(std::string_view script) {
  std::vector<RegistryUndo> values;
  std::vector<RegistryUndo> keys;
  auto target = [](RegistryUndo& undo, const String& path) {
    undo.allUsers = isAllUsersPath(path, undo.keyPath);
    if (!undo.allUsers) undo.keyPath = path;
  };
  for (const RegistryScriptRecord& record : readRegistryScript(script)) {
    if (record.kind == RegistryScriptRecord::Kind::Key) {
      // Skips the root and the keys directly below it, which are shared far beyond one product.
      if (std::count(record.keyPath.begin(), record.keyPath.end(), '\\') < 2) continue;
      RegistryUndo undo;
      undo.kind = RegistryUndo::Kind::DeleteKeyIfEmpty;
      target(undo, record.keyPath);
      keys.push_back(std::move(undo));
    } else if (record.kind == RegistryScriptRecord::Kind::Value && record.uninstall) {
      RegistryUndo undo;
      undo.kind = RegistryUndo::Kind::DeleteValue;
      target(undo, record.keyPath);
      undo.valueName = record.valueName;
      values.push_back(std::move(undo));
    }
  }
  // Deepest first, whatever the script's order: a key can only go once the
  // keys below it have gone. Keys of one depth go in reverse script order.
  std::reverse(keys.begin(), keys.end());
  std::stable_sort(keys.begin(), keys.end(), [](const RegistryUndo& a, const RegistryUndo& b) {
    return keyDepth(a) > keyDepth(b);
  });
  values.insert(values.end(), keys.begin(), keys.end());
  return values;
}

std::vector<String> productKeyParents(std::string_view productRegistryName) {
  std::vector<String> parents;
  String key = "Software\\" + String(trimmed(productRegistryName, "\\ \t"));
  for (int i = 0; i < 20; ++i) {
    // The last component is cut off before anything is added, so the product's own key is not in
    // the list; the caller handles it first.
    const size_t slash = key.find_last_of('\\');
    if (slash == String::npos) break;
    key.resize(slash);
    while (!key.empty() && key.back() == '\\') key.pop_back();
    // The shortest allowed parent, "Software\A", has 10 characters, while "Software" has 8.
    if (key.size() < 10) break;  // "Software" itself is never touched
    parents.push_back(key);
  }
  return parents;
}

// The result has the same form as the data the run began with, so a later run can take up just
// what is left.
String remainingUninstallData(const std::vector<String>& filesLeft, const std::vector<String>& foldersLeft,
                              const std::vector<String>& packageLinesLeft, const SetupData& setup) {
  UninstallRecords records;
  for (const String& file : filesLeft) records.removalList.add(file, RemovalKind::File);
  for (const String& folder : foldersLeft) records.removalList.add(folder, RemovalKind::Folder);
  for (const String& line : packageLinesLeft) records.installerPackageLines += line + "\r\n";
  return uninstallDataText(records, setup);
}

RestartAction restartAfterUninstall(bool succeeded, uint64_t setupFlags, bool automaticMode) {
  // A failed run does not restart even with the flag set.
  if (!succeeded || !hasFlag(setupFlags, SetupFlag::RestartAfterUninstall)) return RestartAction::None;
  return automaticMode ? RestartAction::Now : RestartAction::Ask;
}

namespace {

// A path as a batch line must hold it: the command processor takes "%" as
// the start of a variable, and "%%" as the character itself.
String batchPathText(std::string_view path) { return replaceAll(path, "%", "%%"); }

}  // namespace

String selfDeletionBatchText(std::string_view uninstallerPath, std::string_view installationFolder,
                             std::string_view uninstallSubfolder, std::string_view batchPath,
                             std::string_view batchFolder, std::string_view interpreter) {
  const String uninstaller = batchPathText(uninstallerPath);
  // The uninstaller goes once its process has ended; one that cannot be
  // deleted at all is given up after a bounded number of tries, a second
  // apart, so that the batch always ends.
  String text = format("set PalisadeTries=0\r\n:Repeat\r\ndel \"%s\"\r\n", uninstaller.c_str());
  text += format("if not exist \"%s\" goto Removed\r\n", uninstaller.c_str());
  text += format("if %%PalisadeTries%% GEQ %d goto Removed\r\n", kSelfDeletionTries);
  text += "set /a PalisadeTries+=1\r\n" + String(kWaitASecond) + "\r\n";
  text += format("if exist \"%s\" goto Repeat\r\n:Removed\r\n", uninstaller.c_str());
  text += "CHOICE /T 3 /D Y\r\n";
  String component(trimmed(uninstallSubfolder, "\\ \t"));
  for (int i = 0; i < 50 && !component.empty(); ++i) {
    text += format("rd \"%s\"\r\n", batchPathText(joinPath(installationFolder, component)).c_str());
    const size_t slash = component.find_last_of('\\');
    if (slash == String::npos) break;
    component.resize(slash);
    while (!component.empty() && component.back() == '\\') component.pop_back();
  }
  text += format("rd \"%s\"\r\n", batchPathText(installationFolder).c_str());
  text += selfRemovalLine(interpreter, batchPath, batchFolder);
  return text;
}

}  // namespace palisade
