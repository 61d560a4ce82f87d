// palisade-build.exe, the builder built for Windows, run as a publisher runs
// it: from the same manifest and files it writes the installer the Linux
// builder writes, byte for byte, whether the manifest names its files with
// forward or back slashes, relative or with a drive, in folders with names
// of any script; it inspects (as text and as JSON), extracts and gives the
// manifest's schema as the Linux builder does, and it refuses paths that
// lead from the current folder of a drive.
//
// The Linux builder is the host tree's, named by PALISADE_HOST_BUILDER, and
// runs through Wine's start of Unix programs; PALISADE_SETUP_EXE names this
// tree's runtime for it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "builder/inspect.h"
#include "win/host_command.h"
#include "win/scenario.h"
#include "win/scratch_folder.h"
#include "win/support/process.h"

using namespace testsupport;

namespace {

std::string withoutCarriageReturns(std::string text) {
  std::string out;
  for (char c : text)
    if (c != '\r') out.push_back(c);
  return out;
}

std::string shellQuoted(const std::string& text) { return "'" + text + "'"; }

// A Unix path of the host as Wine's drive Z: shows it.
std::wstring fromHost(const std::string& unixPath) {
  std::wstring path = L"Z:" + widen(unixPath);
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  return path;
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The product of the scenario: a manifest in a folder whose name Windows-1252
// cannot hold (only the UTF-16 calls reach it), a folder source with names
// beyond ASCII and a left-out pattern, a file whose own name cannot be
// stored under its given name, a licence text, times taken from the files.
// SOURCE stands before every path: nothing for the manifest as the Linux
// builder reads it.
const char* const kProduct = R"(
[product]
name = "Builder Parity"
version = "1.0"
publisher = "Palisade Tests"

[setup]
flags = ["compress-archive", "verify-checksums"]

[build]
file-time = "source"
block-size = 4096

[texts]
licence-files = ['SOURCElicence.txt']

[[files]]
source = 'SOURCEapp'
exclude = ["*.pdb"]

[[files]]
source = 'SOURCEreadme — 説明.txt'
name = "readme.txt"

[[files]]
source = 'SOURCEcafé'
)";

const std::map<std::string, std::string> kFiles = {
    {"licence.txt", "Use it well.\r\n"},
    {"app/Übersicht.txt", "Überblick über alles.\r\n"},
    {"app/bin/tool.dat", std::string(20000, 't') + "tool" + std::string(9000, 'u')},
    {"app/bin/tool.pdb", "left out"},
    {"readme — 説明.txt", "Read me.\r\n"},
    {"café/menü.txt", "Soupe du jour.\r\n"},
};

std::string product(const std::string& source) {
  std::string text = kProduct;
  for (size_t at = text.find("SOURCE"); at != std::string::npos; at = text.find("SOURCE", at + source.size()))
    text.replace(at, 6, source);
  return text;
}

class WindowsBuilder : public testing::Test {
 protected:
  void SetUp() override {
    builder = buildFolder() + L"\\palisade-build.exe";
    if (!exists(builder)) GTEST_SKIP() << "palisade-build.exe is built in the x86_64 tree only";
  }

  // Runs palisade-build.exe with `arguments` in the scratch folder.
  ConsoleRun build(const std::wstring& arguments) const {
    return runConsoleProgram(builder, L"\"" + builder + L"\" " + arguments, folder.wide());
  }

  // The Linux builder and the runtime it builds on; skips the test without them.
  bool linuxBuilder() {
    hostBuilder = environment("PALISADE_HOST_BUILDER");
    hostRuntime = environment("PALISADE_SETUP_EXE");
    return !hostBuilder.empty() && !hostRuntime.empty();
  }

  // Runs the Linux builder with `arguments` in the scratch folder.
  testing::AssertionResult onLinux(const std::string& arguments) const {
    return hostCommand(folder.wide(), shellQuoted(hostBuilder) + " " + arguments);
  }

  std::string file(const std::wstring& name) const { return readWholeFile(folder.wide() + L"\\" + name); }

  std::wstring builder;
  std::string hostBuilder;
  std::string hostRuntime;
  ScratchFolder folder;
};

#define NEEDS_LINUX_BUILDER()                                                                                   \
  if (!linuxBuilder())                                                                                          \
  GTEST_SKIP() << "PALISADE_HOST_BUILDER and PALISADE_SETUP_EXE name no Linux builder and runtime (./run test " \
                  "sets them when the host tree is among the trees)"

TEST_F(WindowsBuilder, WritesTheLinuxBuildersBytesFromWindowsPaths) {
  NEEDS_LINUX_BUILDER();
  const std::wstring here = folder.wide();
  std::string error;
  ASSERT_TRUE(writeFilesBelow(here + L"\\ソース", kFiles, error)) << error;
  ASSERT_TRUE(writeWholeFile(here + L"\\ソース\\palisade.toml", product("")));
  // The same product from a sibling folder, and with whole Windows paths.
  CreateDirectoryW((here + L"\\other").c_str(), nullptr);
  ASSERT_TRUE(writeWholeFile(here + L"\\other\\palisade.toml", product("..\\ソース\\")));
  const std::string whole = palisade::utf16ToUtf8(std::u16string(here.begin(), here.end())) + "\\ソース\\";
  ASSERT_TRUE(writeWholeFile(here + L"\\whole.toml", product(whole)));
  const std::string demo = environment("PALISADE_SOURCE_DIR") + "/examples/demo/palisade.toml";
  ASSERT_FALSE(environment("PALISADE_SOURCE_DIR").empty());
  const std::string linuxRuntime = " --stub " + shellQuoted(hostRuntime);
  const std::wstring runtime = L" --stub \"" + runtimePath() + L"\"";

  struct Case {
    std::string what;
    std::string linuxArguments;                  // builds linux.exe
    std::vector<std::wstring> windowsArguments;  // each builds windows.exe
  };
  std::vector<Case> cases = {
      {"the demo",
       shellQuoted(demo) + linuxRuntime,
       {L"\"" + fromHost(demo) + L"\"" + runtime, L"\"" + fromHost(demo) + L"\" --threads 1" + runtime}},
      {"the scenario product",
       "'ソース/palisade.toml' --set product.version=2.5" + linuxRuntime,
       {L"ソース\\palisade.toml --set product.version=2.5" + runtime,
        L"other\\palisade.toml --set product.version=2.5 --threads 3" + runtime,
        L"whole.toml --set product.version=2.5" + runtime,
        L"\"" + here + L"/whole.toml\" --set \"files.2.source=" + widen(whole) + L"readme — 説明.txt\" "
        L"--set product.version=2.5" + runtime}},
  };
  // The release runtime, 32-bit, of the sibling tree when it is built: its
  // image has the other PE header.
  const std::wstring release = buildFolder() + L"\\..\\win32\\palisade-setup.exe";
  if (exists(release)) {
    const std::string linuxRelease = hostRuntime.substr(0, hostRuntime.rfind('/')) + "/../win32/palisade-setup.exe";
    cases.push_back({"the demo on the 32-bit runtime", shellQuoted(demo) + " --stub " + shellQuoted(linuxRelease),
                     {L"\"" + fromHost(demo) + L"\" --stub \"" + release + L"\""}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(onLinux(c.linuxArguments + " -o linux.exe"));
    const std::string expected = file(L"linux.exe");
    ASSERT_GT(expected.size(), 100000u);
    for (const std::wstring& arguments : c.windowsArguments) {
      SCOPED_TRACE(palisade::utf16ToUtf8(std::u16string(arguments.begin(), arguments.end())));
      DeleteFileW((here + L"\\windows.exe").c_str());
      const ConsoleRun run = build(arguments + L" -o windows.exe");
      ASSERT_EQ(run.exitCode, 0) << run.err;
      EXPECT_EQ(run.out + run.err, "");
      EXPECT_TRUE(file(L"windows.exe") == expected) << "the installers differ";
      EXPECT_FALSE(exists(here + L"\\windows.exe.partial"));
    }
  }
}

TEST_F(WindowsBuilder, InspectsAndExtractsAsTheLinuxBuilderDoes) {
  NEEDS_LINUX_BUILDER();
  const std::wstring here = folder.wide();
  std::string error;
  ASSERT_TRUE(writeFilesBelow(here + L"\\ソース", kFiles, error)) << error;
  ASSERT_TRUE(writeWholeFile(here + L"\\ソース\\palisade.toml", product("")));
  ASSERT_TRUE(onLinux("'ソース/palisade.toml' -o setup.exe --stub " + shellQuoted(hostRuntime)));
  // Signed, the installer shows its signature to both.
  ASSERT_TRUE(hostCommand(here, "/usr/bin/openssl req -x509 -newkey rsa:2048 -nodes -days 2 "
                                   "-subj /CN=Palisade-Test-Publisher -keyout key.pem -out cert.pem"));
  ASSERT_TRUE(hostCommand(here, "/usr/bin/osslsigncode sign -certs cert.pem -key key.pem -n Parity "
                                   "-in setup.exe -out signed.exe"));
  std::string damaged = file(L"setup.exe");
  const palisade::builder::Inspection layout = palisade::builder::inspectInstaller(damaged);
  ASSERT_TRUE(layout.ok());
  damaged.at(static_cast<size_t>(layout.location.rawOffset + layout.header.archiveOffset() +
                                 layout.header.archiveLength / 2)) ^= 0x5A;
  ASSERT_TRUE(writeWholeFile(here + L"\\damaged.exe", damaged));

  for (const char* installer : {"setup.exe", "signed.exe", "damaged.exe"}) {
    SCOPED_TRACE(installer);
    const std::string name = installer;
    ASSERT_TRUE(onLinux("inspect " + name + " >linux.txt; test $? -eq " + (name == "damaged.exe" ? "1" : "0")));
    const ConsoleRun run = build(L"inspect " + widen(name));
    EXPECT_EQ(run.exitCode, name == "damaged.exe" ? 1 : 0);
    EXPECT_EQ(withoutCarriageReturns(run.out), file(L"linux.txt"));
    EXPECT_EQ(run.err, "");
    if (name == "signed.exe") {
      const size_t line = run.out.find("\n  signed ");
      ASSERT_NE(line, std::string::npos) << run.out;
      EXPECT_EQ(run.out.substr(run.out.find_first_not_of(' ', line + 9), 4), "yes:") << run.out;
    }
    if (name == "damaged.exe") {
      EXPECT_NE(run.out.find("CORRUPT"), std::string::npos) << run.out;
    }
    // The same report as one JSON document.
    const std::string status = name == "damaged.exe" ? "1" : "0";
    ASSERT_TRUE(onLinux("inspect --json " + name + " >linux.json; test $? -eq " + status));
    const ConsoleRun json = build(L"inspect --json " + widen(name));
    EXPECT_EQ(json.exitCode, run.exitCode);
    EXPECT_EQ(withoutCarriageReturns(json.out), file(L"linux.json"));
  }
  // And the manifest's schema, made from the same tables.
  ASSERT_TRUE(onLinux("schema >linux.json"));
  const ConsoleRun schema = build(L"schema");
  EXPECT_EQ(schema.exitCode, 0);
  EXPECT_GT(schema.out.size(), 1000u);
  EXPECT_EQ(withoutCarriageReturns(schema.out), file(L"linux.json"));

  ASSERT_TRUE(onLinux("extract setup.exe -o linux-files >linux.txt"));
  const ConsoleRun run = build(L"extract setup.exe -o windows-files");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::string listing = file(L"linux.txt");
  listing.replace(listing.find("below linux-files"), 17, "below windows-files");
  EXPECT_EQ(withoutCarriageReturns(run.out), listing);
  // The files under their names, the left-out one absent, the renamed one renamed.
  std::map<std::string, std::string> expected = {
      {"app\\Übersicht.txt", kFiles.at("app/Übersicht.txt")},
      {"app\\bin\\tool.dat", kFiles.at("app/bin/tool.dat")},
      {"readme.txt", kFiles.at("readme — 説明.txt")},
      {"café\\menü.txt", kFiles.at("café/menü.txt")},
  };
  for (const auto& [name, bytes] : expected) {
    SCOPED_TRACE(name);
    EXPECT_EQ(readWholeFile(here + L"\\windows-files\\" + widen(name)), bytes);
    EXPECT_EQ(readWholeFile(here + L"\\linux-files\\" + widen(name)), bytes);
  }
  EXPECT_FALSE(exists(here + L"\\windows-files\\app\\bin\\tool.pdb"));
}

TEST_F(WindowsBuilder, RefusesPathsThatLeadFromTheCurrentFolderOfADrive) {
  const std::wstring here = folder.wide();
  ASSERT_TRUE(writeWholeFile(here + L"\\hello.txt", "hello"));
  const std::string start = "[product]\nname = \"Paths\"\n";
  struct Case {
    std::string manifest;
    std::wstring more;     // after the manifest on the command line
    const char* expected;  // on the error output
  };
  const Case cases[] = {
      {start + "[[files]]\nsource = 'C:dist'\n", L"",
       "paths.toml:4: [[files]] #1 source: 'C:dist' starts in the current folder of drive C:"},
      {start + "[[files]]\nsource = '\\dist\\hello.txt'\n", L"",
       "paths.toml:4: [[files]] #1 source: '\\dist\\hello.txt' starts at the root of the current drive"},
      {start + "[texts]\nlicence-files = ['/licence.txt']\n[[files]]\nsource = 'hello.txt'\n", L"",
       "paths.toml:4: [texts] licence-files: '/licence.txt' starts at the root of the current drive"},
      {start + "[[files]]\nsource = 'hello.txt'\n", L" --set files.1.source=d:hello.txt",
       "--set files.1.source: [[files]] #1 source: 'd:hello.txt' starts in the current folder of drive d:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.manifest);
    ASSERT_TRUE(writeWholeFile(here + L"\\paths.toml", c.manifest));
    const ConsoleRun run = build(L"paths.toml -o setup.exe --stub \"" + runtimePath() + L"\"" + c.more);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(c.expected), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("relative to the manifest's folder"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(exists(here + L"\\setup.exe"));
  }
}

TEST_F(WindowsBuilder, ReplacesTheOutputWhenWholeAndRunsOnEveryProcessor) {
  const std::wstring here = folder.wide();
  // Large enough for the progress lines, which name the threads; stored,
  // so that it is quick.
  ASSERT_TRUE(writeWholeFile(here + L"\\big.bin", std::string(17 << 20, 'b')));
  ASSERT_TRUE(writeWholeFile(here + L"\\big.toml", "[product]\nname = \"Big\"\n[[files]]\nsource = 'big.bin'\n"));
  ASSERT_TRUE(writeWholeFile(here + L"\\setup.exe", "an older installer"));
  const std::wstring stub = L" --stub \"" + runtimePath() + L"\"";

  const ConsoleRun first = build(L"big.toml -o setup.exe" + stub);
  ASSERT_EQ(first.exitCode, 0) << first.err;
  const std::string threads = std::to_string(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
  EXPECT_NE(first.err.find(" on " + threads + " thread"), std::string::npos) << first.err;
  const std::string built = file(L"setup.exe");
  EXPECT_GT(built.size(), size_t{17 << 20});
  EXPECT_FALSE(exists(here + L"\\setup.exe.partial"));

  ASSERT_TRUE(writeWholeFile(here + L"\\setup.exe", "an older installer"));
  const ConsoleRun second = build(L"big.toml -o setup.exe --threads 2" + stub);
  ASSERT_EQ(second.exitCode, 0) << second.err;
  EXPECT_NE(second.err.find(" on 2 threads"), std::string::npos) << second.err;
  EXPECT_TRUE(file(L"setup.exe") == built);

  // A name that a folder holds cannot be taken: the build fails and leaves nothing.
  CreateDirectoryW((here + L"\\taken.exe").c_str(), nullptr);
  const ConsoleRun taken = build(L"big.toml -o taken.exe" + stub);
  EXPECT_EQ(taken.exitCode, 1);
  EXPECT_NE(taken.err.find("palisade-build: cannot write 'taken.exe'"), std::string::npos) << taken.err;
  EXPECT_FALSE(exists(here + L"\\taken.exe.partial"));
}

}  // namespace
