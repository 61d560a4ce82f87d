// The builder's inspector over arbitrary files: it must never read outside
// the file, and a file it calls sound must be one the installer accepts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "builder/inspect.h"
#include "payload/codec.h"
#include "payload/payload_reader.h"
#include "fuzz_input.h"

using namespace palisade;

namespace {

// A compressed image may declare gigabytes in a few bytes; that is valid
// (a byte run can really produce them) but more than the fuzzer allows.
constexpr uint32_t kMaxDeclared = 1u << 24;

uint32_t word(std::string_view bytes, size_t at) {
  uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

bool fitsTheFuzzer(std::string_view file) {
  MemorySource source(file);
  OpenedPayload payload;
  if (openPayload(source, payload).outcome != PayloadOpen::Opened) return true;
  String head = payload.setupDataBlock.substr(0, 8);
  mask(head, payload.header.setupDataKey);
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view file(fuzzing::inputText(data, size));
  if (!fitsTheFuzzer(file)) return 0;
  const builder::Inspection inspection = builder::inspectInstaller(file);
  const std::string report = builder::formatInspection(inspection);
  if (report.empty()) std::abort();
  if (inspection.ok() && (inspection.code != 0 || !inspection.isInstaller || !inspection.setupRead)) std::abort();
  if (inspection.code != 0 && report.find("CORRUPT") == std::string::npos) std::abort();
  return 0;
}
