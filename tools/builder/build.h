// Turning a manifest into installer bytes: the setup data and the archive
// are written by the payload modules, put behind a payload header and
// appended to a copy of the runtime as its ".setup" section.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "builder/installer_output.h"
#include "builder/manifest.h"
#include "lib/text.h"

namespace palisade::builder {

// Progress lines for long builds ("archive: 40% ..."); empty: silent.
using ProgressReport = std::function<void(const std::string& line)>;

struct BuildProgress {
  ProgressReport report;
  // Inputs smaller than this many bytes build without progress lines.
  int64_t threshold = 16 << 20;
};

// Blocks compressed at once: `requested` when positive, else one per
// processor.
int buildThreads(int requested);

// Builds the installer: `runtime` is the runtime executable (the stub). The
// bytes depend only on the manifest, the runtime and the input files, never
// on the number of threads. Input files are read piece by piece and the
// archive goes to `output` as its blocks are done, so memory holds a few
// blocks per thread, whatever the size of the product. False with a reason
// in `error`; the output then holds nothing useful.
bool buildInstaller(const Manifest& manifest, std::string_view runtime, InstallerOutput& output,
                    std::string& error, const BuildProgress& progress = {});
// The same into memory.
bool buildInstaller(const Manifest& manifest, std::string_view runtime, String& installer, std::string& error,
                    const BuildProgress& progress = {});

// The content of each file, in manifest order; used when a test or a tool
// supplies the bytes itself instead of files on disk.
using FileContents = std::function<bool(const ManifestFile& file, String& bytes, std::string& error)>;
bool buildInstaller(const Manifest& manifest, std::string_view runtime, const FileContents& contents,
                    String& installer, std::string& error, const BuildProgress& progress = {});

}  // namespace palisade::builder
