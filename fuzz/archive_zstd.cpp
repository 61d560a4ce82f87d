// The zstd method's decoder through the archive reader: blocks whose stored
// bytes are arbitrary, or a sound zstd frame of a record stream with bytes
// changed, each behind a matching block header, so that only the decoder
// stands between the bytes and the records. Whatever the bytes, the reader
// gives the records unchanged or a corruption code, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include "fuzz_input.h"
#include "payload/archive.h"
#include "payload/codec.h"
#include "payload/corrupt.h"
#include "payload/payload_source.h"
#include "payload/zstd_codec.h"

using namespace palisade;
using fuzzing::check;

namespace {

void appendWord(String& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out += char((value >> (8 * i)) & 0xFF);
}

String blockOf(std::string_view stored) {
  String block;
  appendWord(block, uint32_t(stored.size()));
  appendWord(block, checksum(stored.data(), int64_t(stored.size())));
  block.append(stored);
  return block;
}

// An archive in a file: nothing in place.
class FileLikeSource : public ByteSource {
 public:
  explicit FileLikeSource(std::string_view bytes) : inner_(bytes) {}
  int64_t size() override { return inner_.size(); }
  bool readAt(int64_t offset, void* buffer, int64_t length) override { return inner_.readAt(offset, buffer, length); }

 private:
  MemorySource inner_;
};

// Reads every record; returns 0 with the data of each in `seen`, or the code.
int readAll(ByteSource& archive, const std::vector<int32_t>& sizes, int64_t heldLimit, std::vector<String>& seen) {
  ArchiveReader reader(archive, sizes, /*compressedBlocks=*/true, /*verifyBlockChecksums=*/true);
  reader.setHeldDataLimit(heldLimit);
  for (int i = 0; i < int(sizes.size()); ++i) {
    FileRecord record;
    if (int code = reader.nextRecord(i, record)) return code;
    String data(record.data);
    for (std::string_view piece; record.dataStreamed;) {
      if (int code = reader.nextData(piece)) return code;
      if (piece.empty()) break;
      data += piece;
    }
    seen.push_back(data);
  }
  return reader.close();
}

bool isBlockOrRecordCode(int code) {
  return code == Corrupt::BlockDecompress || code == Corrupt::BlockTooLong || code == Corrupt::RecordName ||
         code == Corrupt::RecordNegativeSize || code == Corrupt::FileChecksum || code == Corrupt::ArchiveBytesLeft ||
         code == Corrupt::QueueBytesLeft;
}

// The same code in place and from a file, streamed or held.
int readBothWays(const String& archive, const std::vector<int32_t>& sizes, std::vector<String>& seen) {
  MemorySource inPlace(archive);
  FileLikeSource file(archive);
  std::vector<String> streamed;
  const int whole = readAll(inPlace, sizes, INT64_MAX, seen);
  check(readAll(file, sizes, 64, streamed) == whole);
  if (whole == 0) check(streamed == seen);
  check(whole == 0 || isBlockOrRecordCode(whole));
  return whole;
}

// Frames that declare more than this are valid but cost the fuzzer more
// memory than it allows in a run.
constexpr unsigned long long kMaxDeclared = 1 << 22;

bool fitsTheFuzzer(std::string_view frame) {
  const unsigned long long declared = ZSTD_getFrameContentSize(frame.data(), frame.size());
  return declared == ZSTD_CONTENTSIZE_ERROR || declared == ZSTD_CONTENTSIZE_UNKNOWN || declared <= kMaxDeclared;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const std::string_view input = fuzzing::inputText(data + 4, size - 4);
  std::vector<String> seen;
  if (data[0] & 1) {
    // The input is the stored bytes of one block, behind the zstd magic.
    String frame;
    appendWord(frame, kZstdMagic);
    frame.append(input);
    if (!fitsTheFuzzer(frame)) return 0;
    const std::vector<int32_t> sizes = {data[1], data[2]};
    readBothWays(blockOf(frame), sizes, seen);
    return 0;
  }
  // The input is cut into files; their record stream is coded as one frame
  // at a level of the first byte, and up to three bytes of the frame are
  // changed where the next bytes say.
  String stream;
  std::vector<int32_t> sizes;
  std::vector<String> files;
  for (size_t start = 0, n = 0; start < input.size(); start += n) {
    n = std::min<size_t>(input.size() - start, 1 + uint8_t(input[start]) * 5);
    FileRecord fields;
    fields.name = "f" + std::to_string(files.size());
    files.emplace_back(input.substr(start, n));
    const String record = encodeRecord(fields, files.back());
    appendWord(stream, uint32_t(record.size()));
    stream += record;
    sizes.push_back(int32_t(n));
  }
  if (files.empty()) return 0;
  String frame = zstdCompress(stream, 1 + data[0] % 9);
  check(!frame.empty());
  const int changes = (data[0] >> 4) % 4;
  for (int i = 0; i < changes; ++i) {
    const size_t at = (size_t(data[1 + i]) * 257 + size_t(data[3]) * i) % frame.size();
    frame[at] = char(frame[at] ^ (data[3] | 1));
  }
  if (!fitsTheFuzzer(frame)) return 0;
  const int code = readBothWays(blockOf(frame), sizes, seen);
  if (changes == 0) check(code == 0);
  // The decoder checks the frame's own checksum: what it lets through is
  // the stream the writer coded.
  if (code == 0) check(seen == files);
  return 0;
}
