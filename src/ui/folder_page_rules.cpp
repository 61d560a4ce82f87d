/*
 * Judges folder texts by drive facts and rules that the caller hands in, without touching the disk
 * or keeping state. A typed folder is trimmed first, then passed to checkDestination together with
 * the sum from requiredSpace. The remaining functions vet start-menu names, shorten browser
 * answers and fill message texts.
 */
#include "ui/folder_page_rules.h"

#include "lib/drives.h"
#include "lib/path.h"

namespace palisade {

namespace {

bool isTrimmable(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

// Takes off one backslash at most, so that "C:\Tools\" and "C:\Tools" compare equal.
std::string_view withoutTrailingBackslash(std::string_view path) {
  if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  return path;
}

}  // namespace

int64_t requiredSpace(const SetupState& setup, int64_t clusterSize) {
  if (clusterSize <= 0) clusterSize = kUnknownClusterSize;
  int64_t total = setup.uninstallerSize + setup.setup.extraSpace;
  for (int32_t size : setup.fileSizes) {
    if (size <= 0) continue;
    // Rounds up to whole clusters: 5000 bytes with 4096-byte clusters give 9095 / 4096 = 2
    // clusters, or 8192. Widening to 64 bits first keeps the addition from overflowing.
    total += (int64_t{size} + clusterSize - 1) / clusterSize * clusterSize;
  }
  return total;
}

String trimFolderText(std::string_view text) {
  while (!text.empty() && isTrimmable(text.front())) text.remove_prefix(1);
  while (!text.empty() && isTrimmable(text.back())) text.remove_suffix(1);
  return String(text);
}

DestinationCheck checkDestination(std::string_view folder, const DestinationRules& rules, const DriveFacts& drive,
                                  int64_t required) {
  if (folder.empty()) return DestinationCheck::Empty;
  if (!isValidPath(folder) || !isAbsolutePath(folder)) return DestinationCheck::Invalid;
  const bool hasDrive = driveOf(folder) != 0;
  if (hasDrive && !drive.exists) return DestinationCheck::NoDrive;
  if (rules.noNetwork) {
    // The UTF-8 form has one character before the path, which would hide the leading backslashes
    // of a network folder.
    const std::string_view plain = isUtf8Path(folder) ? folder.substr(1) : folder;
    if (plain.substr(0, 2) == "\\\\" || (hasDrive && (drive.typeBits & DriveBit::Network)))
      return DestinationCheck::Network;
  }
  if (folder.size() <= 3) return DestinationCheck::Root;
  if (!rules.programFiles.empty() &&
      equalsIgnoreCase(withoutTrailingBackslash(folder), withoutTrailingBackslash(rules.programFiles)))
    return DestinationCheck::ProgramFiles;
  // A folder without a drive letter, such as a permitted network path, skips the volume and space
  // checks and passes.
  if (hasDrive) {
    if (!drive.volumeRead || (drive.fileSystemFlags & kReadOnlyVolume)) return DestinationCheck::Unusable;
    if (rules.noRemovable && (drive.typeBits & (DriveBit::Removable | DriveBit::CdRom)))
      return DestinationCheck::Unusable;
    // A free space that cannot be read (-1) is smaller than any need.
    if (drive.freeBytes < required) return DestinationCheck::LowSpace;
  }
  return DestinationCheck::Passed;
}

bool isStartMenuNameAllowed(std::string_view name) {
  if (name.find_first_of("/\"<>|*?:;") != std::string_view::npos) return false;
  if (!name.empty() && name.front() == '\\') return false;
  return name.find("\\\\") == std::string_view::npos;
}

String relativeToRoot(std::string_view path, std::string_view root) {
  // An empty root would match every path, so the path is then returned whole.
  root = withoutTrailingBackslash(root);
  if (root.empty() || path.size() < root.size() || !equalsIgnoreCase(path.substr(0, root.size()), root))
    return String(path);
  std::string_view rest = path.substr(root.size());
  if (rest.empty()) return String();
  if (rest.front() != '\\') return String(path);  // "C:\Programs2" does not lie in "C:\Programs"
  return String(rest.substr(1));
}

String fillMessage(std::string_view messageTemplate, std::initializer_list<MessageArgument> arguments) {
  String out;
  const MessageArgument* next = arguments.begin();
  for (size_t i = 0; i < messageTemplate.size(); ++i) {
    const char c = messageTemplate[i];
    // A '%' at the very end has no conversion after it and is copied.
    if (c != '%' || i + 1 >= messageTemplate.size()) {
      out += c;
      continue;
    }
    const char conversion = messageTemplate[i + 1];
    if (conversion == '%') {
      out += '%';
      ++i;
    } else if (next != arguments.end() && conversion == next->conversion) {
      // Inserted text is not scanned again, so a '%' inside an argument stays as it is.
      out += next->text;
      ++next;
      ++i;
    } else {
      // Copies just the '%' and keeps the argument for later: "%d of %s" with "A" gives "%d of A".
      out += c;
    }
  }
  return out;
}

}  // namespace palisade
