/*
 * Gives file operations one set of error numbers, 0 to 20, and a text for each.
 * fileErrorFromSystem reduces a Windows error code to such a number, and fileErrorText uses the
 * number as an index into its table, so the two must be changed together.
 */
#include "lib/file.h"

namespace palisade {

const char* fileErrorText(int number) {
  static const char* const kTexts[] = {
      "Success.",
      "An unknown error occurred.",
      "The filename is invalid.",
      "The file was not found.",
      "The directory does not exist.",
      "The file is locked by another application.",
      "Failed to read the file into memory.",
      "Failed to write data to the file.",
      "Too many files are already open.",
      "An invalid parameter was used.",
      "The file already exists.",
      "Too many indexed files exist.",
      "Access denied.",
      "The file's Read-Only attribute is set.",
      "The file's contents are corrupted.",
      "Deletion failed.",
      "The file is too large to load into memory.",
      "Aborted by the user.",
      "Failed to create the directory.",
      "The network path is not valid.",
      "The device is not ready (usually because no disk is inserted).",
  };
  constexpr int kCount = static_cast<int>(sizeof(kTexts) / sizeof(kTexts[0]));
  // Numbers outside the table get the "unknown error" text, so the result is never null.
  if (number < 0 || number >= kCount) return kTexts[1];
  return kTexts[number];
}

// Meant for a call that has failed: system error 0 also falls to the default and gives 1, not the
// 0 of success.
int fileErrorFromSystem(uint32_t systemError, bool writeToReadOnly) {
  switch (systemError) {
    case 2: return 3;      // file not found
    case 3: return 4;      // path not found
    case 4: return 8;      // too many open files
    // Windows reports access denied for a read-only file too; the caller's flag tells the two
    // apart.
    case 5: return writeToReadOnly ? 13 : 12;
    case 21: return 20;    // not ready
    case 32: return 5;     // sharing violation
    case 51: case 53: case 64: case 65: case 67: case 1222: return 19;
    case 80: return 10;    // file exists
    case 87: return 9;     // invalid parameter
    case 123: return 2;    // invalid name
    default: return 1;     // 54 to 63 and everything else
  }
}

}  // namespace palisade
