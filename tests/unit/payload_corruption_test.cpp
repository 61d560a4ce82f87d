// A builder-made installer read the way the runtime reads it: every
// corruption code of the payload header, the section walk, the uninstaller
// image and the archive, each reached by one targeted damage.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "payload/archive.h"
#include "payload/codec.h"
#include "payload/corrupt.h"
#include "payload/payload_reader.h"
#include "payload_fixture.h"

namespace palisade {
namespace {

using namespace palisade::testing;

// These two values stand for the openPayload outcomes that carry no corruption code, so the damage
// table can expect them through the same int as the codes.
constexpr int kNotPresent = -100;
constexpr int kVersionStop = -101;

// The tables fill this by position, so the order of the fields matters. `compressed` has to agree
// with the way the archive was written, because it is handed to the ArchiveReader as it stands.
struct RunOptions {
  bool verify = true;       // setup flags bit 32
  bool compressed = true;   // setup flags bit 5
  bool cutPayload = true;   // setup options bit 5
  bool fromFile = false;    // archive source other than 0
};

// How the archive is taken: whole, as tools read it; or as the installer
// reads it, block by block from the file with every record's data streamed.
enum class Reading { Whole, Streamed };

// The runtime's order: payload, uninstaller image, archive check, records,
// end checks. Returns the first code, or 0 with the records' names.
int readInstaller(ByteSource& file, const RunOptions& options, std::vector<String>* names = nullptr,
                  Reading reading = Reading::Whole) {
  OpenedPayload payload;
  PayloadOpenResult opened = openPayload(file, payload);
  // Only the Corrupt outcome has a code of its own; the other two failures are mapped to the
  // constants above.
  if (opened.outcome == PayloadOpen::NotPresent) return kNotPresent;
  if (opened.outcome == PayloadOpen::VersionTooNew) return kVersionStop;
  if (opened.outcome == PayloadOpen::Corrupt) return opened.code;
  UninstallerImage uninstaller;
  // A nonzero code ends the run at each step, so a file with several damages reports the one that
  // this order meets first. That is why each row of the table has to leave the earlier steps
  // intact.
  if (int code = buildUninstallerImage(
          file, payload.location, {options.verify, payload.header.executableChecksum, options.cutPayload},
          uninstaller))
    return code;
  // Both are declared outside the branches because the ArchiveReader reads through `source` until
  // close().
  String archive;
  std::unique_ptr<ByteSource> source;
  // Streaming from the file needs both conditions. With Reading::Streamed but fromFile false the
  // archive is still loaded whole, and only the records' data is streamed further down.
  if (reading == Reading::Streamed && options.fromFile) {
    const int64_t position = archiveFilePosition(payload);
    // The first operand is widened so that the sum is taken in 64 bits. The end of the section,
    // not the end of the file, bounds the archive, which keeps an appended signature out of it.
    const int64_t sectionEnd = int64_t{payload.location.rawOffset} + payload.location.rawSize;
    if (int code = checkArchiveSize(fileArchiveBytesAvailable(file.size(), sectionEnd, position),
                                    payload.header.archiveLength))
      return code;
    // The window shows just the archive's bytes, so the reader's offsets start at 0 as they do
    // with the copy in memory.
    source = std::make_unique<WindowSource>(file, position, payload.header.archiveLength);
  } else {
    if (int code = readArchiveBytes(file, payload, options.fromFile, archive)) return code;
    source = std::make_unique<MemorySource>(archive);
  }
  int64_t failedOffset = 0, failedLength = 0;
  // This runs before the first record is read. Damage inside a block can therefore reach the block
  // checks only if the header's checksum was computed after the damage, as makeInstaller does. The
  // two failure positions are filled in but not used here.
  if (int code = checkArchiveChecksum(*source, payload.header.archiveChecksum, 64, failedOffset, failedLength))
    return code;
  ArchiveReader reader(*source, payload.header.fileSizes, options.compressed, options.verify);
  // A limit of 0 makes the reader hand out even the smallest record's data in pieces, which the
  // inner loop below then has to fetch.
  if (reading == Reading::Streamed) reader.setHeldDataLimit(0);
  for (int i = 0; i < payload.header.fileCount; ++i) {
    FileRecord record;
    if (int code = reader.nextRecord(i, record)) return code;
    if (names) names->push_back(record.name);
    // Skipped for a record whose data is not streamed. Otherwise the pieces are drained until an
    // empty one marks the end, and only then is the next record asked for.
    for (std::string_view piece; record.dataStreamed;) {
      if (int code = reader.nextData(piece)) return code;
      if (piece.empty()) break;
    }
  }
  // The end checks sit in close(): a spare block or an incomplete record after the last expected
  // one is noticed here, not by nextRecord.
  return reader.close();
}

// Builds three records of 40, 190 and 340 bytes, each from its own seed, so that mixed-up data
// would not match.
ArchiveImage sampleArchive(bool compressed) {
  ArchiveWriter writer({compressed, 5, 256});
  String error;
  const char* names[] = {"first.txt", "second.bin", "third.dll"};
  for (int i = 0; i < 3; ++i) {
    FileRecord fields;
    fields.name = names[i];
    fields.destination = "%InstallDir%";
    EXPECT_TRUE(writer.add(fields, patternBytes(size_t(150 * i + 40), uint32_t(i)), error)) << error;
  }
  ArchiveImage image;
  EXPECT_TRUE(writer.finish(image, error)) << error;
  return image;
}

// Takes the archive by value and computes its checksum from the bytes handed in. An archive
// damaged beforehand thus passes the whole-archive check and fails deeper down, while damage done
// to the returned installer is caught by it.
String makeInstaller(ArchiveImage archive) {
  PayloadHeader header;
  header.setupDataKey = 0x600DF00D;
  header.fileSizes = archive.fileSizes;
  header.archiveChecksum = checksum(archive.bytes);  // of the bytes as they end up
  String payload, installer, error;
  EXPECT_TRUE(writePayload(header, "SETUP-DATA-BLOCK", archive.bytes, payload, error)) << error;
  EXPECT_TRUE(appendSetupSection(makeRuntime(), payload, installer, error)) << error;
  return installer;
}

// File positions that the damage functions write to, so that no row has to hard-code where the
// section lands.
struct Where {
  int64_t raw;      // the section's raw offset
  int64_t rawSize;
  int64_t archive;  // the archive's file offset
  int64_t entry;    // the .setup section entry
};

// Needs a sound installer, since it opens the payload to find the positions. A section table entry
// is 40 bytes long, hence the factor for the section index.
Where whereIn(const String& installer) {
  MemorySource file(installer);
  OpenedPayload payload;
  EXPECT_EQ(openPayload(file, payload).outcome, PayloadOpen::Opened);
  return {payload.location.rawOffset, payload.location.rawSize, archiveFilePosition(payload),
          sectionTableOf(installer) + 40 * payload.location.sectionIndex};
}

// Recomputes the first block's checksum after its stored data was changed.
void refreshFirstBlock(String& archive) {
  // A block starts with its stored length at 0 and its checksum at 4, and the data follows from 8.
  // Without the new checksum a changed block would stop at Corrupt::BlockChecksum before the
  // intended check is reached.
  uint32_t stored = field(archive, 0);
  setField(archive, 4, checksum(archive.substr(8, stored)));
}

// Appends `bytes` to the decoded contents of the archive's last block.
void appendToLastBlock(String& archive, const String& bytes) {
  int64_t last = 0;
  // Steps from block to block by the 8 header bytes plus the stored length. With stored lengths
  // 100 and 60, `at` takes the values 0 and 108 and then 176, the end, which leaves `last` at 108.
  for (int64_t at = 0; at < int64_t(archive.size()); at += 8 + field(archive, at)) last = at;
  String stored = archive.substr(size_t(last + 8));
  // The data is decompressed in place, so this helper fits compressed archives only.
  ASSERT_TRUE(decompress(stored));
  archive.resize(size_t(last));
  // Encoding anew gives the block a matching length and checksum, so the appended bytes are found
  // only by the end checks.
  archive += encodeBlock(stored + bytes, true, 5);
}

TEST(PayloadCorruption, SoundInstallerReadsInEveryMode) {
  for (bool compressed : {false, true})
    for (bool fromFile : {false, true})
      for (bool cut : {false, true}) {
        String installer = makeInstaller(sampleArchive(compressed));
        MemorySource file(installer);
        // Both readings use the same source, and together with the three switches they make
        // sixteen runs that must all give 0.
        for (Reading reading : {Reading::Whole, Reading::Streamed}) {
          std::vector<String> names;
          EXPECT_EQ(readInstaller(file, {true, compressed, cut, fromFile}, &names, reading), 0);
          EXPECT_EQ(names, (std::vector<String>{"first.txt", "second.bin", "third.dll"}));
        }
      }
}

// Each row damages one thing, either in the archive before the installer is built around it or in
// the finished installer. The first kind keeps the archive checksum valid, the second does not
// touch it up. In the row "record cut short in the last block" the appended length word says 0x20,
// 32 bytes, but only the four of "part" follow.
TEST(PayloadCorruption, EveryCodeFromOneDamage) {
  using ArchiveDamage = std::function<void(String& archive)>;
  using InstallerDamage = std::function<void(String& installer, const Where& at)>;
  auto word = [](int w, uint32_t value) -> InstallerDamage {
    // Captures by value because the returned function runs long after `w` and `value` are gone.
    // Word 5, for example, is written at the section's raw offset plus 20, the payload length.
    return [=](String& s, const Where& at) { setField(s, at.raw + 4 * w, value); };
  };
  const ArchiveDamage noArchive = [](String&) {};
  const InstallerDamage noInstaller = [](String&, const Where&) {};

  struct Case {
    const char* name;
    RunOptions options;
    ArchiveDamage archive;
    InstallerDamage installer;
    int code;
    // Reads of [failFrom, failTo) fail; negative offsets count from the end of the file.
    int64_t failFrom = 0, failTo = 0;
  } cases[] = {
      // The section and the header.
      {"no .setup section", {}, noArchive, [](String& s, const Where& at) { s[at.entry + 1] = 'S'; }, kNotPresent},
      {"e_lfanew", {}, noArchive, [](String& s, const Where&) { setField(s, 60, 4097, 2); }, Corrupt::PeOffset},
      {"section count", {}, noArchive, [](String& s, const Where&) { setField(s, 0x86, 100, 2); }, Corrupt::SectionCount},
      {"raw offset 0", {}, noArchive, [](String& s, const Where& at) { setField(s, at.entry + 20, 0); }, Corrupt::SectionRawOffsetZero},
      {"raw offset past the end", {}, noArchive, [](String& s, const Where& at) { setField(s, at.entry + 20, uint32_t(s.size() + 8)); }, Corrupt::SectionRawOffsetUnreachable},
      {"magic", {}, noArchive, word(0, 0xE53DF2A4), Corrupt::PayloadMagic},
      {"builder version", {}, noArchive, word(1, 2612), kVersionStop},
      {"setup-data length", {}, noArchive, word(2, 0), Corrupt::SetupDataLength},
      {"payload length", {}, noArchive, word(5, 0xFFFFFFFF), Corrupt::PayloadLength},
      {"file count", {}, noArchive, word(6, 0xFFFFFFFF), Corrupt::FileCount},
      {"archive length", {}, noArchive, word(7, 0xFFFFFFFF), Corrupt::ArchiveLength},
      {"file size", {}, noArchive, word(9, 0x40000001), Corrupt::FileSize},
      // The uninstaller image.
      {"executable part unreadable", {}, noArchive, noInstaller, Corrupt::ExecutableUnreadable, 0x500, 0x501},
      {"executable checksum", {}, noArchive, [](String& s, const Where&) { s[0x500] ^= 4; }, Corrupt::ExecutableChecksum},
      {"executable changed, check off", {false, true, true, false}, noArchive, [](String& s, const Where&) { s[0x500] ^= 4; }, 0},
      {"bytes after the section unreadable", {}, noArchive, [](String& s, const Where&) { s += "SIGNATURE"; }, Corrupt::TrailingBytesUnreadable, -9, -8},
      // The archive as a whole.
      {"payload length short of the archive", {}, noArchive,
       [](String& s, const Where& at) { setField(s, at.raw + 20, field(s, at.raw + 20) - 1); }, Corrupt::ArchiveSize},
      {"payload and archive length beyond the section", {}, noArchive,
       [](String& s, const Where& at) {
         // The payload length now exceeds the section's raw size by four, and the archive length
         // grows along with it, so the claimed archive reaches past the section.
         setField(s, at.raw + 20, uint32_t(at.rawSize + 4));
         setField(s, at.raw + 28, field(s, at.raw + 28) + 4);
       },
       Corrupt::ArchiveSize},
      // The archive read from the file ends with the section, so bytes after
      // it (a signature) are no archive; a file cut short still is too short.
      {"signature after the payload, file mode", {true, true, true, true}, noArchive,
       [](String& s, const Where&) { s += "SIGNATURE"; }, 0},
      {"file one byte short, file mode", {true, true, false, true}, noArchive,
       [](String& s, const Where&) { s.pop_back(); }, Corrupt::ArchiveSize},
      {"signature after the payload, image mode", {}, noArchive, [](String& s, const Where&) { s += "SIGNATURE"; }, 0},
      {"archive byte", {}, noArchive, [](String& s, const Where& at) { s[at.archive + 20] ^= 1; }, Corrupt::ArchiveChecksum},
      // Blocks.
      {"block not compressed", {}, [](String& a) { setField(a, 8, 0x12345678); refreshFirstBlock(a); }, noInstaller, Corrupt::BlockDecompress},
      {"block length 0", {}, [](String& a) { setField(a, 0, 0); }, noInstaller, Corrupt::BlockLength},
      {"block checksum", {}, [](String& a) { a[4] ^= 1; }, noInstaller, Corrupt::BlockChecksum},
      {"block checksum, check off", {false, true, true, false}, [](String& a) { a[4] ^= 1; }, noInstaller, 0},
      {"block longer than the archive", {}, [](String& a) { setField(a, 0, uint32_t(a.size())); }, noInstaller, Corrupt::BlockTooLong},
      // Records.
      {"empty name", {true, false, true, false}, [](String& a) { a[12] = '\0'; refreshFirstBlock(a); }, noInstaller, Corrupt::RecordName},
      {"file data, block check off", {false, false, true, false}, [](String& a) { a[a.size() - 10] ^= 1; }, noInstaller, Corrupt::FileChecksum},
      // The end checks.
      {"one block too many", {}, [](String& a) { a += encodeBlock("spare", true, 5); }, noInstaller, Corrupt::ArchiveBytesLeft},
      {"record cut short in the last block", {}, [](String& a) { appendToLastBlock(a, String("\x20\0\0\0part", 8)); }, noInstaller, Corrupt::QueueBytesLeft},
  };
  for (const Case& c : cases) {
    ArchiveImage archive = sampleArchive(c.options.compressed);
    c.archive(archive.bytes);
    String installer = makeInstaller(archive);
    // The positions come from a second installer built from the same archive, which has the same
    // layout and has not been through the installer damage.
    c.installer(installer, whereIn(makeInstaller(archive)));
    int64_t size = int64_t(installer.size());
    // Negative bounds are resolved after the damage, so they count any appended bytes. With the
    // nine of "SIGNATURE" added, -9 to -8 covers exactly its first byte. The default range from 0
    // to 0 is empty and fails no read.
    int64_t from = c.failFrom < 0 ? size + c.failFrom : c.failFrom;
    int64_t to = c.failTo < 0 ? size + c.failTo : c.failTo;
    FailingSource file(installer, from, to);
    EXPECT_EQ(readInstaller(file, c.options), c.code) << c.name;
    // Both readings must end in the same code, although they meet the damaged bytes along
    // different paths.
    EXPECT_EQ(readInstaller(file, c.options, nullptr, Reading::Streamed), c.code) << c.name << ", streamed";
  }
}

}  // namespace
}  // namespace palisade
