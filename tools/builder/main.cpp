// palisade-build: turns a product manifest into an installer and inspects
// existing installers.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "builder/build.h"
#include "builder/extract.h"
#include "builder/input_files.h"
#include "builder/inspect.h"
#include "builder/manifest.h"

namespace {

using namespace palisade;
using namespace palisade::builder;

// Goes to standard error after the message of a wrong command line, and to standard output as the
// first half of --help.
constexpr const char* kUsage =
    "usage: palisade-build MANIFEST.toml -o OUT.exe [--stub RUNTIME.exe | --x64] [--threads N]\n"
    "                      [--set KEY=VALUE]...\n"
    "       palisade-build inspect INSTALLER.exe\n"
    "       palisade-build extract INSTALLER.exe -o FOLDER\n"
    "       palisade-build --help\n";

// Begins with an empty line because --help prints it directly after kUsage.
constexpr const char* kHelp =
    "\n"
    "Building:\n"
    "  palisade-build MANIFEST.toml -o OUT.exe [--stub RUNTIME.exe | --x64] [--threads N]\n"
    "                 [--set KEY=VALUE]...\n"
    "    Reads the product manifest (TOML; see examples/README.md), packs the\n"
    "    setup data and the files it lists, and writes OUT.exe: a copy of the\n"
    "    runtime executable with the payload appended as its \".setup\" section.\n"
    "    Paths in the manifest are relative to the manifest's folder.\n"
    "    --stub RUNTIME.exe  the runtime to copy. By default the 32-bit release\n"
    "                        runtime: palisade-setup.exe next to this program,\n"
    "                        else that of the win32 build tree beside this\n"
    "                        program's (../win32/palisade-setup.exe).\n"
    "    --x64               the x86_64 runtime of the win64 build tree instead\n"
    "                        (../win64/palisade-setup.exe).\n"
    "    --threads N         compresses N archive blocks at once (default: one\n"
    "                        per processor); the output is the same for any N.\n"
    "    --set KEY=VALUE     sets a key of the manifest, as if it were written\n"
    "                        there (repeat it for more keys; a later one wins).\n"
    "                        KEY is TABLE.KEY (product.version), a list entry\n"
    "                        by number from 1 (files.2.name; one past the last\n"
    "                        adds an entry), a part in double quotes when it\n"
    "                        needs other characters. VALUE is a TOML value\n"
    "                        (3, true, [\"a\", \"b\"], \"text\"); a value that is\n"
    "                        not TOML is taken as the text written, and so is\n"
    "                        a bare value given to a key that wants a text or a\n"
    "                        path (product.version=2 is the text \"2\"):\n"
    "                        --set product.version=1.2.3  --set setup.flags='[\"write-log\"]'\n"
    "                        Paths are relative to the manifest's folder;\n"
    "                        problems are reported as \"--set KEY: what is wrong\".\n"
    "    The same manifest and inputs always give the same bytes. Problems of\n"
    "    the manifest are reported as FILE:LINE: what is wrong; progress of\n"
    "    large builds, with its rate, goes to standard error. The input files\n"
    "    are read piece by piece and the archive is written as it is made, so\n"
    "    memory holds a few archive blocks per thread, whatever the product's\n"
    "    size.\n"
    "\n"
    "Inspecting:\n"
    "  palisade-build inspect INSTALLER.exe\n"
    "    Prints the payload header, the setup data field by field, the\n"
    "    languages and the archive's records, and verifies every checksum.\n"
    "    A damaged installer is reported with the error code the installer\n"
    "    would stop with.\n"
    "\n"
    "Extracting:\n"
    "  palisade-build extract INSTALLER.exe -o FOLDER\n"
    "    Checks the installer as inspect does and writes every file of its\n"
    "    archive below FOLDER (absent or empty) under its name, the path\n"
    "    relative to its destination folder; every file's checksum is verified\n"
    "    as it is written. Names that Windows takes for the same file go below\n"
    "    \"#N/\" (N: the record number, from 1). A damaged installer, or a name\n"
    "    that would leave FOLDER (\"..\", an absolute path, a drive letter, a\n"
    "    device name such as NUL), is refused and nothing is written.\n"
    "\n"
    "Exit status: 0 on success (inspect: every check passed), 1 when the\n"
    "build fails or a check fails, 2 for a wrong command line.\n";

// Returns the exit status instead of ending the process, so main can write `return
// usageError(...)`. Status 2 keeps a wrong command line apart from a failed build or check, which
// gives 1.
int usageError(const char* message) {
  std::fprintf(stderr, "palisade-build: %s\n%s", message, kUsage);
  return 2;
}

// The runtime of a build tree beside this program's: host/palisade-build,
// win32/palisade-setup.exe (the release runtime, the default) and
// win64/palisade-setup.exe are siblings. A runtime right next to this
// program is the release runtime of a distribution.
std::filesystem::path defaultStub(const char* argv0, bool x64) {
  std::error_code ec;
  // The link gives the program's real location even when it was found through PATH, where argv[0]
  // may be a bare name. Where the link cannot be read, argv[0] is resolved against the current
  // folder instead.
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) self = std::filesystem::absolute(argv0, ec);
  const std::filesystem::path folder = self.parent_path();
  // Goes up one level from the program's folder: /b/host/palisade-build gives
  // /b/win32/palisade-setup.exe, or /b/win64/palisade-setup.exe with --x64. The path is returned
  // without a check that it exists; build() reports it when the runtime cannot be read.
  const std::filesystem::path tree = folder.parent_path() / (x64 ? "win64" : "win32") / "palisade-setup.exe";
  // With --x64 a runtime beside the program is passed over, since that one is the 32-bit release.
  if (!x64 && std::filesystem::is_regular_file(folder / "palisade-setup.exe", ec)) return folder / "palisade-setup.exe";
  return tree;
}

// The report is printed whether or not the checks passed, so a damaged installer still shows what
// could be read of it. Only the exit status, 0 or 1, depends on the result.
int inspect(const char* path) {
  String bytes;
  if (!readWholeFile(path, bytes)) {
    std::fprintf(stderr, "palisade-build: cannot read '%s'\n", path);
    return 1;
  }
  const Inspection inspection = inspectInstaller(bytes);
  std::printf("%s: %zu bytes\n%s", path, bytes.size(), formatInspection(inspection).c_str());
  return inspection.ok() ? 0 : 1;
}

int extract(const char* path, const char* folder) {
  String bytes;
  if (!readWholeFile(path, bytes)) {
    std::fprintf(stderr, "palisade-build: cannot read '%s'\n", path);
    return 1;
  }
  std::vector<ExtractedFile> written;
  std::string error;
  const bool ok = extractInstaller(bytes, pathFromUtf8(folder), written, error);
  // Printed before the result is looked at, so that files listed as written are named even when
  // the extraction then ends with an error.
  for (const ExtractedFile& file : written) std::printf("%s (%d bytes)\n", file.path.c_str(), file.size);
  if (!ok) {
    std::fprintf(stderr, "palisade-build: %s: %s\n", path, error.c_str());
    return 1;
  }
  std::printf("%zu file%s written below %s; every checksum matched\n", written.size(),
              written.size() == 1 ? "" : "s", folder);
  return 0;
}

// Works in stages that each end the build with status 1: read the manifest, read the runtime, open
// the temporary output, build, close, rename. Both inputs are read before the output is opened, so
// a bad manifest or a missing runtime creates no file.
int build(const char* manifestPath, const char* outPath, std::filesystem::path stubPath,
          const std::vector<std::string>& settings, int threads) {
  Manifest manifest;
  std::vector<ManifestError> errors;
  if (!readManifest(manifestPath, manifest, errors, settings)) {
    for (const ManifestError& error : errors) std::fprintf(stderr, "%s\n", error.text().c_str());
    std::fprintf(stderr, "palisade-build: %zu problem%s in the manifest; nothing was written\n", errors.size(),
                 errors.size() == 1 ? "" : "s");
    return 1;
  }
  String runtime;
  if (!readWholeFile(stubPath, runtime)) {
    std::fprintf(stderr, "palisade-build: cannot read the runtime '%s' (build it, or name one with --stub)\n",
                 stubPath.string().c_str());
    return 1;
  }
  // Has to follow readManifest, which starts from a fresh Manifest and would put the count back to
  // 0. A 0 from the command line means one thread per processor.
  manifest.build.threads = threads;
  std::string error;
  BuildProgress progress;
  progress.report = [](const std::string& line) { std::fprintf(stderr, "palisade-build: %s\n", line.c_str()); };
  // The installer is written under a temporary name and takes its own name
  // only when it is whole: a failed build leaves a previous file as it was.
  const std::filesystem::path out = pathFromUtf8(outPath);
  std::filesystem::path partial = out;
  // `+=` appends to the file name without a separator: out/setup.exe becomes
  // out/setup.exe.partial. Staying in the same folder keeps the rename within one file system.
  partial += ".partial";
  std::error_code ec;
  FileOutput output(partial);
  if (!output.ok()) {
    std::fprintf(stderr, "palisade-build: cannot write '%s'\n", utf8Path(partial).c_str());
    return 1;
  }
  const bool built = buildInstaller(manifest, runtime, output, error, progress);
  // Closed whether or not the build succeeded, because the file is renamed or removed next and
  // some systems refuse either while it is open. The result matters too: the last buffered bytes
  // may fail to be written only here.
  const bool closed = output.close();
  if (built && closed) {
    std::filesystem::rename(partial, out, ec);
    if (ec) {
      // Renaming over an existing file fails on some systems.
      std::filesystem::remove(out, ec);
      // Overwrites the `ec` of the removal, so this second rename alone decides whether the build
      // succeeded.
      std::filesystem::rename(partial, out, ec);
    }
    if (!ec) return 0;
  }
  // `error` is filled by buildInstaller, so it is printed only when that call failed. A failed
  // close or rename gets the general message with the name the user gave.
  if (!built) std::fprintf(stderr, "palisade-build: %s\n", error.c_str());
  else std::fprintf(stderr, "palisade-build: cannot write '%s'\n", outPath);
  // Reached on every failure after the output was opened. The result is ignored, as the build has
  // already failed and its cause has been printed.
  std::filesystem::remove(partial, ec);
  return 1;
}

}  // namespace

// The words inspect and extract, and the help options, count only as the first argument; anything
// else starts a build. A manifest that is itself named inspect must therefore be given as
// ./inspect.
int main(int argc, char** argv) {
  if (argc < 2) return usageError("nothing to do");
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::printf("%s%s", kUsage, kHelp);
    return 0;
  }
  if (std::strcmp(argv[1], "inspect") == 0) {
    if (argc != 3) return usageError("inspect takes one installer");
    return inspect(argv[2]);
  }
  if (std::strcmp(argv[1], "extract") == 0) {
    // Five arguments are the program, the command, the installer, -o and the folder. The two tests
    // below accept -o FOLDER either before or after the installer.
    if (argc != 5) return usageError("extract takes one installer and -o FOLDER");
    if (std::strcmp(argv[2], "-o") == 0) return extract(argv[4], argv[3]);
    if (std::strcmp(argv[3], "-o") == 0) return extract(argv[2], argv[4]);
    return usageError("extract takes one installer and -o FOLDER");
  }
  const char* manifest = nullptr;
  const char* out = nullptr;
  const char* stub = nullptr;
  bool x64 = false;
  int threads = 0;
  std::vector<std::string> settings;
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "-o") == 0) {
      // The value is taken as it stands, even if it starts with a dash. A second -o is refused
      // rather than replacing the first.
      if (!hasValue || out) return usageError("-o needs one output file");
      out = argv[++i];
    } else if (std::strcmp(argv[i], "--stub") == 0) {
      if (!hasValue || stub) return usageError("--stub needs one runtime executable");
      stub = argv[++i];
    } else if (std::strcmp(argv[i], "--threads") == 0) {
      char* end = nullptr;
      const long n = hasValue ? std::strtol(argv[i + 1], &end, 10) : 0;
      // The tests run from left to right: without a value `end` is still null and must not be
      // read. "8x" stops at the x and is refused, an empty value gives 0 and fails the lower
      // bound, and a number too large for a long is clamped by strtol and fails the upper one.
      if (!hasValue || *end != '\0' || n < 1 || n > 256) return usageError("--threads needs a number from 1 to 256");
      threads = static_cast<int>(n);
      ++i;
    } else if (std::strcmp(argv[i], "--x64") == 0) {
      x64 = true;
    } else if (std::strcmp(argv[i], "--set") == 0) {
      if (!hasValue) return usageError("--set needs KEY=VALUE");
      // Kept in the order of the command line, which is what lets a later setting of the same key
      // win.
      settings.emplace_back(argv[++i]);
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      return usageError((std::string("unknown option ") + argv[i]).c_str());
    } else if (!manifest) {
      manifest = argv[i];
    } else {
      return usageError("more than one manifest");
    }
  }
  if (!manifest) return usageError("no manifest given");
  if (!out) return usageError("no output file given (-o OUT.exe)");
  // Checked after the loop, so the order of the two options does not matter.
  if (stub && x64) return usageError("--stub and --x64 both name the runtime; give one");
  // The default runtime is looked up only when --stub gave none.
  return build(manifest, out, stub ? std::filesystem::path(stub) : defaultStub(argv[0], x64), settings, threads);
}
