/*
 * Runs the builder end to end: a manifest and input files go in, an installer comes out, and
 * inspection and extraction read it back. The fixture writes the inputs to a folder and keeps a
 * synthetic runtime executable, to which the build adds a .setup section with header, setup data
 * and archive. One group of tests demands identical bytes across repeats, thread counts and output
 * routes, and another compares what is read back for several archive shapes. The damage tests
 * change bytes of a finished installer and expect a specific error code, with nothing extracted.
 * Layouts must be taken from the intact installer, before the damage is done.
 */
#include <gtest/gtest.h>

#include "builder/build.h"
#include "builder/extract.h"
#include "builder/inspect.h"
#include "builder/input_files.h"
#include "builder_test_fixture.h"
#include "payload/codec.h"
#include "payload/corrupt.h"
#include "payload/payload_header.h"
#include "payload/pe_image.h"
#include "payload/report_settings.h"
#include "payload/setup_names.h"
#include "payload/setup_stream.h"
#include "payload_fixture.h"

namespace palisade::builder {
namespace {

using palisade::testing::allErrors;
using palisade::testing::field;
using palisade::testing::ManifestFolder;
using palisade::testing::setField;

// A product with something in most lists, whose files span several blocks
// when the block size is small.
std::string productManifest(const std::string& setupExtra, const std::string& buildExtra) {
  // The two extras are pasted directly below the [setup] and [build] headers, so they must hold
  // whole lines that belong to those tables. The file lists yield five records in this order:
  // payload\\a.txt, payload\\big.bin, payload\\sub\\b.txt, copy.bin and empty.txt. Other tests
  // address records by these positions, so a new entry has to go at the end or those indexes move.
  return R"(
[product]
name = "Round Trip"
description = "Round Trip, described"
version = "3.1"
publisher = "Acme"

[setup]
)" + setupExtra + R"(
install-folder = "%ProgramsDir%\\Round Trip"
shared-folder = "Acme Shared"
start-menu-folder = "Acme\\Round Trip"
uninstall-key = "RoundTrip"
uninstall-data-folder = "Uninstall"
page-header = "Header"

[texts]
licence-files = ["licence.txt"]
readme-files = ["readme.txt", "licence.txt"]

[build]
)" + buildExtra + R"(
file-time = 2021-07-08T09:10:11

[[files]]
source = "payload"

[[files]]
source = "payload/big.bin"
name = "copy.bin"
kind = "versioned"
destination = "%InstallDir%\\bin\\"
text = "1.2.3.4"
flags = ["desktop-shortcut"]
shortcut-icon = "x.ico"
shortcut-arguments = "/x"
shortcut-working-folder = "%InstallDir%\\bin"
attributes = ["read-only"]

[[files]]
source = "empty.txt"
time = "unset"

[[languages]]
name = "English"
strings = { 1 = "Welcome\nto <product>" }

[[languages]]
name = "Deutsch"
strings = { 0 = "<product> Einrichtung" }

[[shortcuts]]
target = "%InstallDir%\\payload\\a.txt"
desktop = true

[[associations]]
extension = ".rt"
verb = "open"
command = "notepad \"%1\""

[[uninstall-values]]
name = "Comments"
data = "round trip"

[[registry]]
key = "\\HKCU\\Software\\Acme\\RoundTrip"

[[close-programs]]
class = "RoundTripWindow"

[[deletions]]
path = "*.old"
flags = ["install"]

[[firewall]]
target = "4242"
name = "Round trip"
)";
}

// Every test starts with a fresh set of inputs and a fresh runtime, so it may rewrite files or
// replace the runtime without affecting others.
class BuilderBuild : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.write("payload/a.txt", "alpha alpha alpha\r\n");
    folder.write("payload/sub/b.txt", "bravo");
    // At 20000 bytes this file spans five blocks of 4096 or twenty of 1024, so block borders fall
    // inside a file.
    folder.write("payload/big.bin", palisade::testing::patternBytes(20000, 7));
    folder.write("empty.txt", "");
    folder.write("licence.txt", "Licence\r\n");
    folder.write("readme.txt", "Read me\n");
  }

  Manifest read(const std::string& text) {
    Manifest manifest;
    std::vector<ManifestError> errors;
    // ASSERT macros cannot be used in a function that returns a value. A failed read is recorded
    // here, and the test goes on with whatever the manifest holds.
    EXPECT_TRUE(folder.read(text, manifest, errors)) << allErrors(errors);
    return manifest;
  }

  String build(const Manifest& manifest) {
    String installer;
    std::string error;
    // A failed build is recorded and the installer is still returned, which is why callers that
    // compare two builds first check that one is not empty.
    EXPECT_TRUE(buildInstaller(manifest, runtime, installer, error)) << error;
    return installer;
  }

  String build(const std::string& text) { return build(read(text)); }

  ManifestFolder folder;
  // Each build reads this member at the time of the call, so a test can assign another executable
  // before building.
  String runtime = palisade::testing::makeRuntime();
};

// The closing line end matters, because the string is pasted in front of the next key of the
// [setup] table.
const std::string kVerifiedCompressed =
    "flags = [\"register-uninstaller\", \"compress-archive\", \"verify-checksums\"]\n";

// The manifest is parsed anew for each build, so the comparison covers reading and building
// together.
TEST_F(BuilderBuild, TheSameManifestAndInputsGiveTheSameBytes) {
  const std::string text = productManifest(kVerifiedCompressed, "block-size = 4096\nlevel = 2\n");
  const String first = build(text);
  const String second = build(text);
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(first == second);
  // The bytes do follow the inputs.
  folder.write("payload/sub/b.txt", "BRAVO");
  // Only the letter case changes and the size stays the same, so the difference has to come from
  // the contents.
  EXPECT_FALSE(build(text) == first);
}

TEST_F(BuilderBuild, ThreadsNeverChangeTheBytesAtAnyLevel) {
  // Small blocks: every file spans several, so the blocks of one build are
  // compressed on different threads.
  folder.write("payload/mixed.bin", palisade::testing::patternBytes(9000, 3) + std::string(3000, 'z') +
                                        "text text text text\r\n" + palisade::testing::patternBytes(5000, 9));
  for (int level = 1; level <= 9; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    Manifest manifest = read(productManifest(kVerifiedCompressed, "block-size = 1024\nlevel = " +
                                                                      std::to_string(level) + "\n"));
    // The thread count is set on the parsed manifest, so the manifest text is the same for each of
    // the three builds of a level.
    manifest.build.threads = 1;
    const String one = build(manifest);
    ASSERT_FALSE(one.empty());
    for (int threads : {2, 4}) {
      manifest.build.threads = threads;
      EXPECT_TRUE(build(manifest) == one) << threads << " threads";
    }
    // Equal bytes alone do not prove a valid archive, so the lowest and the highest level are
    // inspected as well.
    if (level == 1 || level == 9) {
      const Inspection inspection = inspectInstaller(one);
      EXPECT_TRUE(inspection.ok()) << formatInspection(inspection);
    }
  }
}

TEST_F(BuilderBuild, TheStreamedInstallerIsTheOneAppendedInMemory) {
  // The builder writes the archive in place and moves it by the section's
  // padding; the result must be what appending the whole payload at once
  // gives. Files of 0 to 3 extra bytes give the padding every parity.
  for (const char* flags : {"flags = [\"compress-archive\"]\n", "flags = []\n"}) {
    for (size_t extra = 0; extra < 4; ++extra) {
      SCOPED_TRACE(std::string(flags) + std::to_string(extra) + " extra bytes");
      folder.write("payload/extra.txt", std::string(extra, 'x'));
      Manifest manifest = read(productManifest(flags, "block-size = 4096\nlevel = 3\n"));
      manifest.build.threads = 2;
      const String streamed = build(manifest);

      // From here the installer is assembled a second time from the separate steps: setup data,
      // its encoded block, the archive, the header and finally the section. Level 3 and block size
      // 4096 repeat the values in the manifest text above; if they drifted apart, the comparison
      // would fail for no fault of the streaming.
      String decoded, reason;
      ASSERT_TRUE(writeSetupData(manifest.setup, decoded, reason)) << reason;
      uint32_t key = 0;
      // The call fills in the key, which the header has to carry so that the setup data can be
      // decoded again.
      const String setupBlock = encodeSetupBlock(decoded, 3, key);
      ArchiveWriter writer({hasFlag(manifest.setup.setupFlags, SetupFlag::CompressArchive), 3, 4096});
      // The files are added in manifest order, since that order decides the layout of the archive
      // and the sizes listed in the header.
      for (const ManifestFile& file : manifest.files) {
        String bytes;
        ASSERT_TRUE(readWholeFile(file.source, bytes));
        ASSERT_TRUE(writer.add(file.record, bytes, reason)) << reason;
      }
      ArchiveImage archive;
      ASSERT_TRUE(writer.finish(archive, reason)) << reason;
      PayloadHeader header;
      header.setupDataKey = key;
      header.archiveChecksum = archive.checksum;
      header.fileSizes = archive.fileSizes;
      String payload, whole;
      ASSERT_TRUE(writePayload(header, setupBlock, archive.bytes, payload, reason)) << reason;
      ASSERT_TRUE(appendSetupSection(runtime, payload, whole, reason)) << reason;
      EXPECT_TRUE(streamed == whole);

      // Written to a file, the same bytes.
      FileOutput output(folder.path("out.exe"));
      std::string error;
      ASSERT_TRUE(buildInstaller(manifest, runtime, output, error)) << error;
      ASSERT_TRUE(output.close());
      String onDisk;
      ASSERT_TRUE(readWholeFile(folder.path("out.exe"), onDisk));
      EXPECT_TRUE(onDisk == whole);
    }
  }
}

TEST_F(BuilderBuild, TheDemoProductBuildsReproducibly) {
  Manifest manifest;
  std::vector<ManifestError> errors;
  const auto demo = std::filesystem::path(PALISADE_SOURCE_DIR) / "examples/demo/palisade.toml";
  ASSERT_TRUE(readManifest(demo, manifest, errors)) << allErrors(errors);
  const String first = build(manifest);
  // Reading into the same manifest again also shows that the reader replaces the earlier contents:
  // leftover entries would change the second build.
  ASSERT_TRUE(readManifest(demo, manifest, errors));
  EXPECT_TRUE(first == build(manifest));
  const Inspection inspection = inspectInstaller(first);
  EXPECT_TRUE(inspection.ok()) << formatInspection(inspection);
}

// The endpoint, sender and maker are stored inside the runtime executable itself, in a block that
// already holds the defaults, and not in the payload.
TEST_F(BuilderBuild, CrashReportSettingsGoIntoTheRuntimesBlock) {
  const std::string text = productManifest("", "") +
                           "\n[crash-report]\nendpoint = \"http://reports.example/formmail.php\"\n"
                           "sender = \"crash@maker.example\"\nmaker = \"Acme\"\n";
  const ReportSettingsBlock defaults = defaultReportSettingsBlock();
  // The block stands behind 0x40 bytes of other data in .data, so the builder has to find it
  // within the section and cannot rely on the section's start.
  runtime = palisade::testing::makeExecutable(
      {{".text", palisade::testing::patternBytes(0x900, 1), 0, 0x60000020},
       {".data", palisade::testing::patternBytes(0x40, 2) + String(defaults.begin(), defaults.end())},
       {".rdata", palisade::testing::patternBytes(0x280, 3)},
       {".rsrc", palisade::testing::patternBytes(0x500, 4)}});
  const String installer = build(text);
  ReportSettings carried;
  String error;
  // The settings are read directly from the installer first, and the inspection further down must
  // arrive at the same values.
  ASSERT_TRUE(readReportSettings(installer, carried, error)) << error;
  // Only the three fields named in the manifest differ, so the comparison also proves that the
  // remaining defaults survive.
  ReportSettings expected = defaultReportSettings();
  expected.endpoint = "http://reports.example/formmail.php";
  expected.sender = "crash@maker.example";
  expected.maker = "Acme";
  EXPECT_EQ(carried, expected);
  const Inspection inspection = inspectInstaller(installer);
  EXPECT_TRUE(inspection.ok()) << formatInspection(inspection);
  EXPECT_TRUE(inspection.crashReportRead);
  EXPECT_EQ(inspection.crashReport, expected);
  EXPECT_NE(formatInspection(inspection).find("http://reports.example/formmail.php"), std::string::npos);

  // A runtime without the block cannot carry settings of a product...
  runtime = palisade::testing::makeRuntime();
  String refused;
  std::string reason;
  EXPECT_FALSE(buildInstaller(read(text), runtime, refused, reason));
  EXPECT_NE(reason.find("no crash report settings"), std::string::npos) << reason;
  // ...but serves a product that leaves them at their defaults.
  EXPECT_FALSE(build(productManifest("", "")).empty());
}

// One way of laying out an archive. The name becomes part of the test name, so it may hold only
// letters, digits and underscores. The other two strings are pasted into the [setup] and [build]
// tables, and an empty one leaves the builder's defaults in force.
struct ArchiveShape {
  const char* name;
  const char* setup;
  const char* build;
};

class BuilderRoundTrip : public BuilderBuild, public ::testing::WithParamInterface<ArchiveShape> {};

// What inspect reads back is what the manifest said, for every shape of
// archive the builder can make.
TEST_P(BuilderRoundTrip, InspectReadsBackWhatWasWritten) {
  const Manifest manifest = read(productManifest(GetParam().setup, GetParam().build));
  const String installer = build(manifest);
  const Inspection in = inspectInstaller(installer);
  // Has to stop the test on failure, because the comparisons below read fields that a failed
  // inspection may not have filled.
  ASSERT_TRUE(in.ok()) << formatInspection(in);
  EXPECT_EQ(in.code, 0);

  const SetupData& want = manifest.setup;
  const SetupData& got = in.setup;
  EXPECT_EQ(got.setupFlags, want.setupFlags);
  EXPECT_EQ(got.setupOptions, want.setupOptions);
  EXPECT_EQ(got.productName, "Round Trip");
  EXPECT_EQ(got.productDescription, "Round Trip, described");
  EXPECT_EQ(got.productVersion, "3.1");
  EXPECT_EQ(got.startMenuFolder, "Acme\\Round Trip");
  EXPECT_EQ(got.defaultInstallationFolder, "%ProgramsDir%\\Round Trip");
  EXPECT_EQ(got.uninstallKeyName, "RoundTrip");
  EXPECT_EQ(got.pageHeaderText, "Header");
  EXPECT_EQ(got.licenceTexts, want.licenceTexts);
  EXPECT_EQ(got.readmeTexts, want.readmeTexts);
  EXPECT_EQ(got.registryScript, want.registryScript);
  EXPECT_EQ(got.firewallExceptions, want.firewallExceptions);
  EXPECT_EQ(got.archiveSource, want.archiveSource);
  EXPECT_EQ(got.pageStyles, want.pageStyles);
  EXPECT_EQ(got.appearance.topColour, want.appearance.topColour);
  EXPECT_EQ(got.appearance.titleFont, want.appearance.titleFont);
  EXPECT_EQ(got.conditionalDeletions, want.conditionalDeletions);
  EXPECT_EQ(got.fileAssociations, want.fileAssociations);
  EXPECT_EQ(got.uninstallKeyValues, want.uninstallKeyValues);
  EXPECT_EQ(got.programsToClose, want.programsToClose);
  ASSERT_EQ(got.shortcuts.size(), 1u);
  EXPECT_EQ(got.shortcuts[0].target, want.shortcuts[0].target);
  EXPECT_EQ(got.shortcuts[0].desktop, 1);

  // Languages: the reader normalises line ends, nothing else.
  EXPECT_EQ(got.languages.languages, want.languages.languages);
  ASSERT_EQ(got.languages.strings.size(), want.languages.strings.size());
  // The first index is the string number and the second the language: this is string 1 in English.
  // The manifest gave a bare line feed, which comes back as CR LF.
  EXPECT_EQ(got.languages.strings[1][0], "Welcome\r\nto <product>");
  EXPECT_EQ(got.languages.strings[0][1], "<product> Einrichtung");
  // The manifest sets no string 50, so this compares what the builder and the reader hold for a
  // text that was left out.
  EXPECT_EQ(got.languages.strings[50], want.languages.strings[50]);

  // Checked first, because the loop uses one index for both lists.
  ASSERT_EQ(in.records.size(), manifest.files.size());
  for (size_t i = 0; i < in.records.size(); ++i) {
    const FileRecord& w = manifest.files[i].record;
    const FileRecord& g = in.records[i].fields;
    SCOPED_TRACE(w.name);
    EXPECT_EQ(g.name, w.name);
    EXPECT_EQ(g.kind, w.kind);
    EXPECT_EQ(g.fileFlags, w.fileFlags);
    EXPECT_EQ(g.attributes, w.attributes);
    EXPECT_EQ(g.modificationTime, w.modificationTime);
    EXPECT_EQ(g.text, w.text);
    EXPECT_EQ(g.shortcutIcon, w.shortcutIcon);
    EXPECT_EQ(g.shortcutArguments, w.shortcutArguments);
    EXPECT_EQ(g.shortcutWorkingFolder, w.shortcutWorkingFolder);
    EXPECT_EQ(g.destination, w.destination);
    // The size is compared with the source file on disk, since the manifest text does not state
    // one.
    EXPECT_EQ(in.records[i].size, static_cast<int32_t>(std::filesystem::file_size(manifest.files[i].source)));
  }
  EXPECT_EQ(in.records[2].fields.name, "payload\\sub\\b.txt");
  // Record 3 is copy.bin, the second entry made from payload/big.bin, and record 4 is the empty
  // file, which still gets a record of its own.
  EXPECT_EQ(in.records[3].size, 20000);
  EXPECT_EQ(in.records[4].size, 0);
  EXPECT_EQ(in.records[3].fields.shortcutWorkingFolder, "%InstallDir%\\bin");

  const std::string report = formatInspection(in);
  EXPECT_NE(report.find("OK: every check passed"), std::string::npos);
  // The report escapes the names it prints, so each backslash of the archive name appears twice.
  EXPECT_NE(report.find("\"payload\\\\sub\\\\b.txt\" file 5 bytes"), std::string::npos) << report;
  EXPECT_NE(report.find("\"Round Trip, described\""), std::string::npos) << report;
}

// Extraction writes back exactly the bytes that went in, for every shape.
TEST_P(BuilderRoundTrip, ExtractWritesEveryFileAsItWasGiven) {
  const Manifest manifest = read(productManifest(GetParam().setup, GetParam().build));
  const String installer = build(manifest);
  std::vector<ExtractedFile> written;
  std::string error;
  // The target folder does not exist yet; the extraction creates it.
  ASSERT_TRUE(extractInstaller(installer, folder.path("out"), written, error)) << error;
  ASSERT_EQ(written.size(), manifest.files.size());
  std::vector<std::string> paths;
  for (size_t i = 0; i < written.size(); ++i) {
    paths.push_back(written[i].path);
    String want;
    String got;
    ASSERT_TRUE(readWholeFile(manifest.files[i].source, want));
    ASSERT_TRUE(readWholeFile(folder.path("out/" + written[i].path), got)) << written[i].path;
    EXPECT_TRUE(got == want) << written[i].path;
    EXPECT_EQ(written[i].size, static_cast<int32_t>(want.size()));
  }
  // Backslashes in archive names turn into folders. The destination of copy.bin is the bin folder
  // of the installation, yet it is written at the top: extraction goes by the record's name and
  // not by its destination.
  EXPECT_EQ(paths, (std::vector<std::string>{"payload/a.txt", "payload/big.bin", "payload/sub/b.txt", "copy.bin",
                                             "empty.txt"}));
  // Nothing else is written.
  size_t count = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path("out"))) {
    // Adds 1 for a file and 0 for a folder, so the payload and sub folders do not count.
    count += entry.is_regular_file();
  }
  EXPECT_EQ(count, written.size());
}

// The shapes vary what the reader has to cope with: compressed or stored blocks, block checksums
// verified or not, many small blocks or the default size, and an archive read from the file. The
// first and the last leave the block size to the builder.
const ArchiveShape kShapes[] = {
    {"compressed_one_block", "flags = [\"register-uninstaller\", \"compress-archive\", \"verify-checksums\"]\n", ""},
    {"compressed_small_blocks", "flags = [\"compress-archive\", \"verify-checksums\"]\n", "block-size = 1024\nlevel = 1\n"},
    {"stored_blocks", "flags = [\"verify-checksums\"]\n", "block-size = 1024\n"},
    {"unchecked_blocks", "flags = [\"compress-archive\"]\n", "block-size = 5000\nlevel = 4\n"},
    {"archive_from_file_payload_cut", "flags = [\"compress-archive\"]\narchive-source = \"file\"\n"
                                      "options = [\"uninstaller-without-payload\"]\n", "level = 7\n"},
};

// Names each case after its shape, so a failure shows the shape and not just an index.
INSTANTIATE_TEST_SUITE_P(Shapes, BuilderRoundTrip, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------- damage

// Where the parts of a built installer lie.
struct Layout {
  int64_t section = 0;  // raw offset of .setup
  int64_t archive = 0;  // file offset of the archive
  int64_t archiveLength = 0;
};

// Reads the positions from the installer's own header, so it has to run while that header is
// intact. Its result stays valid after bytes are flipped in place.
Layout layoutOf(const String& installer) {
  const Inspection in = inspectInstaller(installer);
  EXPECT_TRUE(in.headerRead);
  Layout l;
  l.section = in.location.rawOffset;
  // The header counts the archive's offset from the start of the section, while the tests need it
  // from the start of the file.
  l.archive = l.section + in.header.archiveOffset();
  l.archiveLength = in.header.archiveLength;
  return l;
}

// Rewrites the header's archive checksum to match the (damaged) archive, so
// that the damage is found by the finer checks.
void fixArchiveChecksum(String& installer, const Layout& l) {
  // The stored checksum stands 32 bytes into the section. The sum covers the archive range from
  // the layout, so the bytes have to be damaged before this runs.
  setField(installer, l.section + 32, checksum(installer, l.archive, l.archiveLength));
}

// XOR with a value other than zero always changes the byte, whatever it was. An offset beyond the
// end throws instead of writing outside the string.
void flipByte(String& bytes, int64_t offset) { bytes.at(static_cast<size_t>(offset)) ^= 0x5A; }

// One kind of damage with its expected outcome. The apply member is a plain function pointer, so
// the lambdas in the table must not capture anything and get what they need from the layout.
struct Damage {
  const char* name;
  const char* setup;  // the [setup] lines of the product
  void (*apply)(String& installer, const Layout& l);
  int code;                  // what the installer stops with (0: nothing)
  const char* failedCheck;  // a check that inspect reports as failed
};

// Checks run from coarse to fine: header, setup data, archive length, archive checksum, then
// blocks and files. A case that aims at a finer check has to satisfy the coarser ones first, which
// is why some recompute the archive checksum. The code is what the installer itself stops with,
// and the named check is one that the inspection lists as failed.
const Damage kDamages[] = {
    {"magic", "flags = [\"compress-archive\"]\n",
     [](String& b, const Layout& l) { flipByte(b, l.section); }, Corrupt::PayloadMagic, "payload header"},
    {"setup_data_key", "flags = [\"compress-archive\"]\n",
     [](String& b, const Layout& l) { flipByte(b, l.section + 12); }, Corrupt::SetupDataDecompress, "setup data"},
    {"archive_byte", "flags = [\"compress-archive\"]\n",
     [](String& b, const Layout& l) { flipByte(b, l.archive + l.archiveLength / 2); }, Corrupt::ArchiveChecksum,
     "archive checksum"},
    {"block_checked", "flags = [\"compress-archive\", \"verify-checksums\"]\n",
     [](String& b, const Layout& l) {
       flipByte(b, l.archive + 20);
       // Without this the archive checksum would fail first and the block checksum would never be
       // reached.
       fixArchiveChecksum(b, l);
     },
     Corrupt::BlockChecksum, "archive blocks and records"},
    {"record_data_unchecked_blocks", "flags = []\n",
     [](String& b, const Layout& l) {
       // The archive is stored uncompressed here, so the text of a.txt can be found in it as it
       // is. The search starts at the archive, which keeps it from matching anything ahead of it.
       const size_t at = b.find("alpha alpha", static_cast<size_t>(l.archive));
       ASSERT_NE(at, String::npos);
       flipByte(b, static_cast<int64_t>(at));
       fixArchiveChecksum(b, l);
     },
     Corrupt::FileChecksum, "archive block checksums"},
    {"archive_length_file_mode", "flags = [\"compress-archive\"]\narchive-source = \"file\"\n",
     [](String& b, const Layout&) { b.pop_back(); }, Corrupt::ArchiveSize, "archive length"},
    // Read in place, the loader maps the missing byte as a zero: the archive
    // has its length but not its checksum.
    {"one_byte_short_image_mode", "flags = [\"compress-archive\"]\n",
     [](String& b, const Layout& l) {
       // If the archive ended in a zero byte, losing it would change nothing once it is mapped as
       // zero. The byte is therefore made 1 and the checksum brought up to date, and only then is
       // it cut off.
       if (b.back() == '\0') {
         b.back() = 1;
         fixArchiveChecksum(b, l);
       }
       b.pop_back();
     },
     Corrupt::ArchiveChecksum, "archive checksum"},
    {"executable_checked", "flags = [\"verify-checksums\"]\n",
     [](String& b, const Layout&) { flipByte(b, 0x500); }, Corrupt::ExecutableChecksum, "executable checksum"},
    // The installer does not check the executable without the flag, but the
    // inspection still fails.
    {"executable_unchecked", "flags = []\n", [](String& b, const Layout&) { flipByte(b, 0x500); }, 0,
     "executable checksum"},
};

class BuilderDamage : public BuilderBuild, public ::testing::WithParamInterface<Damage> {};

TEST_P(BuilderDamage, IsReportedWithTheInstallersCode) {
  const Damage& damage = GetParam();
  String installer = build(productManifest(damage.setup, "block-size = 1024\nlevel = 1\n"));
  // Proves that the installer was sound, so that the failures below come from the damage alone.
  ASSERT_TRUE(inspectInstaller(installer).ok());
  // The layout is computed from the intact installer before the damage function runs on it.
  damage.apply(installer, layoutOf(installer));
  const Inspection in = inspectInstaller(installer);
  EXPECT_FALSE(in.ok());
  EXPECT_EQ(in.code, damage.code) << formatInspection(in);
  bool found = false;
  // The comparison and the negation bind first, so this asks for the expected check with a failed
  // result. Further failed checks are allowed, because one damage can upset several.
  for (const InspectCheck& check : in.checks) found |= check.what == damage.failedCheck && !check.passed;
  EXPECT_TRUE(found) << formatInspection(in);
  const std::string report = formatInspection(in);
  // Code 0 means that the installer itself would run without complaint. The report then says
  // DAMAGED instead of naming an error code.
  if (damage.code) {
    EXPECT_NE(report.find("CORRUPT: the installer stops with error code " + std::to_string(damage.code)),
              std::string::npos)
        << report;
  } else {
    EXPECT_NE(report.find("DAMAGED"), std::string::npos) << report;
  }
}

// A damaged installer is refused before anything is written, with the
// reason inspect gives.
TEST_P(BuilderDamage, ExtractionRefusesIt) {
  const Damage& damage = GetParam();
  String installer = build(productManifest(damage.setup, "block-size = 1024\nlevel = 1\n"));
  damage.apply(installer, layoutOf(installer));
  std::vector<ExtractedFile> written;
  std::string error;
  EXPECT_FALSE(extractInstaller(installer, folder.path("out"), written, error));
  EXPECT_TRUE(written.empty());
  // The folder itself must not appear either, so the checks have to be complete before anything is
  // created.
  EXPECT_FALSE(std::filesystem::exists(folder.path("out")));
  // Searching backwards from position 0 can match only at the start, which makes this a test for
  // the prefix.
  EXPECT_EQ(error.rfind("the installer is damaged: ", 0), 0u) << error;
  if (damage.code) {
    // The opening bracket after the number keeps a code from matching a longer one that begins
    // with the same digits.
    EXPECT_NE(error.find("error code " + std::to_string(damage.code) + " ("), std::string::npos) << error;
  } else {
    EXPECT_NE(error.find(damage.failedCheck), std::string::npos) << error;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BuilderDamage, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// Every byte of a built installer flipped in turn, in a small installer:
// extraction either refuses with a reason or writes exactly the files.
TEST_F(BuilderBuild, ExtractionOfEveryOneByteDamageIsRefusedOrExact) {
  folder.write("one/x.txt", "xylophone");
  // The empty name takes the files out of their source folder, so the record is called x.txt and
  // not one\\x.txt.
  const String installer =
      build("[product]\nname = \"Tiny\"\n[setup]\nflags = [\"compress-archive\", \"verify-checksums\"]\n"
            "[[files]]\nsource = \"one\"\nname = \"\"\n");
  const Layout l = layoutOf(installer);
  int refused = 0;
  // Starts at the section, so header, setup data and archive are covered up to the last byte of
  // the file. The executable ahead of it is left alone.
  for (int64_t at = l.section; at < static_cast<int64_t>(installer.size()); ++at) {
    String damaged = installer;
    flipByte(damaged, at);
    // Planning is given no target folder, so the loop can run once per byte without creating and
    // removing files.
    const ExtractionPlan plan = planExtraction(damaged);
    if (plan.error.empty()) {
      // Where a flipped byte goes unnoticed by the checks, the plan must still list the one file
      // under its right name.
      ASSERT_EQ(plan.files.size(), 1u) << "offset " << at;
      EXPECT_EQ(plan.files[0].path, "x.txt") << "offset " << at;
    } else {
      ++refused;
      EXPECT_TRUE(plan.files.empty());
    }
  }
  // Guards against a loop that never runs or a plan that never refuses, either of which would pass
  // the checks above.
  EXPECT_GT(refused, 0);
}

// Names that the builder never writes but a crafted installer may hold.
TEST_F(BuilderBuild, ExtractionRefusesNamesThatLeaveTheFolder) {
  // The reasons cover parent folders, absolute paths, drive letters and streams, device names,
  // empty parts and forbidden characters. Windows ignores case, an extension and blanks before it
  // when it recognises a device, so "aux .txt" is one, and it also accepts a superscript digit,
  // the byte 0xB9 in "lpt\xB9.log".
  const struct {
    const char* name;
    const char* problem;
  } cases[] = {
      {"..\\evil.txt", "'..', which would leave its folder"},
      {"a\\..\\..\\evil.txt", "'..'"},
      {"a/../../evil.txt", "'..'"},
      {"\\Windows\\evil.dll", "absolute path"},
      {"/etc/evil", "absolute path"},
      {"C:\\evil.txt", "':'"},
      {"C:evil.txt", "':'"},
      {"file.txt:stream", "':'"},
      {"NUL", "device name"},
      {"sub\\con.txt", "device name"},
      {"Com1", "device name"},
      {"lpt\xB9.log", "device name"},
      {"aux .txt", "device name"},
      {"a\\\\b", "empty part"},
      {"a\\", "empty part"},
      {".", "'.'"},
      {"trailing.", "ends in a dot or a space"},
      {"dots\\..." , "ends in a dot or a space"},
      {"a\x01" "b", "control character"},
      {"what?", "'?'"},
      {"a|b", "'|'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(unsafeArchiveName(c.name).find(c.problem), std::string::npos) << unsafeArchiveName(c.name);
    Manifest manifest = read("[product]\nname = \"Crafted\"\n[[files]]\nsource = \"empty.txt\"\n"
                             "[[files]]\nsource = \"payload/a.txt\"\n");
    // The name is replaced after the manifest has been read, so it reaches the archive without
    // passing the manifest reader.
    manifest.files[1].record.name = c.name;
    const String installer = build(manifest);
    // The crafted installer is consistent in itself, so the refusal below can only be due to the
    // name.
    ASSERT_TRUE(inspectInstaller(installer).ok());
    std::vector<ExtractedFile> written;
    std::string error;
    EXPECT_FALSE(extractInstaller(installer, folder.path("out"), written, error));
    // Files are numbered from 1 in messages, so files[1] is file 2.
    EXPECT_NE(error.find("file 2 '"), std::string::npos) << error;
    EXPECT_NE(error.find(c.problem), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(folder.path("out"))) << "nothing is written, not even the first file";
  }
  // Names that look close to the refused ones but are allowed: two dots only count as a whole
  // part, and a device name must match completely, so "COM10", "lpt0" and "NULL.txt" pass.
  for (const char* safe : {"a.txt", "sub\\deeper\\b.bin", "..a", "a..b", "con-figure.txt", "COM10", "lpt0",
                           "NULL.txt", "caf\xE9\\\xE9t\xE9.txt", ".hidden", "a b"}) {
    EXPECT_EQ(unsafeArchiveName(safe), "") << safe;
  }
}

// Names Windows takes for one file (or for a file and a folder) are kept
// apart, so every file is written.
TEST_F(BuilderBuild, ExtractionKeepsClashingNamesApart) {
  // The first two names differ only in case, including the accented letter, and the third needs a
  // folder with the name of the first file. The second also has another destination, which does
  // not keep it from clashing.
  Manifest manifest = read("[product]\nname = \"Clash\"\n[[files]]\nsource = \"payload/a.txt\"\nname = \"Caf\xC3\xA9.txt\"\n"
                           "[[files]]\nsource = \"payload/sub/b.txt\"\nname = \"CAF\xC3\x89.TXT\"\ndestination = \"%InstallDir%\\\\x\\\\\"\n"
                           "[[files]]\nsource = \"readme.txt\"\nname = \"caf\xC3\xA9.txt/inner\"\n");
  const String installer = build(manifest);
  std::vector<ExtractedFile> written;
  std::string error;
  ASSERT_TRUE(extractInstaller(installer, folder.path("out"), written, error)) << error;
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(written[0].path, "Caf\xC3\xA9.txt");
  // The first file keeps its plain path. A later one that clashes goes into a folder made of "#"
  // and its file number, so the result depends only on the order of the records.
  EXPECT_EQ(written[1].path, "#2/CAF\xC3\x89.TXT");
  EXPECT_EQ(written[2].path, "#3/caf\xC3\xA9.txt/inner");
  String bytes;
  ASSERT_TRUE(readWholeFile(folder.path("out/#2/CAF\xC3\x89.TXT"), bytes));
  // The content shows that the second record was written here and did not overwrite the first.
  EXPECT_EQ(bytes, "bravo");
}

TEST_F(BuilderBuild, ExtractionWritesOnlyIntoANewOrEmptyFolder) {
  const String installer = build("[product]\nname = \"P\"\n[[files]]\nsource = \"readme.txt\"\n");
  std::vector<ExtractedFile> written;
  std::string error;
  // One existing file is enough to have the folder refused, so an extraction never mixes with
  // older files.
  folder.write("full/old.txt", "old");
  EXPECT_FALSE(extractInstaller(installer, folder.path("full"), written, error));
  EXPECT_NE(error.find("is not an empty folder"), std::string::npos) << error;
  std::filesystem::create_directories(folder.path("empty"));
  EXPECT_TRUE(extractInstaller(installer, folder.path("empty"), written, error)) << error;
  EXPECT_TRUE(std::filesystem::exists(folder.path("empty/readme.txt")));
  // The bare runtime has no payload. The message is a different one from that for a damaged
  // installer.
  EXPECT_FALSE(extractInstaller(runtime, folder.path("other"), written, error));
  EXPECT_EQ(error.rfind("not an installer", 0), 0u) << error;
}

TEST_F(BuilderBuild, LargeInputsReportProgress) {
  const Manifest manifest = read(productManifest("flags = []\n", ""));
  std::vector<std::string> lines;
  BuildProgress progress;
  progress.report = [&](const std::string& line) { lines.push_back(line); };
  // The five files hold 19 + 20000 + 5 + 20000 + 0 = 40024 bytes, since big.bin is packed twice.
  // That is above the threshold and still 0 when counted in whole MiB.
  progress.threshold = 20000;  // the inputs are a little larger
  String installer;
  std::string error;
  ASSERT_TRUE(buildInstaller(manifest, runtime, installer, error, progress)) << error;
  // Has to stop the test on failure, because the lines below index from the end of the list.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front(), "archive: 5 files, 0 MiB");
  // The last line reports the finished installer, so the full percentage is the one before it.
  EXPECT_NE(lines[lines.size() - 2].find("archive: 100%"), std::string::npos) << lines[lines.size() - 2];
  EXPECT_NE(lines[lines.size() - 2].find(" MiB/s)"), std::string::npos) << lines[lines.size() - 2];
  EXPECT_EQ(lines.back().rfind("installer: ", 0), 0u) << lines.back();

  // The callback appends to this same list, so the earlier lines have to go before the quiet build
  // is checked.
  lines.clear();
  progress.threshold = 1 << 20;  // small builds stay quiet
  ASSERT_TRUE(buildInstaller(manifest, runtime, installer, error, progress)) << error;
  EXPECT_TRUE(lines.empty());
}

TEST_F(BuilderBuild, ProgressNeverRunsAheadOfTheFilesRead) {
  // Many tiny files: their records' names and fields outweigh their data,
  // which is what the percentage is a share of.
  int64_t total = 0;
  // Each file holds 6 bytes, five for "data " and one digit, so 300 files add up to 1800. A
  // percentage that counted names and record fields would run far ahead of that. Counting from
  // 1000 gives every name the same length.
  for (int i = 0; i < 300; ++i) {
    const std::string data = "data " + std::to_string(i % 10);
    folder.write("tiny/f" + std::to_string(1000 + i) + ".txt", data);
    total += static_cast<int64_t>(data.size());
  }
  Manifest manifest = read("[product]\nname = \"Tiny\"\nversion = \"1.0\"\n\n[setup]\nflags = []\n"
                           "install-folder = \"%ProgramsDir%\\\\Tiny\"\n\n[build]\nblock-size = 1024\n\n"
                           "[[files]]\nsource = \"tiny\"\n");
  for (int threads : {1, 3}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    manifest.build.threads = threads;
    int64_t supplied = 0;  // file bytes handed to the builder so far
    // Takes the place of the builder's own file reading, so the test knows how many bytes have
    // been handed over at any moment. The plain counter has no lock, so this function and the
    // report callback must not run at the same time.
    const FileContents contents = [&](const ManifestFile& file, String& bytes, std::string&) {
      if (!readWholeFile(file.source, bytes)) return false;
      supplied += static_cast<int64_t>(bytes.size());
      return true;
    };
    std::vector<int> percents;
    BuildProgress progress;
    // Low enough for these 1800 bytes to be reported on.
    progress.threshold = 1;
    progress.report = [&](const std::string& line) {
      int percent = 0, end = 0;
      // The %n stores the position only if the percent sign before it matched, and it does not add
      // to the count that sscanf returns. In "archive: 300 files" the number is read but end stays
      // 0, so that line is skipped.
      if (std::sscanf(line.c_str(), "archive: %d%%%n", &percent, &end) != 1 || end == 0) return;
      // With 900 of 1800 bytes supplied, a line may say at most 50 percent.
      EXPECT_LE(percent, supplied * 100 / total) << line << " after " << supplied << " of " << total;
      percents.push_back(percent);
    };
    String installer;
    std::string error;
    ASSERT_TRUE(buildInstaller(manifest, runtime, contents, installer, error, progress)) << error;
    // Each file was asked for exactly as often as needed: a second read of one would push the sum
    // above the total.
    EXPECT_EQ(supplied, total);
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.back(), 100);
  }
}

// Lacking a payload is a state of its own: the inspection is not ok, yet it reports no damage,
// only that this is not an installer.
TEST_F(BuilderBuild, AnExecutableWithoutPayloadIsNotAnInstaller) {
  const Inspection in = inspectInstaller(runtime);
  EXPECT_FALSE(in.isInstaller);
  EXPECT_FALSE(in.ok());
  EXPECT_NE(formatInspection(in).find("not an installer"), std::string::npos);
}

TEST_F(BuilderBuild, FailuresOfTheInputsAreReported) {
  const Manifest manifest = read(productManifest(kVerifiedCompressed, ""));
  String installer;
  std::string error;
  EXPECT_FALSE(buildInstaller(manifest, "not an executable", installer, error));
  EXPECT_NE(error.find("runtime executable"), std::string::npos) << error;
  // The file disappears after the manifest was read, so it is the build that has to notice, and
  // its message must name the file.
  std::filesystem::remove(folder.path("payload/a.txt"));
  EXPECT_FALSE(buildInstaller(manifest, runtime, installer, error));
  EXPECT_NE(error.find("a.txt"), std::string::npos) << error;
}

}  // namespace
}  // namespace palisade::builder
