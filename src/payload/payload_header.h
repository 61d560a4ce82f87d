// The payload header at the start of the ".setup" section: nine words, one
// size word per file, then the setup-data block and the archive.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "lib/text.h"
#include "payload/payload_source.h"

namespace palisade {

constexpr uint32_t kPayloadMagic = 0xA4F23DE5;
// The version of this installer code, times 100 (26.1). Payloads from the
// same or an older builder are accepted.
constexpr int32_t kInstallerVersion = 2610;
constexpr int32_t kMaxSetupDataLength = 52428799;  // below 0x3200000
constexpr int32_t kMaxFileSize = 0x40000000;
constexpr int64_t kPayloadHeaderWords = 9;
// Byte offset of the executable-checksum word inside the payload.
constexpr int64_t kExecutableChecksumOffset = 16;

struct PayloadHeader {
  uint32_t magic = kPayloadMagic;
  int32_t builderVersion = kInstallerVersion;  // version times 100
  int32_t setupDataLength = 0;
  uint32_t setupDataKey = 0;       // mask key and expected checksum of the setup data
  uint32_t executableChecksum = 0;
  int32_t payloadLength = 0;       // header, setup-data block and archive together
  int32_t fileCount = 0;
  int32_t archiveLength = 0;
  uint32_t archiveChecksum = 0;
  std::vector<int32_t> fileSizes;  // one per file, in archive order

  // Offset of the setup-data block / of the archive from the section start.
  int64_t setupDataOffset() const { return 4 * (kPayloadHeaderWords + fileCount); }
  int64_t archiveOffset() const { return setupDataOffset() + setupDataLength; }
};

struct PayloadHeaderCheck {
  int code = 0;                // corruption code, 0 when the header is sound
  bool versionTooNew = false;  // the version stop applies (code stays 0)
  bool ok() const { return code == 0 && !versionTooNew; }
};

// Reads and checks the header from the section's bytes (`section` covers the
// section's raw data as far as the file holds it). Checks in order: magic
// (20; also when the section is too short for the nine words), version,
// setup-data length (22), payload length (45), file count (27; also when the
// size words would run past the section), archive length (29), each file
// size (28), and finally that the setup-data block lies inside the section
// (22). Stops at the first failure.
PayloadHeaderCheck readPayloadHeader(ByteSource& section, PayloadHeader& header);

// True when a payload of builder version `version` (times 100) is newer than
// this installer and the run must stop with versionMismatchText().
bool builderVersionTooNew(int32_t version);
// The version stop's message for `version`.
String versionMismatchText(int32_t version);

// Copies the setup-data block (still masked and compressed) out of the
// section; false when it cannot be read (code 22).
bool readSetupDataBlock(ByteSource& section, const PayloadHeader& header, String& block);

// Builder side: the header words and the size words (36 + 4 × N bytes). The
// file count is taken from fileSizes.
String writePayloadHeader(const PayloadHeader& header);

// Builder side: fills setupDataLength, fileCount, archiveLength and
// payloadLength of `header` for parts of the given lengths (the file count
// from fileSizes). False (with `error`) when a part is too large for its field.
bool setPayloadLengths(PayloadHeader& header, int64_t setupDataBlockLength, int64_t archiveLength,
                       String& error);

// Builder side: the whole payload: header, setup-data block, archive. Fills
// setupDataLength, fileCount, archiveLength and payloadLength of `header`
// from the parts; the executable checksum is filled in later by
// appendSetupSection(). False (with `error`) when a part is too large for
// its field.
bool writePayload(PayloadHeader& header, std::string_view setupDataBlock, std::string_view archive,
                  String& payload, String& error);

// Builder side: grows the setup-data block of a written payload by `extra`
// zero bytes, moving the archive along and updating the setup-data length
// and the payload length. The block's decompressor stops at its declared
// length, so bytes after the last token change nothing. False (with `error`)
// when the payload's header is not sound or the block would grow too large.
bool padSetupDataBlock(String& payload, int64_t extra, String& error);

}  // namespace palisade
