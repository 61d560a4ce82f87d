// The section walk, the builder's section append and the uninstaller image.
#include <gtest/gtest.h>

#include <algorithm>

#include "payload/codec.h"
#include "payload/corrupt.h"
#include "payload/payload_header.h"
#include "payload/pe_image.h"
#include "payload_fixture.h"

namespace palisade {
namespace {

using namespace palisade::testing;

// A payload as the builder lays it out, with recognisable contents; its
// header is sound (the executable-checksum word is filled in by the append).
String samplePayload(size_t archiveBytes = 3000) {
  PayloadHeader header;
  header.setupDataKey = 0x11223344;
  header.fileSizes = {100, 0, 2000};
  String payload, error;
  EXPECT_TRUE(writePayload(header, patternBytes(700, 9), patternBytes(archiveBytes, 10), payload, error))
      << error;
  return payload;
}

String buildInstaller(const String& runtime, const String& payload) {
  String installer, error;
  EXPECT_TRUE(appendSetupSection(runtime, payload, installer, error)) << error;
  return installer;
}

PayloadLocation locate(const String& file, PayloadSearchResult* outcome = nullptr) {
  MemorySource source(file);
  PayloadLocation location;
  PayloadSearchResult result = locatePayload(source, location);
  if (outcome) *outcome = result;
  return location;
}

TEST(PayloadImage, AppendedSectionIsFoundWithItsPayload) {
  for (bool pe32plus : {false, true}) {
    SCOPED_TRACE(pe32plus ? "PE32+" : "PE32");
    FakeExecutableOptions options;
    options.pe32plus = pe32plus;
    String runtime = makeRuntime(options);
    String payload = samplePayload();
    String installer = buildInstaller(runtime, payload);

    PayloadSearchResult outcome;
    PayloadLocation location = locate(installer, &outcome);
    ASSERT_EQ(outcome.outcome, PayloadSearch::Found);
    EXPECT_EQ(location.sectionIndex, 4);
    EXPECT_EQ(location.sectionCount, 5);
    // After the last section, on the next page boundary of the file (so that
    // the loader maps it rather than reads it), with zeros in between.
    EXPECT_EQ(location.rawOffset, alignTo(runtime.size(), 4096));
    EXPECT_EQ(installer.substr(runtime.size(), location.rawOffset - runtime.size()),
              String(location.rawOffset - runtime.size(), '\0'));
    // Padded to the section alignment, so that size of image grows by exactly the raw size.
    EXPECT_EQ(location.rawSize, alignTo(payload.size(), kSectionAlignment));
    EXPECT_EQ(location.virtualSize, location.rawSize);
    const int64_t pe = 0x80;
    EXPECT_EQ(location.virtualAddress, field(runtime, pe + 80));
    EXPECT_EQ(field(installer, pe + 80), field(runtime, pe + 80) + location.rawSize);
    EXPECT_EQ(field(installer, pe + 32), field(runtime, pe + 32) + location.rawSize);
    EXPECT_EQ(field(installer, sectionTableOf(installer) + 40 * 4 + 36), 0x40000040u);
    // The archive ends the section and the file.
    EXPECT_EQ(installer.size(), location.rawOffset + location.rawSize);

    // The payload fills the section: the padding went into the setup-data
    // block, the archive follows it and is the last thing in the file.
    const String sectionBytes = installer.substr(location.rawOffset);
    MemorySource section(sectionBytes);
    PayloadHeader header;
    ASSERT_TRUE(readPayloadHeader(section, header).ok());
    EXPECT_EQ(header.payloadLength, int32_t(location.rawSize));
    EXPECT_EQ(header.setupDataLength, 700 + int32_t(location.rawSize - payload.size()));
    EXPECT_EQ(header.fileSizes, (std::vector<int32_t>{100, 0, 2000}));
    EXPECT_EQ(header.setupDataKey, 0x11223344u);
    EXPECT_EQ(installer.substr(location.rawOffset + 48, 700), patternBytes(700, 9));
    EXPECT_EQ(installer.substr(installer.size() - 3000), patternBytes(3000, 10));

    // The executable checksum is that of everything before the section, from
    // e_lfanew + 92 on.
    String exePart = installer.substr(0, location.rawOffset);
    uint32_t stored = field(installer, location.rawOffset + kExecutableChecksumOffset);
    EXPECT_EQ(header.executableChecksum, stored);
    EXPECT_EQ(stored, checksum(exePart, pe + 92, int64_t(exePart.size()) - pe - 92));
    // The image checksum is recomputed rather than left as the runtime had it.
    EXPECT_NE(field(installer, pe + 88), 0x1234ABCDu);
  }
}

TEST(PayloadImage, BytesAfterTheRuntimeSectionsFollowThePayload) {
  FakeExecutableOptions options;
  options.overlay = patternBytes(333, 77);
  options.symbolTableInOverlay = true;
  String runtime = makeRuntime(options);
  String installer = buildInstaller(runtime, samplePayload());
  PayloadLocation location = locate(installer);
  size_t overlayStart = location.rawOffset + location.rawSize;
  EXPECT_EQ(location.rawOffset, alignTo(runtime.size() - 333, 4096));
  ASSERT_EQ(installer.size(), overlayStart + 333);
  EXPECT_EQ(installer.substr(overlayStart), options.overlay);
  EXPECT_EQ(field(installer, 0x80 + 12), overlayStart);  // symbol table pointer moved along
}

TEST(PayloadImage, AppendRefusesRuntimesItCannotExtend) {
  String runtime = makeRuntime();
  String installer = buildInstaller(runtime, samplePayload());
  String full = makeExecutable(std::vector<FakeSection>(16, FakeSection{".x", patternBytes(16, 1)}));
  String tooFew = makeExecutable({{".text", "a"}, {".data", "b"}});
  String badSignature = runtime;
  badSignature[0x80] = 'X';
  FakeExecutableOptions far;
  far.peOffset = 0x1200;
  far.sizeOfHeaders = 0x1600;
  String farHeader = makeRuntime(far);

  struct Case {
    const char* name;
    String runtime;
    size_t payloadSize;
  } cases[] = {
      {"already an installer", installer, 100},
      {"no room for another section entry", full, 100},
      {"would have fewer than four sections", tooFew, 100},
      {"no PE signature", badSignature, 100},
      {"PE header beyond 4,096 bytes", farHeader, 100},
      {"payload shorter than its header", runtime, 12},
      {"not an executable", "hello", 100},
  };
  for (const Case& c : cases) {
    String out, error;
    EXPECT_FALSE(appendSetupSection(c.runtime, patternBytes(c.payloadSize, 1), out, error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
}

TEST(PayloadImage, AppendRefusesARuntimeWithASectionTheInstallerTakesForItsPayload) {
  // The installer reads a section name up to its first 0 byte, so ".setup"
  // followed by a 0 byte and anything else is the payload section to it.
  for (const char* name : {".setup\0\0", ".setup\0M", ".setup\0\xFF"}) {
    const String runtime =
        makeExecutable({{".text", patternBytes(40, 1)}, {".data", "b"}, {String(name, 8), "c"}});
    String out, error;
    EXPECT_FALSE(appendSetupSection(runtime, samplePayload(), out, error)) << String(name, 8);
    EXPECT_NE(error.find(".setup"), std::string::npos) << error;
  }
}

TEST(PayloadImage, SectionWalkBoundsAndCodes) {
  const String installer = buildInstaller(makeRuntime(), samplePayload());
  const int64_t pe = 0x80;
  const int64_t setupEntry = sectionTableOf(installer) + 40 * 4;
  auto with = [&](auto damage) {
    String copy = installer;
    damage(copy);
    return copy;
  };
  auto withCount = [&](uint32_t count) {
    return with([&](String& s) { setField(s, pe + 6, count, 2); });
  };

  struct Case {
    const char* name;
    String file;
    PayloadSearch outcome;
    int code;
  } cases[] = {
      {"sound installer", installer, PayloadSearch::Found, 0},
      {"e_lfanew 63", with([](String& s) { setField(s, 60, 63, 2); }), PayloadSearch::Corrupt, Corrupt::PeOffset},
      {"e_lfanew 4097", with([](String& s) { setField(s, 60, 4097, 2); }), PayloadSearch::Corrupt, Corrupt::PeOffset},
      {"file of 61 bytes", installer.substr(0, 61), PayloadSearch::Corrupt, Corrupt::PeOffset},
      {"section count 3", withCount(3), PayloadSearch::Corrupt, Corrupt::SectionCount},
      {"section count 4 stops before .setup", withCount(4), PayloadSearch::NotPresent, 0},
      {"section count 100", withCount(100), PayloadSearch::Corrupt, Corrupt::SectionCount},
      {"section count 99", withCount(99), PayloadSearch::Found, 0},
      {"file ends inside the file header", installer.substr(0, pe + 7), PayloadSearch::Corrupt, Corrupt::SectionCount},
      {"name in capitals", with([&](String& s) { std::memcpy(&s[setupEntry], ".SETUP", 6); }), PayloadSearch::NotPresent, 0},
      {"name of eight bytes", with([&](String& s) { std::memcpy(&s[setupEntry], ".setupXY", 8); }), PayloadSearch::NotPresent, 0},
      {"raw offset 0", with([&](String& s) { setField(s, setupEntry + 20, 0); }), PayloadSearch::Corrupt, Corrupt::SectionRawOffsetZero},
      {"raw offset past the file", with([&](String& s) { setField(s, setupEntry + 20, uint32_t(s.size() + 1)); }), PayloadSearch::Corrupt, Corrupt::SectionRawOffsetUnreachable},
      {"file ends inside the .setup entry", installer.substr(0, setupEntry + 20), PayloadSearch::Corrupt, Corrupt::SectionRawOffsetUnreachable},
      {"file ends inside the table", installer.substr(0, setupEntry + 4), PayloadSearch::NotPresent, 0},
  };
  for (const Case& c : cases) {
    PayloadSearchResult result;
    locate(c.file, &result);
    EXPECT_EQ(result.outcome, c.outcome) << c.name;
    EXPECT_EQ(result.code, c.code) << c.name;
  }

  // The first of two ".setup" entries wins.
  String twice = with([&](String& s) {
    std::memcpy(&s[sectionTableOf(s) + 40 * 2], ".setup\0\0", 8);
  });
  EXPECT_EQ(locate(twice).sectionIndex, 2);
}

// The runtime as the uninstaller image holds it: the zeros that put the
// payload on a page boundary stay after its sections.
String pagePadded(const String& runtime) { return runtime + String(alignTo(runtime.size(), 4096) - runtime.size(), '\0'); }

// The uninstaller image with the payload cut out is the runtime again, apart
// from the image checksum that the builder recomputed.
void expectSameExceptImageChecksum(const String& actual, const String& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  String a = actual, b = expected;
  setField(a, 0x80 + 88, 0);
  setField(b, 0x80 + 88, 0);
  EXPECT_TRUE(a == b) << "first difference at "
                      << std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin();
}

TEST(PayloadImage, UninstallerImageCutsThePayloadOut) {
  for (bool pe32plus : {false, true}) {
    SCOPED_TRACE(pe32plus ? "PE32+" : "PE32");
    FakeExecutableOptions options;
    options.pe32plus = pe32plus;
    String runtime = makeRuntime(options);
    String installer = buildInstaller(runtime, samplePayload());
    PayloadLocation location = locate(installer);
    uint32_t checksumWord = field(installer, location.rawOffset + 16);
    MemorySource source(installer);

    UninstallerImage copy;
    ASSERT_EQ(buildUninstallerImage(source, location, {true, checksumWord, false}, copy), 0);
    EXPECT_TRUE(copy.image.empty());
    EXPECT_EQ(copy.size, int64_t(installer.size()));

    UninstallerImage cut;
    ASSERT_EQ(buildUninstallerImage(source, location, {true, checksumWord, true}, cut), 0);
    EXPECT_EQ(cut.size, int64_t(cut.image.size()));
    expectSameExceptImageChecksum(cut.image, pagePadded(runtime));
  }
}

TEST(PayloadImage, UninstallerImageKeepsBytesAfterTheSection) {
  String runtime = makeRuntime();
  String signature = patternBytes(200, 55);
  String installer = buildInstaller(runtime, samplePayload()) + signature;
  MemorySource source(installer);
  UninstallerImage cut;
  ASSERT_EQ(buildUninstallerImage(source, locate(installer), {false, 0, true}, cut), 0);
  expectSameExceptImageChecksum(cut.image, pagePadded(runtime) + signature);
}

TEST(PayloadImage, UninstallerImageSymbolTablePointerFollowsItsBytes) {
  // A runtime with a symbol table after its sections: the builder moved the
  // pointer past the payload; cutting the payload out must move it back onto
  // the table, which now follows the page padding.
  FakeExecutableOptions options;
  options.overlay = patternBytes(333, 77);
  options.symbolTableInOverlay = true;
  const String runtime = makeRuntime(options);
  const String installer = buildInstaller(runtime, samplePayload());
  const PayloadLocation location = locate(installer);
  MemorySource source(installer);
  UninstallerImage cut;
  ASSERT_EQ(buildUninstallerImage(source, location, {false, 0, true}, cut), 0);
  const uint32_t pointer = field(cut.image, 0x80 + 12);
  ASSERT_EQ(pointer, location.rawOffset);
  EXPECT_EQ(cut.image.substr(pointer), options.overlay);
}

TEST(PayloadImage, SignatureChangesNeitherTheChecksumNorTheUninstaller) {
  for (bool pe32plus : {false, true}) {
    SCOPED_TRACE(pe32plus ? "PE32+" : "PE32");
    FakeExecutableOptions options;
    options.pe32plus = pe32plus;
    const String runtime = makeRuntime(options);
    const String installer = buildInstaller(runtime, samplePayload());
    const PayloadLocation location = locate(installer);
    const uint32_t stored = field(installer, location.rawOffset + kExecutableChecksumOffset);
    const int64_t entry = optionalHeaderOf(installer) + (pe32plus ? 112 : 96) + 32;

    // Signed: the entry points to a signature appended after the payload,
    // and the image checksum is rewritten.
    String signedInstaller = installer + patternBytes(200, 5);
    setField(signedInstaller, entry, uint32_t(installer.size()));
    setField(signedInstaller, entry + 4, 200);
    setField(signedInstaller, 0x80 + 88, 0xABCDEF01);
    const String part = signedInstaller.substr(0, location.rawOffset);
    EXPECT_EQ(executableChecksum(part, 0x80), stored);
    const CertificateEntry certificate = certificateEntry(signedInstaller, 0x80);
    EXPECT_EQ(certificate.entryOffset, entry);
    EXPECT_TRUE(certificate.present());
    // Any other byte of the range still counts.
    String otherByte = part;
    otherByte[size_t(entry + 8)] ^= 1;
    EXPECT_NE(executableChecksum(otherByte, 0x80), stored);

    MemorySource source(signedInstaller);
    UninstallerImage cut;
    ASSERT_EQ(buildUninstallerImage(source, location, {true, stored, true}, cut), 0);
    EXPECT_FALSE(certificateEntry(cut.image, 0x80).present());
    expectSameExceptImageChecksum(cut.image, pagePadded(runtime));
  }
}

TEST(PayloadImage, UninstallerImageMovesLaterSectionsUp) {
  // ".setup" in the middle: the sections after it move up one slot, their
  // data follow the executable part directly, and their pointers say so.
  String setupData = samplePayload(500);
  std::vector<FakeSection> sections = {{".text", patternBytes(0x900, 1), 0, 0x60000020},
                                       {".data", patternBytes(0x300, 2)},
                                       {".setup", setupData},
                                       {".rsrc", patternBytes(0x500, 4)},
                                       {".bss", "", 0x800, 0xC0000080}};
  String installer = makeExecutable(sections);
  const int64_t table = sectionTableOf(installer);
  // Bytes right after the table, which the last slot takes over.
  std::memcpy(&installer[table + 40 * 5], "FOLLOWING-BYTES", 15);
  PayloadLocation location = locate(installer);
  ASSERT_EQ(location.sectionIndex, 2);
  const uint32_t cutSize = location.rawSize;

  MemorySource source(installer);
  UninstallerImage cut;
  ASSERT_EQ(buildUninstallerImage(source, location, {false, 0, true}, cut), 0);
  const String& image = cut.image;
  ASSERT_EQ(image.size(), installer.size() - cutSize);
  EXPECT_EQ(field(image, 0x80 + 6, 2), 4u);
  EXPECT_EQ(field(image, 0x80 + 80), field(installer, 0x80 + 80) - cutSize);
  EXPECT_EQ(field(image, 0x80 + 32), field(installer, 0x80 + 32) - cutSize);
  // .rsrc now in slot 2, its data moved up by the cut.
  EXPECT_EQ(image.substr(table + 80, 8), installer.substr(table + 120, 8));
  uint32_t rsrcPointer = field(image, table + 80 + 20);
  EXPECT_EQ(rsrcPointer, field(installer, table + 120 + 20) - cutSize);
  EXPECT_EQ(image.substr(rsrcPointer, 0x500), patternBytes(0x500, 4));
  // .bss (no raw data) keeps its pointer of 0 in slot 3.
  EXPECT_EQ(image.substr(table + 120, 4), ".bss");
  EXPECT_EQ(field(image, table + 120 + 20), 0u);
  // The freed slot holds what followed the table.
  EXPECT_EQ(image.substr(table + 160, 15), "FOLLOWING-BYTES");
  // Sections before the cut are untouched.
  EXPECT_EQ(image.substr(table, 80), installer.substr(table, 80));
}

TEST(PayloadImage, UninstallerImageCodes) {
  String installer = buildInstaller(makeRuntime(), samplePayload());
  PayloadLocation location = locate(installer);
  uint32_t good = field(installer, location.rawOffset + 16);
  String damaged = installer;
  damaged[0x500] ^= 1;  // a byte of .text
  String damagedHeader = installer;
  damagedHeader[0x80 + 91] ^= 1;  // last byte before the checked range: not covered
  String damagedFirstCovered = installer;
  damagedFirstCovered[0x80 + 92] ^= 1;
  int64_t after = int64_t(location.rawOffset) + location.rawSize;
  String withTrailer = installer + "SIGNATURE";

  struct Case {
    const char* name;
    const String* file;
    int64_t failFrom, failTo;
    UninstallerImageInput input;
    int code;
  };
  Case cases[] = {
      {"checksum matches", &installer, 0, 0, {true, good, true}, 0},
      {"code byte changed", &damaged, 0, 0, {true, good, false}, Corrupt::ExecutableChecksum},
      {"code byte changed, check off", &damaged, 0, 0, {false, good, false}, 0},
      {"image checksum field is outside the range", &damagedHeader, 0, 0, {true, good, false}, 0},
      {"first byte of the range changed", &damagedFirstCovered, 0, 0, {true, good, false}, Corrupt::ExecutableChecksum},
      {"executable part unreadable", &installer, 0x300, 0x301, {false, 0, false}, Corrupt::ExecutableUnreadable},
      {"bytes after the section unreadable", &withTrailer, after, after + 1, {false, 0, true}, Corrupt::TrailingBytesUnreadable},
      {"bytes after the section not needed for a copy", &withTrailer, after, after + 1, {false, 0, false}, 0},
  };
  for (const Case& c : cases) {
    FailingSource source(*c.file, c.failFrom, c.failTo);
    UninstallerImage result;
    EXPECT_EQ(buildUninstallerImage(source, location, c.input, result), c.code) << c.name;
  }
}

TEST(PayloadImage, UninstallerImageStaysInsideAHostileLayout) {
  // A raw offset inside the headers and a section index far beyond the
  // buffer: the edits are dropped, never written past the image.
  String installer = buildInstaller(makeRuntime(), samplePayload());
  PayloadLocation location = locate(installer);
  location.rawOffset = 0x90;
  location.sectionIndex = 90;
  location.sectionCount = 99;
  MemorySource source(installer);
  UninstallerImage cut;
  ASSERT_EQ(buildUninstallerImage(source, location, {false, 0, true}, cut), 0);
  EXPECT_EQ(cut.image.size(), 0x90 + installer.size() - (0x90 + location.rawSize));
}

}  // namespace
}  // namespace palisade
