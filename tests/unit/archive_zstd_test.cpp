// The archive's zstd method: written by the archive writer, read by the
// installer's own archive reader, and every damage of a block caught.
#include <gtest/gtest.h>

#include <set>

#include "payload/archive.h"
#include "payload/codec.h"
#include "payload/corrupt.h"
#include "payload/payload_source.h"
#include "payload/zstd_codec.h"
#include "payload_fixture.h"

namespace palisade {
namespace {

using namespace palisade::testing;

// Text of a 16-letter alphabet in random order: the LZ method finds few
// matches in it and spends 8 bits on each letter; an entropy coder about 4.
String sixteenLetters(size_t n, uint32_t seed) {
  String out = patternBytes(n, seed);
  for (char& c : out) c = char('a' + (static_cast<uint8_t>(c) & 15));
  return out;
}

struct Sample {
  FileRecord fields;
  String data;
};

std::vector<Sample> samples() {
  auto named = [](const char* name, int32_t kind) {
    FileRecord r;
    r.name = name;
    r.kind = kind;
    r.attributes = 0x20;
    r.modificationTime = {2025, 6, 30, 8, 9, 10};
    r.text = String("about ") + name;
    r.destination = "%InstallDir%";
    r.packageOption = kind == kPackageRecordKind ? 3 : 0;
    return r;
  };
  String program = patternBytes(20000, 9);
  program += program.substr(5000, 12000);  // a repeat for the matcher
  return {
      {named("letters.txt", 1), sixteenLetters(150000, 1)},
      {named("empty.dat", 1), ""},
      {named("program.exe", 1), program},
      {named("setup.msi", kPackageRecordKind), String(70000, 'x')},
      {named("tail.txt", 1), "the last file\r\n"},
  };
}

ArchiveImage write(const std::vector<Sample>& files, ArchiveMethod method, int level, int64_t blockSize,
                   int threads = 1) {
  ArchiveWriterOptions options;
  options.compressBlocks = true;
  options.compressionLevel = level;
  options.method = method;
  options.blockSize = blockSize;
  options.threads = threads;
  ArchiveWriter writer(options);
  String error;
  for (const Sample& f : files) EXPECT_TRUE(writer.add(f.fields, f.data, error)) << error;
  ArchiveImage image;
  EXPECT_TRUE(writer.finish(image, error)) << error;
  return image;
}

// Reads every record, streaming data above `heldLimit`; returns the first
// code, 0 when the archive and its end checks are sound.
int readAll(ByteSource& archive, const std::vector<int32_t>& sizes, std::vector<Sample>* seen = nullptr,
            int64_t heldLimit = INT64_MAX) {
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
    if (seen) seen->push_back({record, data});
  }
  return reader.close();
}

int readAll(const String& archive, const std::vector<int32_t>& sizes, std::vector<Sample>* seen = nullptr,
            int64_t heldLimit = INT64_MAX) {
  MemorySource source(archive);
  return readAll(source, sizes, seen, heldLimit);
}

// An archive in a file: nothing is read in place.
class FileSource : public ByteSource {
 public:
  explicit FileSource(const String& bytes) : inner_(bytes) {}
  int64_t size() override { return inner_.size(); }
  bool readAt(int64_t offset, void* buffer, int64_t length) override {
    return inner_.readAt(offset, buffer, length);
  }

 private:
  MemorySource inner_;
};

void expectSame(const std::vector<Sample>& seen, const std::vector<Sample>& files) {
  ASSERT_EQ(seen.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].fields.name);
    EXPECT_EQ(seen[i].fields.name, files[i].fields.name);
    EXPECT_EQ(seen[i].fields.kind, files[i].fields.kind);
    EXPECT_EQ(seen[i].fields.text, files[i].fields.text);
    EXPECT_EQ(seen[i].fields.modificationTime, files[i].fields.modificationTime);
    EXPECT_EQ(seen[i].fields.packageOption, files[i].fields.packageOption);
    EXPECT_TRUE(seen[i].data == files[i].data);
  }
}

// The offsets of the blocks of an archive.
std::vector<int64_t> blockOffsets(const String& archive) {
  std::vector<int64_t> offsets;
  for (int64_t at = 0; at + 8 <= int64_t(archive.size()); at += 8 + int32_t(field(archive, at)))
    offsets.push_back(at);
  return offsets;
}

TEST(ZstdArchive, RoundTripsAtEveryLevelAndBlockSize) {
  const std::vector<Sample> files = samples();
  const int64_t blockSizes[] = {1 << 10, 64 << 10, 1 << 20, kZstdBlockSize};
  for (int level = 1; level <= 9; ++level) {
    for (int64_t blockSize : blockSizes) {
      SCOPED_TRACE("level " + std::to_string(level) + ", blocks of " + std::to_string(blockSize));
      const ArchiveImage image = write(files, ArchiveMethod::Zstd, level, blockSize);
      EXPECT_EQ(image.checksum, checksum(image.bytes));
      const std::vector<int64_t> offsets = blockOffsets(image.bytes);
      ASSERT_EQ(int(offsets.size()), image.blockCount);
      for (int64_t at : offsets) ASSERT_TRUE(isZstdImage(std::string_view(image.bytes).substr(at + 8)));
      std::vector<Sample> seen;
      ASSERT_EQ(readAll(image.bytes, image.fileSizes, &seen), 0);
      expectSame(seen, files);
      // Streamed, from a file.
      FileSource file(image.bytes);
      seen.clear();
      ASSERT_EQ(readAll(file, image.fileSizes, &seen, 1000), 0);
      expectSame(seen, files);
    }
  }
}

TEST(ZstdArchive, ThreadsWriteTheBytesOfOneThread) {
  const std::vector<Sample> files = samples();
  const ArchiveImage one = write(files, ArchiveMethod::Zstd, 9, 16 << 10, 1);
  const ArchiveImage four = write(files, ArchiveMethod::Zstd, 9, 16 << 10, 4);
  EXPECT_TRUE(one.bytes == four.bytes);
  EXPECT_GT(one.blockCount, 8);
}

TEST(ZstdArchive, EntropyCodingBeatsTheLzMethodOnLetters) {
  const std::vector<Sample> letters = {{samples()[0]}};
  const ArchiveImage lz = write(letters, ArchiveMethod::Lz, 9, 1 << 20);
  const ArchiveImage zstd = write(letters, ArchiveMethod::Zstd, 9, 1 << 20);
  // 16 letters need 4 bits each; the LZ method's literals take 8, and its
  // matches in such text are short.
  EXPECT_LT(zstd.bytes.size(), 150000 * 5 / 8);
  EXPECT_LT(zstd.bytes.size() * 4, lz.bytes.size() * 3);
}

TEST(ZstdArchive, BlocksOfBothMethodsReadInOneArchive) {
  const std::vector<Sample> files = samples();
  String stream;
  for (const Sample& f : files) {
    const String record = encodeRecord(f.fields, f.data);
    appendWord(stream, uint32_t(record.size()));
    stream += record;
  }
  String archive;
  const size_t third = stream.size() / 3;
  archive += encodeBlock(stream.substr(0, third), true, 5, ArchiveMethod::Zstd);
  archive += encodeBlock(stream.substr(third, third), true, 5, ArchiveMethod::Lz);
  archive += encodeBlock(stream.substr(2 * third), true, 5, ArchiveMethod::Zstd);
  std::vector<int32_t> sizes;
  for (const Sample& f : files) sizes.push_back(int32_t(f.data.size()));
  std::vector<Sample> seen;
  ASSERT_EQ(readAll(archive, sizes, &seen), 0);
  expectSame(seen, files);
}

// Puts `frame` in place of the block's stored bytes, with a matching block
// header, so that only the decoder can find what is wrong.
String oneBlock(const String& frame) {
  String block;
  appendWord(block, uint32_t(frame.size()));
  appendWord(block, checksum(frame));
  return block + frame;
}

// A one-record stream and its zstd frame.
struct OneRecord {
  String stream;
  std::vector<int32_t> sizes;
};
OneRecord oneRecord() {
  const Sample f = samples()[2];
  OneRecord r;
  const String record = encodeRecord(f.fields, f.data);
  appendWord(r.stream, uint32_t(record.size()));
  r.stream += record;
  r.sizes = {int32_t(f.data.size())};
  return r;
}

TEST(ZstdArchive, ADamagedBlockOfEitherMethodGivesItsCode) {
  const OneRecord sound = oneRecord();
  struct Case {
    const char* name;
    ArchiveMethod method;
    std::function<void(String& frame)> damage;  // the stored bytes; the block header follows them
    bool fixHeader;                             // else the block's checksum stays that of the sound bytes
    int code;
  };
  const Case cases[] = {
      {"lz, sound", ArchiveMethod::Lz, [](String&) {}, true, 0},
      {"zstd, sound", ArchiveMethod::Zstd, [](String&) {}, true, 0},
      {"lz, a byte changed, block checksum kept", ArchiveMethod::Lz, [](String& f) { f[f.size() / 2] ^= 0x20; },
       false, Corrupt::BlockChecksum},
      {"zstd, a byte changed, block checksum kept", ArchiveMethod::Zstd, [](String& f) { f[f.size() / 2] ^= 0x20; },
       false, Corrupt::BlockChecksum},
      {"lz, magic changed", ArchiveMethod::Lz, [](String& f) { f[0] ^= 1; }, true, Corrupt::BlockDecompress},
      {"zstd, magic changed", ArchiveMethod::Zstd, [](String& f) { f[0] ^= 1; }, true, Corrupt::BlockDecompress},
      {"zstd, a coded byte changed", ArchiveMethod::Zstd, [](String& f) { f[f.size() / 2] ^= 0x20; }, true,
       Corrupt::BlockDecompress},
      {"zstd, content checksum changed", ArchiveMethod::Zstd, [](String& f) { f.back() ^= 1; }, true,
       Corrupt::BlockDecompress},
      {"zstd, cut short", ArchiveMethod::Zstd, [](String& f) { f.resize(f.size() - 1); }, true,
       Corrupt::BlockDecompress},
      {"zstd, a byte after the frame", ArchiveMethod::Zstd, [](String& f) { f += '\0'; }, true,
       Corrupt::BlockDecompress},
      {"zstd, a second frame after the first", ArchiveMethod::Zstd, [](String& f) { f += zstdCompress("more", 1); },
       true, Corrupt::BlockDecompress},
      // The library itself skips such frames; a block is one frame alone.
      {"zstd, a skippable frame after the frame", ArchiveMethod::Zstd,
       [](String& f) { f += String("\x50\x2A\x4D\x18\x02\x00\x00\x00" "ab", 10); }, true, Corrupt::BlockDecompress},
      {"zstd, only the magic", ArchiveMethod::Zstd, [](String& f) { f.resize(4); }, true, Corrupt::BlockDecompress},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const String block = encodeBlock(sound.stream, true, 7, c.method);
    String frame = block.substr(8);
    c.damage(frame);
    String archive = c.fixHeader ? oneBlock(frame) : block.substr(0, 4) + block.substr(4, 4) + frame;
    if (!c.fixHeader) setField(archive, 0, uint32_t(frame.size()));
    EXPECT_EQ(readAll(archive, sound.sizes), c.code);
    FileSource file(archive);
    EXPECT_EQ(readAll(file, sound.sizes, nullptr, 0), c.code);
  }
}

// Frames the library itself would decode, but not as a block: no stated
// length, a length beyond the largest block, or no content checksum.
TEST(ZstdArchive, OnlyWholeFramesWithLengthAndChecksumAreBlocks) {
  const OneRecord sound = oneRecord();
  String buffer;
  const String good = zstdCompress(sound.stream, 3);
  EXPECT_EQ(zstdDecompressInto(good, buffer, kMaxBlockSize), int64_t(sound.stream.size()));
  EXPECT_EQ(zstdDecompressInto(good, buffer, int64_t(sound.stream.size()) - 1), -1) << "longer than allowed";
  // The frame header descriptor is the byte after the magic: bits 6-7 give
  // the length field's size, bit 5 says single segment, bit 2 the checksum.
  String noChecksum = good;
  noChecksum[4] = char(noChecksum[4] & ~0x04);
  noChecksum.resize(noChecksum.size() - 4);
  EXPECT_EQ(zstdDecompressInto(noChecksum, buffer, kMaxBlockSize), -1);
  EXPECT_EQ(readAll(oneBlock(noChecksum), sound.sizes), Corrupt::BlockDecompress);
  // A frame that states a length of 2^40 bytes (and holds a few): refused
  // from its header, before any memory is taken for it.
  String huge = "\x28\xB5\x2F\xFD";
  huge += char(0xC4);  // 8-byte length, checksum, no single segment
  huge += char(0x58);  // window descriptor: 8 MiB
  String length(8, '\0');
  length[5] = 1;  // 2^40
  huge += length;
  huge += String("\x01\x00\x00", 3);  // one empty raw block, last
  huge += String(4, '\0');
  EXPECT_EQ(zstdDecompressInto(huge, buffer, kMaxBlockSize), -1);
  EXPECT_LT(buffer.size(), size_t(1) << 30);
  EXPECT_EQ(readAll(oneBlock(huge), sound.sizes), Corrupt::BlockDecompress);
}

// Each single bit of a frame changed (with a matching block header): the
// reader either finds the records unchanged (a bit the format ignores) or
// reports the block, never anything else; the sanitizers watch the decoder.
TEST(ZstdArchive, EveryBitOfAFrameIsCheckedOrHarmless) {
  FileRecord fields;
  fields.name = "small.txt";
  const String data = sixteenLetters(1500, 4) + sixteenLetters(1500, 4).substr(200, 600);
  const String record = encodeRecord(fields, data);
  String stream;
  appendWord(stream, uint32_t(record.size()));
  stream += record;
  const std::vector<int32_t> sizes = {int32_t(data.size())};
  const String frame = zstdCompress(stream, 9);
  int caught = 0, harmless = 0;
  for (size_t at = 0; at < frame.size(); ++at) {
    for (int bit = 0; bit < 8; ++bit) {
      String damaged = frame;
      damaged[at] = char(damaged[at] ^ (1 << bit));
      std::vector<Sample> seen;
      const int code = readAll(oneBlock(damaged), sizes, &seen);
      if (code == 0) {
        ++harmless;
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_TRUE(seen[0].data == data) << "byte " << at << " bit " << bit;
      } else {
        ++caught;
        EXPECT_EQ(code, Corrupt::BlockDecompress) << "byte " << at << " bit " << bit;
      }
    }
  }
  EXPECT_GT(caught, int(frame.size()) * 8 * 95 / 100) << harmless << " changes decoded unchanged";
}

}  // namespace
}  // namespace palisade
