// What the targets that read whole installers share: installers that
// declare more decoded bytes than the fuzzer allows are skipped.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "payload/codec.h"
#include "payload/payload_reader.h"

namespace fuzzing {

// A compressed image may declare gigabytes in a few bytes; that is valid
// (a byte run can really produce them) but more than the fuzzer allows.
constexpr uint32_t kMaxDeclared = 1u << 24;

inline uint32_t word(std::string_view bytes, size_t at) {
  uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

inline bool fitsTheFuzzer(std::string_view file) {
  palisade::MemorySource source(file);
  palisade::OpenedPayload payload;
  if (palisade::openPayload(source, payload).outcome != palisade::PayloadOpen::Opened) return true;
  std::string head = payload.setupDataBlock.substr(0, 8);
  palisade::mask(head, payload.header.setupDataKey);
  if (head.size() == 8 && word(head, 4) > kMaxDeclared) return false;
  // Archive blocks, wherever the archive is read from.
  const size_t start = std::min<size_t>(file.size(), size_t(payload.location.rawOffset) +
                                                         size_t(payload.header.archiveOffset()));
  std::string_view archive = file.substr(start);
  size_t at = 0;
  while (at + 16 <= archive.size()) {
    const uint32_t stored = word(archive, at);
    if (stored >= 8 && word(archive, at + 12) > kMaxDeclared) return false;
    if (stored < 1 || stored > archive.size() - at - 8) break;
    at += 8 + stored;
  }
  return true;
}

}  // namespace fuzzing
