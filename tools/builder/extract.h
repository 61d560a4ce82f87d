// Extracting an installer: every file of its archive, read with the
// installer's own readers and every checksum verified, is written below a
// folder under its name (the path relative to its destination folder), so
// that a publisher can see exactly what ships. The installer is outside
// input: a name that would leave the folder is refused.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "lib/text.h"

namespace palisade::builder {

// Why an archive record's name (Windows-1252, "\" or "/" between names)
// cannot be written below the extraction folder; empty when it can. Refused:
// an empty name, an absolute path or a drive letter, ':' anywhere (drive or
// stream), empty names, "." and "..", names that end in a dot or a space
// (Windows drops those), control characters and <>"|?*, and the device names
// of Windows (CON, PRN, AUX, NUL, COM1-9, LPT1-9, CONIN$, CONOUT$, with any
// extension).
std::string unsafeArchiveName(std::string_view name);

struct ExtractedFile {
  int index = 0;     // record number, from 0
  String name;       // the record's name, as stored
  std::string path;  // where it goes below the folder: UTF-8, "/" between names
  int32_t size = 0;
};

struct ExtractionPlan {
  std::vector<ExtractedFile> files;
  std::string error;  // empty: the installer passed every check, every name is safe
  // How the archive is read again when the files are written.
  bool archiveFromFile = false;
  bool compressedBlocks = false;
};

// Checks the installer as `inspect` does (every checksum, also those the
// installer only checks on request) and works out where each file goes.
// Names that Windows would take for the same file (letters compared without
// regard to case) are kept apart: a later one goes below "#N/", N being its
// record number from 1.
ExtractionPlan planExtraction(std::string_view installer);

// Writes every file of the installer below `folder`, which must be absent or
// empty (it is created). The archive is read again and each file's checksum
// verified as it is written. False with a reason in `error`; nothing is
// written when a check of the plan fails.
bool extractInstaller(std::string_view installer, const std::filesystem::path& folder,
                      std::vector<ExtractedFile>& written, std::string& error);

}  // namespace palisade::builder
