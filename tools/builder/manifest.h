// The product manifest: what palisade-build reads from a TOML file. It holds
// the setup data exactly as the stream writer takes it, the list of files
// with their record fields, and the settings of the build itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/text.h"
#include "payload/archive.h"
#include "payload/report_settings.h"
#include "payload/setup_data.h"

namespace palisade::builder {

// One file of the archive: where its bytes come from and its record fields
// (the record's data and checksum are filled in when the file is read).
struct ManifestFile {
  std::filesystem::path source;
  FileRecord record;
};

struct BuildSettings {
  int compressionLevel = 9;             // 1 to 9, setup data and archive blocks
  int64_t blockSize = 4 << 20;          // decoded bytes per archive block
  ArchiveMethod method = ArchiveMethod::Lz;  // of compressed archive blocks
  // Archive blocks compressed at once (not a manifest key: the command
  // line's --threads); 0: one per processor. The bytes do not depend on it.
  int threads = 0;
};

struct Manifest {
  SetupData setup;
  std::vector<ManifestFile> files;
  BuildSettings build;
  // [crash-report]: written into the installer's copy of the runtime, not
  // into the setup data.
  ReportSettings crashReport = defaultReportSettings();
};

// One problem of a manifest, located in its file.
struct ManifestError {
  std::string file;
  int line = 0;  // 0 when the problem has no line (the file cannot be read)
  std::string message;
  int column = 0;  // given for syntax errors only

  // "file:line: message", "file:line:column: message" or "file: message".
  std::string text() const;
};

// Reads the manifest at `path`; paths inside it are taken relative to its
// folder. Returns true with `manifest` filled, or false with every problem
// found in `errors` (in file order as far as it can tell).
// `settings` are values given on the command line, "KEY=VALUE" each (see
// manifest_settings.h); they replace or add keys of the manifest before it is
// read.
bool readManifest(const std::filesystem::path& path, Manifest& manifest,
                  std::vector<ManifestError>& errors, const std::vector<std::string>& settings = {});

// The same for a manifest held in memory: `displayName` names it in errors,
// `baseFolder` is where its relative paths start.
bool readManifestText(std::string_view text, const std::string& displayName,
                      const std::filesystem::path& baseFolder, Manifest& manifest,
                      std::vector<ManifestError>& errors, const std::vector<std::string>& settings = {});

}  // namespace palisade::builder
