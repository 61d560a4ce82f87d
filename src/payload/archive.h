// The file archive: a chain of blocks (length, checksum, data; the data
// optionally compressed), whose decoded bytes form a stream of
// length-prefixed file records. The reader is what the installer uses, the
// writer what the builder uses; both share the record layout defined here.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "lib/date_time.h"
#include "lib/text.h"
#include "payload/codec.h"
#include "payload/zstd_codec.h"

namespace palisade {

// The kind of a record that carries the package option word.
constexpr int32_t kPackageRecordKind = 11;
// File flags bits 0 and 1: the record carries a shortcut icon text.
constexpr int32_t kRecordShortcutIconFlags = 0x3;

// One file of the archive.
struct FileRecord {
  String name;  // never empty
  int32_t kind = 0;
  int32_t fileFlags = 0;
  int32_t attributes = 0;
  DateTime modificationTime;  // unset: the file keeps the time of writing
  String text;
  String shortcutIcon;  // present only with file flags bit 0 or 1
  String shortcutArguments;
  String destination;
  String shortcutWorkingFolder;
  int32_t packageOption = 0;  // present only for kind 11
  // The file's bytes: a view valid until the reader's next call; empty when
  // the reader streams them (dataStreamed). Ignored by the writer, which
  // takes the data separately.
  std::string_view data;
  int64_t dataSize = 0;       // from the header's size list
  bool dataStreamed = false;  // the data comes from ArchiveReader::nextData
  uint32_t dataChecksum = 0;  // of held data; streamed data is checked by the reader
};

// --------------------------------------------------------------- reading

class ByteSource;

// The checksum of the codec over bytes that arrive in pieces of any length:
// the same value as checksum() over all of them at once.
class RunningChecksum {
 public:
  void add(std::string_view bytes);
  uint32_t value() const;
  int64_t length() const { return length_; }

 private:
  uint32_t sum_ = 0;  // the whole words so far
  uint8_t carry_[4] = {};
  int carried_ = 0;   // bytes of a word not yet complete
  int64_t length_ = 0;
};

// The archive length must equal the bytes available for it (46).
int checkArchiveSize(int64_t bytesAvailable, int64_t archiveLength);
// The checksum of the whole archive must equal the header's (55).
int checkArchiveChecksum(std::string_view archive, uint32_t expected);
// The same over an archive read piece by piece from `archive` (all of its
// bytes), through a buffer of `pieceBytes`. A failed read returns
// ArchiveReader::kReadFailed with the piece's offset and length in `failedOffset`
// and `failedLength`.
int checkArchiveChecksum(ByteSource& archive, uint32_t expected, int64_t pieceBytes, int64_t& failedOffset,
                         int64_t& failedLength);
// Bytes available for an archive read in place from the section: the payload
// length minus the archive offset, or -1 (never a valid length) when the
// payload length claims more than the `sectionBytes` that are there.
int64_t imageArchiveBytesAvailable(int64_t payloadLength, int64_t archiveOffset,
                                   int64_t sectionBytes);
// Bytes available for an archive read from the file at `position`: up to the
// end of the section, or of the file when that comes first. Bytes after the
// section, such as the signature of a signed installer, are not archive.
int64_t fileArchiveBytesAvailable(int64_t fileSize, int64_t sectionEnd, int64_t position);
// Progress position while record `index` of `fileCount` is taken: 28 to 89.
int archiveProgress(int index, int fileCount);

// Takes the records of a verified archive one by one. Blocks are read from
// the archive only when the current record needs them, and a block is let go
// once its last byte is taken.
//
// A record's data up to the held limit is handed over whole (`data`, checked
// against its checksum). Larger data is streamed: nextRecord hands over the
// fields with `dataStreamed` set, and nextData then gives the data piece by
// piece as the blocks are decoded; its checksum is checked after the last
// piece. Data that the caller does not take is read and checked by the next
// call of nextRecord or close.
class ArchiveReader {
 public:
  // A read of the archive source failed (not a corruption code): the
  // installer stops with its read message.
  static constexpr int kReadFailed = -1;

  // `archive` must stay valid while the reader is used. `fileSizes` is the
  // header's list, by record index.
  ArchiveReader(std::string_view archive, std::vector<int32_t> fileSizes, bool compressedBlocks,
                bool verifyBlockChecksums);
  // The archive is all of `archive`'s bytes, read as blocks are needed (in
  // place when the source holds them in memory). `archive` must outlive the
  // reader.
  ArchiveReader(ByteSource& archive, std::vector<int32_t> fileSizes, bool compressedBlocks,
                bool verifyBlockChecksums);
  ~ArchiveReader();
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  // Called once before each block is read (the installer shows a status).
  void setBlockHook(std::function<void()> hook) { blockHook_ = std::move(hook); }
  // Records whose data is larger are streamed (no limit unless set).
  void setHeldDataLimit(int64_t bytes) { heldLimit_ = bytes; }

  // Record `index` (0, 1, 2 ... in turn). Returns 0 and fills `record`, or
  // a corruption code: 60, 61, 62, 63 while reading blocks; 70, 71, 72, 100
  // for the record itself; or kReadFailed.
  int nextRecord(int index, FileRecord& record);
  // The next piece of a streamed record's data (valid until the next call):
  // returns 0 with the piece, an empty piece once all data is taken and its
  // checksum matched; or 100 for a checksum that differs, a block code, or
  // kReadFailed.
  int nextData(std::string_view& piece);

  // The end checks after the last record (after taking what is left of it):
  // archive bytes left (80), record bytes left in the queue (83). Returns 0
  // or the code.
  int close();

  // Where the failed read was (kReadFailed), in the archive.
  int64_t failedReadOffset() const { return failedOffset_; }
  int64_t failedReadLength() const { return failedLength_; }

  // For tests and the inspector.
  int blocksRead() const { return blocksRead_; }
  size_t blocksHeld() const { return queue_.size(); }
  int64_t archiveBytesLeft() const { return length_ - cursor_; }

 private:
  struct Block {
    String owned;           // holds the bytes, unless the block is read in place
    std::string_view bytes; // the block's bytes (the front of `owned` when owned)
  };

  int readBlock();
  void letGo(Block& block);
  int readArchive(int64_t offset, int64_t length, String& buffer, std::string_view& out);
  int readUntilFailure();
  void dropTakenBlocks();
  int64_t unreadInBlock() const;
  int ensureQueued(int64_t n);
  void peek(int64_t n, String& out) const;
  void advance(int64_t n);
  int skip(int64_t n);
  int takeWord(uint32_t& value);
  int finishRecord();

  std::unique_ptr<ByteSource> ownSource_;
  ByteSource& source_;
  int64_t length_;
  std::vector<int32_t> fileSizes_;
  bool compressed_;
  bool verifyBlocks_;
  int64_t heldLimit_ = INT64_MAX;
  std::function<void()> blockHook_;
  int64_t cursor_ = 0;
  // The decoded blocks; blocks before readBlock_ (and readBlock_ itself when
  // read to its end) are taken and let go at the next call, so that the
  // views handed out stay valid until then.
  std::deque<Block> queue_;
  size_t readBlock_ = 0;
  int64_t readOffset_ = 0;         // inside queue_[readBlock_]
  int64_t queued_ = 0;             // bytes in the queue not yet taken
  String header_;                  // the fields of the current record
  String held_;                    // held data that spans blocks
  String stored_;                  // a compressed block's bytes read from the source
  // The buffer of the last block let go, kept for the next block, so that
  // blocks do not each pay for new memory. At most one is kept, and none
  // larger than the largest block a builder writes.
  String spare_;
  // The current record: streamed data left, its running checksum, and the
  // bytes after its checksum word.
  bool streaming_ = false;
  int64_t dataLeft_ = 0;
  RunningChecksum running_;
  int64_t trailing_ = 0;
  int64_t failedOffset_ = -1;
  int64_t failedLength_ = 0;
  int blocksRead_ = 0;
};

// --------------------------------------------------------------- writing

// The bytes of one record (without its length prefix). `data` is the file's
// content; the record's checksum word is computed from it.
String encodeRecord(const FileRecord& fields, std::string_view data);
// The part of a record before the data: the fields.
String encodeRecordHead(const FileRecord& fields);
// One block: stored length, checksum of the stored data, stored data; the
// data is compressed at `level` with `method` first when `compressed`.
String encodeBlock(std::string_view data, bool compressed, int level, ArchiveMethod method = ArchiveMethod::Lz);

// The most decoded bytes per block a builder is asked to write.
constexpr int64_t kMaxBlockSize = int64_t{64} << 20;

struct ArchiveWriterOptions {
  bool compressBlocks = true;  // must match SetupFlag::CompressArchive
  int compressionLevel = 9;
  // Decoded bytes per block; a block ends early rather than cut a record's
  // length prefix.
  int64_t blockSize = 1 << 20;
  // Blocks encoded at once on worker threads; 1 encodes on the calling
  // thread. The bytes written do not depend on it.
  int threads = 1;
  ArchiveMethod method = ArchiveMethod::Lz;  // of compressed blocks
};

struct ArchiveImage {
  String bytes;                    // the archive as it goes into the payload
  uint32_t checksum = 0;           // the header's archive checksum
  std::vector<int32_t> fileSizes;  // the header's size list
  int blockCount = 0;
  int64_t length = 0;              // archive bytes written (bytes.size() without a sink)
};

// Takes the finished blocks in archive order; false stops the writer.
using ArchiveSink = std::function<bool(std::string_view block)>;

class BlockPool;

// Builds an archive record by record. Memory holds the block being filled
// and, with threads, up to two blocks per thread being encoded; the finished
// blocks are gathered in the image, or handed to a sink as they are done.
class ArchiveWriter {
 public:
  explicit ArchiveWriter(ArchiveWriterOptions options, ArchiveSink sink = {});
  ~ArchiveWriter();
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  // Appends one file. False (with `error`) when the name is empty, the data is
  // larger than 0x40000000 bytes, or the archive would exceed 2 GiB.
  bool add(const FileRecord& fields, std::string_view data, String& error);
  // The same for a file that arrives in pieces: beginFile() with its size,
  // then pieces of exactly that many bytes in all, then endFile().
  bool beginFile(const FileRecord& fields, int64_t size, String& error);
  bool addData(std::string_view piece, String& error);
  bool endFile(String& error);
  // Flushes the last block and hands over the archive (with a sink, every
  // field but the bytes).
  bool finish(ArchiveImage& out, String& error);
  // Bytes of file data in the blocks finished so far, for progress: the
  // share of the files' sizes that is done, whatever the records around it.
  int64_t fileBytesDone() const { return fileBytesDone_; }

 private:
  void flushBlock();
  bool emit(const String& block);
  bool appendStream(std::string_view bytes, bool isLengthPrefix, String& error, bool isFileData = false);
  bool failed(String& error);

  ArchiveWriterOptions options_;
  ArchiveSink sink_;
  std::unique_ptr<BlockPool> pool_;
  String pending_;  // decoded bytes of the block being filled
  ArchiveImage image_;
  ChecksumStream archiveSum_;
  // The file being added in pieces.
  int64_t fileLeft_ = -1;  // -1: none
  ChecksumStream fileSum_;
  String error_;  // why the sink or the size limit stopped the writer
  int64_t pendingFileBytes_ = 0;        // file data in pending_
  std::deque<int64_t> blockFileBytes_;  // file data in each block being encoded
  int64_t fileBytesDone_ = 0;
};

}  // namespace palisade
