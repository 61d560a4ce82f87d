// The installer's first pass over its own file, as one portable sequence:
// find the ".setup" section, read and check the payload header, copy the
// setup-data block; later, fetch the archive bytes. The runtime, the
// builder's inspector and the tests all read a payload through these.
#pragma once

#include <cstdint>

#include "lib/text.h"
#include "payload/payload_header.h"
#include "payload/payload_source.h"
#include "payload/pe_image.h"

namespace palisade {

struct OpenedPayload {
  PayloadLocation location;
  // Bytes of the section's raw data that the file holds:
  // min(raw size, file size - raw offset).
  int64_t sectionBytes = 0;
  PayloadHeader header;
  String setupDataBlock;  // as stored: masked and compressed
};

enum class PayloadOpen {
  Opened,
  NotPresent,     // no ".setup" section: the "no installation data" stop
  VersionTooNew,  // the version stop (versionMismatchText)
  Corrupt,        // `code` holds the corruption code
};

struct PayloadOpenResult {
  PayloadOpen outcome = PayloadOpen::Corrupt;
  int code = 0;
};

// Locates the section in `file`, reads the header from the file at the
// section's raw offset (never past the section or the file) and copies the
// setup-data block.
PayloadOpenResult openPayload(ByteSource& file, OpenedPayload& payload);

// How many bytes of the section the loader maps at its address: its raw
// size, bounded by its virtual size and the size of image. Bytes of the raw
// size that the file lacks are mapped as zeros, so this does not depend on
// the file's length.
int64_t mappedSectionBytes(ByteSource& file, const PayloadLocation& location);

// Returned by readArchiveBytes when the file cannot be read: the run ends
// with the fatal stop "Error code 2: failed to read archive data".
constexpr int kArchiveReadFailed = -2;

// The archive bytes as the installer takes them. From the section (archive
// source 0): the bytes available are the payload length minus the archive
// offset, and the payload length must lie inside the section as it is
// loaded (a file cut short reads as zeros where its bytes are missing).
// From the file (any other source): the bytes available run from the
// archive's position to the end of the section (or of the file, when it is
// cut short). Either way they must equal the archive length (46).
// Returns 0, 46 or kArchiveReadFailed. The checksum is not checked here.
int readArchiveBytes(ByteSource& file, const OpenedPayload& payload, bool fromFile, String& archive);

// Where the file-mode archive starts in the file, for the fatal message.
inline int64_t archiveFilePosition(const OpenedPayload& payload) {
  return int64_t{payload.location.rawOffset} + payload.header.archiveOffset();
}

}  // namespace palisade
