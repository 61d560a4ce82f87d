// A whole installer file from arbitrary bytes: the section walk, the payload
// header, the uninstaller image and the archive as the runtime takes them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "payload/archive.h"
#include "payload/payload_reader.h"
#include "payload/pe_image.h"
#include "fuzz_input.h"

using namespace palisade;
using fuzzing::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const String file(fuzzing::inputText(data, size));
  MemorySource source(file);
  OpenedPayload payload;
  PayloadOpenResult opened = openPayload(source, payload);
  if (opened.outcome != PayloadOpen::Opened) {
    check(opened.outcome != PayloadOpen::Corrupt || opened.code != 0);
    return 0;
  }
  const PayloadLocation& location = payload.location;
  const PayloadHeader& header = payload.header;
  check(location.rawOffset > 0 && location.rawOffset <= size);
  check(header.setupDataOffset() + header.setupDataLength <= payload.sectionBytes);
  check(payload.setupDataBlock.size() == size_t(header.setupDataLength));
  check(header.fileSizes.size() == size_t(header.fileCount));

  for (bool cut : {false, true}) {
    UninstallerImage image;
    int code = buildUninstallerImage(source, location, {true, header.executableChecksum, cut}, image);
    if (code == 0 && cut) {
      int64_t after = int64_t{location.rawOffset} + location.rawSize;
      int64_t trailing = after < int64_t(size) ? int64_t(size) - after : 0;
      check(image.size == int64_t{location.rawOffset} + trailing);
      check(image.image.size() == size_t(image.size));
    }
    if (code == 0 && !cut) check(image.size == int64_t(size) && image.image.empty());
  }

  for (bool fromFile : {false, true}) {
    String archive;
    if (readArchiveBytes(source, payload, fromFile, archive) != 0) continue;
    check(archive.size() == size_t(header.archiveLength));
    if (checkArchiveChecksum(archive, header.archiveChecksum) != 0) continue;
    // Blocks are read stored: a compressed block's declared length could ask
    // for more memory than the fuzzer has (the archive fuzzer covers those).
    ArchiveReader reader(archive, header.fileSizes, false, true);
    int code = 0;
    for (int i = 0; i < header.fileCount && code == 0; ++i) {
      FileRecord record;
      code = reader.nextRecord(i, record);
    }
    if (code == 0) reader.close();
  }
  return 0;
}
