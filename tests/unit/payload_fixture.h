// Executables and payloads for the payload tests: a small, well-formed PE
// image with chosen sections, and the little-endian field helpers to read
// and damage it.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "lib/text.h"
#include "payload/payload_source.h"

namespace palisade::testing {

inline uint32_t field(const String& bytes, int64_t offset, int width = 4) {
  uint32_t value = 0;
  for (int i = 0; i < width; ++i)
    value |= uint32_t(uint8_t(bytes.at(size_t(offset + i)))) << (8 * i);
  return value;
}

inline void setField(String& bytes, int64_t offset, uint32_t value, int width = 4) {
  for (int i = 0; i < width; ++i) bytes.at(size_t(offset + i)) = char((value >> (8 * i)) & 0xFF);
}

inline void appendWord(String& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out += char((value >> (8 * i)) & 0xFF);
}

// Bytes that differ from position to position, so that a shifted or dropped
// range shows.
inline String patternBytes(size_t n, uint32_t seed) {
  String out(n, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (auto& c : out) {
    x = x * 1103515245u + 12345u;
    c = char(x >> 16);
  }
  return out;
}

// A file whose reads of [failFrom, failTo) fail, as an unreadable disk
// would make them.
class FailingSource : public ByteSource {
 public:
  FailingSource(const String& bytes, int64_t failFrom, int64_t failTo)
      : inner_(bytes), failFrom_(failFrom), failTo_(failTo) {}
  int64_t size() override { return inner_.size(); }
  bool readAt(int64_t offset, void* buffer, int64_t length) override {
    if (offset < failTo_ && offset + length > failFrom_) return false;
    return inner_.readAt(offset, buffer, length);
  }

 private:
  MemorySource inner_;
  int64_t failFrom_, failTo_;
};

struct FakeSection {
  String name;  // up to 8 bytes
  String data;  // raw data; the raw size is this padded to the file alignment
  uint32_t virtualSize = 0;  // 0: the data size
  uint32_t characteristics = 0x40000040;
};

struct FakeExecutableOptions {
  bool pe32plus = false;
  uint16_t peOffset = 0x80;
  String overlay;                 // bytes after the last section's raw data
  bool symbolTableInOverlay = false;  // PointerToSymbolTable points at the overlay
  uint32_t sizeOfHeaders = 0x400;
};

constexpr uint32_t kFileAlignment = 0x200;
constexpr uint32_t kSectionAlignment = 0x1000;

inline uint32_t alignTo(uint64_t value, uint32_t alignment) {
  return uint32_t((value + alignment - 1) / alignment * alignment);
}

inline int64_t optionalHeaderOf(const String& exe) { return field(exe, 60) + 24; }
inline int64_t sectionTableOf(const String& exe) {
  int64_t pe = field(exe, 60);
  return pe + 24 + field(exe, pe + 20, 2);
}

// A PE image as a linker would lay it out: headers, then each section's raw
// data in table order at file-aligned offsets, virtual addresses one section
// alignment apart.
inline String makeExecutable(const std::vector<FakeSection>& sections,
                             const FakeExecutableOptions& options = {}) {
  const int64_t pe = options.peOffset;
  const uint32_t optionalSize = options.pe32plus ? 240 : 224;
  const int64_t optional = pe + 24;
  const int64_t table = optional + optionalSize;
  String exe(options.sizeOfHeaders, '\0');
  exe[0] = 'M';
  exe[1] = 'Z';
  setField(exe, 60, options.peOffset);
  std::memcpy(exe.data() + pe, "PE\0\0", 4);
  setField(exe, pe + 4, options.pe32plus ? 0x8664 : 0x14C, 2);
  setField(exe, pe + 6, uint32_t(sections.size()), 2);
  setField(exe, pe + 20, optionalSize, 2);
  setField(exe, pe + 22, 0x0102, 2);
  setField(exe, optional, options.pe32plus ? 0x20B : 0x10B, 2);
  setField(exe, optional + 16, 0x1000);  // entry point
  setField(exe, optional + 32, kSectionAlignment);
  setField(exe, optional + 36, kFileAlignment);
  setField(exe, optional + 60, options.sizeOfHeaders);
  setField(exe, optional + 64, 0x1234ABCD);  // an image checksum to be replaced
  setField(exe, optional + 68, 2, 2);        // GUI subsystem
  setField(exe, optional + (options.pe32plus ? 108 : 92), 16);

  uint32_t initialized = 0;
  uint32_t virtualAddress = kSectionAlignment;
  for (size_t i = 0; i < sections.size(); ++i) {
    const FakeSection& s = sections[i];
    int64_t entry = table + 40 * int64_t(i);
    std::memcpy(exe.data() + entry, s.name.data(), std::min<size_t>(8, s.name.size()));
    uint32_t rawSize = alignTo(s.data.size(), kFileAlignment);
    uint32_t virtualSize = s.virtualSize ? s.virtualSize : uint32_t(s.data.size());
    setField(exe, entry + 8, virtualSize);
    setField(exe, entry + 12, virtualAddress);
    setField(exe, entry + 16, rawSize);
    setField(exe, entry + 20, rawSize ? uint32_t(exe.size()) : 0);
    setField(exe, entry + 36, s.characteristics);
    if (s.characteristics & 0x40) initialized += rawSize;
    String raw = s.data;
    raw.resize(rawSize, '\0');
    exe += raw;
    virtualAddress += alignTo(std::max(virtualSize, rawSize), kSectionAlignment);
  }
  setField(exe, optional + 8, initialized);
  setField(exe, optional + 56, virtualAddress);
  if (options.symbolTableInOverlay) setField(exe, pe + 12, uint32_t(exe.size()));
  exe += options.overlay;
  return exe;
}

// The runtime the builder would start from: code, data, read-only data,
// resources, each with recognisable contents.
inline String makeRuntime(const FakeExecutableOptions& options = {}) {
  return makeExecutable({{".text", patternBytes(0x900, 1), 0, 0x60000020},
                         {".data", patternBytes(0x300, 2)},
                         {".rdata", patternBytes(0x280, 3)},
                         {".rsrc", patternBytes(0x500, 4)}},
                        options);
}

}  // namespace palisade::testing
