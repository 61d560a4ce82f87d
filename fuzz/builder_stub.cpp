// The builder's section append over an arbitrary runtime executable (the
// publisher names it with --stub): no fault, and every installer it agrees to
// write is one the runtime opens, with the payload that went in, and whose
// uninstaller image can be cut from it.
#include <cstddef>
#include <cstdint>

#include "payload/archive.h"
#include "payload/payload_header.h"
#include "payload/payload_reader.h"
#include "payload/pe_image.h"
#include "fuzz_input.h"

using namespace palisade;
using fuzzing::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view runtime = fuzzing::inputText(data, size);
  SetupSectionPlan plan;
  String error;
  if (!planSetupSection(runtime, plan, error)) return 0;
  check(plan.payloadOffset >= int64_t(plan.runtimeRawEnd));
  // Alignments near 4 GiB would ask for more memory than the fuzzer has.
  if (plan.alignment > (1u << 20) || plan.payloadOffset > (int64_t{16} << 20)) return 0;

  ArchiveWriter writer({false, 1, 64});
  check(writer.add([] {
    FileRecord record;
    record.name = "a.txt";
    return record;
  }(), "alpha", error));
  ArchiveImage archive;
  check(writer.finish(archive, error));
  PayloadHeader header;
  header.archiveChecksum = archive.checksum;
  header.fileSizes = archive.fileSizes;
  String payload;
  check(writePayload(header, "setup data", archive.bytes, payload, error));

  String installer;
  if (!appendSetupSection(runtime, payload, installer, error)) return 0;
  MemorySource source(installer);
  OpenedPayload opened;
  const PayloadOpenResult result = openPayload(source, opened);
  check(result.outcome == PayloadOpen::Opened);
  check(int64_t{opened.location.rawOffset} == plan.payloadOffset);
  check(opened.header.fileSizes == archive.fileSizes);
  for (bool fromFile : {false, true}) {
    String bytes;
    check(readArchiveBytes(source, opened, fromFile, bytes) == 0 && bytes == archive.bytes);
  }
  UninstallerImage image;
  check(buildUninstallerImage(source, opened.location, {true, opened.header.executableChecksum, true}, image) == 0);
  return 0;
}
