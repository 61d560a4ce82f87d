// The archive reader over arbitrary blocks and size lists, and the writer's
// round trip of files cut from the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <vector>

#include "payload/archive.h"
#include "payload/codec.h"
#include "payload/corrupt.h"
#include "payload/payload_source.h"
#include "fuzz_input.h"

using namespace palisade;
using fuzzing::check;

namespace {

// A block may declare up to 2 GiB of decoded bytes in a handful of input
// bytes; that is valid but more memory than the fuzzer allows.
constexpr int32_t kMaxDeclared = 1 << 24;

bool blocksFitTheFuzzer(std::string_view archive) {
  size_t at = 0;
  while (at + 8 <= archive.size()) {
    int32_t stored;
    std::memcpy(&stored, archive.data() + at, 4);
    if (stored < 1 || size_t(stored) > archive.size() - at - 8) return true;
    if (stored >= 8) {
      int32_t declared;
      std::memcpy(&declared, archive.data() + at + 12, 4);
      if (declared > kMaxDeclared) return false;
    }
    at += 8 + size_t(stored);
  }
  return true;
}

// An archive in a file: nothing in place, every read through readAt.
class FileLikeSource : public ByteSource {
 public:
  explicit FileLikeSource(std::string_view bytes) : inner_(bytes) {}
  int64_t size() override { return inner_.size(); }
  bool readAt(int64_t offset, void* buffer, int64_t length) override { return inner_.readAt(offset, buffer, length); }

 private:
  MemorySource inner_;
};

// Reads every record; records with more data than `heldLimit` are streamed,
// their data taken piece by piece when `take`. Returns the first code.
int readArchive(ByteSource& archive, const std::vector<int32_t>& sizes, bool compressed, bool verify,
                int64_t heldLimit, bool take) {
  ArchiveReader reader(archive, sizes, compressed, verify);
  reader.setHeldDataLimit(heldLimit);
  for (int i = 0; i < int(sizes.size()); ++i) {
    FileRecord record;
    int code = reader.nextRecord(i, record);
    if (code != 0) {
      check(code == Corrupt::BlockDecompress || code == Corrupt::BlockLength ||
            code == Corrupt::BlockChecksum || code == Corrupt::BlockTooLong ||
            code == Corrupt::RecordName || code == Corrupt::RecordNegativeSize ||
            code == Corrupt::RecordSizeTooLarge || code == Corrupt::FileChecksum);
      return code;
    }
    check(!record.name.empty());
    check(record.dataSize == sizes[size_t(i)]);
    if (!record.dataStreamed) {
      check(int64_t(record.data.size()) == sizes[size_t(i)]);
      check(checksum(record.data.data(), int64_t(record.data.size())) == record.dataChecksum);
      continue;
    }
    check(record.dataSize > heldLimit && record.data.empty());
    if (!take) continue;
    RunningChecksum taken;
    for (std::string_view piece;;) {
      code = reader.nextData(piece);
      if (code != 0) {
        check(code == Corrupt::BlockDecompress || code == Corrupt::BlockLength ||
              code == Corrupt::BlockChecksum || code == Corrupt::BlockTooLong || code == Corrupt::FileChecksum);
        return code;
      }
      if (piece.empty()) break;
      taken.add(piece);
    }
    check(taken.length() == record.dataSize);
  }
  int code = reader.close();
  check(code == 0 || code == Corrupt::ArchiveBytesLeft || code == Corrupt::QueueBytesLeft ||
        code == Corrupt::BlockDecompress || code == Corrupt::BlockLength || code == Corrupt::BlockChecksum ||
        code == Corrupt::BlockTooLong || code == Corrupt::FileChecksum);
  return code;
}

// Held whole, streamed and taken, streamed and left to the reader, in place
// or from a file: the same code every way.
void readArchive(std::string_view archive, const std::vector<int32_t>& sizes, bool compressed, bool verify,
                 int64_t heldLimit) {
  if (compressed && !blocksFitTheFuzzer(archive)) return;
  MemorySource inPlace(archive);
  FileLikeSource file(archive);
  const int whole = readArchive(inPlace, sizes, compressed, verify, INT64_MAX, true);
  check(readArchive(file, sizes, compressed, verify, heldLimit, true) == whole);
  check(readArchive(inPlace, sizes, compressed, verify, heldLimit, false) == whole);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool compressed = data[0] & 1;
  const bool verify = data[0] & 2;
  size_t count = data[1] % 16;
  size_t at = 2;
  std::vector<int32_t> sizes;
  for (size_t i = 0; i < count && at + 2 <= size; ++i, at += 2) {
    // Small sizes keep the reader busy with records rather than with one
    // missing gigabyte; the top values try the bounds.
    uint16_t v;
    std::memcpy(&v, data + at, 2);
    sizes.push_back(v == 0xFFFF ? -1 : v == 0xFFFE ? 0x40000001 : int32_t(v % 4096));
  }
  std::string_view rest(reinterpret_cast<const char*>(data) + at, size - at);
  // Data above a limit of 0 to 3,000 bytes is streamed.
  readArchive(rest, sizes, compressed, verify, int64_t(data[0] >> 2) * 1000 / 21);

  // The same bytes cut into files: what the writer makes, the reader takes
  // back unchanged.
  ArchiveWriterOptions options;
  options.compressBlocks = compressed;
  options.compressionLevel = 1 + data[0] % 3;  // the slow optimal parse is the codec fuzzer's
  options.blockSize = 16 + (data[1] * 37) % 2000;
  ArchiveWriter writer(options);
  std::vector<std::string_view> files;
  String error;
  for (size_t start = 0, n = 0; start < rest.size(); start += n) {
    n = std::min<size_t>(rest.size() - start, 1 + uint8_t(rest[start]) * 3);
    FileRecord fields;
    fields.name = "f" + std::to_string(files.size());
    fields.kind = uint8_t(rest[start]) % 13;
    fields.fileFlags = uint8_t(rest[start]) % 4;
    files.push_back(rest.substr(start, n));
    check(writer.add(fields, files.back(), error));
  }
  ArchiveImage image;
  check(writer.finish(image, error));
  check(checksum(image.bytes) == image.checksum);
  ArchiveReader reader(image.bytes, image.fileSizes, compressed, true);
  for (size_t i = 0; i < files.size(); ++i) {
    FileRecord record;
    check(reader.nextRecord(int(i), record) == 0);
    check(record.data == files[i]);
  }
  check(reader.close() == 0);
  return 0;
}
