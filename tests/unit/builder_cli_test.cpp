// The palisade-build command line, run as a program from the same build tree.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "builder_test_fixture.h"
#include "payload_fixture.h"

namespace palisade::builder {
namespace {

using palisade::testing::ManifestFolder;
using palisade::testing::quote;
using palisade::testing::slurp;

// The -1 is also what run() gives for a command that did not exit normally, so no expected status
// of 0, 1 or 2 can match it by accident.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// GoogleTest makes a new fixture object for each test, so the folder and `program` start afresh
// and a test may change either one.
class BuilderCli : public ::testing::Test {
 protected:
  void SetUp() override {
    // /proc/self/exe is the running test binary, so the tool is found beside it whatever the
    // current directory is. This works on Linux only.
    program = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "palisade-build";
    // A fatal failure in SetUp keeps the test body from running, so a tool that was not built
    // gives this one message instead of a puzzling exit status in each check.
    ASSERT_TRUE(std::filesystem::exists(program)) << program;
    folder.write("runtime.exe", palisade::testing::makeRuntime());
    // Seven bytes: five letters, a carriage return and a line feed. The tests look for "7 bytes"
    // in listings, so a change here has to be carried over to them.
    folder.write("hello.txt", "hello\r\n");
  }

  // Runs the tool through the shell and collects what it wrote. `arguments` goes into the command
  // line as it is, so callers quote paths themselves, usually with path(). Both output files are
  // overwritten by the next run; the Outcome keeps its own copies of their text, so earlier
  // results stay usable.
  Outcome run(const std::string& arguments) {
    const std::string command = quote(program.string()) + " " + arguments + " >" +
                                quote(folder.path("out.txt").string()) + " 2>" +
                                quote(folder.path("err.txt").string());
    // std::system returns a wait status, not the exit code: on Linux an exit with 2 arrives as
    // 512, and WEXITSTATUS turns it back into 2.
    const int raw = std::system(command.c_str());
    Outcome result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = slurp(folder.path("out.txt"));
    result.err = slurp(folder.path("err.txt"));
    return result;
  }

  // The result is quoted for a shell command. Calls that open, remove or compare files need
  // folder.path() instead, since the quotes would become part of the name.
  std::string path(const std::string& relative) { return quote(folder.path(relative).string()); }

  // Not constant, because a test can point it at a copy of the tool before calling run().
  std::filesystem::path program;
  ManifestFolder folder;
};

TEST_F(BuilderCli, HelpDocumentsBothCommands) {
  const Outcome help = run("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("palisade-build MANIFEST.toml -o OUT.exe [--stub RUNTIME.exe | --x64]"), std::string::npos);
  EXPECT_NE(help.out.find("--set KEY=VALUE"), std::string::npos);
  EXPECT_NE(help.out.find("palisade-build inspect [--json] INSTALLER.exe"), std::string::npos);
  EXPECT_NE(help.out.find("palisade-build extract INSTALLER.exe -o FOLDER"), std::string::npos);
}

TEST_F(BuilderCli, WrongCommandLinesExitWithTwo) {
  // Neither m.toml nor the .exe files are created by this test. Status 2 instead of 1, the status
  // for input problems in the tests below, shows that the command line is judged before its files
  // matter.
  for (const char* arguments : {"", "m.toml", "m.toml -o", "m.toml -o a.exe --bogus", "inspect", "inspect a b",
                                "extract a.exe", "extract a.exe b -o", "extract a.exe -x b",
                                "a.toml b.toml -o x.exe", "m.toml -o x.exe --threads", "m.toml -o x.exe --threads 0",
                                "m.toml -o x.exe --threads 2x", "inspect --bogus a.exe", "inspect -q a.exe",
                                "extract a.exe -o b -o c", "schema extra", "--version extra"}) {
    const Outcome wrong = run(arguments);
    EXPECT_EQ(wrong.status, 2) << arguments;
    EXPECT_NE(wrong.err.find("usage:"), std::string::npos) << arguments;
    EXPECT_EQ(wrong.out, "") << arguments;  // errors go to standard error only
  }
}

TEST_F(BuilderCli, BuildsAndInspects) {
  folder.write("palisade.toml",
               "[product]\nname = \"Cli\"\n[setup]\nflags = [\"compress-archive\", \"verify-checksums\"]\n"
               "[[files]]\nsource = \"hello.txt\"\n");
  const Outcome build = run(path("palisade.toml") + " -o " + path("setup.exe") + " --stub " + path("runtime.exe"));
  ASSERT_EQ(build.status, 0) << build.err;
  EXPECT_EQ(build.err, "");  // small builds are quiet

  // The listing has to name the file with its unpacked size, 7 bytes, although the archive was
  // built with compression.
  const Outcome sound = run("inspect " + path("setup.exe"));
  EXPECT_EQ(sound.status, 0) << sound.out;
  EXPECT_NE(sound.out.find("\"hello.txt\" file 7 bytes"), std::string::npos) << sound.out;
  EXPECT_NE(sound.out.find("OK: every check passed"), std::string::npos);

  std::string damaged = slurp(folder.path("setup.exe"));
  // XOR with 0x20 flips a single bit and leaves the file's length alone, so the damage shows up
  // through a checksum and not through a wrong size.
  damaged[0x500] ^= 0x20;  // inside the runtime's code section
  folder.write("damaged.exe", damaged);
  const Outcome bad = run("inspect " + path("damaged.exe"));
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("CORRUPT: the installer stops with error code 40"), std::string::npos) << bad.out;

  // A bare runtime carries no setup data. It shares status 1 with the damaged installer, so the
  // text is what tells the two cases apart.
  const Outcome plain = run("inspect " + path("runtime.exe"));
  EXPECT_EQ(plain.status, 1);
  EXPECT_NE(plain.out.find("not an installer"), std::string::npos);
}

TEST_F(BuilderCli, ThreadsKeepTheBytesAndAFailedBuildKeepsThePreviousFile) {
  folder.write("palisade.toml",
               "[product]\nname = \"Cli\"\n[setup]\nflags = [\"compress-archive\"]\n[build]\nblock-size = 1024\n"
               "[[files]]\nsource = \"big.bin\"\n");
  // With blocks of 1024 bytes, 30000 bytes fill more than 29 blocks, so three threads have real
  // work to share out. A file smaller than one block would prove nothing about their order.
  folder.write("big.bin", palisade::testing::patternBytes(30000, 4));
  const std::string base = path("palisade.toml") + " --stub " + path("runtime.exe");
  ASSERT_EQ(run(base + " -o " + path("one.exe") + " --threads 1").status, 0);
  ASSERT_EQ(run(base + " -o " + path("three.exe") + " --threads 3").status, 0);
  // Compared inside EXPECT_TRUE, so that a mismatch does not print two whole binaries as EXPECT_EQ
  // would.
  EXPECT_TRUE(slurp(folder.path("one.exe")) == slurp(folder.path("three.exe")));

  // Without its source the next build must fail. It writes to one.exe again, and three.exe, just
  // shown to be equal, serves as the copy to compare with afterwards.
  std::filesystem::remove(folder.path("big.bin"));
  const Outcome failed = run(base + " -o " + path("one.exe"));
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.err.find("big.bin"), std::string::npos) << failed.err;
  EXPECT_TRUE(slurp(folder.path("one.exe")) == slurp(folder.path("three.exe")));
  // A failed build may not leave its partial output beside the finished file either.
  EXPECT_FALSE(std::filesystem::exists(folder.path("one.exe.partial")));
}

TEST_F(BuilderCli, SetGivesValuesFromTheCommandLine) {
  folder.write("palisade.toml", "[product]\nname = \"Cli\"\nversion = \"0.0\"\n[[files]]\nsource = \"hello.txt\"\n");
  folder.write("other.txt", "other");
  const std::string base = path("palisade.toml") + " -o " + path("setup.exe") + " --stub " + path("runtime.exe");
  // Entries count from 1. The manifest has one [[files]] entry, so files.1 renames it and files.2,
  // one past the last, adds a second. The single quotes are removed by the shell and do not reach
  // the tool.
  const Outcome build = run(base + " --set product.version=1.2.3 --set 'files.1.name=greeting.txt'" +
                            " --set files.2.source=other.txt");
  ASSERT_EQ(build.status, 0) << build.err;
  const Outcome inspected = run("inspect " + path("setup.exe"));
  EXPECT_NE(inspected.out.find("\"1.2.3\""), std::string::npos) << inspected.out;
  // The size shows which source is behind the name: 7 bytes is still hello.txt under its new name,
  // while "other" has 5.
  EXPECT_NE(inspected.out.find("\"greeting.txt\" file 7 bytes"), std::string::npos) << inspected.out;
  EXPECT_NE(inspected.out.find("\"other.txt\" file 5 bytes"), std::string::npos) << inspected.out;

  // The installer of the first build has to go, or the existence check below would find it and say
  // nothing about the failed build.
  std::filesystem::remove(folder.path("setup.exe"));
  const Outcome bad = run(base + " --set setup.status-pause=12345");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("--set setup.status-pause: [setup] status-pause: must be from 0 to 9999"), std::string::npos)
      << bad.err;
  EXPECT_FALSE(std::filesystem::exists(folder.path("setup.exe")));
  // A --set with nothing after it is a wrong command line and gives 2; a well-formed setting with
  // a bad value gave 1 above.
  EXPECT_EQ(run(base + " --set").status, 2);
}

TEST_F(BuilderCli, ExtractWritesTheFilesOrSaysWhyNot) {
  folder.write("palisade.toml", "[product]\nname = \"Cli\"\n[setup]\nflags = [\"compress-archive\"]\n"
                                "[[files]]\nsource = \"hello.txt\"\nname = \"docs/hello.txt\"\n");
  ASSERT_EQ(run(path("palisade.toml") + " -o " + path("setup.exe") + " --stub " + path("runtime.exe")).status, 0);
  const Outcome extracted = run("extract " + path("setup.exe") + " -o " + path("out"));
  ASSERT_EQ(extracted.status, 0) << extracted.err;
  // The whole output is compared, so the singular "1 file", the line order and the absence of
  // further lines are all fixed here.
  EXPECT_EQ(extracted.out, "docs/hello.txt (7 bytes)\n1 file written below " + folder.path("out").string() +
                               "; every checksum matched\n");
  EXPECT_EQ(slurp(folder.path("out/docs/hello.txt")), "hello\r\n");

  std::string damaged = slurp(folder.path("setup.exe"));
  damaged[damaged.size() - 3] ^= 0x20;  // inside the archive
  folder.write("damaged.exe", damaged);
  // Here -o stands before the installer, in the run above it stood after it: both orders must be
  // accepted.
  const Outcome bad = run("extract -o " + path("out2") + " " + path("damaged.exe"));
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("the installer is damaged: it stops with error code"), std::string::npos) << bad.err;
  // The damage has to be found before the output folder is created, so that a failed extraction
  // leaves nothing behind.
  EXPECT_FALSE(std::filesystem::exists(folder.path("out2")));
  EXPECT_EQ(run("extract " + path("setup.exe")).status, 2);
}

// Without --stub the builder takes the 32-bit release runtime of the build
// tree beside its own; --x64 takes the x86_64 one.
TEST_F(BuilderCli, TheReleaseRuntimeIsTheDefault) {
  // A small build tree is laid out in the test folder: the tool in host, the runtimes in win32 and
  // win64 beside it. The tool is copied because it looks for its runtimes relative to its own
  // place.
  std::filesystem::create_directories(folder.path("tree/host"));
  std::filesystem::copy_file(program, folder.path("tree/host/palisade-build"));
  palisade::testing::FakeExecutableOptions pe32plus;
  pe32plus.pe32plus = true;
  folder.write("tree/win32/palisade-setup.exe", palisade::testing::makeRuntime());
  folder.write("tree/win64/palisade-setup.exe", palisade::testing::makeRuntime(pe32plus));
  folder.write("palisade.toml", "[product]\nname = \"Cli\"\n");
  // From here on run() starts the copy inside the small tree.
  program = folder.path("tree/host/palisade-build");
  const std::string base = path("palisade.toml") + " -o " + path("setup.exe");

  // The machine field of the PE header tells the runtimes apart.
  const auto machine = [&] {
    // The word at offset 60 of an executable gives the position of the PE signature; the two-byte
    // machine field follows the four signature bytes. With 0x80 stored there, the field is at
    // 0x84. The file is read anew at each call because the second build replaces it.
    const std::string installer = slurp(folder.path("setup.exe"));
    return palisade::testing::field(installer, palisade::testing::field(installer, 60) + 4, 2);
  };
  const Outcome plain = run(base);
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(machine(), 0x14Cu) << "the 32-bit runtime";
  const Outcome x64 = run(base + " --x64");
  ASSERT_EQ(x64.status, 0) << x64.err;
  EXPECT_EQ(machine(), 0x8664u) << "the x86_64 runtime";

  // Both options choose the runtime, so giving them together is a usage error even though the
  // named file exists.
  EXPECT_EQ(run(base + " --x64 --stub " + path("tree/win32/palisade-setup.exe")).status, 2);
  std::filesystem::remove(folder.path("tree/win32/palisade-setup.exe"));
  const Outcome missing = run(base);
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("tree/win32/palisade-setup.exe"), std::string::npos) << missing.err;
}

TEST_F(BuilderCli, ManifestProblemsWriteNothing) {
  folder.write("palisade.toml", "[product]\nname = \"Cli\"\n\n[setup]\nflags = [\"no-such-flag\"]\n");
  const Outcome build = run(path("palisade.toml") + " -o " + path("setup.exe") + " --stub " + path("runtime.exe"));
  EXPECT_EQ(build.status, 1);
  EXPECT_NE(build.err.find(folder.path("palisade.toml").string() + ":5: [setup] flags: unknown setup flag"),
            std::string::npos)
      << build.err;
  EXPECT_FALSE(std::filesystem::exists(folder.path("setup.exe")));

  // A valid manifest replaces the bad one, which leaves the missing runtime as the sole reason to
  // fail.
  folder.write("palisade.toml", "[product]\nname = \"Cli\"\n");
  const Outcome noStub = run(path("palisade.toml") + " -o " + path("setup.exe") + " --stub " + path("missing.exe"));
  EXPECT_EQ(noStub.status, 1);
  EXPECT_NE(noStub.err.find("cannot read the runtime"), std::string::npos) << noStub.err;
}

TEST_F(BuilderCli, VersionNamesTheCommitAndHelpEachCommandWithTheExitStatuses) {
  const Outcome version = run("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.err, "");
  std::smatch match;
  // Fatal on a mismatch because match[1] is read below. The match refers to the characters of
  // version.out, so `version` has to stay alive as long as it is used.
  ASSERT_TRUE(std::regex_match(version.out, match,
                               std::regex("palisade-build [0-9]+\\.[0-9]+ \\(commit ([0-9a-f]{12}|unknown)\\)\n")))
      << version.out;
  // "unknown" is a proper answer where git or the checkout is absent, so a real commit is demanded
  // only if git can name one now.
  if (std::system(("git -C " + quote(PALISADE_SOURCE_DIR) + " rev-parse HEAD >/dev/null 2>&1").c_str()) == 0) {
    EXPECT_NE(match[1], "unknown") << "built from a git checkout";
  }

  // Each command's help: its own section and the exit statuses, nothing of
  // the other commands.
  const struct {
    const char* arguments;
    // The one section that this help may show; nullptr means that all four are expected.
    const char* section;
  } kHelps[] = {{"inspect --help", "Inspecting:"}, {"extract -h", "Extracting:"}, {"schema --help", "Schema:"},
                {"m.toml -o x.exe --help", "Building:"}, {"--help", nullptr}};
  const char* const kSections[] = {"Building:", "Inspecting:", "Extracting:", "Schema:"};
  for (const auto& help : kHelps) {
    const Outcome shown = run(help.arguments);
    EXPECT_EQ(shown.status, 0) << help.arguments;
    EXPECT_EQ(shown.err, "") << help.arguments;
    for (const char* section : kSections) {
      // Each section is checked for presence or absence, so a help text that shows too much fails
      // as well. The std::string makes this a comparison of texts; two char pointers would be
      // compared by address.
      const bool wanted = !help.section || std::string(section) == help.section;
      EXPECT_EQ(shown.out.find(section) != std::string::npos, wanted) << help.arguments << ": " << section;
    }
    for (const char* status : {"Exit status:\n  0  done", "\n  1  input error", "\n  2  usage"}) {
      EXPECT_NE(shown.out.find(status), std::string::npos) << help.arguments << ": " << status;
    }
  }
}

// Outside a git checkout (or without git) the commit is "unknown", and the
// build goes on.
TEST_F(BuilderCli, TheCommitIsUnknownOutsideAGitCheckout) {
  std::filesystem::create_directories(folder.path("not-git"));
  const std::string command = "cmake -DSOURCE_DIR=" + path("not-git") + " -DOUTPUT=" + path("commit.cpp") + " -P " +
                              quote(std::string(PALISADE_SOURCE_DIR) + "/cmake/commit_id.cmake");
  // Status 0 is the part that lets the build go on: the script must write its file and succeed,
  // not stop for want of a commit.
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_NE(slurp(folder.path("commit.cpp")).find("kBuildCommit = \"unknown\";"), std::string::npos)
      << slurp(folder.path("commit.cpp"));
}

TEST_F(BuilderCli, QuietSilencesProgressButNotProblems) {
  // Large enough for progress lines; stored, so that it builds fast.
  folder.write("big.bin", palisade::testing::patternBytes(17 << 20, 9));
  folder.write("palisade.toml", "[product]\nname = \"Cli\"\n[[files]]\nsource = \"big.bin\"\n");
  const std::string base = path("palisade.toml") + " -o " + path("setup.exe") + " --stub " + path("runtime.exe");
  const Outcome loud = run(base);
  ASSERT_EQ(loud.status, 0) << loud.err;
  EXPECT_NE(loud.err.find("palisade-build: "), std::string::npos) << "progress lines";
  // The leading space separates the option from the base command it is appended to.
  for (const char* quiet : {" -q", " --quiet"}) {
    const Outcome silent = run(base + quiet);
    EXPECT_EQ(silent.status, 0) << silent.err;
    EXPECT_EQ(silent.err, "") << quiet;
    EXPECT_EQ(silent.out, "") << quiet;
  }
  // Extracts the installer that the last quiet build wrote, so this also shows that quiet builds
  // produce a usable file.
  const Outcome extracted = run("extract -q " + path("setup.exe") + " -o " + path("out"));
  EXPECT_EQ(extracted.status, 0) << extracted.err;
  EXPECT_EQ(extracted.out + extracted.err, "");
  // 17 << 20 is 17825792 bytes. The size alone is compared here, not the contents.
  EXPECT_EQ(std::filesystem::file_size(folder.path("out/big.bin")), 17u << 20);

  std::filesystem::remove(folder.path("big.bin"));
  // Quiet must not hide the reason for a failure: the error stream names the missing file while
  // standard output stays empty.
  const Outcome failed = run(base + " -q");
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.err.find("big.bin"), std::string::npos) << failed.err;
  EXPECT_EQ(failed.out, "");
}

}  // namespace
}  // namespace palisade::builder
