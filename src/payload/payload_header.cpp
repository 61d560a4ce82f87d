/*
 * Converts the payload header between its stored words and a PayloadHeader, in both directions.
 * Reading takes the nine fixed words first, checks them, and only then lets the file count size
 * the read of the size words. Writing starts with setPayloadLengths, which settles the length
 * fields; writePayloadHeader then emits the words in the order parsePayloadHeader reads them, and
 * writePayload adds the two blocks behind them. padSetupDataBlock uses both halves: it parses a
 * finished payload, grows it and rewrites its header in place.
 */
#include "payload/payload_header.h"

#include <limits>

#include "payload/corrupt.h"
#include "payload/payload_cursor.h"

namespace palisade {

namespace {

// Low byte first, the order PayloadCursor::nextWord expects: 0x01020304 goes out as 04 03 02 01.
void appendWord(String& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

// 2612 gives a difference of about 0.02 and is too new; 2610 gives about 0, and older versions a
// negative one.
bool builderVersionTooNew(int32_t version) {
  // Computed in double precision exactly like this so that 2611 (26.11, a
  // hair below 26.1 + 0.01 in binary) still passes.
  return version * 0.01 - 26.1 > 0.01;
}

String versionMismatchText(int32_t version) {
  return format(
      "The installer version (%.1f) does not match the version of %s (%.1f).  Close all "
      "applications and reinstall %s.",
      26.1, "Palisade Setup", version * 0.01, "Palisade Setup");
}

namespace {

// On a failure `header` keeps the words read so far. The version stop relies on this: its message
// is built from header.builderVersion after the check has failed.
PayloadHeaderCheck parsePayloadHeader(ByteSource& section, PayloadHeader& header, bool checkVersion) {
  PayloadHeaderCheck result;
  int64_t sectionSize = section.size();
  String words(static_cast<size_t>(4 * kPayloadHeaderWords), '\0');
  if (!section.readAt(0, words.data(), static_cast<int64_t>(words.size()))) {
    // Too short to hold a header at all: not a payload.
    result.code = Corrupt::PayloadMagic;
    return result;
  }
  // The buffer holds exactly nine words, so none of these reads can run out and their results are
  // not tested. Their order is the stored layout; executableChecksum, for one, is the fifth word
  // and so lies at byte 16, which kExecutableChecksumOffset must match.
  PayloadCursor cursor(words);
  cursor.nextWord(header.magic);
  cursor.nextInt(header.builderVersion);
  cursor.nextInt(header.setupDataLength);
  cursor.nextWord(header.setupDataKey);
  cursor.nextWord(header.executableChecksum);
  cursor.nextInt(header.payloadLength);
  cursor.nextInt(header.fileCount);
  cursor.nextInt(header.archiveLength);
  cursor.nextWord(header.archiveChecksum);
  header.fileSizes.clear();

  if (header.magic != kPayloadMagic) {
    result.code = Corrupt::PayloadMagic;
    return result;
  }
  if (checkVersion && builderVersionTooNew(header.builderVersion)) {
    result.versionTooNew = true;
    return result;
  }
  if (header.setupDataLength < 1 || header.setupDataLength > kMaxSetupDataLength) {
    result.code = Corrupt::SetupDataLength;
    return result;
  }
  if (header.payloadLength < 0) {
    result.code = Corrupt::PayloadLength;
    return result;
  }
  // The size words must lie inside the section: a count that claims more is
  // as wrong as a negative one.
  if (header.fileCount < 0 || header.setupDataOffset() > sectionSize) {
    result.code = Corrupt::FileCount;
    return result;
  }
  if (header.archiveLength < 0) {
    result.code = Corrupt::ArchiveLength;
    return result;
  }
  // The file count has been held against the section size above, so this buffer cannot be larger
  // than the section. Three files, for example, take 12 bytes, read from offset 36.
  String sizes(static_cast<size_t>(4 * static_cast<int64_t>(header.fileCount)), '\0');
  if (!section.readAt(4 * kPayloadHeaderWords, sizes.data(), static_cast<int64_t>(sizes.size()))) {
    result.code = Corrupt::FileCount;
    return result;
  }
  PayloadCursor sizeCursor(sizes);
  header.fileSizes.reserve(static_cast<size_t>(header.fileCount));
  for (int32_t i = 0; i < header.fileCount; ++i) {
    int32_t size = 0;
    sizeCursor.nextInt(size);
    if (size < 0 || size > kMaxFileSize) {
      result.code = Corrupt::FileSize;
      return result;
    }
    header.fileSizes.push_back(size);
  }
  // The setup-data block must be there to be copied.
  if (header.archiveOffset() > sectionSize) {
    result.code = Corrupt::SetupDataLength;
    return result;
  }
  // Only the setup-data block has been held against the section. Whether the archive is complete
  // is settled in readArchiveBytes, because that depends on where the archive is taken from.
  return result;
}

}  // namespace

PayloadHeaderCheck readPayloadHeader(ByteSource& section, PayloadHeader& header) {
  return parsePayloadHeader(section, header, true);
}

bool readSetupDataBlock(ByteSource& section, const PayloadHeader& header, String& block) {
  // The length sizes the allocation below, so it is tested here as well, whatever the caller did
  // with `header`. A bad length leaves `block` as it was; a failed read empties it.
  if (header.setupDataLength < 1 || header.setupDataLength > kMaxSetupDataLength) return false;
  block.assign(static_cast<size_t>(header.setupDataLength), '\0');
  if (section.readAt(header.setupDataOffset(), block.data(), header.setupDataLength)) return true;
  block.clear();
  return false;
}

String writePayloadHeader(const PayloadHeader& header) {
  String out;
  out.reserve(static_cast<size_t>(4 * (kPayloadHeaderWords + header.fileSizes.size())));
  appendWord(out, header.magic);
  appendWord(out, static_cast<uint32_t>(header.builderVersion));
  appendWord(out, static_cast<uint32_t>(header.setupDataLength));
  appendWord(out, header.setupDataKey);
  appendWord(out, header.executableChecksum);
  appendWord(out, static_cast<uint32_t>(header.payloadLength));
  appendWord(out, static_cast<uint32_t>(header.fileSizes.size()));
  appendWord(out, static_cast<uint32_t>(header.archiveLength));
  appendWord(out, header.archiveChecksum);
  for (int32_t size : header.fileSizes) appendWord(out, static_cast<uint32_t>(size));
  return out;
}

bool setPayloadLengths(PayloadHeader& header, int64_t setupDataBlockLength, int64_t archiveLength,
                       String& error) {
  constexpr int64_t kMaxField = std::numeric_limits<int32_t>::max();
  if (setupDataBlockLength < 1 || setupDataBlockLength > kMaxSetupDataLength) {
    error = format("the setup-data block has %lld bytes; it must have 1 to %d",
                   static_cast<long long>(setupDataBlockLength), kMaxSetupDataLength);
    return false;
  }
  for (int32_t size : header.fileSizes) {
    if (size < 0 || size > kMaxFileSize) {
      error = format("a file of %d bytes is outside 0 to %d bytes", size, kMaxFileSize);
      return false;
    }
  }
  // Two files, a 100-byte block and a 1000-byte archive give 44 + 100 + 1000 = 1144 bytes. The sum
  // is made in 64 bits, so that a total too large for the int32_t field is seen as such by the
  // test below.
  int64_t headerBytes = 4 * (kPayloadHeaderWords + static_cast<int64_t>(header.fileSizes.size()));
  int64_t total = headerBytes + setupDataBlockLength + archiveLength;
  if (archiveLength < 0 || total > kMaxField) {
    error = format("the payload would have %lld bytes; at most %lld fit", static_cast<long long>(total),
                   static_cast<long long>(kMaxField));
    return false;
  }
  // The fields are set only after every check has passed, so a refused call leaves `header`
  // unchanged. The bound on the total also covers its parts, which makes these casts exact.
  header.setupDataLength = static_cast<int32_t>(setupDataBlockLength);
  header.fileCount = static_cast<int32_t>(header.fileSizes.size());
  header.archiveLength = static_cast<int32_t>(archiveLength);
  header.payloadLength = static_cast<int32_t>(total);
  return true;
}

bool writePayload(PayloadHeader& header, std::string_view setupDataBlock, std::string_view archive,
                  String& payload, String& error) {
  if (!setPayloadLengths(header, static_cast<int64_t>(setupDataBlock.size()), static_cast<int64_t>(archive.size()),
                         error))
    return false;
  // The lengths must be settled before this line, since they are copied into the header words
  // here. Magic, version, key and checksums go out as the caller set them.
  payload = writePayloadHeader(header);
  payload.reserve(static_cast<size_t>(header.payloadLength));
  payload.append(setupDataBlock);
  payload.append(archive);
  return true;
}

bool padSetupDataBlock(String& payload, int64_t extra, String& error) {
  // `source` only views `payload`, so it must not be read after the insert below, which may move
  // the string's storage.
  MemorySource source(payload);
  PayloadHeader header;
  // Any builder version may be written; the installer judges it.
  if (extra < 0 || !parsePayloadHeader(source, header, false).ok() ||
      header.payloadLength != static_cast<int64_t>(payload.size())) {
    error = "the payload's header is not sound";
    return false;
  }
  if (extra == 0) return true;
  if (header.setupDataLength + extra > kMaxSetupDataLength ||
      header.payloadLength + extra > std::numeric_limits<int32_t>::max()) {
    error = "the setup-data block cannot be padded to the section alignment";
    return false;
  }
  // The zeros go in where the block ends, so archiveOffset() has to be taken before
  // setupDataLength grows. With one file, a 100-byte block and 12 extra bytes they go in at 140,
  // and the archive then starts at 152.
  payload.insert(static_cast<size_t>(header.archiveOffset()), static_cast<size_t>(extra), '\0');
  header.setupDataLength += static_cast<int32_t>(extra);
  header.payloadLength += static_cast<int32_t>(extra);
  String rewritten = writePayloadHeader(header);
  // The number of files has not changed, so the new header is as long as the old one and
  // overwrites it without shifting the blocks.
  payload.replace(0, rewritten.size(), rewritten);
  return true;
}

}  // namespace palisade
