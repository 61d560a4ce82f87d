// The executable's own headers: finding the ".setup" section (installer),
// cutting it out again (uninstaller image), and appending it to a runtime
// executable (builder). All offsets are file offsets, all fields
// little-endian; the field positions hold for 32-bit and 64-bit images.
#pragma once

#include <cstdint>
#include <string_view>

#include "lib/text.h"
#include "payload/payload_source.h"

namespace palisade {

// Header fields relative to the PE signature (e_lfanew).
namespace PeField {
constexpr int64_t PeOffset = 60;             // e_lfanew in the DOS header (16 bits read)
constexpr int64_t SectionCount = 6;          // 16 bits
constexpr int64_t PointerToSymbols = 12;     // 32 bits
constexpr int64_t OptionalHeaderSize = 20;   // 16 bits
constexpr int64_t OptionalHeader = 24;
constexpr int64_t SizeOfInitializedData = 32;
constexpr int64_t SizeOfImage = 80;
constexpr int64_t ImageChecksum = 88;
constexpr int64_t ExecutableChecksumStart = 92;  // right after ImageChecksum
constexpr int64_t SectionEntrySize = 40;
}  // namespace PeField

// Where the payload lies, from the section table of the file.
struct PayloadLocation {
  uint16_t peOffset = 0;      // e_lfanew
  uint16_t sectionCount = 0;  // as read from the file header
  int64_t sectionTable = 0;   // file offset of the first section entry
  int sectionIndex = -1;      // index of the ".setup" entry
  uint32_t virtualAddress = 0;
  uint32_t virtualSize = 0;
  uint32_t rawOffset = 0;     // pointer to raw data
  uint32_t rawSize = 0;       // size of raw data
};

enum class PayloadSearch {
  Found,
  NotPresent,  // no section named exactly ".setup": not an installer
  Corrupt,     // `code` holds the corruption code (9, 10, 43 or 44)
};

struct PayloadSearchResult {
  PayloadSearch outcome = PayloadSearch::NotPresent;
  int code = 0;
};

// Walks the headers of `file` and finds the first section named ".setup"
// (exact case). Its raw offset must be non-zero (9) and inside the file (10).
PayloadSearchResult locatePayload(ByteSource& file, PayloadLocation& location);

// The certificate-table entry of the optional header's data directory (the
// Authenticode signature: its file offset and length), as the headers in
// `bytes` give it.
struct CertificateEntry {
  int64_t entryOffset = -1;  // file offset of the 8-byte entry; -1: the headers have none
  uint32_t offset = 0;       // where the signature lies in the file; 0: not signed
  uint32_t size = 0;
  bool present() const { return entryOffset >= 0 && offset != 0 && size != 0; }
};
CertificateEntry certificateEntry(const String& bytes, uint16_t peOffset);

// The checksum that guards the executable part: the codec checksum of
// `executablePart` from e_lfanew + 92 to its end (clipped), with the
// certificate-table entry counted as zero. Signing an installer writes that
// entry and the image checksum (before the range) and appends the signature
// after the payload, so a signed installer checks the same as before it was
// signed, and as one built before the entry was skipped.
uint32_t executableChecksum(const String& executablePart, uint16_t peOffset);

// What the uninstaller-image step needs besides the location.
struct UninstallerImageInput {
  bool verifyChecksum = false;     // SetupFlag::VerifyChecksums
  uint32_t expectedChecksum = 0;   // payload header word 4
  bool cutPayload = false;         // SetupOption::UninstallerWithoutPayload
};

struct UninstallerImage {
  String image;      // empty when the uninstaller is a copy of the whole file
  int64_t size = 0;  // the uninstaller size
};

// Reads the executable part (code 35), checks its checksum when asked (40),
// and, when the payload is cut out, appends the bytes after the section (42)
// and removes the ".setup" entry from the headers: one section fewer, size
// of initialized data and size of image reduced by the raw size, the later
// entries moved up with their raw-data pointers reduced by the raw size.
// The signature of a signed installer covers the payload, so it cannot hold
// for the uninstaller: its bytes are left out and the certificate-table entry
// is cleared, leaving an unsigned uninstaller rather than a broken signature.
// Returns 0 or a corruption code.
int buildUninstallerImage(ByteSource& file, const PayloadLocation& location,
                          const UninstallerImageInput& input, UninstallerImage& result);

// Builder side, in steps, for a payload that is written piece by piece.
// What the runtime's headers decide about a new ".setup" section.
struct SetupSectionPlan {
  int64_t payloadOffset = 0;  // file offset of the section's raw data
  uint32_t alignment = 0;     // its raw size is a multiple of this
  int64_t peOffset = 0;       // e_lfanew; the image checksum is at + PeField::ImageChecksum
  uint32_t optionalMagic = 0;
  int64_t optionalSize = 0;
  int sectionCount = 0;         // the runtime's
  uint64_t runtimeRawEnd = 0;   // end of the runtime's last section's raw data
  uint64_t virtualEnd = 0;
  uint32_t fileAlignment = 0;
  uint32_t sectionAlignment = 0;
};
// Checks the runtime as appendSetupSection() does; false with a reason.
bool planSetupSection(std::string_view runtime, SetupSectionPlan& plan, String& error);
// For a section of `rawSize` bytes (a multiple of plan.alignment): `head`,
// the file before the payload, with its headers updated and the image
// checksum field 0; `tail`, what follows the payload (what the runtime held
// after its last section). False when the installer would exceed 4 GiB.
bool setupSectionParts(std::string_view runtime, const SetupSectionPlan& plan, uint64_t rawSize, String& head,
                       String& tail, String& error);

// The optional header's image checksum: a 16-bit ones'-complement style sum
// of the whole file with the checksum field taken as 0, plus the file length.
// The parts may be added in any order, each at its file offset.
class ImageChecksum {
 public:
  void add(int64_t offset, std::string_view bytes);
  uint32_t value(int64_t fileLength) const;

 private:
  uint64_t sum_ = 0;
};

// Builder side: returns `runtime` with `payload` appended as a new last
// section named ".setup" (initialized, readable data). The raw data starts at
// the end of the last section's raw data, padded to a multiple of both the
// file and the section alignment so that removing it restores size of image
// and size of initialized data exactly; whatever the runtime held after its
// last section (symbol table, certificate) follows the new section, and the
// header pointers to it are moved along. The payload's executable-checksum
// word (bytes 16 to 19) is filled in with executableChecksum() of the result's
// executable part, and the optional header's image checksum is recomputed.
// On failure returns false with a reason in `error`.
bool appendSetupSection(std::string_view runtime, std::string_view payload, String& installer,
                        String& error);

}  // namespace palisade
