#include "builder/build.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>

#include "builder/host_system.h"
#include "builder/input_files.h"
#include "payload/archive.h"
#include "payload/payload_header.h"
#include "payload/pe_image.h"
#include "payload/report_settings.h"
#include "payload/setup_names.h"
#include "payload/setup_stream.h"

namespace palisade::builder {

namespace {

// Input files are read, and the archive is moved, in pieces of this size.
constexpr int64_t kPiece = 1 << 20;

std::string megabytes(int64_t bytes) { return std::to_string((bytes + (1 << 19)) >> 20) + " MiB"; }

std::string rate(int64_t bytes, double seconds) {
  char text[48];
  std::snprintf(text, sizeof text, "%.1f MiB/s", seconds > 0 ? double(bytes) / double(1 << 20) / seconds : 0.0);
  return text;
}

// Adds one file to the archive; `added` counts its bytes as they go in.
using AddFile = std::function<bool(const ManifestFile& file, ArchiveWriter& writer, std::string& error,
                                   const std::function<void(int64_t)>& added)>;

bool addFileFromDisk(const ManifestFile& file, ArchiveWriter& writer, std::string& error,
                     const std::function<void(int64_t)>& added) {
  const std::string name = "'" + utf8Path(file.source) + "'";
  std::error_code ec;
  std::ifstream in;
  int64_t size = -1;
  if (std::filesystem::is_regular_file(file.source, ec)) {
    size = static_cast<int64_t>(std::filesystem::file_size(file.source, ec));
    if (!ec) in.open(file.source, std::ios::binary);
  }
  if (size < 0 || ec || !in) {
    error = "cannot read " + name;
    return false;
  }
  String reason;
  if (!writer.beginFile(file.record, size, reason)) {
    error = name + ": " + reason;
    return false;
  }
  String piece;
  for (int64_t left = size; left > 0;) {
    piece.resize(static_cast<size_t>(std::min(left, kPiece)));
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    if (in.gcount() != static_cast<std::streamsize>(piece.size())) {
      error = "cannot read " + name + (in.bad() ? "" : " (it became shorter while it was read)");
      return false;
    }
    if (!writer.addData(piece, reason)) {
      error = name + ": " + reason;
      return false;
    }
    left -= static_cast<int64_t>(piece.size());
    added(static_cast<int64_t>(piece.size()));
  }
  if (in.peek() != std::ifstream::traits_type::eof()) {
    error = "cannot read " + name + " (it became longer while it was read)";
    return false;
  }
  if (!writer.endFile(reason)) {
    error = name + ": " + reason;
    return false;
  }
  return true;
}

// Writes the parts of the installer and keeps the image checksum of them.
struct Writer {
  InstallerOutput& output;
  ImageChecksum sum;
  bool write(int64_t offset, std::string_view bytes) {
    sum.add(offset, bytes);
    return output.writeAt(offset, bytes);
  }
};

// Moves the `length` bytes at `from` to `to` (not before `from`), last piece
// first so that nothing is overwritten before it is read, and adds them to
// the image checksum at their new place.
bool moveForward(InstallerOutput& output, int64_t from, int64_t to, int64_t length, ImageChecksum& sum) {
  String piece;
  for (int64_t end = length; end > 0;) {
    const int64_t start = std::max<int64_t>(0, end - kPiece);
    piece.resize(static_cast<size_t>(end - start));
    if (!output.readAt(from + start, piece.data(), end - start)) return false;
    sum.add(to + start, piece);
    if (to != from && !output.writeAt(to + start, piece)) return false;
    end = start;
  }
  return true;
}

bool build(const Manifest& manifest, std::string_view runtime, const AddFile& addFile, InstallerOutput& output,
           std::string& error, const BuildProgress& progress) {
  const auto started = std::chrono::steady_clock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(); };
  const int level = manifest.build.compressionLevel;

  String decoded;
  String reason;
  if (!writeSetupData(manifest.setup, decoded, reason)) {
    error = "setup data: " + reason;
    return false;
  }
  uint32_t key = 0;
  const String setupBlock = encodeSetupBlock(decoded, level, key);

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
  // The runtime is checked before any file is compressed.
  SetupSectionPlan plan;
  if (!planSetupSection(configured, plan, reason)) {
    error = "runtime executable: " + reason;
    return false;
  }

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

  // The archive is written where it would start if the section needed no
  // padding; it moves by the padding once its length is known.
  const int64_t headerBytes = 4 * (kPayloadHeaderWords + static_cast<int64_t>(manifest.files.size()));
  const int64_t archiveStart = plan.payloadOffset + headerBytes + static_cast<int64_t>(setupBlock.size());
  int64_t archiveWritten = 0;
  ArchiveWriterOptions options;
  options.compressBlocks = hasFlag(manifest.setup.setupFlags, SetupFlag::CompressArchive);
  options.compressionLevel = level;
  options.blockSize = manifest.build.blockSize;
  options.method = manifest.build.method;
  options.threads = buildThreads(manifest.build.threads);
  ArchiveWriter writer(options, [&](std::string_view block) {
    if (!output.writeAt(archiveStart + archiveWritten, block)) return false;
    archiveWritten += static_cast<int64_t>(block.size());
    return true;
  });
  // Progress follows the blocks that are finished, not the bytes read:
  // reading runs ahead of the compression by a few blocks per thread.
  int64_t read = 0;
  int lastPercent = 0;
  auto showProgress = [&](int64_t done, bool finished) {
    int percent = total > 0 ? static_cast<int>(std::min<int64_t>(done * 100 / total, 99)) : 99;
    if (finished) percent = 100;
    if (report && percent >= lastPercent + 10) {
      lastPercent = percent - percent % 10;
      progress.report("archive: " + std::to_string(percent) + "% (" + megabytes(done) + ", " +
                      rate(done, elapsed()) + ")");
    }
  };
  auto added = [&](int64_t bytes) {
    read += bytes;
    showProgress(writer.fileBytesDone(), false);
  };
  for (const ManifestFile& file : manifest.files) {
    if (!addFile(file, writer, error, added)) return false;
  }
  ArchiveImage archive;
  if (!writer.finish(archive, reason)) {
    error = "archive: " + reason;
    return false;
  }
  showProgress(writer.fileBytesDone(), true);

  PayloadHeader header;
  header.setupDataKey = key;
  header.archiveChecksum = archive.checksum;
  header.fileSizes = archive.fileSizes;
  if (!setPayloadLengths(header, static_cast<int64_t>(setupBlock.size()), archive.length, reason)) {
    error = "payload: " + reason;
    return false;
  }
  // The section's padding goes into the setup-data block, before the
  // archive: the archive ends where the section ends (see appendSetupSection).
  const int64_t rawSize =
      (int64_t{header.payloadLength} + plan.alignment - 1) / plan.alignment * int64_t{plan.alignment};
  const int64_t padding = rawSize - header.payloadLength;
  if (header.setupDataLength + padding > kMaxSetupDataLength || rawSize > INT32_MAX) {
    error = "payload: the setup-data block cannot be padded to the section alignment";
    return false;
  }
  header.setupDataLength += static_cast<int32_t>(padding);
  header.payloadLength = static_cast<int32_t>(rawSize);
  String head, tail;
  if (!setupSectionParts(configured, plan, static_cast<uint64_t>(rawSize), head, tail, reason)) {
    error = "runtime executable: " + reason;
    return false;
  }
  header.executableChecksum = executableChecksum(head, static_cast<uint16_t>(plan.peOffset));

  Writer out{output, {}};
  const int64_t payloadEnd = plan.payloadOffset + rawSize;
  bool written = moveForward(output, archiveStart, archiveStart + padding, archive.length, out.sum) &&
                 out.write(0, head) && out.write(plan.payloadOffset, writePayloadHeader(header)) &&
                 out.write(plan.payloadOffset + headerBytes, setupBlock) &&
                 out.write(archiveStart, String(static_cast<size_t>(padding), '\0')) &&
                 out.write(payloadEnd, tail);
  const int64_t fileLength = payloadEnd + static_cast<int64_t>(tail.size());
  String checksumField(4, '\0');
  const uint32_t imageSum = out.sum.value(fileLength);
  for (int i = 0; i < 4; ++i) checksumField[size_t(i)] = static_cast<char>((imageSum >> (8 * i)) & 0xFF);
  if (!written || !output.writeAt(plan.peOffset + PeField::ImageChecksum, checksumField)) {
    error = "the installer could not be written";
    return false;
  }
  if (report) {
    const double seconds = elapsed();
    char time[32];
    std::snprintf(time, sizeof time, "%.1f s", seconds);
    progress.report("installer: " + megabytes(fileLength) + ", " + std::to_string(archive.blockCount) +
                    " archive blocks on " + std::to_string(options.threads) + " thread" +
                    (options.threads == 1 ? "" : "s") + " in " + time + " (" + rate(read, seconds) + ")");
  }
  return true;
}

}  // namespace

int buildThreads(int requested) {
  if (requested > 0) return requested;
  return processorCount();
}

bool buildInstaller(const Manifest& manifest, std::string_view runtime, InstallerOutput& output,
                    std::string& error, const BuildProgress& progress) {
  return build(manifest, runtime, addFileFromDisk, output, error, progress);
}

bool buildInstaller(const Manifest& manifest, std::string_view runtime, String& installer, std::string& error,
                    const BuildProgress& progress) {
  StringOutput output(installer);
  return build(manifest, runtime, addFileFromDisk, output, error, progress);
}

bool buildInstaller(const Manifest& manifest, std::string_view runtime, const FileContents& contents,
                    String& installer, std::string& error, const BuildProgress& progress) {
  auto addFile = [&contents](const ManifestFile& file, ArchiveWriter& writer, std::string& error,
                             const std::function<void(int64_t)>& added) {
    String bytes, reason;
    if (!contents(file, bytes, error)) return false;
    if (!writer.add(file.record, bytes, reason)) {
      error = "'" + utf8Path(file.source) + "': " + reason;
      return false;
    }
    added(static_cast<int64_t>(bytes.size()));
    return true;
  };
  StringOutput output(installer);
  return build(manifest, runtime, addFile, output, error, progress);
}

}  // namespace palisade::builder
