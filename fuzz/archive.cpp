// The archive reader over arbitrary blocks and size lists, and the writer's
// round trip of files cut from the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "payload/archive.h"
#include "payload/codec.h"
#include "payload/corrupt.h"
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

void readArchive(std::string_view archive, const std::vector<int32_t>& sizes, bool compressed, bool verify) {
  if (compressed && !blocksFitTheFuzzer(archive)) return;
  ArchiveReader reader(archive, sizes, compressed, verify);
  for (int i = 0; i < int(sizes.size()); ++i) {
    FileRecord record;
    int code = reader.nextRecord(i, record);
    if (code != 0) {
      check(code == Corrupt::BlockDecompress || code == Corrupt::BlockLength ||
            code == Corrupt::BlockChecksum || code == Corrupt::BlockTooLong ||
            code == Corrupt::RecordName || code == Corrupt::RecordNegativeSize ||
            code == Corrupt::RecordSizeTooLarge || code == Corrupt::FileChecksum);
      return;
    }
    check(!record.name.empty());
    check(int64_t(record.data.size()) == sizes[size_t(i)]);
    check(checksum(record.data.data(), int64_t(record.data.size())) == record.dataChecksum);
  }
  int code = reader.close();
  check(code == 0 || code == Corrupt::ArchiveBytesLeft || code == Corrupt::QueueBytesLeft);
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
  readArchive(rest, sizes, compressed, verify);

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
