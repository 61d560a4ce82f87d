/*
 * Unpacks an installer in two passes over the same bytes. Planning inspects the installer, checks
 * each record's name and assigns each record a path that collides with no other; a single bad name
 * empties the whole plan. Only then does extraction prepare the target folder, open the payload
 * again and write the records in archive order, with checksums verified on the way. A failure in
 * the second pass can therefore leave files behind, while a failure in the first writes nothing.
 */
#include "builder/extract.h"

#include <fstream>
#include <set>

#include "builder/exclusions.h"
#include "builder/input_files.h"
#include "builder/inspect.h"
#include "payload/archive.h"
#include "payload/payload_reader.h"
#include "payload/setup_names.h"

namespace palisade::builder {

namespace {

// Takes a single name without separators. The extension does not matter: "con.txt" is cut to "con"
// and refused, while "console" and "COM10" pass because the whole base has to match.
bool isDeviceName(std::string_view part) {
  // The device is named by what comes before the first dot, trailing blanks
  // dropped ("nul .txt" is NUL).
  std::string_view base = part.substr(0, part.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  const String upperBase = upperAscii(base);
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (upperBase == device) return true;
  }
  if (upperBase.size() == 4 && (upperBase.rfind("COM", 0) == 0 || upperBase.rfind("LPT", 0) == 0)) {
    const unsigned char digit = static_cast<unsigned char>(upperBase[3]);
    // 1 to 9, and the superscript digits 1, 2 and 3 (Windows-1252 B9, B2, B3).
    return (digit >= '1' && digit <= '9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
  }
  return false;
}

// Record names are stored as Windows-1252, so they are converted to UTF-8 before they go into a
// message.
std::string quotedName(std::string_view name) {
  return "'" + utf16ToUtf8(cp1252ToUtf16(name)) + "'";
}

// The key under which Windows would find a path: upper-cased names.
std::u16string folded(std::string_view utf8Path) {
  std::u16string wide;
  utf8ToUtf16(utf8Path, wide);
  for (char16_t& c : wide) c = upperCaseForNames(c);
  return wide;
}

// Keeps track of the files and folders a plan makes, so that no file lands
// on another file or on a folder.
class Places {
 public:
  // Three clashes are refused: the path is already a file, it is already a folder, or one of its
  // parents is a file. With "a/b" taken, "A/B", "a" and "a/b/c" are all refused, while "a/c" is
  // free because sharing a folder is fine.
  bool free(const std::string& path) const {
    const std::u16string key = folded(path);
    if (files_.count(key) || folders_.count(key)) return false;
    for (size_t slash = key.find(u'/'); slash != std::u16string::npos; slash = key.find(u'/', slash + 1)) {
      if (files_.count(key.substr(0, slash))) return false;
    }
    return true;
  }
  // Records the parents as folders too: "a/b/c" adds "a" and "a/b". It checks nothing itself, so
  // free() has to be asked first.
  void take(const std::string& path) {
    const std::u16string key = folded(path);
    files_.insert(key);
    for (size_t slash = key.find(u'/'); slash != std::u16string::npos; slash = key.find(u'/', slash + 1)) {
      folders_.insert(key.substr(0, slash));
    }
  }

 private:
  std::set<std::u16string> files_;
  std::set<std::u16string> folders_;
};

// Meant for an inspection that is not ok(). The most basic cause is tried first, and the last line
// covers a failure that none of the fields explains.
std::string whyRefused(const Inspection& inspection) {
  if (!inspection.isInstaller) return "not an installer (" + inspection.stop + ")";
  if (inspection.code) {
    return "the installer is damaged: it stops with error code " + std::to_string(inspection.code) + " (" +
           corruptionCodeMeaning(inspection.code) + ")";
  }
  if (!inspection.stop.empty()) return "the installer cannot be read: " + inspection.stop;
  for (const InspectCheck& check : inspection.checks) {
    if (!check.passed) return "the installer is damaged: " + check.what + ": " + check.detail;
  }
  return "the installer did not pass inspection";
}

}  // namespace

std::string unsafeArchiveName(std::string_view name) {
  if (name.empty()) return "the name is empty";
  if (name.front() == '\\' || name.front() == '/') return "the name is an absolute path";
  if (name.find(':') != std::string_view::npos) return "the name holds ':' (a drive letter or a stream)";
  size_t start = 0;
  while (true) {
    // Both separators split the name, since Windows accepts either; looking at one alone would let
    // ".." hide inside a longer part. A name ending in a separator yields an empty last part and
    // is refused by the next check.
    size_t end = name.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    if (part.empty()) return "the name has an empty part (two separators together, or one at the end)";
    if (part == "." || part == "..") return "the name holds '" + std::string(part) + "', which would leave its folder";
    if (part.back() == '.' || part.back() == ' ') return "a part of the name ends in a dot or a space";
    for (char c : part) {
      // The cast matters where char is signed: accented Windows-1252 letters would be negative
      // there and be taken for control characters.
      if (static_cast<unsigned char>(c) < 0x20) return "the name holds a control character";
      if (std::string_view("<>\"|?*").find(c) != std::string_view::npos) {
        return std::string("the name holds '") + c + "', which Windows does not allow in file names";
      }
    }
    if (isDeviceName(part)) return "'" + std::string(part) + "' is a device name on Windows";
    // Success is reported only once the last part has passed, so a bad name at any depth is found.
    if (end == name.size()) return {};
    start = end + 1;
  }
}

ExtractionPlan planExtraction(std::string_view installer) {
  ExtractionPlan plan;
  const Inspection inspection = inspectInstaller(installer);
  if (!inspection.ok()) {
    plan.error = whyRefused(inspection);
    return plan;
  }
  // These two settings are kept in the plan because extraction reads the archive again without
  // repeating the inspection.
  plan.archiveFromFile = inspection.setup.archiveSource != 0;
  plan.compressedBlocks = hasFlag(inspection.setup.setupFlags, SetupFlag::CompressArchive);
  Places places;
  for (size_t i = 0; i < inspection.records.size(); ++i) {
    const InspectedRecord& record = inspection.records[i];
    const String& name = record.fields.name;
    if (const std::string problem = unsafeArchiveName(name); !problem.empty()) {
      // Files planned so far are dropped, so a plan with an error never offers a partial list.
      plan.files.clear();
      plan.error = "file " + std::to_string(i + 1) + " " + quotedName(name) + ": " + problem + "; nothing was written";
      return plan;
    }
    ExtractedFile file;
    file.index = static_cast<int>(i);
    file.name = name;
    file.size = record.size;
    file.path = utf16ToUtf8(cp1252ToUtf16(name));
    for (char& c : file.path) {
      if (c == '\\') c = '/';
    }
    // If record 1 is "a.txt" and record 2 is "A.TXT", the second goes to "#2/A.TXT".
    if (!places.free(file.path)) file.path = "#" + std::to_string(i + 1) + "/" + file.path;
    // The new path needs its own check, because '#' is allowed in record names: with records
    // "#3/a", "a" and "A", the third moves to "#3/A" and meets the first.
    if (!places.free(file.path)) {
      plan.files.clear();
      plan.error = "file " + std::to_string(i + 1) + " " + quotedName(name) +
                   ": no place for it, its name is taken twice over; nothing was written";
      return plan;
    }
    places.take(file.path);
    plan.files.push_back(std::move(file));
  }
  return plan;
}

bool extractInstaller(std::string_view installer, const std::filesystem::path& folder,
                      std::vector<ExtractedFile>& written, std::string& error) {
  // Cleared before anything can fail, so the list describes this call alone.
  written.clear();
  ExtractionPlan plan = planExtraction(installer);
  if (!plan.error.empty()) {
    error = plan.error;
    return false;
  }
  std::error_code ec;
  // symlink_status looks at the link itself, so a symbolic link is refused even when it points to
  // an empty folder.
  if (std::filesystem::exists(std::filesystem::symlink_status(folder, ec))) {
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(folder, ec)) ||
        !std::filesystem::is_empty(folder, ec) || ec) {
      error = "'" + utf8Path(folder) + "' exists and is not an empty folder";
      return false;
    }
  } else if (!std::filesystem::create_directories(folder, ec) || ec) {
    error = "cannot create the folder '" + utf8Path(folder) + "'";
    return false;
  }

  // The archive again, from the same bytes the plan was made from; every
  // block and file checksum is verified while the files are written.
  MemorySource source(installer);
  OpenedPayload payload;
  String archive;
  if (openPayload(source, payload).outcome != PayloadOpen::Opened) {
    error = "the installer changed while it was read";
    return false;
  }
  if (readArchiveBytes(source, payload, plan.archiveFromFile, archive) != 0) {
    error = "the archive cannot be read";
    return false;
  }
  ArchiveReader reader(archive, payload.header.fileSizes, plan.compressedBlocks, /*verifyBlockChecksums=*/true);
  for (const ExtractedFile& file : plan.files) {
    FileRecord record;
    // Records are requested in the order they were planned, with indexes rising from 0 without
    // gaps. A nonzero result is an error code.
    if (const int code = reader.nextRecord(file.index, record)) {
      error = "file " + std::to_string(file.index + 1) + " " + quotedName(file.name) + ": corruption code " +
              std::to_string(code) + " (" + corruptionCodeMeaning(code) + ")";
      return false;
    }
    const std::filesystem::path target = folder / pathFromUtf8(file.path);
    std::filesystem::create_directories(target.parent_path(), ec);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(record.data.data(), static_cast<std::streamsize>(record.data.size()));
    // Closing before the test flushes buffered data, so a late write error also shows in the
    // stream state. The test below then covers creating the folder, opening, writing and closing
    // together.
    out.close();
    if (ec || !out) {
      error = "cannot write '" + utf8Path(target) + "'";
      return false;
    }
    // Added only after the file was written completely; if a later record fails, the list names
    // the files already finished, which stay on disk.
    written.push_back(file);
  }
  // Closing the reader can still report a failure after the last record, so success depends on it
  // as well.
  if (const int code = reader.close()) {
    error = "corruption code " + std::to_string(code) + " (" + corruptionCodeMeaning(code) + ")";
    return false;
  }
  return true;
}

}  // namespace palisade::builder
