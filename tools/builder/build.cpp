#include "builder/build.h"

#include "builder/input_files.h"
#include "payload/archive.h"
#include "payload/payload_header.h"
#include "payload/pe_image.h"
#include "payload/report_settings.h"
#include "payload/setup_names.h"
#include "payload/setup_stream.h"

namespace palisade::builder {

namespace {

std::string megabytes(int64_t bytes) { return std::to_string((bytes + (1 << 19)) >> 20) + " MiB"; }

bool readSource(const ManifestFile& file, String& bytes, std::string& error) {
  if (readWholeFile(file.source, bytes)) return true;
  error = "cannot read '" + utf8Path(file.source) + "'";
  return false;
}

}  // namespace

bool buildInstaller(const Manifest& manifest, std::string_view runtime, String& installer, std::string& error,
                    const BuildProgress& progress) {
  return buildInstaller(manifest, runtime, readSource, installer, error, progress);
}

bool buildInstaller(const Manifest& manifest, std::string_view runtime, const FileContents& contents,
                    String& installer, std::string& error, const BuildProgress& progress) {
  const int level = manifest.build.compressionLevel;

  String decoded;
  String reason;
  if (!writeSetupData(manifest.setup, decoded, reason)) {
    error = "setup data: " + reason;
    return false;
  }
  uint32_t key = 0;
  const String setupBlock = encodeSetupBlock(decoded, level, key);

  // Sizes only decide whether progress is shown; a file that changes size in
  // the meantime is read as it is then.
  int64_t total = 0;
  for (const ManifestFile& file : manifest.files) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file.source, ec);
    if (!ec) total += static_cast<int64_t>(size);
  }
  const bool report = progress.report && total >= progress.threshold;
  if (report) {
    progress.report("archive: " + std::to_string(manifest.files.size()) + " files, " + megabytes(total));
  }

  ArchiveWriterOptions options;
  options.compressBlocks = hasFlag(manifest.setup.setupFlags, SetupFlag::CompressArchive);
  options.compressionLevel = level;
  options.blockSize = manifest.build.blockSize;
  ArchiveWriter writer(options);
  int64_t done = 0;
  int lastPercent = 0;
  for (const ManifestFile& file : manifest.files) {
    String bytes;
    if (!contents(file, bytes, error)) return false;
    if (!writer.add(file.record, bytes, reason)) {
      error = "'" + utf8Path(file.source) + "': " + reason;
      return false;
    }
    done += static_cast<int64_t>(bytes.size());
    const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
    if (report && percent >= lastPercent + 10) {
      lastPercent = percent - percent % 10;
      progress.report("archive: " + std::to_string(std::min(percent, 100)) + "% (" + megabytes(done) + ")");
    }
  }
  ArchiveImage archive;
  if (!writer.finish(archive, reason)) {
    error = "archive: " + reason;
    return false;
  }

  PayloadHeader header;
  header.setupDataKey = key;
  header.archiveChecksum = archive.checksum;
  header.fileSizes = archive.fileSizes;
  String payload;
  if (!writePayload(header, setupBlock, archive.bytes, payload, reason)) {
    error = "payload: " + reason;
    return false;
  }
  // The crash report settings live in the runtime's own data, so that the
  // uninstaller keeps them. A runtime without their block (an older build)
  // serves as long as the manifest leaves them at their defaults.
  String configured(runtime);
  const bool hasBlock = findReportSettingsBlock(configured, reason) >= 0;
  if (hasBlock ? !writeReportSettings(configured, manifest.crashReport, reason)
               : manifest.crashReport != defaultReportSettings()) {
    error = "runtime executable: " + reason;
    return false;
  }
  if (!appendSetupSection(configured, payload, installer, reason)) {
    error = "runtime executable: " + reason;
    return false;
  }
  if (report) {
    progress.report("installer: " + megabytes(static_cast<int64_t>(installer.size())) + ", " +
             std::to_string(archive.blockCount) + " archive blocks");
  }
  return true;
}

}  // namespace palisade::builder
