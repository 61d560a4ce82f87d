/*
 * Turns multi-line text of wildcard names into a flat list of absolute search patterns, and
 * resolves single paths against a base folder. The parser cuts the text into lines, fixes one
 * folder per line from its first name, then passes each name with that folder to makeAbsolutePath.
 * That function strips leading "..\" steps with parentOf, which relies on rootOf to know where
 * climbing must stop. Nothing here looks at the disk, and no state survives a call.
 */
#include "engine/file_spec.h"

#include "lib/path.h"

namespace palisade {

namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool hasDrive(std::string_view path) { return path.size() >= 2 && isLetter(path[0]) && path[1] == ':'; }

bool isUnc(std::string_view path) { return path.size() >= 2 && path[0] == '\\' && path[1] == '\\'; }

// "C:" for a drive path, "\\server\share" for a network path, else empty.
std::string_view rootOf(std::string_view path) {
  // The root leaves out the backslash that follows it; parentOf and the "\name" case of
  // makeAbsolutePath both count on that.
  if (hasDrive(path)) return path.substr(0, 2);
  if (!isUnc(path)) return std::string_view();
  size_t server = path.find('\\', 2);
  if (server == std::string_view::npos) return path;
  size_t share = path.find('\\', server + 1);
  return share == std::string_view::npos ? path : path.substr(0, share);
}

// The base without its last folder; the base itself when it has none.
String parentOf(std::string_view base) {
  std::string_view folder = base;
  while (folder.size() > 1 && folder.back() == '\\') folder.remove_suffix(1);
  std::string_view root = rootOf(folder);
  // The extra 1 allows for the backslash after the root, so "C:\" has no parent and comes back
  // unchanged.
  if (folder.size() <= root.size() + 1) return String(base);
  size_t slash = folder.find_last_of('\\');
  if (slash == std::string_view::npos || slash < root.size()) return String(base);
  // A drive root keeps its backslash.
  if (slash == root.size() && hasDrive(folder)) return String(folder.substr(0, slash + 1));
  return String(folder.substr(0, slash));
}

std::string_view trimmed(std::string_view text, std::string_view blanks) {
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return std::string_view();
  size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

}  // namespace

String makeAbsolutePath(std::string_view path, std::string_view base) {
  String marker;
  // The marker comes off both inputs before any test, because the drive and network checks look at
  // the very first characters.
  if (!base.empty() && base.front() == '|') {
    marker = "|";
    base.remove_prefix(1);
  }
  if (!path.empty() && path.front() == '|') {
    marker = "|";
    path.remove_prefix(1);
  }
  if (isUnc(path) || (hasDrive(path) && path.size() >= 3 && path[2] == '\\')) return marker + String(path);
  String folder(base);
  // Climbing stops at the root while the steps are still consumed: "..\..\..\x" on "C:\a\b" goes
  // through "C:\a" and "C:\" and gives "C:\x".
  while (path.substr(0, 3) == "..\\") {
    path.remove_prefix(3);
    folder = parentOf(folder);
  }
  if (!path.empty() && path.front() == '\\') return marker + String(rootOf(folder)) + String(path);
  if (path.empty()) return marker + folder;
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return marker + folder + String(path);
}

std::vector<FileSearch> parseFileSpecification(std::string_view text, std::string_view defaultFolder,
                                               const std::function<bool(String&)>& expandEnvironment) {
  std::vector<FileSearch> searches;
  size_t lineStart = 0;
  while (lineStart < text.size()) {
    size_t lineEnd = text.find_first_of("\r\n", lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = text.size();
    String line(trimmed(text.substr(lineStart, lineEnd - lineStart), " \t\r\n"));
    // The LF of a CR LF pair yields an empty line, which the next check drops.
    lineStart = lineEnd + 1;
    if (line.empty()) continue;

    bool subfolders = false;
    if (line.size() >= 3 && line.compare(line.size() - 3, 3, " /s") == 0) {
      subfolders = true;
      line = String(trimmed(std::string_view(line).substr(0, line.size() - 3), " \t"));
    }
    // Expanded after " /s" is taken off but before the split, so a ";" or backslash inside a value
    // counts as a separator.
    if (expandEnvironment) expandEnvironment(line);

    // The folder comes from the first specification of the line.
    size_t firstEnd = line.find(';');
    if (firstEnd == String::npos) firstEnd = line.size();
    std::string_view first = std::string_view(line).substr(0, firstEnd);
    String folder(defaultFolder);
    size_t nameStart = 0;
    size_t slash = first.find_last_of('\\');
    if (slash != std::string_view::npos) {
      String given(first.substr(0, slash));
      // "C:\x" and "\x" name a root folder, which keeps its backslash.
      std::string_view bare = given;
      if (!bare.empty() && bare.front() == '|') bare.remove_prefix(1);
      if (bare.empty() || (bare.size() == 2 && hasDrive(bare))) given += '\\';
      folder = makeAbsolutePath(given, defaultFolder);
      // An offset into the first name also holds for the line, since that name starts the line.
      nameStart = slash + 1;
    } else if (hasDrive(first)) {
      folder = String(first.substr(0, 2)) + "\\";
      nameStart = 2;
    }

    std::string_view specs = std::string_view(line).substr(nameStart);
    size_t specStart = 0;
    // For "C:\tmp\*.log; sub\*.bak; ..\x.txt" the folder is "C:\tmp", and the patterns are
    // "C:\tmp\*.log", "C:\tmp\sub\*.bak" and "C:\x.txt".
    while (specStart <= specs.size()) {
      size_t specEnd = specs.find(';', specStart);
      if (specEnd == std::string_view::npos) specEnd = specs.size();
      std::string_view spec = trimmed(specs.substr(specStart, specEnd - specStart), " \t");
      specStart = specEnd + 1;
      if (spec.empty()) continue;
      // Without an absolute folder a relative name would be searched in the
      // process's current folder: such a specification names nothing.
      String pattern = makeAbsolutePath(spec, folder);
      if (isAbsolutePath(pattern)) searches.push_back({std::move(pattern), subfolders});
    }
  }
  return searches;
}

}  // namespace palisade
