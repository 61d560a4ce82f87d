/*
 * Opens a payload in stages and later fetches its archive. openPayload fills an OpenedPayload step
 * by step (location, bytes present in the file, checked header, setup-data block) and stops at the
 * first stage that fails. readArchiveBytes builds on those fields, so it needs a payload that has
 * been opened; it takes the archive either from the section as it would be mapped or from the raw
 * file.
 */
#include "payload/payload_reader.h"

#include <algorithm>

#include "payload/archive.h"
#include "payload/corrupt.h"

namespace palisade {

PayloadOpenResult openPayload(ByteSource& file, OpenedPayload& payload) {
  PayloadOpenResult result;
  payload = OpenedPayload();
  PayloadSearchResult search = locatePayload(file, payload.location);
  if (search.outcome == PayloadSearch::NotPresent) {
    result.outcome = PayloadOpen::NotPresent;
    return result;
  }
  if (search.outcome == PayloadSearch::Corrupt) {
    result.code = search.code;
    return result;
  }
  const PayloadLocation& location = payload.location;
  int64_t fileSize = file.size();
  payload.sectionBytes = location.rawSize;
  // A raw size of 1000 at offset 4096 in a file of 4596 bytes leaves 500. When the file size is
  // unknown the raw size stands, and the reads themselves show whether the bytes are there.
  if (fileSize >= 0)
    payload.sectionBytes = std::min<int64_t>(location.rawSize, fileSize - location.rawOffset);
  WindowSource section(file, location.rawOffset, payload.sectionBytes);
  PayloadHeaderCheck check = readPayloadHeader(section, payload.header);
  if (check.versionTooNew) {
    result.outcome = PayloadOpen::VersionTooNew;
    return result;
  }
  if (check.code != 0) {
    result.code = check.code;
    return result;
  }
  if (!readSetupDataBlock(section, payload.header, payload.setupDataBlock)) {
    result.code = Corrupt::SetupDataLength;
    return result;
  }
  result.outcome = PayloadOpen::Opened;
  return result;
}

int64_t mappedSectionBytes(ByteSource& file, const PayloadLocation& location) {
  uint8_t word[4] = {};
  file.readAt(int64_t{location.peOffset} + PeField::SizeOfImage, word, 4);
  // The top byte is widened before the shift, so that a size of 2 GiB or more stays positive.
  const int64_t imageSize = word[0] | (word[1] << 8) | (word[2] << 16) | (int64_t{word[3]} << 24);
  const int64_t mapped = location.virtualSize ? location.virtualSize : location.rawSize;
  const int64_t bytes = std::min<int64_t>({int64_t{location.rawSize}, mapped, imageSize - location.virtualAddress});
  return std::max<int64_t>(bytes, 0);
}

int readArchiveBytes(ByteSource& file, const OpenedPayload& payload, bool fromFile, String& archive) {
  const PayloadHeader& header = payload.header;
  archive.clear();
  if (!fromFile) {
    const int64_t mapped = mappedSectionBytes(file, payload.location);
    const int64_t available = imageArchiveBytesAvailable(header.payloadLength, header.archiveOffset(), mapped);
    if (int code = checkArchiveSize(available, header.archiveLength)) return code;
    // What the file lacks of the section reads as the zeros the loader
    // maps in its place.
    archive.assign(static_cast<size_t>(header.archiveLength), '\0');
    // With 900 section bytes present, an archive offset of 600 and an archive length of 400, 300
    // bytes are read and the last 100 stay zero.
    const int64_t present =
        std::clamp<int64_t>(payload.sectionBytes - header.archiveOffset(), 0, header.archiveLength);
    WindowSource section(file, payload.location.rawOffset, payload.sectionBytes);
    if (!section.readAt(header.archiveOffset(), archive.data(), present)) return Corrupt::ArchiveSize;
    return 0;
  }
  const int64_t position = archiveFilePosition(payload);
  const int64_t sectionEnd = int64_t{payload.location.rawOffset} + payload.location.rawSize;
  if (int code = checkArchiveSize(fileArchiveBytesAvailable(file.size(), sectionEnd, position), header.archiveLength))
    return code;
  archive.resize(static_cast<size_t>(header.archiveLength));
  if (!file.readAt(position, archive.data(), header.archiveLength)) {
    archive.clear();
    return kArchiveReadFailed;
  }
  return 0;
}

}  // namespace palisade
