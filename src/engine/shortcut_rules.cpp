/*
 * Works out the details of shortcuts and their companion files as plain computation on text and
 * numbers, without creating or reading a file. The public functions keep no state and do not call
 * one another, so they can be used in any order; the trimming and byte helpers at the top are
 * shared. Results come back as flags, names, paths or byte strings, and linkOutcome adds the log
 * line and the list of items to remove for a link.
 */
#include "engine/shortcut_rules.h"

#include "lib/drives.h"
#include "lib/path.h"

namespace palisade {

namespace {

constexpr std::string_view kWhite = " \t\r\n";

std::string_view trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(kWhite);
  if (first == std::string_view::npos) return std::string_view();
  const size_t last = text.find_last_not_of(kWhite);
  return text.substr(first, last - first + 1);
}

std::string_view leftTrimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(kWhite);
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

uint32_t littleEndian32(std::string_view bytes, size_t offset) {
  uint32_t value = 0;
  // The caller must have checked that four bytes exist at `offset`. Going through uint8_t keeps
  // bytes from 0x80 up from being sign-extended into the higher bits.
  for (size_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[offset + i])) << (8 * i);
  return value;
}

uint16_t littleEndian16(std::string_view bytes, size_t offset) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[offset]) |
                               static_cast<uint16_t>(static_cast<uint8_t>(bytes[offset + 1])) << 8);
}

void appendLittleEndian(String& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Bytes from the start of the bitmap to its rows: the header and the colour
// table (RGBTRIPLEs after a 12-byte core header, RGBQUADs after the others,
// plus the three masks of a 40-byte header with bit fields).
uint64_t rowsOffset(std::string_view dib) {
  // A header that is cut short or of an unsupported size yields the full length, which places the
  // rows at the end of the data.
  if (dib.size() < 4) return dib.size();
  const uint32_t headerSize = littleEndian32(dib, 0);
  if (headerSize == 12) {
    if (dib.size() < 12) return dib.size();
    const uint16_t bitCount = littleEndian16(dib, 10);
    // With 8 bits per pixel this is 12 + 256 * 3 = 780; above 8 bits there is no colour table.
    return 12 + (bitCount <= 8 ? (uint64_t{1} << bitCount) * 3 : 0);
  }
  if (headerSize < 40 || dib.size() < 40) return dib.size();
  const uint16_t bitCount = littleEndian16(dib, 14);
  const uint32_t compression = littleEndian32(dib, 16);
  const uint32_t coloursUsed = littleEndian32(dib, 32);
  uint64_t colours = coloursUsed;
  // Zero colours used stands for a full table at depths up to 8 bits: a 40-byte header with 8 bits
  // gives 40 + 256 * 4 = 1064. The 64-bit type keeps a huge count from wrapping when multiplied.
  if (colours == 0 && bitCount <= 8) colours = uint64_t{1} << bitCount;
  uint64_t offset = uint64_t{headerSize} + colours * 4;
  constexpr uint32_t kBitFields = 3;
  // Larger headers hold the masks within themselves. With a 40-byte header and no colour table the
  // rows start at 40 + 12 = 52.
  if (headerSize == 40 && compression == kBitFields) offset += 12;
  return offset;
}

}  // namespace

int linkShowFlags(uint8_t shortcutMode, uint8_t showMode) {
  int flags = shortcutMode == 1 ? LinkFlag::AllUsers : 0;
  if (showMode == 1) flags |= LinkFlag::Minimized;
  if (showMode == 2) flags |= LinkFlag::Maximized;
  return flags;
}

bool takeTargetFromArguments(String& target, String& arguments) {
  // Only arguments that begin with ~" carry a target: ~"C:\App\run.exe" /x gives the target
  // C:\App\run.exe and the arguments /x. Otherwise both strings stay untouched.
  if (arguments.size() < 2 || arguments[0] != '~' || arguments[1] != '"') return false;
  const std::string_view rest = std::string_view(arguments).substr(2);
  const size_t close = rest.find('"');
  // Without a closing quote everything left is the target, and the arguments become empty.
  const std::string_view token = close == std::string_view::npos ? rest : rest.substr(0, close);
  const std::string_view after = close == std::string_view::npos ? std::string_view() : rest.substr(close + 1);
  // Both new strings are built before either is assigned, because the views still point into
  // `arguments`.
  String newTarget(trimmed(token));
  String newArguments(leftTrimmed(after));
  target = std::move(newTarget);
  arguments = std::move(newArguments);
  return true;
}

String entryWorkingFolder(std::string_view folder) {
  String unquoted;
  for (char c : trimmed(folder))
    if (c != '"') unquoted.push_back(c);
  // Trimmed a second time, since removing the quotes can expose blanks that stood inside them.
  return String(trimmed(unquoted));
}

String linkWorkingFolder(std::string_view folder) {
  std::string_view text = trimmed(folder);
  while (!text.empty() && text.back() == '\\') text.remove_suffix(1);
  String result(text);
  // "C:" alone means the current folder of that drive, so the root gets back the backslash
  // stripped above: "C:\" stays "C:\", while "C:\App\" becomes "C:\App".
  if (result.size() == 2 && result[1] == ':') result += '\\';
  return result;
}

String withLinkSuffix(std::string_view path) {
  String result(path);
  constexpr std::string_view kSuffix = ".LNK";
  // The length test comes first, as the subtraction would wrap for a shorter path.
  if (result.size() >= kSuffix.size() &&
      equalsIgnoreCase(std::string_view(result).substr(result.size() - kSuffix.size()), kSuffix))
    return result;
  result += kSuffix;
  return result;
}

String rootShortcutPath(char driveLetter, std::string_view caption) {
  return format("%c:\\%s.lnk", driveLetter, String(caption).c_str());
}

std::vector<String> documentCopyNames(const std::vector<String>& texts, const char* stem) {
  // Names keep the index of their text, and an empty text keeps an empty name without using up a
  // number: for {"a", "", "b"} the numbers are 1 and 2, at indexes 0 and 2.
  std::vector<String> names(texts.size());
  int number = 0;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (texts[i].empty()) continue;
    ++number;
    if (number == 1 && i + 1 == texts.size())
      names[i] = format("%s.txt", stem);
    else
      names[i] = format("%s%d.txt", stem, number);
  }
  return names;
}

String bitmapFileImage(std::string_view dib) {
  constexpr uint64_t kFileHeader = 14;
  const uint64_t fileSize = kFileHeader + dib.size();
  uint64_t offset = kFileHeader + rowsOffset(dib);
  // The header fields can claim more colours than the data holds; the offset is then held at the
  // end of the file.
  if (offset > fileSize) offset = fileSize;
  String file = "BM";
  appendLittleEndian(file, fileSize, 4);
  appendLittleEndian(file, 0, 4);  // two reserved words
  appendLittleEndian(file, offset, 4);
  file.append(dib);
  return file;
}

bool isRootShortcutDrive(DriveBus bus, uint32_t driveTypeBits, char driveLetter) {
  if (bus == DriveBus::Usb) return true;
  if (bus == DriveBus::Other) return false;
  const char letter = toUpperAscii(driveLetter);
  // Reached for a bus that is neither Usb nor Other: the drive type decides, with the floppy
  // letters A and B left out.
  return (driveTypeBits & DriveBit::Removable) && letter != 'A' && letter != 'B';
}

LinkOutcome linkOutcome(LinkPlace place, std::string_view caption, const String& path, const String& second,
                        bool permanent) {
  const char* label = "";
  switch (place) {
    case LinkPlace::Desktop: label = "Desktop Shortcut"; break;
    case LinkPlace::DesktopFolder: label = "Desktop Folder Shortcut"; break;
    case LinkPlace::StartMenu: label = "Start Menu Shortcut"; break;
    case LinkPlace::Startup: label = "Startup Shortcut"; break;
    case LinkPlace::Folder: label = "Shortcut"; break;
  }
  LinkOutcome outcome;
  outcome.logLine = String(label) + "(" + String(caption) + ") >>> " + path + "\r\n";
  // A permanent link is logged but gets no removal entries.
  if (permanent) return outcome;

  const bool subfolder = caption.find('\\') != std::string_view::npos;
  // A caption such as "Tools\App" puts the link in a folder of its own, which is then listed as
  // well. Without a backslash the link lies directly in the desktop or Programs folder, which must
  // not be listed.
  const bool folders = place == LinkPlace::Folder || (subfolder && place != LinkPlace::Startup);
  std::vector<String> links = {path};
  // `second` counts for start-menu links only, and may be empty; the loops below skip empty paths.
  if (place == LinkPlace::StartMenu) links.push_back(second);
  for (const String& link : links)
    if (!link.empty()) outcome.removals.push_back({link, RemovalKind::File});
  if (folders)
    for (const String& link : links)
      if (!link.empty()) outcome.removals.push_back({folderOf(link), RemovalKind::Folder});
  return outcome;
}

}  // namespace palisade
