// Installers made by the builder's writers from the real runtime, run under
// Wine: a sound one reads its whole setup data and walks its archive without
// a word; a damaged one stops with the corruption report and its code.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "builder/inspect.h"
#include "payload/archive.h"
#include "payload/codec.h"
#include "payload/english_strings.h"
#include "payload/payload_header.h"
#include "payload/payload_reader.h"
#include "payload/pe_image.h"
#include "payload/setup_stream.h"
#include "win/scratch_folder.h"
#include "win/support/process.h"

using namespace testsupport;
using palisade::String;

namespace {

String readWholeFile(const std::wstring& path) {
  String bytes;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  LARGE_INTEGER size{};
  GetFileSizeEx(file, &size);
  bytes.resize(static_cast<size_t>(size.QuadPart));
  DWORD read = 0;
  if (!ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) || read != bytes.size())
    bytes.clear();
  CloseHandle(file);
  return bytes;
}

uint32_t wordAt(const String& bytes, size_t offset) {
  uint32_t value;
  std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}
void setWordAt(String& bytes, size_t offset, uint32_t value) { std::memcpy(&bytes[offset], &value, 4); }

struct Product {
  uint64_t setupFlags = (1ull << 5) | (1ull << 32);  // compressed blocks, verify checksums
  uint32_t setupOptions = 1u << 5;                   // the uninstaller is cut out of the installer
  uint8_t archiveSource = 0;                         // in place
  String corruptionTemplate;                         // language string 13
  int32_t builderVersion = palisade::kInstallerVersion;
  palisade::ArchiveMethod method = palisade::ArchiveMethod::Lz;  // of compressed blocks
};

// The installer bytes for `product` with three files, built from the runtime
// next to the tests exactly as the builder builds it.
String buildInstaller(const Product& product) {
  palisade::SetupData data;
  data.setupFlags = product.setupFlags;
  data.setupOptions = product.setupOptions;
  data.automaticModeChoice = 1;
  data.productName = "Payload Test";
  data.productVersion = "1.0";
  data.archiveSource = product.archiveSource;
  data.languages = palisade::englishLanguageTable();
  data.languages.strings.at(13).at(0) = product.corruptionTemplate;
  String decoded, error;
  if (!palisade::writeSetupData(data, decoded, error)) {
    ADD_FAILURE() << error;
    return String();
  }
  uint32_t key = 0;
  String block = palisade::encodeSetupBlock(decoded, 5, key);

  palisade::ArchiveWriterOptions options;
  options.compressBlocks = (product.setupFlags >> 5) & 1;
  options.blockSize = 4096;
  options.method = product.method;
  palisade::ArchiveWriter writer(options);
  const char* names[] = {"readme.txt", "program.exe", "empty.dat"};
  const size_t sizes[] = {5000, 20000, 0};
  for (int i = 0; i < 3; ++i) {
    palisade::FileRecord fields;
    fields.name = names[i];
    String content(sizes[i], '\0');
    for (size_t j = 0; j < content.size(); ++j) content[j] = char((j * 7 + i) % 251);
    EXPECT_TRUE(writer.add(fields, content, error)) << error;
  }
  palisade::ArchiveImage archive;
  EXPECT_TRUE(writer.finish(archive, error)) << error;

  palisade::PayloadHeader header;
  header.builderVersion = product.builderVersion;
  header.setupDataKey = key;
  header.archiveChecksum = archive.checksum;
  header.fileSizes = archive.fileSizes;
  String payload, installer;
  EXPECT_TRUE(palisade::writePayload(header, block, archive.bytes, payload, error)) << error;
  String runtime = readWholeFile(runtimePath());
  EXPECT_FALSE(runtime.empty());
  EXPECT_TRUE(palisade::appendSetupSection(runtime, payload, installer, error)) << error;
  return installer;
}

// Where the parts of an installer lie, found the way the runtime finds them.
struct Layout {
  size_t raw = 0;
  size_t archive = 0;
};
Layout layoutOf(const String& installer) {
  palisade::MemorySource file(installer);
  palisade::OpenedPayload payload;
  EXPECT_EQ(palisade::openPayload(file, payload).outcome, palisade::PayloadOpen::Opened);
  return {payload.location.rawOffset, size_t(palisade::archiveFilePosition(payload))};
}

struct Outcome {
  bool box = false;
  std::string text;
  int exitCode = -2;
};

// Writes the installer, starts it plainly and reports the message box it
// shows (pressing OK), or none.
Outcome run(const String& installer) {
  Outcome outcome;
  ScratchFolder folder;
  std::wstring path = folder.wide() + L"\\setup.exe";
  if (!writeWholeFile(path, installer)) {
    ADD_FAILURE() << "cannot write the installer";
    return outcome;
  }
  Process process;
  if (!process.start(path, L"\"" + path + L"\"")) {
    ADD_FAILURE() << process.error();
    return outcome;
  }
  // A sound run ends by itself; a report keeps it waiting for OK.
  HWND box = nullptr;
  for (int waited = 0; waited < 20000 && !box; waited += 100) {
    outcome.exitCode = process.wait(100);
    if (outcome.exitCode != -1) return outcome;
    box = waitForDialog(process.id(), 0);
  }
  if (!box) return outcome;
  outcome.box = true;
  outcome.text = messageBoxText(box);
  pressButton(box, IDOK);
  outcome.exitCode = process.wait(20000);
  return outcome;
}

TEST(PayloadRuntime, SoundInstallersReadEverything) {
  struct Case {
    const char* name;
    Product product;
  } cases[] = {
      {"compressed, in place, cut uninstaller", {}},
      {"stored blocks, from the file, copied uninstaller", {(1ull << 32), 0, 1, "", 2610}},
      {"no checksum checks", {(1ull << 5), 1u << 5, 0, "", 2610}},
      {"older builder", {(1ull << 5) | (1ull << 32), 0, 0, "", 2500}},
      {"zstd, in place", {(1ull << 5) | (1ull << 32), 1u << 5, 0, "", 2610, palisade::ArchiveMethod::Zstd}},
      {"zstd, from the file", {(1ull << 5) | (1ull << 32), 0, 1, "", 2610, palisade::ArchiveMethod::Zstd}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome outcome = run(buildInstaller(c.product));
    EXPECT_FALSE(outcome.box) << outcome.text;
    EXPECT_EQ(outcome.exitCode, 1);
  }
}

const char* const kBuiltInReport =
    "This installation program is corrupt.  This is usually caused by a faulty download, but it "
    "can also be caused by a virus on your computer.  The installation cannot proceed.\r\n\r\n"
    "Delete the corrupted installer (to prevent caching), then re-download it.  If the problem "
    "persists, check your system for viruses.\r\n\r\nError code: ";

// Changes a byte of the first block's coded bytes, the first (a byte of its
// method's magic) or the middle one, and makes the block's and the archive's
// checksums agree.
void damageFirstBlock(String& s, const Layout& at, bool middle) {
  const uint32_t stored = wordAt(s, at.archive);
  s[at.archive + 8 + (middle ? stored / 2 : 0)] ^= 0x10;
  setWordAt(s, at.archive + 4, palisade::checksum(s.data() + at.archive + 8, stored));
  const uint32_t length = wordAt(s, at.raw + 28);
  setWordAt(s, at.raw + 32, palisade::checksum(s.data() + at.archive, length));
}

TEST(PayloadRuntime, DamagedInstallersShowTheCodeInspectNames) {
  struct Case {
    const char* name;
    Product product;
    std::function<void(String&, const Layout&)> damage;
    int code;
  } cases[] = {
      {"payload magic", {}, [](String& s, const Layout& at) { s[at.raw] ^= 1; }, 20},
      {"file count", {}, [](String& s, const Layout& at) { setWordAt(s, at.raw + 24, 0xFFFFFFFF); }, 27},
      {"setup-data block", {}, [](String& s, const Layout& at) { s[at.raw + 48 + 1] ^= 0x40; }, 47},
      // A byte of the header padding: covered by the check, never executed.
      {"executable part", {}, [](String& s, const Layout&) { s[0x3F0] ^= 1; }, 40},
      {"archive byte", {}, [](String& s, const Layout& at) { s[at.archive + 30] ^= 1; }, 55},
      // Read from the file, the archive ends with the section: bytes after
      // it (a signature) are no damage, a missing byte is.
      {"bytes after the payload, read from the file", {(1ull << 5) | (1ull << 32), 0, 1, "", 2610},
       [](String& s, const Layout&) { s += "SIGNATURE"; }, 0},
      {"one byte short, read from the file", {(1ull << 5) | (1ull << 32), 0, 1, "", 2610},
       [](String& s, const Layout&) { s.pop_back(); }, 46},
      // In place, the loader maps the missing byte as a zero.
      {"one byte short, in place", {},
       [](String& s, const Layout& at) {
         if (s.back() == '\0') {
           s.back() = 1;
           uint32_t length = wordAt(s, at.raw + 28);
           setWordAt(s, at.raw + 32, palisade::checksum(s.data() + at.archive, length));
         }
         s.pop_back();
       },
       55},
      // A coded byte of the first block changed, and the block's and the
      // archive's checksums made to agree: only the decoder can tell.
      {"magic of an lz block", {}, [](String& s, const Layout& at) { damageFirstBlock(s, at, false); }, 60},
      {"magic of a zstd block", {(1ull << 5) | (1ull << 32), 1u << 5, 0, "", 2610, palisade::ArchiveMethod::Zstd},
       [](String& s, const Layout& at) { damageFirstBlock(s, at, false); }, 60},
      {"coded byte of a zstd block", {(1ull << 5) | (1ull << 32), 1u << 5, 0, "", 2610, palisade::ArchiveMethod::Zstd},
       [](String& s, const Layout& at) { damageFirstBlock(s, at, true); }, 60},
      {"coded byte of a zstd block, from the file",
       {(1ull << 5) | (1ull << 32), 0, 1, "", 2610, palisade::ArchiveMethod::Zstd},
       [](String& s, const Layout& at) { damageFirstBlock(s, at, true); }, 60},
      {"first file's data, block check off", {0, 0, 0, "", 2610},
       [](String& s, const Layout& at) {
         // Stored blocks: flip a data byte of the first file and make the
         // archive checksum agree, so only the file's own checksum can tell.
         s[at.archive + 8 + 200] ^= 1;
         uint32_t length = wordAt(s, at.raw + 28);
         setWordAt(s, at.raw + 32, palisade::checksum(s.data() + at.archive, length));
       },
       100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    String installer = buildInstaller(c.product);
    c.damage(installer, layoutOf(installer));
    // The builder's inspection names the code the runtime stops with.
    EXPECT_EQ(palisade::builder::inspectInstaller(installer).code, c.code);
    Outcome outcome = run(installer);
    EXPECT_EQ(outcome.exitCode, 1);
    if (c.code == 0) {
      EXPECT_FALSE(outcome.box) << outcome.text;
      continue;
    }
    ASSERT_TRUE(outcome.box) << "no report; exit code " << outcome.exitCode;
    EXPECT_EQ(outcome.text, kBuiltInReport + std::to_string(c.code));
  }
}

TEST(PayloadRuntime, ReportUsesLanguageStringThirteenOnceRead) {
  Product product;
  product.corruptionTemplate = "Das Installationsprogramm ist defekt (%d).";
  String installer = buildInstaller(product);
  Layout at = layoutOf(installer);
  installer[at.archive + 30] ^= 1;  // found after the setup data was read
  Outcome late = run(installer);
  EXPECT_EQ(late.text, "Das Installationsprogramm ist defekt (55).");

  String early = buildInstaller(product);
  early[at.raw] ^= 1;  // found before: the built-in text
  EXPECT_EQ(run(early).text, kBuiltInReport + std::string("20"));
}

TEST(PayloadRuntime, NewerBuilderStopsWithTheVersionMessage) {
  Product product;
  product.builderVersion = 2612;
  Outcome outcome = run(buildInstaller(product));
  EXPECT_EQ(outcome.text,
            "The installer version (26.1) does not match the version of Palisade Setup (26.1).  "
            "Close all applications and reinstall Palisade Setup.");
  EXPECT_EQ(outcome.exitCode, 1);
}

}  // namespace
