#include "payload/archive.h"

#include <algorithm>

#include "payload/codec.h"
#include "payload/corrupt.h"
#include "payload/payload_cursor.h"
#include "payload/payload_header.h"
#include "payload/payload_source.h"
#include "payload/zstd_codec.h"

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

// ------------------------------------------------------------ checksum

void RunningChecksum::add(std::string_view bytes) {
  const char* p = bytes.data();
  int64_t n = static_cast<int64_t>(bytes.size());
  length_ += n;
  // Words count from the first byte of the whole range, so a word may be cut
  // between two pieces: its first bytes wait in the carry.
  while (carried_ > 0 && carried_ < 4 && n > 0) {
    carry_[carried_++] = static_cast<uint8_t>(*p++);
    --n;
  }
  if (carried_ == 4) {
    sum_ += static_cast<uint32_t>(carry_[0]) | (static_cast<uint32_t>(carry_[1]) << 8) |
            (static_cast<uint32_t>(carry_[2]) << 16) | (static_cast<uint32_t>(carry_[3]) << 24);
    carried_ = 0;
  }
  const int64_t whole = n & ~int64_t{3};
  if (whole > 0) {
    // The codec's checksum of whole words is their sum plus the start value
    // and the length.
    sum_ += checksum(p, whole) - kChecksumStart - static_cast<uint32_t>(whole);
    p += whole;
    n -= whole;
  }
  while (n-- > 0) carry_[carried_++] = static_cast<uint8_t>(*p++);
}

uint32_t RunningChecksum::value() const {
  uint32_t sum = sum_ + kChecksumStart + static_cast<uint32_t>(length_);
  for (int i = 0; i < carried_; ++i) sum += static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(carry_[i])));
  return sum;
}

// ------------------------------------------------------------ whole archive

int checkArchiveSize(int64_t bytesAvailable, int64_t archiveLength) {
  return bytesAvailable == archiveLength ? 0 : Corrupt::ArchiveSize;
}

int checkArchiveChecksum(std::string_view archive, uint32_t expected) {
  return checksum(archive.data(), static_cast<int64_t>(archive.size())) == expected
             ? 0
             : Corrupt::ArchiveChecksum;
}

int checkArchiveChecksum(ByteSource& archive, uint32_t expected, int64_t pieceBytes, int64_t& failedOffset,
                         int64_t& failedLength) {
  const int64_t length = archive.size();
  if (const char* whole = archive.viewAt(0, length))
    return checkArchiveChecksum(std::string_view(whole, static_cast<size_t>(length)), expected);
  RunningChecksum sum;
  String buffer(static_cast<size_t>(std::min(pieceBytes, std::max<int64_t>(length, 0))), '\0');
  for (int64_t offset = 0; offset < length; offset += pieceBytes) {
    const int64_t piece = std::min(pieceBytes, length - offset);
    if (!archive.readAt(offset, buffer.data(), piece)) {
      failedOffset = offset;
      failedLength = piece;
      return ArchiveReader::kReadFailed;
    }
    sum.add(std::string_view(buffer.data(), static_cast<size_t>(piece)));
  }
  return sum.value() == expected ? 0 : Corrupt::ArchiveChecksum;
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

// ------------------------------------------------------------ reader

ArchiveReader::ArchiveReader(std::string_view archive, std::vector<int32_t> fileSizes, bool compressedBlocks,
                             bool verifyBlockChecksums)
    : ownSource_(std::make_unique<MemorySource>(archive)),
      source_(*ownSource_),
      length_(static_cast<int64_t>(archive.size())),
      fileSizes_(std::move(fileSizes)),
      compressed_(compressedBlocks),
      verifyBlocks_(verifyBlockChecksums) {}

ArchiveReader::ArchiveReader(ByteSource& archive, std::vector<int32_t> fileSizes, bool compressedBlocks,
                             bool verifyBlockChecksums)
    : source_(archive),
      length_(std::max<int64_t>(archive.size(), 0)),
      fileSizes_(std::move(fileSizes)),
      compressed_(compressedBlocks),
      verifyBlocks_(verifyBlockChecksums) {}

ArchiveReader::~ArchiveReader() = default;

void ArchiveReader::letGo(Block& block) {
  if (block.owned.empty() || block.owned.size() > static_cast<size_t>(kMaxBlockSize)) return;
  spare_.swap(block.owned);
}

void ArchiveReader::dropTakenBlocks() {
  while (!queue_.empty() &&
         (readBlock_ > 0 || readOffset_ >= static_cast<int64_t>(queue_.front().bytes.size()))) {
    letGo(queue_.front());
    queue_.pop_front();
    if (readBlock_ > 0) {
      --readBlock_;
    } else {
      readOffset_ = 0;
    }
  }
}

int64_t ArchiveReader::unreadInBlock() const {
  if (readBlock_ >= queue_.size()) return 0;
  return static_cast<int64_t>(queue_[readBlock_].bytes.size()) - readOffset_;
}

// The bytes of the archive at `offset`: in place when the source holds them,
// else read into `buffer`.
int ArchiveReader::readArchive(int64_t offset, int64_t length, String& buffer, std::string_view& out) {
  if (const char* inPlace = source_.viewAt(offset, length)) {
    out = std::string_view(inPlace, static_cast<size_t>(length));
    return 0;
  }
  buffer.resize(static_cast<size_t>(length));
  if (!source_.readAt(offset, buffer.data(), length)) {
    failedOffset_ = offset;
    failedLength_ = length;
    return kReadFailed;
  }
  out = buffer;
  return 0;
}

int ArchiveReader::readBlock() {
  if (blockHook_) blockHook_();
  int64_t left = archiveBytesLeft();
  if (left < kBlockHeader) return Corrupt::BlockTooLong;
  String headerBuffer;
  std::string_view header;
  if (int code = readArchive(cursor_, kBlockHeader, headerBuffer, header)) return code;
  int32_t stored = readInt(header.data());
  uint32_t expected = static_cast<uint32_t>(readInt(header.data() + 4));
  if (stored < 1) return Corrupt::BlockLength;
  if (stored > left - kBlockHeader) return Corrupt::BlockTooLong;
  // A compressed block is decoded from where its bytes lie (in place, or
  // read into stored_) into a reused buffer; a stored block is read into a
  // reused buffer, or stays where it lies.
  Block block;
  block.owned.swap(spare_);
  std::string_view bytes;
  String& readBuffer = compressed_ ? stored_ : block.owned;
  if (int code = readArchive(cursor_ + kBlockHeader, stored, readBuffer, bytes)) return code;
  if (verifyBlocks_ && checksum(bytes.data(), stored) != expected) return Corrupt::BlockChecksum;
  if (compressed_) {
    // Each compressed block names its method by its first word.
    const int64_t decoded = isZstdImage(bytes) ? zstdDecompressInto(bytes, block.owned, kMaxBlockSize)
                                               : decompressInto(bytes, block.owned);
    if (decoded < 0) return Corrupt::BlockDecompress;
    bytes = std::string_view(block.owned.data(), static_cast<size_t>(decoded));
  } else if (bytes.data() != block.owned.data()) {
    spare_.swap(block.owned);  // read in place: the buffer stays spare
  }
  const bool owned = bytes.data() == block.owned.data();
  queue_.push_back(std::move(block));
  Block& added = queue_.back();
  // A short string's bytes move with it: the view is taken after the move.
  added.bytes = owned ? std::string_view(added.owned.data(), bytes.size()) : bytes;
  queued_ += static_cast<int64_t>(added.bytes.size());
  cursor_ += kBlockHeader + stored;
  ++blocksRead_;
  return 0;
}

// A record that can never be taken (its length is negative, or its length
// prefix is cut by the end of a block): the blocks that follow are read until
// one fails or the archive ends, as a reader waiting for the record would,
// but each is let go at once.
int ArchiveReader::readUntilFailure() {
  for (;;) {
    if (int code = readBlock()) return code;
    queued_ -= static_cast<int64_t>(queue_.back().bytes.size());
    letGo(queue_.back());
    queue_.pop_back();
  }
}

int ArchiveReader::ensureQueued(int64_t n) {
  while (queued_ < n)
    if (int code = readBlock()) return code;
  return 0;
}

// Copies the next n queued bytes without taking them.
void ArchiveReader::peek(int64_t n, String& out) const {
  out.clear();
  size_t block = readBlock_;
  int64_t offset = readOffset_;
  while (n > 0 && block < queue_.size()) {
    std::string_view bytes = queue_[block].bytes;
    int64_t part = std::min<int64_t>(n, static_cast<int64_t>(bytes.size()) - offset);
    out.append(bytes.substr(static_cast<size_t>(offset), static_cast<size_t>(part)));
    n -= part;
    ++block;
    offset = 0;
  }
}

// Takes n queued bytes; the blocks stay until the next call.
void ArchiveReader::advance(int64_t n) {
  queued_ -= n;
  while (n > 0) {
    int64_t part = std::min(n, unreadInBlock());
    readOffset_ += part;
    n -= part;
    if (n > 0) {
      ++readBlock_;
      readOffset_ = 0;
    }
  }
}

// Takes n bytes, reading blocks as needed and letting each go.
int ArchiveReader::skip(int64_t n) {
  while (n > 0) {
    dropTakenBlocks();
    if (queued_ == 0)
      if (int code = readBlock()) return code;
    const int64_t part = std::min(n, unreadInBlock());
    advance(part);
    n -= part;
  }
  return 0;
}

int ArchiveReader::takeWord(uint32_t& value) {
  if (int code = ensureQueued(4)) return code;
  String bytes;
  peek(4, bytes);
  advance(4);
  value = static_cast<uint32_t>(readInt(bytes.data()));
  return 0;
}

// Takes what the caller left of the current record: streamed data (checked),
// and the bytes after the checksum word.
int ArchiveReader::finishRecord() {
  std::string_view piece;
  while (streaming_) {
    if (int code = nextData(piece)) return code;
  }
  dropTakenBlocks();
  if (trailing_ > 0) {
    int64_t n = trailing_;
    trailing_ = 0;
    if (int code = skip(n)) return code;
  }
  return 0;
}

namespace {

// The fields of a record before its data. False when the bytes end before
// them (the cursor then tells which field failed).
bool readFields(PayloadCursor& cursor, FileRecord& record, bool& nameRead) {
  nameRead = cursor.nextText(record.name);
  if (!nameRead) return false;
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
  return !cursor.failed();
}

// The fields are looked for in this many bytes first, then in four times as
// many, up to the limit: a record's fields are a few hundred bytes, its data
// may be a gigabyte.
constexpr int64_t kFirstFieldBytes = 512;
constexpr int64_t kMaxFieldBytes = int64_t{16} << 20;

}  // namespace

int ArchiveReader::nextRecord(int index, FileRecord& record) {
  if (int code = finishRecord()) return code;
  for (;;) {
    dropTakenBlocks();
    if (!queue_.empty()) {
      // The length prefix is only read from the oldest block: the writer
      // never lets it span two.
      if (unreadInBlock() < 4) return readUntilFailure();
      break;
    }
    if (int code = readBlock()) return code;
  }
  const int32_t length = readInt(queue_[readBlock_].bytes.data() + readOffset_);
  // A negative length can never be satisfied; the archive then runs out and
  // the block reader reports it.
  if (length < 0) return readUntilFailure();
  advance(4);

  // The fields, from as few bytes as hold them.
  record = FileRecord();
  bool complete = false;
  bool nameRead = false;
  int64_t position = 0;
  for (int64_t want = std::min<int64_t>(length, kFirstFieldBytes);; want = std::min<int64_t>(length, want * 4)) {
    if (int code = ensureQueued(want)) return code;
    peek(want, header_);
    record = FileRecord();
    PayloadCursor cursor(header_);
    complete = readFields(cursor, record, nameRead);
    position = cursor.position();
    if (complete || want == length || want >= kMaxFieldBytes) break;
  }
  if (!nameRead || record.name.empty()) return Corrupt::RecordName;
  if (index < 0 || static_cast<size_t>(index) >= fileSizes_.size()) return Corrupt::RecordNegativeSize;
  int32_t size = fileSizes_[static_cast<size_t>(index)];
  if (size < 0) return Corrupt::RecordNegativeSize;
  if (size > kMaxFileSize) return Corrupt::RecordSizeTooLarge;
  // A record too short for its fields cannot carry the data it claims.
  if (!complete) return Corrupt::FileChecksum;
  if (position + size + 4 > length) return Corrupt::FileChecksum;
  advance(position);
  trailing_ = length - position - size - 4;
  record.dataSize = size;

  if (size > heldLimit_) {
    record.dataStreamed = true;
    streaming_ = true;
    dataLeft_ = size;
    running_ = RunningChecksum();
    return 0;
  }
  // Held: the data and its checksum word are queued; the data is read in
  // place when one block holds it.
  if (int code = ensureQueued(int64_t{size} + 4)) return code;
  bool inPlace = unreadInBlock() >= size;
  size_t viewBlock = readBlock_;  // the block the data is read from in place
  if (inPlace) {
    record.data = queue_[readBlock_].bytes.substr(static_cast<size_t>(readOffset_), static_cast<size_t>(size));
  } else {
    peek(size, held_);
    record.data = held_;
  }
  advance(size);
  if (int code = takeWord(record.dataChecksum)) return code;
  // The blocks taken before the data go now; so do the data's own when it
  // was copied.
  if (!inPlace) {
    dropTakenBlocks();
  } else {
    for (; viewBlock > 0; --viewBlock, --readBlock_) {
      letGo(queue_.front());
      queue_.pop_front();
    }
  }
  if (checksum(record.data.data(), size) != record.dataChecksum) return Corrupt::FileChecksum;
  return 0;
}

int ArchiveReader::nextData(std::string_view& piece) {
  piece = std::string_view();
  dropTakenBlocks();
  if (!streaming_) return 0;
  if (dataLeft_ == 0) {
    streaming_ = false;
    uint32_t expected = 0;
    if (int code = takeWord(expected)) return code;
    return running_.value() == expected ? 0 : Corrupt::FileChecksum;
  }
  while (unreadInBlock() == 0) {
    if (queued_ == 0)
      if (int code = readBlock()) {
        streaming_ = false;
        return code;
      }
    dropTakenBlocks();  // an emptied block, or one that decoded to nothing
  }
  const int64_t part = std::min(dataLeft_, unreadInBlock());
  piece = queue_[readBlock_].bytes.substr(static_cast<size_t>(readOffset_), static_cast<size_t>(part));
  advance(part);
  dataLeft_ -= part;
  running_.add(piece);
  return 0;
}

int ArchiveReader::close() {
  if (int code = finishRecord()) return code;
  if (archiveBytesLeft() != 0) return Corrupt::ArchiveBytesLeft;
  if (queued_ != 0) return Corrupt::QueueBytesLeft;
  return 0;
}

}  // namespace palisade
