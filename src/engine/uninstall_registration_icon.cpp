// The uninstaller's icon resources from an .ico file. An .ico file is a
// directory (reserved 0, type 1, count, then 16 bytes per image: width,
// height, colour count, reserved, planes, bits per pixel, byte count, file
// offset) followed by the images. The group resource repeats the directory
// with 14-byte entries: the first 12 bytes of each and the image's resource
// number in place of the file offset.
#include "engine/uninstall_registration.h"

namespace palisade {

namespace {

constexpr size_t kDirectoryHeader = 6;
constexpr size_t kFileEntry = 16;
constexpr size_t kEntryCommon = 12;
constexpr uint16_t kIconType = 1;

uint32_t read16(std::string_view bytes, size_t at) {
  return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8;
}
uint32_t read32(std::string_view bytes, size_t at) { return read16(bytes, at) | read16(bytes, at + 2) << 16; }
void append16(String& out, uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

}  // namespace

bool iconResourcesFromIco(std::string_view ico, IconResources& resources) {
  resources = IconResources();
  if (ico.size() < kDirectoryHeader || read16(ico, 2) != kIconType) return false;
  const size_t count = read16(ico, 4);
  if (count == 0 || ico.size() < kDirectoryHeader + count * kFileEntry) return false;
  String group = String(ico.substr(0, kDirectoryHeader));
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = kDirectoryHeader + i * kFileEntry;
    const uint64_t length = read32(ico, entry + 8);
    const uint64_t offset = read32(ico, entry + 12);
    if (length == 0 || offset + length > ico.size()) {
      resources = IconResources();
      return false;
    }
    resources.images.emplace_back(ico.substr(size_t(offset), size_t(length)));
    group.append(ico.substr(entry, kEntryCommon));
    append16(group, uint32_t(i + 1));
  }
  resources.groupDirectory = std::move(group);
  return true;
}

}  // namespace palisade
