// The payload header's reader and writer, the version stop and the text of
// the corruption report.
#include <gtest/gtest.h>

#include <functional>

#include "payload/codec.h"
#include "payload/compress.h"
#include "payload/corrupt.h"
#include "payload/payload_header.h"
#include "payload_fixture.h"

namespace palisade {
namespace {

using namespace palisade::testing;

// A section of `size` bytes whose first bytes are `prefix` and the rest 0,
// without holding the zeros in memory: lets a test claim a setup-data block
// of the largest allowed length.
class SparseSource : public ByteSource {
 public:
  SparseSource(String prefix, int64_t size) : prefix_(std::move(prefix)), size_(size) {}
  int64_t size() override { return size_; }
  bool readAt(int64_t offset, void* buffer, int64_t length) override {
    // The length is compared with what remains after `offset` rather than added to it, so a huge
    // length cannot overflow the sum. A read that ends exactly at the end is allowed.
    if (offset < 0 || length < 0 || offset > size_ || length > size_ - offset) return false;
    auto* out = static_cast<char*>(buffer);
    for (int64_t i = 0; i < length; ++i) {
      int64_t at = offset + i;
      // Positions past the prefix yield zeros made up on the spot, which is why only the prefix
      // takes memory.
      out[i] = at < int64_t(prefix_.size()) ? prefix_[size_t(at)] : '\0';
    }
    return true;
  }

 private:
  String prefix_;
  int64_t size_;
};

PayloadHeader sampleHeader() {
  PayloadHeader header;
  header.setupDataKey = 0xCAFEF00D;
  header.executableChecksum = 0x01020304;
  header.archiveChecksum = 0x0A0B0C0D;
  // Holds an empty file and the largest size the reader accepts; 0x40000001 is refused in the
  // tests below. The lengths and the file count are left for writePayload to fill in.
  header.fileSizes = {5, 0, 0x40000000};
  return header;
}

// Takes the header by reference because the writer stores the lengths and the count in it, and the
// first test compares them.
String samplePayload(PayloadHeader& header) {
  String payload, error;
  EXPECT_TRUE(writePayload(header, "SETUP-BLOCK", "ARCHIVE-BYTES", payload, error)) << error;
  return payload;
}

TEST(PayloadHeader, WrittenPayloadReadsBack) {
  PayloadHeader written = sampleHeader();
  String payload = samplePayload(written);
  EXPECT_EQ(written.setupDataLength, 11);
  EXPECT_EQ(written.archiveLength, 13);
  EXPECT_EQ(written.fileCount, 3);
  EXPECT_EQ(written.payloadLength, int32_t(payload.size()));
  // Nine header words and three size words make 48 bytes; the block's 11 and the archive's 13
  // bring the payload to 72.
  EXPECT_EQ(payload.size(), 4u * (9 + 3) + 11 + 13);
  EXPECT_EQ(field(payload, 0), 0xA4F23DE5u);

  MemorySource section(payload);
  PayloadHeader read;
  PayloadHeaderCheck check = readPayloadHeader(section, read);
  ASSERT_TRUE(check.ok()) << check.code;
  EXPECT_EQ(read.builderVersion, 2610);
  EXPECT_EQ(read.setupDataKey, 0xCAFEF00Du);
  EXPECT_EQ(read.executableChecksum, 0x01020304u);
  EXPECT_EQ(read.archiveChecksum, 0x0A0B0C0Du);
  EXPECT_EQ(read.payloadLength, written.payloadLength);
  EXPECT_EQ(read.fileSizes, written.fileSizes);
  // The archive follows the size words and the setup-data block directly, here at 59.
  EXPECT_EQ(read.archiveOffset(), 48 + 11);
  EXPECT_EQ(payload.substr(size_t(read.archiveOffset())), "ARCHIVE-BYTES");

  String block;
  ASSERT_TRUE(readSetupDataBlock(section, read, block));
  EXPECT_EQ(block, "SETUP-BLOCK");
}

TEST(PayloadHeader, ChecksInOrder) {
  PayloadHeader base = sampleHeader();
  const String sound = samplePayload(base);
  // Word w of the header, or size word s at 36 + 4s.
  auto set = [&](int64_t offset, uint32_t value) {
    // The offset is in bytes and is captured by value, since the function outlives this call.
    // Offset 8 is the setup-data length, 20 the payload length, 24 the file count, 28 the archive
    // length and 44 the third file size.
    return [=](String& p) { setField(p, offset, value); };
  };
  // A row with two damaged fields shows which check comes first: version 2700 with a setup-data
  // length of 0 must give the version stop, not a corruption code. The file count 0x10000000 is
  // positive, but its size words alone would take 0x40000000 bytes, far more than the section has.
  struct Case {
    const char* name;
    std::function<void(String&)> damage;
    int code;
    bool versionStop = false;
  } cases[] = {
      {"sound", [](String&) {}, 0},
      {"magic", set(0, 0xA4F23DE4), Corrupt::PayloadMagic},
      {"shorter than nine words", [](String& p) { p.resize(35); }, Corrupt::PayloadMagic},
      {"version 2611 passes", set(4, 2611), 0},
      {"version 100 passes", set(4, 100), 0},
      {"version 2612 stops", set(4, 2612), 0, true},
      {"version checked before the setup-data length", [](String& p) { setField(p, 4, 2700); setField(p, 8, 0); }, 0, true},
      {"setup-data length 0", set(8, 0), Corrupt::SetupDataLength},
      {"setup-data length 52,428,800", set(8, 52428800), Corrupt::SetupDataLength},
      {"setup-data length negative", set(8, 0xFFFFFFFF), Corrupt::SetupDataLength},
      {"setup-data block past the section", set(8, uint32_t(sound.size())), Corrupt::SetupDataLength},
      {"payload length negative", set(20, 0xFFFFFFFF), Corrupt::PayloadLength},
      {"payload length checked before the file count", [](String& p) { setField(p, 20, 0x80000000); setField(p, 24, 0xFFFFFFFF); }, Corrupt::PayloadLength},
      {"file count negative", set(24, 0xFFFFFFFF), Corrupt::FileCount},
      {"size words past the section", set(24, 0x10000000), Corrupt::FileCount},
      {"archive length negative", set(28, 0x80000000), Corrupt::ArchiveLength},
      {"file size negative", set(36, 0xFFFFFFFF), Corrupt::FileSize},
      {"file size 0x40000001", set(44, 0x40000001), Corrupt::FileSize},
      {"key, checksums unchecked", [](String& p) { setField(p, 12, 0); setField(p, 16, 7); setField(p, 32, 9); }, 0},
  };
  for (const Case& c : cases) {
    // Every row starts from a fresh copy of the sound payload, so damages do not add up.
    String payload = sound;
    c.damage(payload);
    MemorySource section(payload);
    PayloadHeader header;
    PayloadHeaderCheck check = readPayloadHeader(section, header);
    EXPECT_EQ(check.code, c.code) << c.name;
    // A version stop leaves the code at 0, so a caller that looked at the code alone would take it
    // for success.
    EXPECT_EQ(check.versionTooNew, c.versionStop) << c.name;
  }
}

TEST(PayloadHeader, LargestSetupDataLengthIsAccepted) {
  PayloadHeader header;
  header.setupDataLength = kMaxSetupDataLength;
  // The lengths are set by hand because writePayloadHeader is called without a block or an
  // archive. With no files there are no size words, so the block starts right after the 36 header
  // bytes.
  header.payloadLength = 36 + kMaxSetupDataLength;
  SparseSource section(writePayloadHeader(header), 36 + int64_t(kMaxSetupDataLength));
  PayloadHeader read;
  EXPECT_TRUE(readPayloadHeader(section, read).ok());
  // One byte less and the block no longer fits into the section, which gives the same code as a
  // length out of range.
  SparseSource shortByOne(writePayloadHeader(header), 36 + int64_t(kMaxSetupDataLength) - 1);
  EXPECT_EQ(readPayloadHeader(shortByOne, read).code, Corrupt::SetupDataLength);
}

// A version one above 2610 still passes and 2612 is the first to stop. In the text 2610 reads as
// 26.1 and 2700 as 27.0.
TEST(PayloadHeader, VersionStopText) {
  EXPECT_FALSE(builderVersionTooNew(2610));
  EXPECT_FALSE(builderVersionTooNew(2611));
  EXPECT_TRUE(builderVersionTooNew(2612));
  EXPECT_EQ(versionMismatchText(2700),
            "The installer version (26.1) does not match the version of Palisade Setup (27.0).  "
            "Close all applications and reinstall Palisade Setup.");
}

TEST(PayloadHeader, PaddedSetupDataBlockStillDecodes) {
  // The builder pads the block to fill the section; the decoder must not
  // notice, and the archive must follow the padding.
  const String decoded = "the setup data, decoded " + patternBytes(300, 8);
  const uint32_t key = 0x5EED1234;
  String block = compress(decoded, 5);
  // Masking comes after compression, so reading has to undo it in the opposite order: mask once
  // more with the same key, then decompress.
  mask(block, key);
  PayloadHeader header;
  header.setupDataKey = key;
  header.fileSizes = {3};
  String payload, error;
  ASSERT_TRUE(writePayload(header, block, "ARCHIVE", payload, error)) << error;
  ASSERT_TRUE(padSetupDataBlock(payload, 1001, error)) << error;

  MemorySource section(payload);
  PayloadHeader read;
  ASSERT_TRUE(readPayloadHeader(section, read).ok());
  // The padding counts as part of the block. Its length word grows by 1001 along with the payload
  // length, and that moves the archive offset past the padding.
  EXPECT_EQ(read.setupDataLength, int32_t(block.size()) + 1001);
  EXPECT_EQ(read.payloadLength, int32_t(payload.size()));
  EXPECT_EQ(payload.substr(size_t(read.archiveOffset())), "ARCHIVE");
  String stored;
  ASSERT_TRUE(readSetupDataBlock(section, read, stored));
  mask(stored, key);
  // The stored block still has the 1001 padding bytes behind the compressed data, and
  // decompression has to stop where that data ends.
  ASSERT_TRUE(decompress(stored));
  EXPECT_EQ(stored, decoded);

  // A newer builder's payload is padded like any other; the installer judges it.
  PayloadHeader newer;
  // readPayloadHeader would stop at this version, so the padding must work without relying on a
  // successful read.
  newer.builderVersion = 2700;
  newer.fileSizes = {1, 2};
  String later;
  ASSERT_TRUE(writePayload(newer, "B", "ARC", later, error));
  ASSERT_TRUE(padSetupDataBlock(later, 3, error)) << error;
  MemorySource laterSection(later);
  EXPECT_TRUE(readPayloadHeader(laterSection, read).versionTooNew);
  // The single byte of "B" plus three of padding. The second file size, at 36 + 4, must come
  // through unchanged.
  EXPECT_EQ(field(later, 8), 4u);
  EXPECT_EQ(field(later, 40), 2u);
  EXPECT_EQ(later.substr(later.size() - 3), "ARC");

  String garbage = "not a payload at all, just bytes";
  // Padding by 0 bytes would change nothing, but text that does not start as a payload is refused
  // all the same.
  EXPECT_FALSE(padSetupDataBlock(garbage, 0, error));
}

// An empty block would be written with setup-data length 0, which the reader rejects, and the file
// size is one above its limit. Refusing here reports the problem while the installer is being
// built, and a refusal must leave a message in `error`.
TEST(PayloadHeader, WriterRefusesWhatTheReaderWouldReject) {
  PayloadHeader header;
  String payload, error;
  EXPECT_FALSE(writePayload(header, "", "archive", payload, error));
  header.fileSizes = {0x40000001};
  EXPECT_FALSE(writePayload(header, "block", "archive", payload, error));
  EXPECT_FALSE(error.empty());
}

TEST(CorruptionReport, Texts) {
  const String builtIn =
      "This installation program is corrupt.  This is usually caused by a faulty download, but it "
      "can also be caused by a virus on your computer.  The installation cannot proceed.\r\n\r\n"
      "Delete the corrupted installer (to prevent caching), then re-download it.  If the problem "
      "persists, check your system for viruses.\r\n\r\nError code: 43";
  // The text comes from a language file and there is one argument, the code. The first conversion
  // that can take it gets it, with its width and zero padding kept: "%04d" turns 9 into "0009". A
  // later "%d" stays as text, and "%s" or "%n" ahead of it does not use the code up.
  struct Case {
    const char* languageText;
    int code;
    const char* expected;
  } cases[] = {
      {"Beschädigt (Fehler %d).", 55, "Beschädigt (Fehler 55)."},
      {"100%% kaputt: %d", 62, "100% kaputt: 62"},
      {"code %04d", 9, "code 0009"},
      {"code %ld and %d", 70, "code 70 and %d"},
      {"%x", 255, "ff"},
      // Conversions that would read arguments that are not there stay text.
      {"%s %n %d", 80, "%s %n 80"},
      {"%*d!", 83, "%*d!"},
      {"%999999d", 5, "%999999d"},
      {"no code at all", 20, "no code at all"},
      {"trailing %", 20, "trailing %"},
  };
  // An empty language text selects the built-in English message, with the code at its end.
  EXPECT_EQ(corruptionText("", 43), builtIn);
  for (const Case& c : cases) EXPECT_EQ(corruptionText(c.languageText, c.code), c.expected) << c.languageText;
}

}  // namespace
}  // namespace palisade
