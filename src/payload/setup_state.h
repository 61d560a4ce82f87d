// What the payload readers read into and work from: the decoded setup data
// with its language table, the live option words, the values that the
// command line may set before the setup data is read, and where the payload
// lies in the own executable. The installation state is built on it; the
// builder's inspection reads into a SetupState alone.
#pragma once

#include <cstdint>
#include <vector>

#include "lib/text.h"
#include "payload/setup_data.h"
#include "payload/setup_names.h"

namespace palisade {

struct SetupState {
  // From the command line, before the setup data; the setup data's
  // automatic-mode choice and product name apply on top of them.
  bool automaticMode = false;
  String productName;  // /n:"name", else from the setup data

  // The module that carries the payload (HINSTANCE); null means the process's own.
  void* instance = nullptr;

  // The live option words: read from the setup data, and changed where the
  // system cannot serve an option.
  uint64_t setupFlags = 0;
  uint32_t setupOptions = 0;

  // Every stream field, with its read-time defaults.
  SetupData setup;
  // The Windows folder, which replaces "<os>" in the default installation
  // folder and in the language strings; set before the setup data is read.
  String windowsFolder;
  // WOW64 file-system redirection as it was before a 64-bit product switched
  // it off while the setup data was read; reverted at the end of the run.
  void* wow64Redirection = nullptr;

  // ---- Where the own ".setup" section lies and what its header says; the
  // archive reader and the uninstaller registration work from these. ----
  const uint8_t* payloadImage = nullptr;  // image base + the section's virtual address
  int64_t payloadImageBytes = 0;          // bytes of the section readable at payloadImage
  uint32_t payloadRawOffset = 0;          // the section's pointer to raw data
  uint32_t payloadRawSize = 0;            // the section's size of raw data
  int payloadSectionIndex = -1;
  uint16_t payloadPeOffset = 0;           // e_lfanew of the own file
  uint16_t payloadSectionCount = 0;       // section count of the own file
  int64_t payloadSectionTable = 0;        // file offset of the section table
  int32_t payloadLength = 0;              // header, setup-data block and archive together
  uint32_t executableChecksum = 0;        // checked with SetupFlag::VerifyChecksums
  int64_t archiveOffset = 0;              // from the start of the section
  int32_t archiveLength = 0;
  uint32_t archiveChecksum = 0;
  int32_t fileCount = 0;
  std::vector<int32_t> fileSizes;         // data size of each archive record, in order
  // The uninstaller: with SetupOption::UninstallerWithoutPayload the
  // installer without its payload; otherwise empty, and the uninstaller is a
  // copy of the whole installer file. uninstallerSize is the uninstaller's length either way.
  String uninstallerImage;
  int64_t uninstallerSize = 0;

  bool setupFlag(SetupFlag flag) const { return hasFlag(setupFlags, flag); }
  bool setupOption(SetupOption option) const { return hasOption(setupOptions, option); }
};

}  // namespace palisade
