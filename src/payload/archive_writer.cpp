#include <algorithm>
#include <limits>

#include "payload/archive.h"
#include "payload/block_pool.h"
#include "payload/codec.h"
#include "payload/compress.h"
#include "payload/payload_header.h"

namespace palisade {

namespace {

constexpr int64_t kMaxArchive = std::numeric_limits<int32_t>::max();
// Smaller blocks would only add headers; a length prefix needs 4 bytes.
constexpr int64_t kMinBlockSize = 16;

// Lowest byte first, whatever the machine's own order: 0x12C becomes 2C 01 00 00.
void appendInt(String& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void appendText(String& out, std::string_view text) {
  out.append(text);
  out += '\0';
}

// Texts are ended by a 0 byte in the record, so one inside a text would cut it short and shift the
// fields after it. beginFile refuses such texts.
bool hasZeroByte(std::string_view text) { return text.find('\0') != std::string_view::npos; }

}  // namespace

String encodeRecordHead(const FileRecord& fields) {
  String out;
  // The 64 covers up to ten 4-byte words and six terminators, 46 bytes, and leaves 18 for the
  // shortcut texts; longer ones just make the string grow.
  out.reserve(fields.name.size() + fields.text.size() + fields.destination.size() + 64);
  appendText(out, fields.name);
  appendInt(out, static_cast<uint32_t>(fields.kind));
  appendInt(out, static_cast<uint32_t>(fields.fileFlags));
  appendInt(out, static_cast<uint32_t>(fields.attributes));
  const DateTime& time = fields.modificationTime;
  for (int32_t part : {time.year, time.month, time.day, time.hour, time.minute, time.second})
    appendInt(out, static_cast<uint32_t>(part));
  appendText(out, fields.text);
  // Either bit is enough: flags 2 write the text, flags 4 leave it out entirely, without even a
  // terminator. The flags word written earlier tells a reader which layout follows.
  if (fields.fileFlags & kRecordShortcutIconFlags) appendText(out, fields.shortcutIcon);
  appendText(out, fields.shortcutArguments);
  appendText(out, fields.destination);
  appendText(out, fields.shortcutWorkingFolder);
  if (fields.kind == kPackageRecordKind) appendInt(out, static_cast<uint32_t>(fields.packageOption));
  return out;
}

String encodeRecord(const FileRecord& fields, std::string_view data) {
  String out = encodeRecordHead(fields);
  out.reserve(out.size() + data.size() + 4);
  out.append(data);
  appendInt(out, checksum(data.data(), static_cast<int64_t>(data.size())));
  return out;
}

String encodeBlock(std::string_view data, bool compressed, int level, ArchiveMethod method) {
  String stored = !compressed ? String(data) : method == ArchiveMethod::Zstd ? zstdCompress(data, level) : compress(data, level);
  String out;
  out.reserve(stored.size() + 8);
  appendInt(out, static_cast<uint32_t>(stored.size()));
  appendInt(out, checksum(stored));
  out.append(stored);
  return out;
}

ArchiveWriter::ArchiveWriter(ArchiveWriterOptions options, ArchiveSink sink)
    : options_(options), sink_(std::move(sink)) {
  options_.blockSize = std::max(options_.blockSize, kMinBlockSize);
  if (options_.threads > 1) {
    const bool compressed = options_.compressBlocks;
    const int level = options_.compressionLevel;
    const ArchiveMethod method = options_.method;
    pool_ = std::make_unique<BlockPool>(options_.threads, [compressed, level, method](const String& decoded) {
      return encodeBlock(decoded, compressed, level, method);
    });
  }
}

ArchiveWriter::~ArchiveWriter() = default;

bool ArchiveWriter::emit(const String& block) {
  // Blocks arrive in the order flushBlock cut them, so the front count belongs to this block.
  if (!blockFileBytes_.empty()) {
    fileBytesDone_ += blockFileBytes_.front();
    blockFileBytes_.pop_front();
  }
  ++image_.blockCount;
  image_.length += static_cast<int64_t>(block.size());
  // Stop as soon as the finished blocks alone no longer fit the header's
  // archive length.
  if (image_.length > kMaxArchive) {
    error_ = "the archive would exceed 2 GiB";
    return false;
  }
  // Covers the whole block, its length and checksum words included, because the header's checksum
  // is over the archive as stored.
  archiveSum_.add(block);
  if (!sink_) {
    image_.bytes += block;
    return true;
  }
  if (sink_(block)) return true;
  error_ = "the archive could not be written";
  return false;
}

void ArchiveWriter::flushBlock() {
  if (pending_.empty() || !error_.empty()) return;
  String decoded;
  decoded.swap(pending_);
  blockFileBytes_.push_back(pendingFileBytes_);
  pendingFileBytes_ = 0;
  auto take = [this](const String& block) { return emit(block); };
  if (pool_) {
    pool_->submit(std::move(decoded), take);
  } else {
    emit(encodeBlock(decoded, options_.compressBlocks, options_.compressionLevel, options_.method));
  }
  pending_.reserve(static_cast<size_t>(std::min<int64_t>(options_.blockSize, 64 << 20)));
}

bool ArchiveWriter::failed(String& error) {
  if (error_.empty()) return false;
  error = error_;
  return true;
}

// With a block size of 16 and 14 bytes pending, a 4-byte prefix would reach 18, so the block ends
// at 14. The prefix then opens the next block, and 40 bytes of data after it are split 12, 16 and
// 12. A block that is exactly full stays pending until more bytes come or finish is called.
bool ArchiveWriter::appendStream(std::string_view bytes, bool isLengthPrefix, String& error, bool isFileData) {
  // A length prefix is read from a single block: start a new block rather
  // than cut it.
  if (isLengthPrefix && static_cast<int64_t>(pending_.size() + bytes.size()) > options_.blockSize)
    flushBlock();
  while (!bytes.empty()) {
    int64_t room = options_.blockSize - static_cast<int64_t>(pending_.size());
    if (room <= 0) {
      flushBlock();
      // Needed to leave the loop: after an error flushBlock no longer empties pending_, so there
      // would never be room.
      if (failed(error)) return false;
      continue;
    }
    size_t part = std::min<size_t>(bytes.size(), static_cast<size_t>(room));
    pending_.append(bytes.substr(0, part));
    bytes.remove_prefix(part);
    if (isFileData) pendingFileBytes_ += static_cast<int64_t>(part);
  }
  return !failed(error);
}

// The checks come before anything is appended, so a file they refuse leaves the stream and the
// size list as they were.
bool ArchiveWriter::beginFile(const FileRecord& fields, int64_t size, String& error) {
  if (fileLeft_ >= 0) {
    error = "the previous file is not finished";
    return false;
  }
  if (fields.name.empty()) {
    error = "a file record needs a name";
    return false;
  }
  for (std::string_view text : {std::string_view(fields.name), std::string_view(fields.text),
                                std::string_view(fields.shortcutIcon),
                                std::string_view(fields.shortcutArguments),
                                std::string_view(fields.destination),
                                std::string_view(fields.shortcutWorkingFolder)}) {
    if (hasZeroByte(text)) {
      error = format("a text of the file record \"%s\" holds a 0 byte", fields.name.c_str());
      return false;
    }
  }
  if (size < 0 || size > kMaxFileSize) {
    error = format("\"%s\" has %lld bytes; a file may have at most %d", fields.name.c_str(),
                   static_cast<long long>(size), kMaxFileSize);
    return false;
  }
  const String head = encodeRecordHead(fields);
  String prefix;
  // The length counts the fields, the data and the 4-byte checksum word, but not itself: 60 bytes
  // of fields and 1000 of data give 1064.
  appendInt(prefix, static_cast<uint32_t>(static_cast<int64_t>(head.size()) + size + 4));
  if (!appendStream(prefix, true, error) || !appendStream(head, false, error)) return false;
  image_.fileSizes.push_back(static_cast<int32_t>(size));
  // Zero differs from -1: an empty file is still open until endFile writes its checksum word.
  fileLeft_ = size;
  fileSum_ = ChecksumStream();
  return true;
}

bool ArchiveWriter::addData(std::string_view piece, String& error) {
  // With no file begun fileLeft_ is -1, so even an empty piece is refused.
  if (fileLeft_ < static_cast<int64_t>(piece.size())) {
    error = "a file has more bytes than it was begun with";
    return false;
  }
  fileLeft_ -= static_cast<int64_t>(piece.size());
  fileSum_.add(piece);
  return appendStream(piece, false, error, true);
}

bool ArchiveWriter::endFile(String& error) {
  if (fileLeft_ != 0) {
    error = fileLeft_ < 0 ? "no file was begun" : "a file has fewer bytes than it was begun with";
    return false;
  }
  fileLeft_ = -1;
  String word;
  appendInt(word, fileSum_.value());
  // Not marked as a length prefix, so the checksum word may be split between two blocks.
  return appendStream(word, false, error);
}

bool ArchiveWriter::add(const FileRecord& fields, std::string_view data, String& error) {
  return beginFile(fields, static_cast<int64_t>(data.size()), error) && addData(data, error) && endFile(error);
}

bool ArchiveWriter::finish(ArchiveImage& out, String& error) {
  if (fileLeft_ >= 0) {
    error = "the last file is not finished";
    return false;
  }
  // The order matters: the last block must be handed over before the pool is drained, and the
  // checksum is complete only after emit has seen it.
  flushBlock();
  if (pool_ && error_.empty()) pool_->drain([this](const String& block) { return emit(block); });
  if (failed(error)) return false;
  image_.checksum = archiveSum_.value();
  out = std::move(image_);
  image_ = ArchiveImage();
  return true;
}

}  // namespace palisade
