/*
 * Checks an installer held in memory stage by stage and collects what it finds in one Inspection.
 * inspectInstaller() opens the payload, decodes and reads the setup data, checks the executable
 * part and tries the uninstaller image, then hands over to inspectArchive() for the archive and
 * its records. Most stages need the one before, so a failure that leaves nothing to go on with
 * ends the inspection with the findings so far. Checks the installer makes only with its
 * verify-checksums flag are always made here; without the flag their failure is listed but is not
 * the code the installer stops with.
 */
#include "builder/inspect.h"

#include <algorithm>
#include <cstdio>

#include "payload/codec.h"
#include "payload/corrupt.h"
#include "payload/payload_reader.h"
#include "payload/setup_names.h"
#include "payload/setup_state.h"
#include "payload/setup_stream.h"

namespace palisade::builder {

namespace {

constexpr int32_t kFlagUninstallDataFolder = 1 << 6;

// Pads to eight digits, so 0x1F is shown as 0x0000001F; with the terminator that takes 11 of the
// 16 bytes.
std::string hex(uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", value);
  return buffer;
}

// Only lists the result. A failed check does not set the installer's code; where the installer
// would stop, the caller also calls fail().
void addCheck(Inspection& inspection, std::string what, bool passed, std::string detail = {}) {
  inspection.checks.push_back(InspectCheck{std::move(what), passed, std::move(detail)});
}

// The first code wins: it is the one the installer stops with.
void fail(Inspection& inspection, int code) {
  if (inspection.code == 0) inspection.code = code;
}

// Code 110 of the file stage: a record whose path has no folder. A
// destination without a backslash only renames the file.
bool recordHasNoFolder(const FileRecord& record) {
  const bool destinationFolder = record.destination.find('\\') != String::npos;
  if (destinationFolder || (record.fileFlags & kFlagUninstallDataFolder)) return false;
  // Kinds 0, 1 and 4 to 12 have a folder of their own. So "a.txt" with kind 2 has none, while
  // "a.txt" with kind 5 or "data\a.txt" with kind 2 is fine.
  return record.kind == 2 || record.kind == 3 || record.kind < 0 || record.kind > 12;
}

// Reads the records as the installer does. Returns the installer's code;
// `failed` is the record it concerns (-1: none, or the archive after the
// last record).
int readRecords(std::string_view archive, const PayloadHeader& header, bool compressed, bool verifyBlocks,
                std::vector<InspectedRecord>* records, int& failed) {
  failed = -1;
  // header.fileSizes must hold an entry for each of the fileCount records; it is indexed below
  // without a check.
  ArchiveReader reader(archive, header.fileSizes, compressed, verifyBlocks);
  for (int index = 0; index < header.fileCount; ++index) {
    FileRecord record;
    // Set before the read, so that on an early return it names the record that failed.
    failed = index;
    if (int code = reader.nextRecord(index, record)) return code;
    if (records) {
      InspectedRecord inspected{record, header.fileSizes[index]};
      // The list keeps the record's fields without its data, so it does not grow with the size of
      // the product.
      inspected.fields.data = {};
      // Added before the folder check, so a record refused there is still listed.
      records->push_back(std::move(inspected));
    }
    if (recordHasNoFolder(record)) return Corrupt::NoDefaultFolder;
  }
  // From here an error concerns what follows the last record. An archive without records comes
  // straight here, and close() alone decides.
  failed = -1;
  return reader.close();
}

// Goes from the coarse checks to the fine ones: length, checksum of the whole archive, then blocks
// and records. Records are read only when the first two pass.
void inspectArchive(Inspection& inspection, ByteSource& file, const OpenedPayload& payload) {
  const SetupData& setup = inspection.setup;
  String archive;
  const int read = readArchiveBytes(file, payload, setup.archiveSource != 0, archive);
  if (read == kArchiveReadFailed) {
    addCheck(inspection, "archive length", false, "the archive cannot be read");
    // A failed read is not a corruption code, so the code stays 0 and the stop text makes ok()
    // false.
    inspection.stop = "Error code 2: failed to read archive data";
    return;
  }
  addCheck(inspection, "archive length", read == 0,
           read ? "the bytes available differ from the header's archive length" : "");
  if (read) return fail(inspection, read);

  // Taken over the archive as stored, before any block is decompressed.
  const int sum = checkArchiveChecksum(archive, payload.header.archiveChecksum);
  addCheck(inspection, "archive checksum", sum == 0, sum ? "differs from the header's" : "");
  if (sum) return fail(inspection, sum);

  // Says that reading the records was tried, not that it succeeded; the outcome goes to
  // recordsCode.
  inspection.recordsRead = true;
  const bool compressed = hasFlag(setup.setupFlags, SetupFlag::CompressArchive);
  const bool verifyBlocks = hasFlag(setup.setupFlags, SetupFlag::VerifyChecksums);
  // Every block checksum is verified here; the installer only does so with
  // the flag, so without it a bad block is read again as the installer would.
  int code = readRecords(archive, payload.header, compressed, true, &inspection.records, inspection.failedRecord);
  // With the flag set the installer stops at the bad block too, so the code stands and is reported
  // below. Without it the failed check alone makes ok() false, and the second pass finds the code
  // the installer would really meet, which may be 0.
  if (code == Corrupt::BlockChecksum && !verifyBlocks) {
    addCheck(inspection, "archive block checksums", false,
             "a block checksum differs (the installer does not check them: 'verify-checksums' is clear)");
    // The first pass has listed the records before the bad block; without this they would appear
    // twice.
    inspection.records.clear();
    code = readRecords(archive, payload.header, compressed, false, &inspection.records, inspection.failedRecord);
  }
  addCheck(inspection, "archive blocks and records", code == 0,
           code ? std::string("corruption code ") + std::to_string(code) + ": " + corruptionCodeMeaning(code)
                : std::to_string(inspection.records.size()) + " records, every data checksum matches");
  inspection.recordsCode = code;
  if (code) fail(inspection, code);
}

}  // namespace

bool Inspection::ok() const {
  // The code alone is not enough: a payload that is too new has only a stop text, and a bad block
  // checksum with the flag clear leaves only a failed check.
  if (!isInstaller || code != 0 || !stop.empty()) return false;
  for (const InspectCheck& check : checks) {
    if (!check.passed) return false;
  }
  return true;
}

Inspection inspectInstaller(std::string_view bytes) {
  Inspection inspection;
  MemorySource file(bytes);
  OpenedPayload payload;
  const PayloadOpenResult opened = openPayload(file, payload);
  // Copied before the outcome is looked at, so that a failed opening still shows what was found.
  inspection.location = payload.location;
  inspection.header = payload.header;
  if (payload.location.peOffset != 0) {
    // The headers end well before 8 KiB: e_lfanew is at most 4,096.
    const String headers(bytes.substr(0, std::min<size_t>(bytes.size(), 8192)));
    inspection.certificate = certificateEntry(headers, payload.location.peOffset);
  }
  // Only the runtime part: a product's files may hold other runtimes.
  if (payload.location.sectionIndex >= 0 && payload.location.rawOffset > 0) {
    String ignored;
    const std::string_view runtimePart = bytes.substr(0, std::min<size_t>(bytes.size(), payload.location.rawOffset));
    // Only whether the settings could be read is kept; the third argument's text is dropped.
    inspection.crashReportRead = readReportSettings(runtimePart, inspection.crashReport, ignored);
  }
  switch (opened.outcome) {
    case PayloadOpen::NotPresent:
      inspection.stop = "There is no installation data present.";
      return inspection;
    case PayloadOpen::VersionTooNew:
      inspection.isInstaller = true;
      inspection.stop = versionMismatchText(payload.header.builderVersion);
      return inspection;
    case PayloadOpen::Corrupt:
      // A bad PE offset or section count means the executable's own headers are wrong, so the file
      // is not taken for an installer. With the other codes it counts as a damaged one.
      inspection.isInstaller = opened.code != Corrupt::PeOffset && opened.code != Corrupt::SectionCount;
      fail(inspection, opened.code);
      addCheck(inspection, "payload header", false, corruptionCodeMeaning(opened.code));
      return inspection;
    case PayloadOpen::Opened:
      break;
  }
  inspection.isInstaller = true;
  inspection.headerRead = true;
  addCheck(inspection, "payload header", true);

  // Setup data: unmask, decompress, read in the installer's order.
  const uint32_t key = payload.header.setupDataKey;
  // Decoding changes the block in place, so it works on a copy and the payload stays as it was
  // opened.
  String block = payload.setupDataBlock;
  if (!decodeSetupBlock(block, key)) {
    addCheck(inspection, "setup data", false, "the block does not decompress");
    fail(inspection, Corrupt::SetupDataDecompress);
    return inspection;
  }
  // The key has two uses: it unmasks the block and is the checksum expected of the decoded bytes,
  // so this must come after decoding. A mismatch is listed, but the fields are still read.
  const bool sumMatches = checksum(block) == key;
  addCheck(inspection, "setup-data checksum", sumMatches, sumMatches ? "" : "differs from the key");
  SetupState state;
  state.windowsFolder = "<os>";  // shown as it is written
  MemoryStream stream(std::move(block));
  SetupReadHooks hooks;
  hooks.key = key;
  const int read = readSetupData(stream, state, hooks);
  // Copied before the result is tested, so that the fields read ahead of an error can be shown;
  // setupRead stays false for such partial data.
  inspection.setup = state.setup;
  if (read != 0) {
    addCheck(inspection, "setup data", false, std::string("corruption code ") + std::to_string(read) + ": " +
                                                  corruptionCodeMeaning(read));
    fail(inspection, read);
    return inspection;
  }
  inspection.setupRead = true;
  // Bytes after the end mark are mentioned, but the check still passes.
  addCheck(inspection, "setup data", true,
           stream.remaining() ? std::to_string(stream.remaining()) + " bytes follow the end mark" : "");

  // The executable part: the installer checks it only with the flag, this
  // inspection always.
  const SetupData& setup = inspection.setup;
  // Everything before the .setup section; the limit covers a raw offset beyond the end of the
  // bytes.
  String executablePart(bytes.substr(0, std::min<size_t>(payload.location.rawOffset, bytes.size())));
  const uint32_t actual = executableChecksum(executablePart, payload.location.peOffset);
  const bool verifyExecutable = hasFlag(setup.setupFlags, SetupFlag::VerifyChecksums);
  // A mismatch sets no code here. With the flag set the code comes from buildUninstallerImage()
  // below, which gets the same expected checksum; with it clear only the check fails and the
  // inspection goes on.
  addCheck(inspection, "executable checksum", actual == payload.header.executableChecksum,
           actual == payload.header.executableChecksum
               ? ""
               : "computed " + hex(actual) + ", header " + hex(payload.header.executableChecksum) +
                     (verifyExecutable ? "" : " (the installer does not check it: 'verify-checksums' is clear)"));
  UninstallerImageInput input;
  input.verifyChecksum = verifyExecutable;
  input.expectedChecksum = payload.header.executableChecksum;
  input.cutPayload = hasOption(setup.setupOptions, SetupOption::UninstallerWithoutPayload);
  UninstallerImage image;
  // The image is built only to see whether that works and how large it gets; a failure ends the
  // inspection before the archive.
  if (int code = buildUninstallerImage(file, payload.location, input, image)) {
    fail(inspection, code);
    // The checksum mismatch already has its failed check from above, so it is not listed twice.
    if (code != Corrupt::ExecutableChecksum) addCheck(inspection, "uninstaller image", false, corruptionCodeMeaning(code));
    return inspection;
  }
  addCheck(inspection, "uninstaller image", true, std::to_string(image.size) + " bytes");

  inspectArchive(inspection, file, payload);
  return inspection;
}

// Returns constant strings and never null, so the result can be put into a message directly.
const char* corruptionCodeMeaning(int code) {
  switch (code) {
    case Corrupt::SectionRawOffsetZero: return "the .setup section's raw offset is 0";
    case Corrupt::SectionRawOffsetUnreachable: return "the .setup section lies outside the file";
    case Corrupt::StatusPauseTooLong: return "status pause of 10,000 ms or more";
    case Corrupt::PayloadMagic: return "the payload magic is wrong";
    case Corrupt::SetupDataLength: return "the setup-data block length is out of range";
    case Corrupt::LicenceCount: return "licence-text count out of range";
    case Corrupt::SetupDataChecksum: return "the setup-data checksum differs from the key";
    case Corrupt::ReadMeCount: return "read-me-text count out of range";
    case Corrupt::FileCount: return "the file count is negative or too large";
    case Corrupt::FileSize: return "a file size is out of range";
    case Corrupt::ArchiveLength: return "the archive length is negative";
    case Corrupt::LanguageCount: return "language count out of range";
    case Corrupt::StringCount: return "string count out of range";
    case Corrupt::EndMark: return "the setup data's end mark is wrong";
    case Corrupt::ExecutableUnreadable: return "the executable part cannot be read";
    case Corrupt::AssociationCount: return "file-association count out of range";
    case Corrupt::UninstallValueCount: return "uninstall-key value count out of range";
    case Corrupt::DeletionCount: return "too many conditional deletions";
    case Corrupt::PictureSize: return "picture size out of range";
    case Corrupt::ExecutableChecksum: return "the executable checksum differs";
    case Corrupt::ProgramsToCloseCount: return "too many programs to close";
    case Corrupt::TrailingBytesUnreadable: return "the bytes after the payload cannot be read";
    case Corrupt::PeOffset: return "the PE header offset is out of range";
    case Corrupt::SectionCount: return "the section count is out of range";
    case Corrupt::PayloadLength: return "the payload length is negative or too large";
    case Corrupt::ArchiveSize: return "the archive length differs from the bytes available";
    case Corrupt::SetupDataDecompress: return "the setup data does not decompress";
    case Corrupt::ShortcutCount: return "shortcut count out of range";
    case Corrupt::ArchiveChecksum: return "the archive checksum differs";
    case Corrupt::BlockDecompress: return "an archive block does not decompress";
    case Corrupt::BlockLength: return "an archive block's length is below 1";
    case Corrupt::BlockChecksum: return "an archive block's checksum differs";
    case Corrupt::BlockTooLong: return "an archive block is longer than the archive";
    case Corrupt::RecordName: return "a file record's name is empty";
    case Corrupt::RecordNegativeSize: return "a file record's size is negative";
    case Corrupt::RecordSizeTooLarge: return "a file record's size is too large";
    case Corrupt::ArchiveBytesLeft: return "archive bytes are left after the last file";
    case Corrupt::QueueBytesLeft: return "record bytes are left after the last file";
    case Corrupt::FileChecksum: return "a file's data checksum differs";
    case Corrupt::NoDefaultFolder: return "a file record has no destination folder for its kind";
    // A code added to Corrupt without a case here still gets a text, only a general one.
    default: return "damaged payload";
  }
}

}  // namespace palisade::builder
