#include "payload/archive.h"

#include <algorithm>

#include "payload/codec.h"
#include "payload/corrupt.h"
#include "payload/payload_cursor.h"
#include "payload/payload_header.h"

namespace palisade {

namespace {

int32_t readInt(const char* p) {
  const auto* b = reinterpret_cast<const uint8_t*>(p);
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                              (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
}

// A block header is the stored length and the checksum.
constexpr int64_t kBlockHeader = 8;

}  // namespace

int checkArchiveSize(int64_t bytesAvailable, int64_t archiveLength) {
  return bytesAvailable == archiveLength ? 0 : Corrupt::ArchiveSize;
}

int checkArchiveChecksum(std::string_view archive, uint32_t expected) {
  return checksum(archive.data(), static_cast<int64_t>(archive.size())) == expected
             ? 0
             : Corrupt::ArchiveChecksum;
}

int64_t imageArchiveBytesAvailable(int64_t payloadLength, int64_t archiveOffset,
                                   int64_t sectionBytes) {
  // The loaded section is all there is to read in place; a payload length
  // beyond it would send the reader past the section.
  if (payloadLength > sectionBytes) return -1;
  return payloadLength - archiveOffset;
}

int64_t fileArchiveBytesAvailable(int64_t fileSize, int64_t sectionEnd, int64_t position) {
  return std::min(fileSize, sectionEnd) - position;
}

int archiveProgress(int index, int fileCount) {
  if (fileCount <= 0) return 28;
  return 28 + static_cast<int>(static_cast<int64_t>(index) * 62 / fileCount);
}

ArchiveReader::ArchiveReader(std::string_view archive, std::vector<int32_t> fileSizes,
                             bool compressedBlocks, bool verifyBlockChecksums)
    : archive_(archive),
      fileSizes_(std::move(fileSizes)),
      compressed_(compressedBlocks),
      verifyBlocks_(verifyBlockChecksums) {}

int64_t ArchiveReader::queuedBytes() const { return queued_; }

void ArchiveReader::dropTakenBlocks() {
  while (!queue_.empty() && queueReadPosition_ >= static_cast<int64_t>(queue_.front().size())) {
    queue_.pop_front();
    queueReadPosition_ = 0;
  }
}

bool ArchiveReader::recordAvailable(int32_t& length) const {
  if (queue_.empty()) return false;
  const String& front = queue_.front();
  // The length prefix is only read from the oldest block: the writer never
  // lets it span two.
  if (static_cast<int64_t>(front.size()) - queueReadPosition_ < 4) return false;
  length = readInt(front.data() + queueReadPosition_);
  // A negative length can never be satisfied; the archive then runs out and
  // the block reader reports it.
  return length >= 0 && queuedBytes() - 4 >= length;
}

void ArchiveReader::take(int64_t n, String& out) {
  out.clear();
  out.reserve(static_cast<size_t>(n));
  while (n > 0) {
    const String& front = queue_.front();
    int64_t part = std::min<int64_t>(n, static_cast<int64_t>(front.size()) - queueReadPosition_);
    out.append(front, static_cast<size_t>(queueReadPosition_), static_cast<size_t>(part));
    queueReadPosition_ += part;
    queued_ -= part;
    n -= part;
    dropTakenBlocks();
  }
}

int ArchiveReader::readBlock() {
  if (blockHook_) blockHook_();
  int64_t left = archiveBytesLeft();
  if (left < kBlockHeader) return Corrupt::BlockTooLong;
  const char* header = archive_.data() + cursor_;
  int32_t stored = readInt(header);
  uint32_t expected = static_cast<uint32_t>(readInt(header + 4));
  if (stored < 1) return Corrupt::BlockLength;
  if (stored > left - kBlockHeader) return Corrupt::BlockTooLong;
  String block(archive_.substr(static_cast<size_t>(cursor_ + kBlockHeader), static_cast<size_t>(stored)));
  if (verifyBlocks_ && checksum(block) != expected) return Corrupt::BlockChecksum;
  if (compressed_ && !decompress(block)) return Corrupt::BlockDecompress;
  queued_ += static_cast<int64_t>(block.size());
  queue_.push_back(std::move(block));
  cursor_ += kBlockHeader + stored;
  ++blocksRead_;
  return 0;
}

int ArchiveReader::nextRecord(int index, FileRecord& record) {
  int32_t length = 0;
  for (;;) {
    // The previous record may still be a view into an emptied block.
    dropTakenBlocks();
    if (recordAvailable(length)) break;
    if (int code = readBlock()) return code;
  }
  std::string_view bytes;
  const String& front = queue_.front();
  queueReadPosition_ += 4;
  queued_ -= 4;
  if (static_cast<int64_t>(front.size()) - queueReadPosition_ >= length) {
    // Inside one block: read in place.
    bytes = std::string_view(front).substr(static_cast<size_t>(queueReadPosition_),
                                           static_cast<size_t>(length));
    queueReadPosition_ += length;
    queued_ -= length;
  } else {
    dropTakenBlocks();
    take(length, record_);
    bytes = record_;
  }

  record = FileRecord();
  PayloadCursor cursor(bytes);
  if (!cursor.nextText(record.name) || record.name.empty()) return Corrupt::RecordName;
  cursor.nextInt(record.kind);
  cursor.nextInt(record.fileFlags);
  cursor.nextInt(record.attributes);
  DateTime& time = record.modificationTime;
  for (int32_t* part : {&time.year, &time.month, &time.day, &time.hour, &time.minute, &time.second})
    cursor.nextInt(*part);
  cursor.nextText(record.text);
  if (record.fileFlags & kRecordShortcutIconFlags) cursor.nextText(record.shortcutIcon);
  cursor.nextText(record.shortcutArguments);
  cursor.nextText(record.destination);
  cursor.nextText(record.shortcutWorkingFolder);
  if (record.kind == kPackageRecordKind) cursor.nextInt(record.packageOption);
  if (index < 0 || static_cast<size_t>(index) >= fileSizes_.size()) return Corrupt::RecordNegativeSize;
  int32_t size = fileSizes_[static_cast<size_t>(index)];
  if (size < 0) return Corrupt::RecordNegativeSize;
  if (size > kMaxFileSize) return Corrupt::RecordSizeTooLarge;
  // A record too short for its fields cannot carry the data it claims.
  if (cursor.failed()) return Corrupt::FileChecksum;
  if (!cursor.nextView(size, record.data) || !cursor.nextWord(record.dataChecksum))
    return Corrupt::FileChecksum;
  if (checksum(record.data.data(), size) != record.dataChecksum) return Corrupt::FileChecksum;
  return 0;
}

int ArchiveReader::close() const {
  if (archiveBytesLeft() != 0) return Corrupt::ArchiveBytesLeft;
  if (queuedBytes() != 0) return Corrupt::QueueBytesLeft;
  return 0;
}

}  // namespace palisade
