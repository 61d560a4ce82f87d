// The file archive: a chain of blocks (length, checksum, data; the data
// optionally compressed), whose decoded bytes form a stream of
// length-prefixed file records. The reader is what the installer uses, the
// writer what the builder uses; both share the record layout defined here.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string_view>
#include <vector>

#include "lib/date_time.h"
#include "lib/text.h"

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
  // The file's bytes: a view valid until the reader's next call. Ignored by
  // the writer, which takes the data separately.
  std::string_view data;
  uint32_t dataChecksum = 0;
};

// --------------------------------------------------------------- reading

// The archive length must equal the bytes available for it (46).
int checkArchiveSize(int64_t bytesAvailable, int64_t archiveLength);
// The checksum of the whole archive must equal the header's (55).
int checkArchiveChecksum(std::string_view archive, uint32_t expected);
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

// Takes the records of a verified archive one by one. Only the blocks that
// the current record spans are held decoded.
class ArchiveReader {
 public:
  // `archive` must stay valid while the reader is used. `fileSizes` is the
  // header's list, by record index.
  ArchiveReader(std::string_view archive, std::vector<int32_t> fileSizes, bool compressedBlocks,
                bool verifyBlockChecksums);

  // Called once before each block is read (the installer shows a status).
  void setBlockHook(std::function<void()> hook) { blockHook_ = std::move(hook); }

  // Record `index` (0, 1, 2 ... in turn). Returns 0 and fills `record`, or
  // a corruption code: 60, 61, 62, 63 while reading blocks; 70, 71, 72, 100
  // for the record itself.
  int nextRecord(int index, FileRecord& record);

  // The end checks after the last record: archive bytes left (80), record
  // bytes left in the queue (83). Returns 0 or the code.
  int close() const;

  // For tests and the inspector.
  int blocksRead() const { return blocksRead_; }
  size_t blocksHeld() const { return queue_.size(); }
  int64_t archiveBytesLeft() const { return static_cast<int64_t>(archive_.size()) - cursor_; }

 private:
  int readBlock();
  void dropTakenBlocks();
  bool recordAvailable(int32_t& length) const;
  void take(int64_t n, String& out);
  int64_t queuedBytes() const;

  std::string_view archive_;
  std::vector<int32_t> fileSizes_;
  bool compressed_;
  bool verifyBlocks_;
  std::function<void()> blockHook_;
  int64_t cursor_ = 0;
  std::deque<String> queue_;
  int64_t queueReadPosition_ = 0;  // inside queue_.front()
  int64_t queued_ = 0;             // bytes in the queue not yet taken
  String record_;                  // the current record, when it spans blocks
  int blocksRead_ = 0;
};

// --------------------------------------------------------------- writing

// The bytes of one record (without its length prefix). `data` is the file's
// content; the record's checksum word is computed from it.
String encodeRecord(const FileRecord& fields, std::string_view data);
// One block: stored length, checksum of the stored data, stored data; the
// data is compressed at `level` first when `compressed`.
String encodeBlock(std::string_view data, bool compressed, int level);

struct ArchiveWriterOptions {
  bool compressBlocks = true;  // must match SetupFlag::CompressArchive
  int compressionLevel = 9;
  // Decoded bytes per block; a block ends early rather than cut a record's
  // length prefix.
  int64_t blockSize = 1 << 20;
};

struct ArchiveImage {
  String bytes;                    // the archive as it goes into the payload
  uint32_t checksum = 0;           // the header's archive checksum
  std::vector<int32_t> fileSizes;  // the header's size list
  int blockCount = 0;
};

// Builds an archive record by record; memory holds one block of records and
// the finished blocks.
class ArchiveWriter {
 public:
  explicit ArchiveWriter(ArchiveWriterOptions options);
  // Appends one file. False (with `error`) when the name is empty, the data is
  // larger than 0x40000000 bytes, or the archive would exceed 2 GiB.
  bool add(const FileRecord& fields, std::string_view data, String& error);
  // Flushes the last block and hands over the archive.
  bool finish(ArchiveImage& out, String& error);

 private:
  void flushBlock();
  bool appendStream(std::string_view bytes, bool isLengthPrefix, String& error);

  ArchiveWriterOptions options_;
  String pending_;  // decoded bytes of the block being filled
  ArchiveImage image_;
};

}  // namespace palisade
