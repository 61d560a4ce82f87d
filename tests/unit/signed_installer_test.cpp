// Installers signed as a publisher signs them: osslsigncode with a throwaway
// certificate made by openssl. The signature must verify, the installer must
// check and read the same as before it was signed, in both archive sources,
// and the uninstaller image must come out unsigned rather than with a
// signature that no longer matches.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "builder/build.h"
#include "builder/inspect.h"
#include "builder_test_fixture.h"
#include "payload/payload_reader.h"
#include "payload/pe_image.h"
#include "payload_fixture.h"

namespace palisade::builder {
namespace {

using palisade::testing::allErrors;
using palisade::testing::field;
using palisade::testing::ManifestFolder;

std::string manifestText(const std::string& archiveSource) {
  return R"(
[product]
name = "Signed Product"
version = "1.0"

[setup]
flags = ["register-uninstaller", "compress-archive", "verify-checksums"]
options = ["uninstaller-without-payload"]
archive-source = ")" + archiveSource + R"("
uninstaller-name = "uninstall.exe"

[[files]]
source = "files"
)";
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Runs a shell command with its output in `log`; true on exit status 0.
bool run(const std::string& command, const std::filesystem::path& log) {
  return std::system((command + " >'" + log.string() + "' 2>&1").c_str()) == 0;
}

UninstallerImage uninstallerOf(const String& installer) {
  MemorySource file(installer);
  OpenedPayload payload;
  EXPECT_EQ(openPayload(file, payload).outcome, PayloadOpen::Opened);
  UninstallerImageInput input;
  input.verifyChecksum = true;
  input.expectedChecksum = payload.header.executableChecksum;
  input.cutPayload = true;
  UninstallerImage image;
  EXPECT_EQ(buildUninstallerImage(file, payload.location, input, image), 0);
  return image;
}

TEST(SignedInstaller, SignatureVerifiesAndTheInstallerReadsAsBeforeInBothArchiveSources) {
  ManifestFolder folder;
  const auto log = folder.path("tool.log");
  ASSERT_TRUE(run("command -v osslsigncode && command -v openssl", log))
      << "osslsigncode and openssl are needed (./run deps installs them)";
  ASSERT_TRUE(run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=Palisade Test Publisher' -keyout '" +
                      folder.path("key.pem").string() + "' -out '" + folder.path("cert.pem").string() + "'",
                  log))
      << readFile(log);
  folder.write("files/readme.txt", "Read me.\r\n");
  folder.write("files/data.bin", std::string(50000, 'd') + "end");
  const String runtime = palisade::testing::makeRuntime();

  for (const char* source : {"image", "file"}) {
    SCOPED_TRACE(source);
    Manifest manifest;
    std::vector<ManifestError> errors;
    ASSERT_TRUE(folder.read(manifestText(source), manifest, errors)) << allErrors(errors);
    String unsigned_;
    std::string error;
    ASSERT_TRUE(buildInstaller(manifest, runtime, unsigned_, error)) << error;
    const auto unsignedPath = folder.path(std::string("unsigned-") + source + ".exe");
    const auto signedPath = folder.path(std::string("signed-") + source + ".exe");
    writeFile(unsignedPath, unsigned_);
    std::filesystem::remove(signedPath);
    ASSERT_TRUE(run("osslsigncode sign -certs '" + folder.path("cert.pem").string() + "' -key '" +
                        folder.path("key.pem").string() + "' -n 'Signed Product' -in '" + unsignedPath.string() +
                        "' -out '" + signedPath.string() + "'",
                    log))
        << readFile(log);
    ASSERT_TRUE(run("osslsigncode verify -CAfile '" + folder.path("cert.pem").string() + "' -in '" +
                        signedPath.string() + "'",
                    log))
        << readFile(log);
    const String signed_ = readFile(signedPath);

    // Signing wrote the image checksum and the certificate-table entry and
    // appended the signature; nothing else before it changed.
    const Inspection before = inspectInstaller(unsigned_);
    ASSERT_TRUE(before.ok()) << formatInspection(before);
    EXPECT_FALSE(before.certificate.present());
    const int64_t pe = before.location.peOffset;
    const int64_t entry = before.certificate.entryOffset;
    ASSERT_GT(entry, 0);
    ASSERT_GT(signed_.size(), unsigned_.size());
    for (size_t i = 0; i < unsigned_.size(); ++i) {
      const bool imageChecksum = int64_t(i) >= pe + 88 && int64_t(i) < pe + 92;
      const bool certificateEntry = int64_t(i) >= entry && int64_t(i) < entry + 8;
      if (!imageChecksum && !certificateEntry) {
        ASSERT_EQ(signed_[i], unsigned_[i]) << "byte " << i;
      }
    }

    // The signed installer passes every check the unsigned one passes: the
    // executable checksum (the installer checks it: verify-checksums) and
    // the archive length, which in file mode ends with the section now.
    const Inspection after = inspectInstaller(signed_);
    EXPECT_TRUE(after.ok()) << formatInspection(after);
    EXPECT_EQ(after.code, 0);
    ASSERT_TRUE(after.certificate.present());
    EXPECT_EQ(after.certificate.offset, unsigned_.size());
    EXPECT_EQ(int64_t(after.certificate.offset) + after.certificate.size, int64_t(signed_.size()));
    EXPECT_EQ(after.records.size(), 2u);
    const std::string report = formatInspection(after);
    EXPECT_TRUE(std::regex_search(report, std::regex("\n  signed +yes: " + std::to_string(after.certificate.size) +
                                                     " bytes of signature at 0x[0-9A-F]{8} \\(after the payload\\)\n")))
        << report;
    EXPECT_TRUE(std::regex_search(formatInspection(before), std::regex("\n  signed +no\n")));

    // The uninstaller of the signed installer is that of the unsigned one:
    // no signature bytes, no certificate-table entry (only the image
    // checksum, which signing rewrote, may differ).
    const UninstallerImage fromUnsigned = uninstallerOf(unsigned_);
    UninstallerImage fromSigned = uninstallerOf(signed_);
    ASSERT_EQ(fromSigned.size, fromUnsigned.size);
    EXPECT_EQ(field(fromSigned.image, entry), 0u);
    EXPECT_EQ(field(fromSigned.image, entry + 4), 0u);
    for (int i = 0; i < 4; ++i) fromSigned.image[size_t(pe + 88 + i)] = fromUnsigned.image[size_t(pe + 88 + i)];
    EXPECT_TRUE(fromSigned.image == fromUnsigned.image);
  }
}

}  // namespace
}  // namespace palisade::builder
