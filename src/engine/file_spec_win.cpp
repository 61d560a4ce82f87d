// The file-specification expander: the searches of reboot/file_spec.h run
// against the file system.
#include <windows.h>

#include "engine/conditional_deletions.h"
#include "engine/file_spec.h"
#include "engine/variables.h"
#include "lib/path.h"
#include "reboot/pending.h"

namespace palisade {

namespace {

String lowerAscii(String text) {
  for (char& c : text) c = toLowerAscii(c);
  return text;
}

// Collects the files of `folder` that match `name`, and with `subfolders`
// those of every folder below it (linked folders are not entered).
void collect(const String& folder, const String& name, bool subfolders, std::unordered_set<String>& seen,
             std::vector<FoundFile>& files) {
  std::vector<FoundFile> found;
  findFiles(joinPath(folder, name), found, [](const FoundFile& entry) {
    return entry.isFolder() ? FindAnswer::Skip : FindAnswer::Accept;
  });
  for (FoundFile& file : found)
    if (seen.insert(lowerAscii(file.path)).second) files.push_back(std::move(file));
  if (!subfolders) return;
  std::vector<FoundFile> folders;
  findFiles(joinPath(folder, "*"), folders, [](const FoundFile& entry) {
    return entry.isFolder() && !(entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? FindAnswer::Accept
                                                                                   : FindAnswer::Skip;
  });
  for (const FoundFile& inner : folders) collect(inner.path, name, true, seen, files);
}

}  // namespace

std::vector<FoundFile> expandFileSpecification(const String& text, const String& defaultFolder) {
  std::vector<FoundFile> files;
  std::unordered_set<String> seen;
  for (const FileSearch& search : parseFileSpecification(text, defaultFolder, expandEnvironment)) {
    String folder = folderOf(search.pattern);
    String name = fileNameOf(search.pattern);
    if (name.empty()) continue;
    collect(folder, name, search.subfolders, seen, files);
  }
  return files;
}

}  // namespace palisade
