// The archive: writer and reader together, block layouts, the end checks and
// every code of the reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <set>

#include "payload/archive.h"
#include "payload/codec.h"
#include "payload/corrupt.h"
#include "payload/payload_source.h"
#include "payload/payload_header.h"
#include "payload_fixture.h"

namespace palisade {
namespace {

using namespace palisade::testing;

struct SampleFile {
  FileRecord fields;
  String data;
};

FileRecord fieldsNamed(const char* name, int32_t kind = 1, int32_t flags = 0) {
  FileRecord r;
  r.name = name;
  r.kind = kind;
  r.fileFlags = flags;
  r.attributes = 0x20;
  r.modificationTime = {2024, 2, 29, 13, 14, 15};
  r.text = "text of " + String(name);
  r.shortcutIcon = (flags & 3) ? "icon.ico" : "";
  r.shortcutArguments = "/args";
  r.destination = "%InstallDir%\\sub";
  r.shortcutWorkingFolder = "";
  r.packageOption = kind == kPackageRecordKind ? 77 : 0;
  return r;
}

std::vector<SampleFile> sampleFiles() {
  return {
      {fieldsNamed("readme.txt"), "Hello, archive!\r\n"},
      {fieldsNamed("empty.dat"), ""},
      {fieldsNamed("setup.msi", kPackageRecordKind), patternBytes(3000, 5)},
      {fieldsNamed("app.exe", 1, 1), patternBytes(9000, 6) + String(4000, 'A')},
      {fieldsNamed("tool.exe", 10, 2), patternBytes(100, 7)},
  };
}

ArchiveImage writeFiles(const std::vector<SampleFile>& files, ArchiveWriterOptions options) {
  ArchiveWriter writer(options);
  String error;
  for (const SampleFile& f : files) EXPECT_TRUE(writer.add(f.fields, f.data, error)) << error;
  ArchiveImage image;
  EXPECT_TRUE(writer.finish(image, error)) << error;
  return image;
}

// Reads every record; returns the first code (0 when the archive and its end
// checks are sound). `seen` receives copies of the records read.
// How a reader is driven: records with more data than `heldLimit` are
// streamed, and their data is taken piece by piece, or left to the reader.
struct Drive {
  int64_t heldLimit = INT64_MAX;
  bool takeStreamed = true;
};

int readAll(ByteSource& archive, const std::vector<int32_t>& sizes, bool compressed, bool verify,
            std::vector<SampleFile>* seen = nullptr, int* blockHooks = nullptr, Drive drive = {}) {
  ArchiveReader reader(archive, sizes, compressed, verify);
  reader.setHeldDataLimit(drive.heldLimit);
  if (blockHooks) reader.setBlockHook([blockHooks] { ++*blockHooks; });
  for (int i = 0; i < int(sizes.size()); ++i) {
    FileRecord record;
    if (int code = reader.nextRecord(i, record)) return code;
    String data(record.data);
    if (record.dataStreamed && drive.takeStreamed) {
      for (std::string_view piece;;) {
        if (int code = reader.nextData(piece)) return code;
        if (piece.empty()) break;
        data += piece;
      }
    }
    if (seen) seen->push_back({record, data});
  }
  return reader.close();
}

int readAll(std::string_view archive, const std::vector<int32_t>& sizes, bool compressed, bool verify,
            std::vector<SampleFile>* seen = nullptr, int* blockHooks = nullptr, Drive drive = {}) {
  MemorySource source(archive);
  return readAll(source, sizes, compressed, verify, seen, blockHooks, drive);
}

// An archive in a file: no bytes in place, every read counted.
class FileLikeSource : public ByteSource {
 public:
  explicit FileLikeSource(std::string_view bytes) : inner_(bytes) {}
  int64_t size() override { return inner_.size(); }
  bool readAt(int64_t offset, void* buffer, int64_t length) override {
    ++reads;
    bytesRead += length;
    largestRead = std::max(largestRead, length);
    return inner_.readAt(offset, buffer, length);
  }
  int reads = 0;
  int64_t bytesRead = 0;
  int64_t largestRead = 0;

 private:
  MemorySource inner_;
};

void expectSameFiles(const std::vector<SampleFile>& actual, const std::vector<SampleFile>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    const FileRecord& a = actual[i].fields;
    const FileRecord& e = expected[i].fields;
    SCOPED_TRACE(e.name);
    EXPECT_EQ(a.name, e.name);
    EXPECT_EQ(a.kind, e.kind);
    EXPECT_EQ(a.fileFlags, e.fileFlags);
    EXPECT_EQ(a.attributes, e.attributes);
    EXPECT_EQ(a.modificationTime, e.modificationTime);
    EXPECT_EQ(a.text, e.text);
    EXPECT_EQ(a.shortcutIcon, e.shortcutIcon);
    EXPECT_EQ(a.shortcutArguments, e.shortcutArguments);
    EXPECT_EQ(a.destination, e.destination);
    EXPECT_EQ(a.shortcutWorkingFolder, e.shortcutWorkingFolder);
    EXPECT_EQ(a.packageOption, e.packageOption);
    EXPECT_TRUE(actual[i].data == expected[i].data);
    // Streamed data is checked by the reader after its last piece.
    if (!a.dataStreamed) {
      EXPECT_EQ(a.dataChecksum, checksum(expected[i].data));
    }
  }
}

TEST(Archive, EveryBlockLayoutGivesTheSameRecords) {
  const auto files = sampleFiles();
  struct Layout {
    const char* name;
    bool compressed;
    int64_t blockSize;
  } layouts[] = {
      {"one block, stored", false, 1 << 20},
      {"one block, compressed", true, 1 << 20},
      {"small blocks, stored", false, 700},
      {"small blocks, compressed", true, 700},
      {"tiny blocks, compressed", true, 16},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    ArchiveImage image = writeFiles(files, {layout.compressed, 6, layout.blockSize});
    EXPECT_EQ(image.checksum, checksum(image.bytes));
    EXPECT_EQ(image.fileSizes, (std::vector<int32_t>{17, 0, 3000, 13000, 100}));
    std::vector<SampleFile> seen;
    int hooks = 0;
    ASSERT_EQ(readAll(image.bytes, image.fileSizes, layout.compressed, true, &seen, &hooks), 0);
    expectSameFiles(seen, files);
    EXPECT_EQ(hooks, image.blockCount);  // one status per block read
    // The same records when data above 100 bytes is streamed, from memory
    // and from a file (read block by block, each block once).
    for (bool fromFile : {false, true}) {
      SCOPED_TRACE(fromFile ? "streamed from a file" : "streamed in place");
      MemorySource inMemory(image.bytes);
      FileLikeSource file(image.bytes);
      ByteSource& source = fromFile ? static_cast<ByteSource&>(file) : inMemory;
      seen.clear();
      hooks = 0;
      ASSERT_EQ(readAll(source, image.fileSizes, layout.compressed, true, &seen, &hooks, {100, true}), 0);
      expectSameFiles(seen, files);
      EXPECT_EQ(hooks, image.blockCount);
      if (fromFile) {
        EXPECT_EQ(file.bytesRead, int64_t(image.bytes.size()));
        EXPECT_EQ(file.reads, 2 * image.blockCount);  // the header, then the stored bytes
      }
    }
  }
}

TEST(Archive, RunningChecksumEqualsTheWholeChecksum) {
  // Words count from the first byte of the whole range, however it is cut.
  const String bytes = patternBytes(61, 9);
  for (size_t length : {size_t(0), size_t(1), size_t(3), size_t(4), size_t(7), size_t(61)}) {
    const String whole = bytes.substr(0, length);
    for (size_t piece : {size_t(1), size_t(2), size_t(3), size_t(5), size_t(8), size_t(64)}) {
      RunningChecksum sum;
      for (size_t at = 0; at < length; at += piece) sum.add(std::string_view(whole).substr(at, piece));
      EXPECT_EQ(sum.value(), checksum(whole)) << "length " << length << ", pieces of " << piece;
      EXPECT_EQ(sum.length(), int64_t(length));
    }
  }
  // Bytes above 0x7F in the tail count as negative values.
  RunningChecksum high;
  high.add("\x80\xFF");
  EXPECT_EQ(high.value(), checksum(String("\x80\xFF")));
}

TEST(Archive, StreamedDataComesBlockByBlockWithoutACopy) {
  // A 20,000-byte file in 1,000-byte stored blocks: the pieces are views into
  // the archive itself, each at most one block, and at most one block is
  // held while the data is taken.
  const String data = patternBytes(20000, 11);
  ArchiveWriter writer({false, 1, 1000});
  String error;
  ASSERT_TRUE(writer.add(fieldsNamed("large.bin"), data, error)) << error;
  ArchiveImage image;
  ASSERT_TRUE(writer.finish(image, error)) << error;
  ArchiveReader reader(image.bytes, image.fileSizes, false, true);
  reader.setHeldDataLimit(4096);
  FileRecord record;
  ASSERT_EQ(reader.nextRecord(0, record), 0);
  ASSERT_TRUE(record.dataStreamed);
  EXPECT_EQ(record.dataSize, 20000);
  EXPECT_TRUE(record.data.empty());
  EXPECT_EQ(record.name, "large.bin");
  String taken;
  int pieces = 0;
  const char* begin = image.bytes.data();
  const char* end = begin + image.bytes.size();
  for (std::string_view piece;;) {
    ASSERT_EQ(reader.nextData(piece), 0);
    if (piece.empty()) break;
    ++pieces;
    EXPECT_LE(piece.size(), 1000u);
    EXPECT_TRUE(piece.data() >= begin && piece.data() + piece.size() <= end) << "a copy was handed out";
    EXPECT_LE(reader.blocksHeld(), 1u);
    taken += piece;
  }
  EXPECT_GE(pieces, 20);
  EXPECT_TRUE(taken == data);
  EXPECT_EQ(reader.close(), 0);
}

TEST(Archive, CompressedBlocksAreDecodedIntoOneReusedBuffer) {
  // A 20,000-byte file in 1,000-byte compressed blocks, from memory and from
  // a file: each block after the first is decoded into the buffer the one
  // before it was let go from, so every piece but the first (which starts
  // after the record's fields) begins at the same address; the last block
  // is shorter than the ones before.
  const String data = patternBytes(20500, 5);
  ArchiveWriter writer({true, 6, 1000});
  String error;
  ASSERT_TRUE(writer.add(fieldsNamed("large.bin"), data, error)) << error;
  ArchiveImage image;
  ASSERT_TRUE(writer.finish(image, error)) << error;
  for (bool fromFile : {false, true}) {
    SCOPED_TRACE(fromFile ? "from a file" : "in place");
    MemorySource inMemory(image.bytes);
    FileLikeSource file(image.bytes);
    ByteSource& source = fromFile ? static_cast<ByteSource&>(file) : inMemory;
    ArchiveReader reader(source, image.fileSizes, true, true);
    reader.setHeldDataLimit(4096);
    FileRecord record;
    ASSERT_EQ(reader.nextRecord(0, record), 0);
    ASSERT_TRUE(record.dataStreamed);
    String taken;
    std::set<const char*> starts;
    int pieces = 0;
    for (std::string_view piece;;) {
      ASSERT_EQ(reader.nextData(piece), 0);
      if (piece.empty()) break;
      if (pieces++ > 0) starts.insert(piece.data());
      EXPECT_LE(reader.blocksHeld(), 1u);
      taken += piece;
    }
    EXPECT_GE(pieces, 20);
    EXPECT_EQ(starts.size(), 1u);
    EXPECT_TRUE(taken == data);
    EXPECT_EQ(reader.close(), 0);
  }
}

TEST(Archive, StreamedDataWithAWrongChecksumFailsAtItsEnd) {
  // The damage is in the data's last block: every piece before it is handed
  // out, then the check after the last piece fails. Left untaken, the same
  // data fails when the next record (or the end check) takes it.
  const String data = patternBytes(5000, 12);
  String record = encodeRecord(fieldsNamed("large.bin"), data);
  record[record.size() - 6] ^= 1;  // the data's second-to-last byte
  String stream;
  appendWord(stream, uint32_t(record.size()));
  stream += record;
  String archive;
  for (size_t at = 0; at < stream.size(); at += 700) archive += encodeBlock(stream.substr(at, 700), true, 5);

  ArchiveReader reader(archive, {5000}, true, true);
  reader.setHeldDataLimit(0);
  FileRecord read;
  ASSERT_EQ(reader.nextRecord(0, read), 0);
  int64_t taken = 0;
  int code = 0;
  for (std::string_view piece; (code = reader.nextData(piece)) == 0 && !piece.empty();) taken += int64_t(piece.size());
  EXPECT_EQ(code, Corrupt::FileChecksum);
  EXPECT_EQ(taken, 5000);

  ArchiveReader untaken(archive, {5000}, true, true);
  untaken.setHeldDataLimit(0);
  ASSERT_EQ(untaken.nextRecord(0, read), 0);
  EXPECT_EQ(untaken.close(), Corrupt::FileChecksum);
}

TEST(Archive, ReadFailuresSayWhere) {
  ArchiveImage image = writeFiles(sampleFiles(), {true, 6, 700});
  ASSERT_GT(image.blockCount, 3);
  const int64_t second = 8 + int64_t(field(image.bytes, 0));  // where the second block starts
  FailingSource file(image.bytes, second + 8, second + 9);   // inside its stored bytes
  int64_t failedOffset = -1, failedLength = -1;
  EXPECT_EQ(checkArchiveChecksum(file, image.checksum, 512, failedOffset, failedLength), ArchiveReader::kReadFailed);
  EXPECT_EQ(failedOffset, (second + 8) / 512 * 512);
  EXPECT_EQ(failedLength, 512);
  FileLikeSource whole(image.bytes);
  EXPECT_EQ(checkArchiveChecksum(whole, image.checksum, 512, failedOffset, failedLength), 0);
  EXPECT_EQ(checkArchiveChecksum(whole, image.checksum + 1, 512, failedOffset, failedLength), Corrupt::ArchiveChecksum);

  ArchiveReader reader(file, image.fileSizes, true, true);
  int code = 0;
  for (int i = 0; i < int(image.fileSizes.size()) && code == 0; ++i) {
    FileRecord record;
    code = reader.nextRecord(i, record);
  }
  EXPECT_EQ(code, ArchiveReader::kReadFailed);
  EXPECT_EQ(reader.failedReadOffset(), second + 8);
  EXPECT_EQ(reader.failedReadLength(), int64_t(field(image.bytes, second)));
}

TEST(Archive, RecordFieldsDependOnKindAndFlags) {
  // Kind 11 carries a package option word, kind 10 does not; flags bit 0 or
  // 1 add the shortcut icon text. The record bytes grow accordingly.
  FileRecord plain = fieldsNamed("a", 10);
  FileRecord package = fieldsNamed("a", 11);
  FileRecord icon = fieldsNamed("a", 10, 2);
  String data = "xyz";
  EXPECT_EQ(encodeRecord(package, data).size(), encodeRecord(plain, data).size() + 4);
  EXPECT_EQ(encodeRecord(icon, data).size(), encodeRecord(plain, data).size() + icon.shortcutIcon.size() + 1);
  // An empty file carries no data bytes and the checksum of an empty range.
  String empty = encodeRecord(plain, "");
  EXPECT_EQ(field(empty, int64_t(empty.size()) - 4), kChecksumStart);
}

TEST(Archive, OnlyTheBlocksOfTheCurrentRecordAreHeld) {
  // Ten records of 250 bytes in 100-byte blocks: a record spans up to four
  // blocks, and each is read only when its record is asked for.
  std::vector<SampleFile> files;
  for (int i = 0; i < 10; ++i) files.push_back({fieldsNamed("f"), patternBytes(200, i)});
  ArchiveImage image = writeFiles(files, {false, 1, 100});
  ASSERT_GT(image.blockCount, 20);
  ArchiveReader reader(image.bytes, image.fileSizes, false, true);
  int previousBlocks = 0;
  for (int i = 0; i < 10; ++i) {
    FileRecord record;
    ASSERT_EQ(reader.nextRecord(i, record), 0);
    EXPECT_TRUE(record.data == files[size_t(i)].data);
    int spanned = reader.blocksRead() - previousBlocks;
    EXPECT_LE(spanned, 4);
    EXPECT_LE(reader.blocksHeld(), 2u);  // the record's last block, maybe one emptied
    previousBlocks = reader.blocksRead();
  }
  EXPECT_EQ(reader.blocksRead(), image.blockCount);
  EXPECT_EQ(reader.close(), 0);
}

TEST(Archive, RecordSpanningThreeBlocksArrivesAfterTheThird) {
  FileRecord fields = fieldsNamed("big.bin");
  String data = patternBytes(500, 3);
  String record = encodeRecord(fields, data);
  String stream;
  appendWord(stream, uint32_t(record.size()));
  stream += record;
  size_t third = stream.size() / 3;
  String archive = encodeBlock(stream.substr(0, third), true, 5) +
                   encodeBlock(stream.substr(third, third), true, 5) +
                   encodeBlock(stream.substr(2 * third), true, 5);
  ArchiveReader reader(archive, {500}, true, true);
  int hooks = 0;
  reader.setBlockHook([&] { ++hooks; });
  FileRecord read;
  ASSERT_EQ(reader.nextRecord(0, read), 0);
  EXPECT_EQ(hooks, 3);
  EXPECT_TRUE(read.data == data);
  EXPECT_EQ(reader.close(), 0);
}

TEST(Archive, ProgressRunsFrom28Below90) {
  EXPECT_EQ(archiveProgress(0, 3), 28);
  EXPECT_EQ(archiveProgress(1, 3), 48);
  EXPECT_EQ(archiveProgress(2, 3), 69);
  EXPECT_EQ(archiveProgress(99, 100), 89);
  EXPECT_EQ(archiveProgress(2000000000, 2000000001), 89);  // no overflow
}

TEST(Archive, SizeAndChecksumOfTheWholeArchive) {
  ArchiveImage image = writeFiles(sampleFiles(), {true, 6, 4096});
  EXPECT_EQ(checkArchiveSize(int64_t(image.bytes.size()), int64_t(image.bytes.size())), 0);
  EXPECT_EQ(checkArchiveSize(int64_t(image.bytes.size()) + 9, int64_t(image.bytes.size())), Corrupt::ArchiveSize);
  EXPECT_EQ(checkArchiveChecksum(image.bytes, image.checksum), 0);
  String damaged = image.bytes;
  damaged[damaged.size() / 2] ^= 0x10;
  EXPECT_EQ(checkArchiveChecksum(damaged, image.checksum), Corrupt::ArchiveChecksum);
  // In place, the payload length bounds the archive, and the payload length
  // itself must lie inside the section.
  EXPECT_EQ(imageArchiveBytesAvailable(1000, 400, 1000), 600);
  EXPECT_EQ(imageArchiveBytesAvailable(1000, 400, 4096), 600);
  EXPECT_EQ(imageArchiveBytesAvailable(1001, 400, 1000), -1);
}

// A stored archive of the sample files with each record in its own block,
// so that a damage can aim at one record's bytes.
struct Blocks {
  std::vector<String> streams;  // the decoded bytes of each block
  std::vector<int32_t> sizes;
};

Blocks onePerBlock() {
  Blocks b;
  for (const SampleFile& f : sampleFiles()) {
    String stream;
    String record = encodeRecord(f.fields, f.data);
    appendWord(stream, uint32_t(record.size()));
    stream += record;
    b.streams.push_back(stream);
    b.sizes.push_back(int32_t(f.data.size()));
  }
  return b;
}

String assemble(const std::vector<String>& streams, bool compressed) {
  String archive;
  for (const String& s : streams) archive += encodeBlock(s, compressed, 5);
  return archive;
}

TEST(Archive, ReaderCodes) {
  const Blocks sound = onePerBlock();
  struct Case {
    const char* name;
    bool compressed;
    bool verify;
    // Changes the decoded streams, the size list, or the assembled archive.
    std::function<void(Blocks&)> damageStreams;
    std::function<void(String&)> damageArchive;
    int code;
  };
  auto none = [](Blocks&) {};
  auto noArchive = [](String&) {};
  Case cases[] = {
      {"sound, stored", false, true, none, noArchive, 0},
      {"sound, compressed", true, true, none, noArchive, 0},
      {"block not a compressed image", true, true, none,
       [](String& a) { setField(a, 8, 0x12345678); setField(a, 4, checksum(a.substr(8, field(a, 0)))); }, Corrupt::BlockDecompress},
      {"block length 0", false, true, none, [](String& a) { setField(a, 0, 0); }, Corrupt::BlockLength},
      {"block length negative", false, true, none, [](String& a) { setField(a, 0, 0xFFFFFFF0); }, Corrupt::BlockLength},
      {"block checksum wrong", false, true, none, [](String& a) { a[4] ^= 1; }, Corrupt::BlockChecksum},
      {"block checksum wrong, unchecked", false, false, none, [](String& a) { a[4] ^= 1; }, 0},
      {"data damaged, block check off", false, false, none, [](String& a) { a[a.size() - 10] ^= 1; }, Corrupt::FileChecksum},
      {"data damaged, block check on", false, true, none, [](String& a) { a[a.size() - 10] ^= 1; }, Corrupt::BlockChecksum},
      {"block longer than the archive", false, true, none, [](String& a) { a.resize(a.size() - 1); }, Corrupt::BlockTooLong},
      {"archive ends inside a block header", false, true,
       [](Blocks& b) { b.streams.pop_back(); }, [](String& a) { a += "abc"; }, Corrupt::BlockTooLong},
      {"archive ends before the last record", false, true, [](Blocks& b) { b.streams.pop_back(); }, noArchive, Corrupt::BlockTooLong},
      {"empty name", false, true, [](Blocks& b) { b.streams[0][4] = '\0'; }, noArchive, Corrupt::RecordName},
      {"name without terminator", false, true,
       [](Blocks& b) { b.streams[4] = b.streams[4].substr(0, 4 + 3); setField(b.streams[4], 0, 3); }, noArchive, Corrupt::RecordName},
      {"size negative", false, true, [](Blocks& b) { b.sizes[1] = -1; }, noArchive, Corrupt::RecordNegativeSize},
      {"size above 0x40000000", false, true, [](Blocks& b) { b.sizes[1] = 0x40000001; }, noArchive, Corrupt::RecordSizeTooLarge},
      {"record shorter than its data", false, true, [](Blocks& b) { b.sizes[0] += 5; }, noArchive, Corrupt::FileChecksum},
      {"data checksum wrong", false, true, [](Blocks& b) { b.streams[2].back() ^= 1; }, noArchive, Corrupt::FileChecksum},
      {"one block more than needed", false, true, [](Blocks& b) { b.streams.push_back("extra"); }, noArchive, Corrupt::ArchiveBytesLeft},
      {"last block holds a cut-short record", false, true, [](Blocks& b) { b.streams.back() += "\x09\0\0\0abc"; }, noArchive, Corrupt::QueueBytesLeft},
      {"record longer than the rest of the archive", false, true,
       [](Blocks& b) { setField(b.streams.back(), 0, field(b.streams.back(), 0) + 1); }, noArchive, Corrupt::BlockTooLong},
      {"negative record length", false, true, [](Blocks& b) { setField(b.streams[3], 0, 0xFFFFFFFF); }, noArchive, Corrupt::BlockTooLong},
      {"length prefix split across blocks", false, true,
       [](Blocks& b) {
         b.streams[0] += b.streams[1].substr(0, 2);
         b.streams[1].erase(0, 2);
       },
       noArchive, Corrupt::BlockTooLong},
  };
  for (const Case& c : cases) {
    Blocks blocks = sound;
    c.damageStreams(blocks);
    String archive = assemble(blocks.streams, c.compressed);
    c.damageArchive(archive);
    EXPECT_EQ(readAll(archive, blocks.sizes, c.compressed, c.verify), c.code) << c.name;
    // Streaming the data, taken or left to the reader, and reading the
    // blocks from a file change no code.
    for (Drive drive : {Drive{0, true}, Drive{0, false}}) {
      FileLikeSource file(archive);
      EXPECT_EQ(readAll(file, blocks.sizes, c.compressed, c.verify, nullptr, nullptr, drive), c.code)
          << c.name << (drive.takeStreamed ? ", streamed" : ", streamed and left");
    }
  }
}

TEST(Archive, EmptyArchive) {
  ArchiveImage image = writeFiles({}, {});
  EXPECT_EQ(image.bytes.size(), 0u);
  EXPECT_EQ(image.blockCount, 0);
  EXPECT_EQ(image.checksum, kChecksumStart);
  EXPECT_EQ(readAll(image.bytes, {}, true, true), 0);
}

TEST(Archive, WriterRefusesRecordsTheReaderWouldReject) {
  ArchiveWriter writer({});
  String error;
  EXPECT_FALSE(writer.add(fieldsNamed(""), "x", error));
  FileRecord zero = fieldsNamed("a");
  zero.destination = String("a\0b", 3);
  EXPECT_FALSE(writer.add(zero, "x", error));
  EXPECT_FALSE(error.empty());
}

TEST(Archive, FilesInPiecesAndOnThreadsGiveTheBytesOfOneThread) {
  // Tiny blocks make many blocks per record, so a pool that hands blocks
  // back out of order, or a piece that splits a word of the checksum
  // wrongly, changes the bytes.
  const auto files = sampleFiles();
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "compressed" : "stored");
    const ArchiveImage whole = writeFiles(files, {compressed, 6, 64});
    for (int threads : {1, 2, 5}) {
      SCOPED_TRACE(threads);
      String sunk;
      ArchiveWriter writer({compressed, 6, 64, threads}, [&sunk](std::string_view block) {
        sunk.append(block);
        return true;
      });
      String error;
      for (const SampleFile& f : files) {
        ASSERT_TRUE(writer.beginFile(f.fields, int64_t(f.data.size()), error)) << error;
        for (size_t at = 0; at < f.data.size(); at += 7)
          ASSERT_TRUE(writer.addData(std::string_view(f.data).substr(at, 7), error)) << error;
        ASSERT_TRUE(writer.endFile(error)) << error;
      }
      ArchiveImage image;
      ASSERT_TRUE(writer.finish(image, error)) << error;
      EXPECT_TRUE(image.bytes.empty());  // they went to the sink
      EXPECT_TRUE(sunk == whole.bytes);
      EXPECT_EQ(image.length, int64_t(whole.bytes.size()));
      EXPECT_EQ(image.checksum, whole.checksum);
      EXPECT_EQ(image.blockCount, whole.blockCount);
      EXPECT_EQ(image.fileSizes, whole.fileSizes);
    }
  }
}

TEST(Archive, WriterHoldsAFileToTheSizeItWasBegunWith) {
  String error;
  {
    ArchiveWriter writer({});
    ASSERT_TRUE(writer.beginFile(fieldsNamed("a"), 3, error));
    EXPECT_FALSE(writer.addData("abcd", error));  // one byte too many
  }
  {
    ArchiveWriter writer({});
    ASSERT_TRUE(writer.beginFile(fieldsNamed("a"), 3, error));
    ASSERT_TRUE(writer.addData("ab", error));
    EXPECT_FALSE(writer.endFile(error));  // one byte missing
    ArchiveImage image;
    EXPECT_FALSE(writer.finish(image, error));
  }
  {
    ArchiveWriter writer({});
    EXPECT_FALSE(writer.endFile(error));  // nothing begun
    EXPECT_FALSE(writer.beginFile(fieldsNamed("a"), int64_t(kMaxFileSize) + 1, error));
  }
}

TEST(Archive, AFailingSinkStopsTheWriter) {
  for (int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    int blocks = 0;
    ArchiveWriter writer({false, 1, 64, threads}, [&blocks](std::string_view) { return ++blocks < 2; });
    String error;
    bool ok = true;
    for (int i = 0; i < 20 && ok; ++i) ok = writer.add(fieldsNamed("f"), patternBytes(100, i), error);
    ArchiveImage image;
    if (ok) ok = writer.finish(image, error);
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find("could not be written"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace palisade
