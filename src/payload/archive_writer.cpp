#include <limits>

#include "payload/archive.h"
#include "payload/codec.h"
#include "payload/compress.h"
#include "payload/payload_header.h"

namespace palisade {

namespace {

constexpr int64_t kMaxArchive = std::numeric_limits<int32_t>::max();
// Smaller blocks would only add headers; a length prefix needs 4 bytes.
constexpr int64_t kMinBlockSize = 16;

void appendInt(String& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void appendText(String& out, std::string_view text) {
  out.append(text);
  out += '\0';
}

bool hasZeroByte(std::string_view text) { return text.find('\0') != std::string_view::npos; }

}  // namespace

String encodeRecord(const FileRecord& fields, std::string_view data) {
  String out;
  out.reserve(data.size() + fields.name.size() + fields.destination.size() + 64);
  appendText(out, fields.name);
  appendInt(out, static_cast<uint32_t>(fields.kind));
  appendInt(out, static_cast<uint32_t>(fields.fileFlags));
  appendInt(out, static_cast<uint32_t>(fields.attributes));
  const DateTime& time = fields.modificationTime;
  for (int32_t part : {time.year, time.month, time.day, time.hour, time.minute, time.second})
    appendInt(out, static_cast<uint32_t>(part));
  appendText(out, fields.text);
  if (fields.fileFlags & kRecordShortcutIconFlags) appendText(out, fields.shortcutIcon);
  appendText(out, fields.shortcutArguments);
  appendText(out, fields.destination);
  appendText(out, fields.shortcutWorkingFolder);
  if (fields.kind == kPackageRecordKind) appendInt(out, static_cast<uint32_t>(fields.packageOption));
  out.append(data);
  appendInt(out, checksum(data.data(), static_cast<int64_t>(data.size())));
  return out;
}

String encodeBlock(std::string_view data, bool compressed, int level) {
  String stored = compressed ? compress(data, level) : String(data);
  String out;
  out.reserve(stored.size() + 8);
  appendInt(out, static_cast<uint32_t>(stored.size()));
  appendInt(out, checksum(stored));
  out.append(stored);
  return out;
}

ArchiveWriter::ArchiveWriter(ArchiveWriterOptions options) : options_(options) {
  options_.blockSize = std::max(options_.blockSize, kMinBlockSize);
}

void ArchiveWriter::flushBlock() {
  if (pending_.empty()) return;
  image_.bytes += encodeBlock(pending_, options_.compressBlocks, options_.compressionLevel);
  ++image_.blockCount;
  pending_.clear();
}

bool ArchiveWriter::appendStream(std::string_view bytes, bool isLengthPrefix, String& error) {
  // A length prefix is read from a single block: start a new block rather
  // than cut it.
  if (isLengthPrefix && static_cast<int64_t>(pending_.size() + bytes.size()) > options_.blockSize)
    flushBlock();
  while (!bytes.empty()) {
    int64_t room = options_.blockSize - static_cast<int64_t>(pending_.size());
    if (room <= 0) {
      flushBlock();
      continue;
    }
    size_t part = std::min<size_t>(bytes.size(), static_cast<size_t>(room));
    pending_.append(bytes.substr(0, part));
    bytes.remove_prefix(part);
    // Stop as soon as the finished blocks alone no longer fit the header's
    // archive length.
    if (static_cast<int64_t>(image_.bytes.size()) > kMaxArchive) {
      error = "the archive would exceed 2 GiB";
      return false;
    }
  }
  return true;
}

bool ArchiveWriter::add(const FileRecord& fields, std::string_view data, String& error) {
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
  if (static_cast<int64_t>(data.size()) > kMaxFileSize) {
    error = format("\"%s\" has %zu bytes; a file may have at most %d", fields.name.c_str(), data.size(),
                   kMaxFileSize);
    return false;
  }
  String record = encodeRecord(fields, data);
  String prefix;
  appendInt(prefix, static_cast<uint32_t>(record.size()));
  if (!appendStream(prefix, true, error) || !appendStream(record, false, error)) return false;
  image_.fileSizes.push_back(static_cast<int32_t>(data.size()));
  return true;
}

bool ArchiveWriter::finish(ArchiveImage& out, String& error) {
  flushBlock();
  if (static_cast<int64_t>(image_.bytes.size()) > kMaxArchive) {
    error = "the archive would exceed 2 GiB";
    return false;
  }
  image_.checksum = checksum(image_.bytes);
  out = std::move(image_);
  image_ = ArchiveImage();
  return true;
}

}  // namespace palisade
