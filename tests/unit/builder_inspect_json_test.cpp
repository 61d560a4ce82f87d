// `palisade-build inspect --json`, read back by a real JSON parser (Python's
// json, strict UTF-8): texts escaped, Windows-1252 names as UTF-8, and the
// corruption code and signed state of damaged and signed installers.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "builder_test_fixture.h"
#include "payload/codec.h"
#include "payload/payload_reader.h"
#include "payload_fixture.h"

namespace palisade::builder {
namespace {

using palisade::testing::ManifestFolder;
using palisade::testing::quote;
using palisade::testing::slurp;

class InspectJson : public ::testing::Test {
 protected:
  void SetUp() override {
    program = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "palisade-build";
    folder.write("runtime.exe", palisade::testing::makeRuntime());
  }

  // Runs the command with its output in files; the exit status.
  int run(const std::string& command, const std::string& out) {
    const int raw = std::system((command + " >" + quote(folder.path(out).string()) + " 2>" +
                                 quote(folder.path("err.txt").string()))
                                    .c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  void build(const std::string& manifest, const std::string& exe) {
    folder.write("palisade.toml", manifest);
    ASSERT_EQ(run(quote(program.string()) + " " + quote(folder.path("palisade.toml").string()) + " -o " +
                      quote(folder.path(exe).string()) + " --stub " + quote(folder.path("runtime.exe").string()),
                  "build.txt"),
              0)
        << slurp(folder.path("err.txt"));
  }

  // The values at `paths` of `inspect --json` of `exe`, as JSON with
  // non-ASCII escaped, joined by line breaks; `status` is inspect's.
  std::string inspect(const std::string& exe, const std::vector<std::string>& paths, int& status) {
    status = run(quote(program.string()) + " inspect --json " + quote(folder.path(exe).string()), "inspect.json");
    EXPECT_EQ(slurp(folder.path("err.txt")), "");
    std::string command = (std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3 " : "python3 ") +
                          quote(std::string(PALISADE_SOURCE_DIR) + "/tests/unit/json_query.py") + " " +
                          quote(folder.path("inspect.json").string());
    for (const std::string& path : paths) command += " " + quote(path);
    EXPECT_EQ(run(command, "values.txt"), 0) << "not JSON: " << slurp(folder.path("err.txt"))
                                              << slurp(folder.path("inspect.json"));
    return slurp(folder.path("values.txt"));
  }

  std::filesystem::path program;
  ManifestFolder folder;
};

// Names and texts that need escaping, in UTF-8 in the manifest and in
// Windows-1252 in the installer: a quote, a backslash, a tab, a line break,
// é (0xE9), € (0x80) and U+0081, which Windows-1252 holds as the byte 0x81.
const char* const kManifest = R"(
[product]
name = "Caf\u00e9 \"Quoted\" \\ Tab\there"
version = "1.0"

[setup]
flags = ["compress-archive", "verify-checksums", "bit-63"]
options = ["restore-point"]

[appearance]
title-size = 1.1
title-color = "#102030"

[batches]
pre-install = "echo one\r\necho two"

[[languages]]
name = "Fran\u00e7ais"
strings = { 1 = "Bienvenue \u20ac" }

[[files]]
source = "hello.txt"
name = "Gr\u00fc\u00dfe \u20ac\u0081.txt"
kind = "shared"
)";

TEST_F(InspectJson, ASoundInstallerWithEveryKindOfText) {
  folder.write("hello.txt", "hello\r\n");
  build(kManifest, "setup.exe");
  int status = -1;
  const std::string values =
      inspect("setup.exe",
              {"format", "verdict", "corruption_code", "signed", "product.name", "setup.flags", "setup.options",
               "setup.batches.pre_install", "languages.0.name", "languages.0.strings.1", "files.0.name",
               "files.0.size", "files.0.kind", "files.0.checksum_state", "files.0.corruption_code", "header.file_count",
               "files.1", "setup.appearance.title_size", "setup.appearance.title_color"},
              status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(values,
            "1\n\"ok\"\nnull\nfalse\n"
            "\"Caf\\u00e9 \\\"Quoted\\\" \\\\ Tab\\there\"\n"
            "[\"compress-archive\", \"verify-checksums\", \"bit-63\"]\n[\"restore-point\"]\n"
            "\"echo one\\r\\necho two\"\n\"Fran\\u00e7ais\"\n\"Bienvenue \\u20ac\"\n"
            "\"Gr\\u00fc\\u00dfe \\u20ac\\u0081.txt\"\n7\n\"shared\"\n\"matched\"\nnull\n1\n<missing>\n1.1\n\"#102030\"\n");
}

TEST_F(InspectJson, DamagedAndSignedInstallersGiveTheirCodeAndSignature) {
  folder.write("hello.txt", "hello\r\n");
  build(kManifest, "setup.exe");
  const std::string sound = slurp(folder.path("setup.exe"));
  const std::vector<std::string> paths = {"verdict", "corruption_code", "signed", "files.0.name",
                                          "files.0.size", "files.0.checksum_state"};
  int status = -1;

  std::string code = sound;
  code[0x500] ^= 0x20;  // inside the runtime's code section
  folder.write("code.exe", code);
  // The setup data reads, the executable checksum stops the installer: the
  // records are listed by their sizes, unread.
  EXPECT_EQ(inspect("code.exe", paths, status), "\"corrupt\"\n40\nfalse\nnull\n7\n\"unread\"\n");
  EXPECT_EQ(status, 1);

  std::string archive = sound;
  archive[archive.size() - 3] ^= 0x20;  // inside the archive
  folder.write("archive.exe", archive);
  EXPECT_EQ(inspect("archive.exe", paths, status), "\"corrupt\"\n55\nfalse\nnull\n7\n\"unread\"\n");
  EXPECT_EQ(status, 1);

  // Signed as a publisher signs, with a throwaway certificate.
  const std::string log = quote(folder.path("sign.log").string());
  ASSERT_EQ(std::system(("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=Palisade Test' -keyout " +
                         quote(folder.path("key.pem").string()) + " -out " + quote(folder.path("cert.pem").string()) +
                         " >" + log + " 2>&1")
                            .c_str()),
            0)
      << slurp(folder.path("sign.log"));
  for (const char* name : {"setup", "archive"}) {
    ASSERT_EQ(std::system(("osslsigncode sign -certs " + quote(folder.path("cert.pem").string()) + " -key " +
                           quote(folder.path("key.pem").string()) + " -in " +
                           quote(folder.path(std::string(name) + ".exe").string()) + " -out " +
                           quote(folder.path(std::string("signed-") + name + ".exe").string()) + " >" + log + " 2>&1")
                              .c_str()),
              0)
        << slurp(folder.path("sign.log"));
  }
  const std::vector<std::string> signature = {"verdict", "corruption_code", "signed", "signature.after_payload",
                                              "files.0.checksum_state"};
  EXPECT_EQ(inspect("signed-setup.exe", signature, status), "\"ok\"\nnull\ntrue\ntrue\n\"matched\"\n");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(inspect("signed-archive.exe", signature, status), "\"corrupt\"\n55\ntrue\ntrue\n\"unread\"\n");
  EXPECT_EQ(status, 1);
}

// A file's data damaged under a sound archive checksum (and block checksums
// the installer does not check): the records before it are matched, the
// reading stops at it with the code the installer gives, and those after it
// are unread.
TEST_F(InspectJson, EachRecordSaysWhetherItsChecksumMatched) {
  folder.write("a.txt", "first file");
  folder.write("b.bin", std::string(100, 'b'));
  folder.write("c.txt", "third file");
  build("[product]\nname = \"P\"\n[[files]]\nsource = \"a.txt\"\n[[files]]\nsource = \"b.bin\"\n"
        "[[files]]\nsource = \"c.txt\"\n",
        "setup.exe");
  String installer = slurp(folder.path("setup.exe"));
  MemorySource file(installer);
  OpenedPayload payload;
  ASSERT_EQ(openPayload(file, payload).outcome, PayloadOpen::Opened);
  const int64_t archive = archiveFilePosition(payload);
  const size_t at = installer.find(std::string(100, 'b'), static_cast<size_t>(archive));
  ASSERT_NE(at, std::string::npos) << "the stored data of b.bin";
  installer[at + 50] ^= 1;
  constexpr int64_t kArchiveChecksumWord = 8;
  palisade::testing::setField(installer, payload.location.rawOffset + 4 * kArchiveChecksumWord,
                              checksum(installer.substr(static_cast<size_t>(archive),
                                                        static_cast<size_t>(payload.header.archiveLength))));
  folder.write("damaged.exe", installer);
  int status = -1;
  EXPECT_EQ(inspect("damaged.exe",
                    {"verdict", "corruption_code", "files.0.name", "files.0.checksum_state", "files.1.name",
                     "files.1.size", "files.1.checksum_state", "files.1.corruption_code", "files.2.size",
                     "files.2.checksum_state", "files.3"},
                    status),
            "\"corrupt\"\n100\n\"a.txt\"\n\"matched\"\nnull\n100\n\"failed\"\n100\n10\n\"unread\"\n<missing>\n");
  EXPECT_EQ(status, 1);
}

}  // namespace
}  // namespace palisade::builder
