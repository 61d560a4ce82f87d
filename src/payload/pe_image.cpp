#include "payload/pe_image.h"

#include <algorithm>
#include <cstring>

#include "payload/codec.h"
#include "payload/corrupt.h"
#include "payload/payload_header.h"

namespace palisade {

namespace {

constexpr char kSectionName[] = ".setup";
// Initialized data, readable.
constexpr uint32_t kSetupSectionCharacteristics = 0x40000040;

// Little-endian fields of a byte buffer. Reads outside give 0 and writes
// outside are dropped, so a hostile layout can garble its own image but never
// reach past the buffer.
uint32_t get(const String& bytes, int64_t offset, int width) {
  uint32_t value = 0;
  for (int i = 0; i < width; ++i) {
    int64_t at = offset + i;
    if (at < 0 || at >= static_cast<int64_t>(bytes.size())) return 0;
    value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[static_cast<size_t>(at)])) << (8 * i);
  }
  return value;
}

void put(String& bytes, int64_t offset, int width, uint32_t value) {
  for (int i = 0; i < width; ++i) {
    int64_t at = offset + i;
    if (at >= 0 && at < static_cast<int64_t>(bytes.size()))
      bytes[static_cast<size_t>(at)] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}

bool read16(ByteSource& file, int64_t offset, uint16_t& value) {
  uint8_t b[2];
  if (!file.readAt(offset, b, 2)) return false;
  value = static_cast<uint16_t>(b[0] | (b[1] << 8));
  return true;
}

uint32_t word32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

PayloadSearchResult locatePayload(ByteSource& file, PayloadLocation& location) {
  PayloadSearchResult result;
  location = PayloadLocation();
  uint16_t peOffset = 0;
  if (!read16(file, PeField::PeOffset, peOffset) || peOffset < 64 || peOffset > 4096) {
    result.outcome = PayloadSearch::Corrupt;
    result.code = Corrupt::PeOffset;
    return result;
  }
  uint16_t count = 0;
  if (!read16(file, peOffset + PeField::SectionCount, count) || count < 4 || count > 99) {
    result.outcome = PayloadSearch::Corrupt;
    result.code = Corrupt::SectionCount;
    return result;
  }
  uint16_t optionalSize = 0;
  // A file that ends here has no section table, so nothing is found below.
  read16(file, peOffset + PeField::OptionalHeaderSize, optionalSize);
  int64_t table = peOffset + PeField::OptionalHeader + optionalSize;
  location.peOffset = peOffset;
  location.sectionCount = count;
  location.sectionTable = table;

  for (int i = 0; i < count; ++i) {
    int64_t entry = table + PeField::SectionEntrySize * i;
    char name[9] = {};
    if (!file.readAt(entry, name, 8)) break;
    if (std::strcmp(name, kSectionName) != 0) continue;
    uint8_t fields[40];
    if (!file.readAt(entry, fields, 40)) {
      // The entry is cut off by the end of the file: its data cannot be reached.
      result.outcome = PayloadSearch::Corrupt;
      result.code = Corrupt::SectionRawOffsetUnreachable;
      return result;
    }
    location.sectionIndex = i;
    location.virtualSize = word32(fields + 8);
    location.virtualAddress = word32(fields + 12);
    location.rawSize = word32(fields + 16);
    location.rawOffset = word32(fields + 20);
    if (location.rawOffset == 0) {
      result.outcome = PayloadSearch::Corrupt;
      result.code = Corrupt::SectionRawOffsetZero;
      return result;
    }
    int64_t size = file.size();
    if (size >= 0 && location.rawOffset > size) {
      result.outcome = PayloadSearch::Corrupt;
      result.code = Corrupt::SectionRawOffsetUnreachable;
      return result;
    }
    result.outcome = PayloadSearch::Found;
    return result;
  }
  location.sectionIndex = -1;
  result.outcome = PayloadSearch::NotPresent;
  return result;
}

CertificateEntry certificateEntry(const String& bytes, uint16_t peOffset) {
  CertificateEntry entry;
  const int64_t optional = peOffset + PeField::OptionalHeader;
  const int64_t optionalSize = get(bytes, peOffset + PeField::OptionalHeaderSize, 2);
  const uint32_t magic = get(bytes, optional, 2);
  if (magic != 0x10B && magic != 0x20B) return entry;
  const bool plus = magic == 0x20B;
  const uint32_t directoryCount = get(bytes, optional + (plus ? 108 : 92), 4);
  const int64_t at = optional + (plus ? 112 : 96) + 8 * 4;
  if (directoryCount <= 4 || at + 8 > optional + optionalSize) return entry;
  entry.entryOffset = at;
  entry.offset = get(bytes, at, 4);
  entry.size = get(bytes, at + 4, 4);
  return entry;
}

uint32_t executableChecksum(const String& executablePart, uint16_t peOffset) {
  const int64_t start = peOffset + PeField::ExecutableChecksumStart;
  const int64_t size = static_cast<int64_t>(executablePart.size());
  uint32_t sum = checksum(executablePart, start, size - start);
  // The entry lies a whole number of words after the start (60 bytes in a
  // PE32 header, 76 in a PE32+ one), so counting it as zero takes its two
  // words out of the sum.
  const CertificateEntry certificate = certificateEntry(executablePart, peOffset);
  if (certificate.entryOffset >= start && certificate.entryOffset + 8 <= size &&
      (certificate.entryOffset - start) % 4 == 0)
    sum -= certificate.offset + certificate.size;
  return sum;
}

int buildUninstallerImage(ByteSource& file, const PayloadLocation& location,
                          const UninstallerImageInput& input, UninstallerImage& result) {
  result = UninstallerImage();
  int64_t fileSize = file.size();
  String image(location.rawOffset, '\0');
  if (!file.readAt(0, image.data(), location.rawOffset)) return Corrupt::ExecutableUnreadable;
  if (input.verifyChecksum && executableChecksum(image, location.peOffset) != input.expectedChecksum)
    return Corrupt::ExecutableChecksum;
  if (!input.cutPayload) {
    result.size = fileSize;
    return 0;
  }

  // Whatever follows the section (a symbol table, say) stays.
  int64_t after = static_cast<int64_t>(location.rawOffset) + location.rawSize;
  if (fileSize < 0) return Corrupt::TrailingBytesUnreadable;
  if (after < fileSize) {
    size_t kept = image.size();
    image.resize(kept + static_cast<size_t>(fileSize - after));
    if (!file.readAt(after, image.data() + kept, fileSize - after))
      return Corrupt::TrailingBytesUnreadable;
  }

  // A signature that follows the payload goes, and with it the entry.
  const CertificateEntry certificate = certificateEntry(image, location.peOffset);
  if (certificate.present()) {
    const int64_t from = int64_t{certificate.offset} - after;
    const int64_t to = from + certificate.size;
    const int64_t trailing = fileSize - after;
    if (from >= 0 && to <= trailing)
      image.erase(location.rawOffset + static_cast<size_t>(from), certificate.size);
    put(image, certificate.entryOffset, 4, 0);
    put(image, certificate.entryOffset + 4, 4, 0);
  }

  const int64_t pe = location.peOffset;
  const uint32_t cut = location.rawSize;
  const int count = location.sectionCount;
  put(image, pe + PeField::SectionCount, 2, static_cast<uint32_t>(count - 1));
  put(image, pe + PeField::SizeOfInitializedData, 4,
      get(image, pe + PeField::SizeOfInitializedData, 4) - cut);
  put(image, pe + PeField::SizeOfImage, 4, get(image, pe + PeField::SizeOfImage, 4) - cut);
  // A symbol table that followed the payload has moved up with the rest.
  const uint32_t symbols = get(image, pe + PeField::PointerToSymbols, 4);
  if (symbols != 0 && symbols >= after) put(image, pe + PeField::PointerToSymbols, 4, symbols - cut);

  // The entries after ".setup" move up by one; the last slot takes the bytes
  // that followed the table.
  for (int i = location.sectionIndex; i <= count; ++i) {
    int64_t entry = location.sectionTable + PeField::SectionEntrySize * i;
    for (int b = 0; b < PeField::SectionEntrySize; ++b)
      put(image, entry + b, 1, get(image, entry + PeField::SectionEntrySize + b, 1));
    if (i < count - 1) {
      // Only data that lay after the payload has moved; an entry without raw
      // data (pointer 0) or with data before the payload keeps its pointer.
      uint32_t pointer = get(image, entry + 20, 4);
      if (pointer != 0 && pointer >= after) put(image, entry + 20, 4, pointer - cut);
    }
  }
  result.size = static_cast<int64_t>(image.size());
  result.image = std::move(image);
  return 0;
}

// ------------------------------------------------------------------ builder

namespace {

uint64_t alignUp(uint64_t value, uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

bool powerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

}  // namespace

namespace {
constexpr uint64_t kPayloadPageAlignment = 4096;
}  // namespace

void ImageChecksum::add(int64_t offset, std::string_view bytes) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t n = bytes.size();
  size_t i = 0;
  // A byte at an odd offset is the high half of its word.
  if (n > 0 && (offset & 1)) {
    sum_ += uint64_t(p[0]) << 8;
    i = 1;
  }
  for (; n - i >= 4; i += 4) {
    const uint32_t w = word32(p + i);
    sum_ += (w & 0xFFFF) + (w >> 16);
  }
  for (; i < n; ++i) sum_ += uint64_t(p[i]) << (8 * ((offset + int64_t(i)) & 1));
}

uint32_t ImageChecksum::value(int64_t fileLength) const {
  // Folding the carries at the end gives what folding them after every word
  // gives: the same sum modulo 0xFFFF, and 0 only when every word was 0.
  uint64_t sum = sum_;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint32_t>(sum + uint64_t(fileLength));
}

bool planSetupSection(std::string_view runtime, SetupSectionPlan& plan, String& error) {
  auto fail = [&](const char* reason) {
    error = reason;
    return false;
  };
  auto at = [&](int64_t offset, int width) {
    uint32_t value = 0;
    for (int i = 0; i < width; ++i) {
      const int64_t b = offset + i;
      if (b < 0 || b >= static_cast<int64_t>(runtime.size())) return uint32_t(0);
      value |= uint32_t(static_cast<uint8_t>(runtime[size_t(b)])) << (8 * i);
    }
    return value;
  };
  plan = SetupSectionPlan();
  if (runtime.size() < 64 || at(0, 2) != 0x5A4D) return fail("the runtime is not an executable (no MZ header)");
  const int64_t pe = at(PeField::PeOffset, 4);
  if (pe < 64 || pe > 4096)
    return fail("the runtime's PE header lies outside 64 to 4,096 bytes, where the installer looks for it");
  if (at(pe, 4) != 0x00004550) return fail("the runtime has no PE signature");
  const int count = static_cast<int>(at(pe + PeField::SectionCount, 2));
  const int64_t optional = pe + PeField::OptionalHeader;
  const int64_t optionalSize = at(pe + PeField::OptionalHeaderSize, 2);
  const uint32_t magic = at(optional, 2);
  if (magic != 0x10B && magic != 0x20B) return fail("the runtime's optional header is neither PE32 nor PE32+");
  if (count + 1 < 4 || count + 1 > 99)
    return fail("the installer would have a section count outside 4 to 99");
  const uint32_t sectionAlignment = at(optional + 32, 4);
  const uint32_t fileAlignment = at(optional + 36, 4);
  if (!powerOfTwo(sectionAlignment) || !powerOfTwo(fileAlignment))
    return fail("the runtime's section or file alignment is not a power of two");
  const uint32_t sizeOfHeaders = at(optional + 60, 4);
  const int64_t table = optional + optionalSize;

  uint64_t rawEnd = sizeOfHeaders;
  uint64_t firstRaw = UINT64_MAX;
  uint64_t virtualEnd = at(pe + PeField::SizeOfImage, 4);
  for (int i = 0; i < count; ++i) {
    int64_t entry = table + PeField::SectionEntrySize * i;
    if (entry + PeField::SectionEntrySize > static_cast<int64_t>(runtime.size()))
      return fail("the runtime's section table runs past its end");
    // Names are compared as the installer reads them: up to the first 0 byte.
    if (std::strncmp(runtime.data() + entry, kSectionName, 8) == 0)
      return fail("the runtime already has a .setup section");
    uint32_t virtualSize = at(entry + 8, 4);
    uint32_t virtualAddress = at(entry + 12, 4);
    uint32_t rawSize = at(entry + 16, 4);
    uint32_t rawPointer = at(entry + 20, 4);
    virtualEnd = std::max<uint64_t>(virtualEnd, uint64_t{virtualAddress} + std::max(virtualSize, rawSize));
    if (rawPointer != 0 && rawSize != 0) {
      rawEnd = std::max<uint64_t>(rawEnd, uint64_t{rawPointer} + rawSize);
      firstRaw = std::min<uint64_t>(firstRaw, rawPointer);
    }
  }
  const int64_t newEntry = table + PeField::SectionEntrySize * count;
  if (static_cast<uint64_t>(newEntry + PeField::SectionEntrySize) > std::min<uint64_t>(sizeOfHeaders, firstRaw))
    return fail("the runtime's headers have no room for another section entry");
  if (rawEnd > runtime.size()) return fail("the runtime is shorter than its sections say");
  plan.peOffset = pe;
  plan.optionalMagic = magic;
  plan.optionalSize = optionalSize;
  plan.sectionCount = count;
  plan.runtimeRawEnd = rawEnd;
  plan.virtualEnd = virtualEnd;
  plan.fileAlignment = fileAlignment;
  plan.sectionAlignment = sectionAlignment;
  // The section's raw data is padded to both alignments, so that cutting it
  // out again takes exactly what adding it put into the size of image and of
  // initialized data.
  plan.alignment = std::max(fileAlignment, sectionAlignment);
  // The section starts on a page boundary of the file, so that the loader
  // can map it instead of reading it in: an installer that reads its archive
  // from the file then never has the archive's pages in memory.
  plan.payloadOffset = static_cast<int64_t>(alignUp(rawEnd, std::max<uint64_t>(fileAlignment, kPayloadPageAlignment)));
  return true;
}

bool setupSectionParts(std::string_view runtime, const SetupSectionPlan& plan, uint64_t rawSize, String& head,
                       String& tail, String& error) {
  const int64_t pe = plan.peOffset;
  const uint64_t rawEnd = plan.runtimeRawEnd;
  const uint64_t newRaw = static_cast<uint64_t>(plan.payloadOffset);
  const uint64_t newVirtual = alignUp(plan.virtualEnd, plan.sectionAlignment);
  const uint64_t shift = newRaw - rawEnd + rawSize;
  if (rawSize % plan.alignment != 0 || rawEnd > runtime.size()) {
    error = "the section does not fit the runtime's plan";
    return false;
  }
  if (newRaw + rawSize + (runtime.size() - rawEnd) > UINT32_MAX || newVirtual + rawSize > UINT32_MAX) {
    error = "the installer would exceed 4 GiB";
    return false;
  }
  String out(runtime.substr(0, size_t(rawEnd)));
  out.resize(newRaw, '\0');
  put(out, pe + PeField::SectionCount, 2, static_cast<uint32_t>(plan.sectionCount + 1));
  put(out, pe + PeField::SizeOfImage, 4, static_cast<uint32_t>(newVirtual + rawSize));
  put(out, pe + PeField::SizeOfInitializedData, 4,
      get(out, pe + PeField::SizeOfInitializedData, 4) + static_cast<uint32_t>(rawSize));
  String entry(static_cast<size_t>(PeField::SectionEntrySize), '\0');
  std::memcpy(entry.data(), kSectionName, sizeof kSectionName - 1);
  put(entry, 8, 4, static_cast<uint32_t>(rawSize));
  put(entry, 12, 4, static_cast<uint32_t>(newVirtual));
  put(entry, 16, 4, static_cast<uint32_t>(rawSize));
  put(entry, 20, 4, static_cast<uint32_t>(newRaw));
  put(entry, 36, 4, kSetupSectionCharacteristics);
  const int64_t optional = pe + PeField::OptionalHeader;
  const int64_t newEntry = optional + plan.optionalSize + PeField::SectionEntrySize * plan.sectionCount;
  out.replace(static_cast<size_t>(newEntry), entry.size(), entry);

  // Whatever followed the last section now follows the payload: move the
  // pointers to it (COFF symbol table, certificate table) along.
  uint32_t symbols = get(out, pe + PeField::PointerToSymbols, 4);
  if (symbols != 0 && symbols >= rawEnd)
    put(out, pe + PeField::PointerToSymbols, 4, static_cast<uint32_t>(symbols + shift));
  const bool plus = plan.optionalMagic == 0x20B;
  const int64_t directories = optional + (plus ? 112 : 96);
  const uint32_t directoryCount = get(out, optional + (plus ? 108 : 92), 4);
  const int64_t certificate = directories + 8 * 4;
  if (directoryCount > 4 && certificate + 8 <= optional + plan.optionalSize) {
    uint32_t offset = get(out, certificate, 4);
    if (offset != 0 && offset >= rawEnd) put(out, certificate, 4, static_cast<uint32_t>(offset + shift));
  }
  put(out, pe + PeField::ImageChecksum, 4, 0);
  head = std::move(out);
  tail = String(runtime.substr(size_t(rawEnd)));
  return true;
}

bool appendSetupSection(std::string_view runtime, std::string_view payload, String& installer,
                        String& error) {
  SetupSectionPlan plan;
  if (!planSetupSection(runtime, plan, error)) return false;
  // The padding goes into the setup-data block rather than after the
  // archive: the archive must end where the section (and, without a
  // trailer, the file) ends, since reading it from the file counts the bytes
  // up to the end of the file.
  String padded(payload);
  const uint64_t rawSize = alignUp(padded.size(), plan.alignment);
  if (!padSetupDataBlock(padded, static_cast<int64_t>(rawSize - padded.size()), error)) return false;
  String head, tail;
  if (!setupSectionParts(runtime, plan, rawSize, head, tail, error)) return false;
  const uint32_t executable = executableChecksum(head, static_cast<uint16_t>(plan.peOffset));
  String out = std::move(head);
  const size_t payloadStart = out.size();
  out.append(padded);
  put(out, static_cast<int64_t>(payloadStart) + kExecutableChecksumOffset, 4, executable);
  out.append(tail);
  ImageChecksum sum;
  sum.add(0, out);
  put(out, plan.peOffset + PeField::ImageChecksum, 4, sum.value(static_cast<int64_t>(out.size())));
  installer = std::move(out);
  return true;
}

}  // namespace palisade
