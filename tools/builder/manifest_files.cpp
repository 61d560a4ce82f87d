// [[files]]: the archive's records and where their bytes come from.
#include <algorithm>
#include <map>

#include "builder/exclusions.h"
#include "builder/manifest_sections.h"
#include "payload/payload_header.h"

namespace palisade::builder {

namespace {

// Bit 6 (64) of a record's file flags. It counts as a folder for kinds 2 and 3 and keeps otherwise
// equal paths apart in the duplicate check.
constexpr int32_t kFlagUninstallDataFolder = 1 << 6;

// A name inside the installation: relative, backslash-separated, no empty,
// "." or ".." parts, no characters Windows refuses in file names.
std::string nameProblem(const String& name) {
  if (name.empty()) return "the name is empty";
  size_t start = 0;
  // The bound is <= so that a trailing backslash leaves one more, empty part to refuse: for "bin\"
  // (4 bytes) the second round starts at 4 and finds nothing.
  while (start <= name.size()) {
    size_t end = name.find('\\', start);
    if (end == String::npos) end = name.size();
    const std::string_view part(name.data() + start, end - start);
    if (part.empty()) return "the name has an empty folder part or starts with a backslash";
    if (part == "." || part == "..") return "the name must stay inside its folder (no '.' or '..')";
    for (char c : part) {
      // Without the cast, bytes from 0x80 up are negative where char is signed, and accented
      // letters would pass for control characters.
      if (static_cast<unsigned char>(c) < 0x20) return "the name holds a control character";
      if (std::string_view("<>:\"|?*").find(c) != std::string_view::npos) {
        return std::string("the name holds '") + c + "', which Windows does not allow in file names";
      }
    }
    start = end + 1;
  }
  return {};
}

String toBackslashes(String name) {
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

// The files below `folder` that no pattern leaves out, sorted by their
// relative path so that the order never depends on the file system. A folder
// that a pattern leaves out is not entered.
std::vector<std::filesystem::path> filesBelow(const std::filesystem::path& folder,
                                              const std::vector<ExcludePattern>& excludes, std::error_code& ec) {
  std::vector<std::filesystem::path> found;
  // Errors land in `ec` instead of being thrown and end the loop, so the list may be incomplete;
  // the caller must check `ec` before using it.
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code typeError;
    const std::filesystem::path relative = it->path().lexically_relative(folder);
    if (it->is_directory(typeError)) {
      // This affects only the entry the iterator stands on, so it must come before the increment.
      if (isExcluded(excludes, genericUtf8Path(relative), true)) it.disable_recursion_pending();
    } else if (it->is_regular_file(typeError) && !isExcluded(excludes, genericUtf8Path(relative), false)) {
      found.push_back(relative);
    }
  }
  // Whole path texts are compared, not folder by folder: "a-b/x" comes before "a/x" because '-'
  // (0x2D) is less than '/' (0x2F).
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return genericUtf8Path(a) < genericUtf8Path(b); });
  return found;
}

// What one [[files]] table says, read once. For a folder, addFile copies `fields` into each file's
// record and sets name and time per file. `hasName` tells a missing name (the folder's own name
// becomes the prefix) from an empty one (no prefix).
struct FileEntry {
  FileRecord fields;  // everything but the name
  String name;        // the entry's name (a prefix for a folder); may be absent
  bool hasName = false;
  bool fixedTime = false;
  FileTimeDefault time;
};

// Problems are reported and reading goes on, so one run shows several. `kind` and the flags must
// be read before the checks further down that depend on them.
void readEntryFields(TableReader& t, FileEntry& entry, const FileTimeDefault& defaultTime) {
  FileRecord& r = entry.fields;
  entry.hasName = t.text("name", entry.name);
  entry.name = toBackslashes(entry.name);
  t.namedAs("kind", r.kind);
  int64_t overwrite = 0;
  t.named("overwrite", overwrite);
  uint64_t flags = 0;
  t.bits("flags", flags);
  // The overwrite mode is merged into these bits below; a flag set here would mix with it and give
  // another mode.
  if (flags & (uint64_t{7} << kOverwriteShift)) {
    t.invalid("flags", *t.node("flags"), "bits 2 to 4 are the overwrite mode; use 'overwrite'");
  }
  // The mode is 0 to 7 and fills three bits from bit 2: mode 3 adds 3 << 2 = 12 to the flags.
  r.fileFlags = static_cast<int32_t>(flags | (static_cast<uint64_t>(overwrite) << kOverwriteShift));
  uint64_t attributes = 0;
  // -1 means that no attributes were given, which differs from 0, an empty list that clears them.
  r.attributes = t.bits("attributes", attributes) ? static_cast<int32_t>(attributes) : -1;
  // The default goes in first because readFileTime leaves its output alone when the key is absent
  // or wrong.
  entry.time = defaultTime;
  readFileTime(t, "time", entry.time);
  t.text("text", r.text);
  t.text("destination", r.destination);
  t.text("shortcut-icon", r.shortcutIcon);
  t.text("shortcut-arguments", r.shortcutArguments);
  t.text("shortcut-working-folder", r.shortcutWorkingFolder);
  if (t.integerAs("package-option", r.packageOption) && r.kind != kPackageRecordKind) {
    t.invalid("package-option", *t.node("package-option"), "is only stored for files of kind 'package'");
  }
  if (!r.shortcutIcon.empty() && !(r.fileFlags & kRecordShortcutIconFlags)) {
    t.invalid("shortcut-icon", *t.node("shortcut-icon"),
              "is only stored with the flag 'desktop-shortcut' or 'start-menu-shortcut'");
  }
  // Kinds 2 and 3 have no folder of their own: without a destination folder
  // (a destination without a backslash only renames the file) the installer
  // would stop with code 110.
  const bool hasFolder = r.destination.find('\\') != String::npos || (r.fileFlags & kFlagUninstallDataFolder);
  if ((r.kind == 2 || r.kind == 3) && !hasFolder) {
    const toml::node* at = t.node("kind");
    t.invalid("kind", *at, "files of kind " + std::to_string(r.kind) + " need a destination folder");
  }
}

// Adds one file of the entry; `name` is its record name.
void addFile(TableReader& t, const toml::node& at, const FileEntry& entry, const std::filesystem::path& path,
             const String& name, std::vector<ManifestFile>& files) {
  // A problem drops this one file and is reported at `at`; the caller's loop goes on with the
  // folder's other files.
  const std::string problem = nameProblem(name);
  if (!problem.empty()) {
    t.invalid("name", at, problem + ": '" + name + "'");
    return;
  }
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    t.invalid("source", at, "cannot read file '" + utf8Path(path) + "'");
    return;
  }
  if (size > static_cast<uintmax_t>(kMaxFileSize)) {
    t.invalid("source", at, "'" + utf8Path(path) + "' is larger than 1 GiB, the most a file may hold");
    return;
  }
  ManifestFile file;
  file.source = path;
  file.record = entry.fields;
  file.record.name = name;
  // Stays as constructed for Mode::Unset, so the record then carries no time.
  DateTime time;
  switch (entry.time.mode) {
    case FileTimeDefault::Mode::Source: time = fileModificationTime(path); break;
    case FileTimeDefault::Mode::Fixed: time = entry.time.fixed; break;
    case FileTimeDefault::Mode::Unset: break;
  }
  file.record.modificationTime = time;
  files.push_back(std::move(file));
}

// exclude = [...]: the patterns of a folder source. False when absent or
// when one is wrong (reported).
bool readExcludes(TableReader& t, std::vector<ExcludePattern>& out) {
  const toml::node* value = t.node("exclude");
  if (!value) return false;
  const toml::array* list = value->as_array();
  if (!list) {
    t.invalid("exclude", *value, "expected a list of patterns such as [\"*.pdb\", \".git/\"]");
    return false;
  }
  // A wrong pattern does not end the loop, so each one in the list is reported.
  bool ok = true;
  for (const toml::node& element : *list) {
    const auto* text = element.as_string();
    ExcludePattern pattern;
    std::string problem;
    if (!text) {
      t.invalid("exclude", element, "expected a pattern (a text)");
      ok = false;
    } else if (!compileExcludePattern(text->get(), pattern, problem)) {
      t.invalid("exclude", element, "'" + text->get() + "': " + problem);
      ok = false;
    } else {
      out.push_back(std::move(pattern));
    }
  }
  return ok;
}

// The other fields are read before a missing source ends the function, so their problems show up
// in the same run. A folder then gives one record per file found, a plain file gives one.
void readFileEntry(TableReader& t, const FileTimeDefault& defaultTime, std::vector<ManifestFile>& files) {
  FileEntry entry;
  std::filesystem::path path;
  const bool hasSource = t.hostPath("source", path);
  readEntryFields(t, entry, defaultTime);
  std::vector<ExcludePattern> excludes;
  const bool hasExcludes = t.has("exclude");
  if (hasExcludes && !readExcludes(t, excludes)) return;
  if (!hasSource) return;
  const toml::node& at = *t.node("source");
  std::error_code ec;
  if (hasExcludes && !std::filesystem::is_directory(path, ec)) {
    t.invalid("exclude", *t.node("exclude"), "applies only to a folder source");
    return;
  }
  if (std::filesystem::is_directory(path, ec)) {
    String prefix = entry.name;
    if (!entry.hasName) {
      std::string folderName = utf8Path(path.lexically_normal().filename());
      // A path that ends in a separator has an empty last part: "assets/" gives "" here, and its
      // parent "assets" supplies the name.
      if (folderName.empty()) folderName = utf8Path(path.lexically_normal().parent_path().filename());
      if (!utf8ToWindows1252(folderName, prefix)) {
        t.invalid("source", at, "the folder name: " + windows1252Problem(folderName));
        return;
      }
    }
    const std::vector<std::filesystem::path> found = filesBelow(path, excludes, ec);
    if (ec) {
      t.invalid("source", at, "cannot list folder '" + utf8Path(path) + "'");
      return;
    }
    // No return is needed after the report, since the loop below has nothing to do.
    if (found.empty()) {
      t.invalid("source", at,
                "folder '" + utf8Path(path) + "' holds no files" + (excludes.empty() ? "" : " that 'exclude' leaves in"));
    }
    for (const std::filesystem::path& relative : found) {
      String name;
      if (!utf8ToWindows1252(genericUtf8Path(relative), name)) {
        t.invalid("source", at, "'" + genericUtf8Path(relative) + "': " + windows1252Problem(genericUtf8Path(relative)));
        continue;
      }
      name = toBackslashes(name);
      // The bytes come from the original path, the record name from the converted one. An empty
      // prefix must not be joined, or the name would start with a backslash and be refused.
      addFile(t, at, entry, path / relative, prefix.empty() ? name : prefix + "\\" + name, files);
    }
    return;
  }
  if (!std::filesystem::is_regular_file(path, ec)) {
    t.invalid("source", at, "no such file or folder '" + utf8Path(path) + "'");
    return;
  }
  String name = entry.name;
  if (!entry.hasName && !utf8ToWindows1252(utf8Path(path.filename()), name)) {
    t.invalid("source", at, "the file name: " + windows1252Problem(utf8Path(path.filename())));
    return;
  }
  addFile(t, at, entry, path, name, files);
}

String lowerAscii(std::string_view text) {
  String out(text);
  for (char& c : out) c = toLowerAscii(c);
  return out;
}

}  // namespace

// Returns false both for an absent key and for a wrong value; `out` changes only when the value is
// good.
bool readFileTime(TableReader& table, std::string_view key, FileTimeDefault& out) {
  const toml::node* value = table.node(key);
  if (!value) return false;
  if (const auto* text = value->as_string()) {
    if (text->get() == "source") {
      out.mode = FileTimeDefault::Mode::Source;
      return true;
    }
    if (text->get() == "unset") {
      out.mode = FileTimeDefault::Mode::Unset;
      return true;
    }
    table.invalid(key, *value, "expected \"source\", \"unset\" or a date-time");
    return false;
  }
  DateTime fixed;
  if (!table.dateTime(key, fixed)) return false;
  out.mode = FileTimeDefault::Mode::Fixed;
  out.fixed = fixed;
  return true;
}

void readFiles(TableReader& root, const FileTimeDefault& fileTime, std::vector<ManifestFile>& files) {
  // Where each installed path was first listed, to catch a file listed twice.
  std::map<String, int> seen;
  eachTable(root, "files", [&](TableReader& t) {
    // An entry may add no file, one or many; those from this index on are its own.
    const size_t first = files.size();
    readFileEntry(t, fileTime, files);
    for (size_t i = first; i < files.size(); ++i) {
      const FileRecord& r = files[i].record;
      // Case is folded because Windows matches file names without it: "Bin\App.exe" and
      // "bin\app.exe" are one file. Kind and data-folder flag take part since they also decide the
      // folder. The line feed cannot occur in a name, as nameProblem refuses control characters.
      const String key = lowerAscii(r.destination) + '\n' + lowerAscii(r.name) + '\n' +
                         std::to_string(r.kind) + '\n' + std::to_string(r.fileFlags & kFlagUninstallDataFolder);
      // The map keeps the first index, so a third copy is also reported against the first. It is
      // an index because pointers into `files` would break when the vector grows.
      const auto [it, added] = seen.emplace(key, static_cast<int>(i));
      if (!added) {
        t.invalid("source", *t.node("source"),
                  "'" + r.name + "' is installed twice (also from '" + utf8Path(files[it->second].source) + "')");
      }
    }
  });
}

}  // namespace palisade::builder
