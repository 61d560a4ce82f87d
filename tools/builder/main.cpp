// palisade-build: turns a product manifest into an installer and inspects
// existing installers.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "builder/build.h"
#include "builder/cli_help.h"
#include "builder/extract.h"
#include "builder/host_system.h"
#include "builder/input_files.h"
#include "builder/inspect.h"
#include "builder/manifest.h"
#include "builder/manifest_schema.h"
#include "builder/run_builder.h"
#include "builder/version.h"

namespace {

using namespace palisade;
using namespace palisade::builder;

int usageError(const char* message) {
  std::fprintf(stderr, "palisade-build: %s\n%s", message, usageText());
  return kExitUsage;
}

bool isHelp(const char* argument) { return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0; }
bool isQuiet(const char* argument) { return std::strcmp(argument, "-q") == 0 || std::strcmp(argument, "--quiet") == 0; }

int help(std::string_view command) {
  std::fputs(helpText(command).c_str(), stdout);
  return kExitDone;
}

// The runtime of a build tree beside this program's: host/palisade-build,
// win32/palisade-setup.exe (the release runtime, the default) and
// win64/palisade-setup.exe are siblings. A runtime right next to this
// program is the release runtime of a distribution.
std::filesystem::path defaultStub(const char* argv0, bool x64) {
  std::error_code ec;
  const std::filesystem::path folder = programPath(argv0).parent_path();
  const std::filesystem::path tree = folder.parent_path() / (x64 ? "win64" : "win32") / "palisade-setup.exe";
  if (!x64 && std::filesystem::is_regular_file(folder / "palisade-setup.exe", ec)) return folder / "palisade-setup.exe";
  return tree;
}

int inspect(const char* path, bool json) {
  String bytes;
  if (!readWholeFile(pathFromUtf8(path), bytes)) {
    std::fprintf(stderr, "palisade-build: cannot read '%s'\n", path);
    return 1;
  }
  const Inspection inspection = inspectInstaller(bytes);
  if (json) {
    std::fputs(inspectionJson(inspection, path, bytes.size()).c_str(), stdout);
  } else {
    std::printf("%s: %zu bytes\n%s", path, bytes.size(), formatInspection(inspection).c_str());
  }
  return inspection.ok() ? 0 : 1;
}

int extract(const char* path, const char* folder, bool quiet) {
  String bytes;
  if (!readWholeFile(pathFromUtf8(path), bytes)) {
    std::fprintf(stderr, "palisade-build: cannot read '%s'\n", path);
    return 1;
  }
  std::vector<ExtractedFile> written;
  std::string error;
  const bool ok = extractInstaller(bytes, pathFromUtf8(folder), written, error);
  if (!quiet) {
    for (const ExtractedFile& file : written) std::printf("%s (%d bytes)\n", file.path.c_str(), file.size);
  }
  if (!ok) {
    std::fprintf(stderr, "palisade-build: %s: %s\n", path, error.c_str());
    return 1;
  }
  if (!quiet) {
    std::printf("%zu file%s written below %s; every checksum matched\n", written.size(),
                written.size() == 1 ? "" : "s", folder);
  }
  return 0;
}

int build(const char* manifestPath, const char* outPath, std::filesystem::path stubPath,
          const std::vector<std::string>& settings, int threads, bool quiet) {
  Manifest manifest;
  std::vector<ManifestError> errors;
  if (!readManifest(pathFromUtf8(manifestPath), manifest, errors, settings)) {
    for (const ManifestError& error : errors) std::fprintf(stderr, "%s\n", error.text().c_str());
    std::fprintf(stderr, "palisade-build: %zu problem%s in the manifest; nothing was written\n", errors.size(),
                 errors.size() == 1 ? "" : "s");
    return 1;
  }
  String runtime;
  if (!readWholeFile(stubPath, runtime)) {
    std::fprintf(stderr, "palisade-build: cannot read the runtime '%s' (build it, or name one with --stub)\n",
                 utf8Path(stubPath).c_str());
    return 1;
  }
  manifest.build.threads = threads;
  std::string error;
  BuildProgress progress;
  if (!quiet) {
    progress.report = [](const std::string& line) { std::fprintf(stderr, "palisade-build: %s\n", line.c_str()); };
  }
  // The installer is written under a temporary name and takes its own name
  // only when it is whole: a failed build leaves a previous file as it was.
  const std::filesystem::path out = pathFromUtf8(outPath);
  std::filesystem::path partial = out;
  partial += ".partial";
  std::error_code ec;
  FileOutput output(partial);
  if (!output.ok()) {
    std::fprintf(stderr, "palisade-build: cannot write '%s'\n", utf8Path(partial).c_str());
    return 1;
  }
  const bool built = buildInstaller(manifest, runtime, output, error, progress);
  const bool closed = output.close();
  if (built && closed && replaceFile(partial, out)) return 0;
  if (!built) std::fprintf(stderr, "palisade-build: %s\n", error.c_str());
  else std::fprintf(stderr, "palisade-build: cannot write '%s'\n", outPath);
  std::filesystem::remove(partial, ec);
  return 1;
}

// inspect, extract and schema: their status, or -1 for another command.
int otherCommand(int argc, char** argv) {
  const std::string_view command = argv[1];
  if (command != "inspect" && command != "extract" && command != "schema") return -1;
  std::vector<const char*> operands;
  const char* out = nullptr;
  bool json = false;
  bool quiet = false;
  for (int i = 2; i < argc; ++i) {
    if (isHelp(argv[i])) return help(command);
    if (command == "inspect" && std::strcmp(argv[i], "--json") == 0) {
      json = true;
    } else if (command == "extract" && isQuiet(argv[i])) {
      quiet = true;
    } else if (command == "extract" && std::strcmp(argv[i], "-o") == 0) {
      if (i + 1 == argc || out) return usageError("extract takes one installer and -o FOLDER");
      out = argv[++i];
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      return usageError((std::string(command) + ": unknown option " + argv[i]).c_str());
    } else {
      operands.push_back(argv[i]);
    }
  }
  if (command == "schema") {
    if (!operands.empty()) return usageError("schema takes nothing more");
    std::fputs(manifestSchema().c_str(), stdout);
    return kExitDone;
  }
  if (command == "inspect") {
    if (operands.size() != 1) return usageError("inspect takes one installer");
    return inspect(operands[0], json);
  }
  if (operands.size() != 1 || !out) return usageError("extract takes one installer and -o FOLDER");
  return extract(operands[0], out, quiet);
}

}  // namespace

int palisade::builder::runBuilder(int argc, char** argv) {
  if (argc < 2) return usageError("nothing to do");
  if (isHelp(argv[1])) return help("");
  if (std::strcmp(argv[1], "--version") == 0) {
    if (argc != 2) return usageError("--version takes nothing more");
    std::printf("%s\n", versionLine().c_str());
    return kExitDone;
  }
  if (const int status = otherCommand(argc, argv); status >= 0) return status;
  const char* manifest = nullptr;
  const char* out = nullptr;
  const char* stub = nullptr;
  bool x64 = false;
  int threads = 0;
  bool quiet = false;
  std::vector<std::string> settings;
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "-o") == 0) {
      if (!hasValue || out) return usageError("-o needs one output file");
      out = argv[++i];
    } else if (std::strcmp(argv[i], "--stub") == 0) {
      if (!hasValue || stub) return usageError("--stub needs one runtime executable");
      stub = argv[++i];
    } else if (std::strcmp(argv[i], "--threads") == 0) {
      char* end = nullptr;
      const long n = hasValue ? std::strtol(argv[i + 1], &end, 10) : 0;
      if (!hasValue || *end != '\0' || n < 1 || n > 256) return usageError("--threads needs a number from 1 to 256");
      threads = static_cast<int>(n);
      ++i;
    } else if (isHelp(argv[i])) {
      return help("build");
    } else if (isQuiet(argv[i])) {
      quiet = true;
    } else if (std::strcmp(argv[i], "--x64") == 0) {
      x64 = true;
    } else if (std::strcmp(argv[i], "--set") == 0) {
      if (!hasValue) return usageError("--set needs KEY=VALUE");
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
  if (stub && x64) return usageError("--stub and --x64 both name the runtime; give one");
  return build(manifest, out, stub ? pathFromUtf8(stub) : defaultStub(argv[0], x64), settings, threads, quiet);
}
