/*
 * Answers questions about a drive by building its root path from the letter and asking the Windows
 * ANSI functions. Each query goes through rootOf first and gives its own failure value (0, false
 * or -1) when the path comes back empty. No state is kept between calls, so each answer is as
 * fresh as the system's.
 */
#include <windows.h>

#include "lib/drives.h"
#include "lib/system_functions_win.h"

namespace palisade {

namespace {

using GetDiskFreeSpaceExAFn = BOOL(WINAPI*)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);

bool isDriveLetter(char letter) { return (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'); }

// "X:\", or empty for a character that is no drive letter.
String rootOf(char letter) {
  if (!isDriveLetter(letter)) {
    // Sets the error code as a failed system call would, since no system call is made for a bad
    // letter.
    SetLastError(ERROR_INVALID_DRIVE);
    return String();
  }
  return String{letter, ':', '\\'};
}

}  // namespace

uint32_t driveType(char letter) {
  String root = rootOf(letter);
  return root.empty() ? 0 : driveTypeBits(GetDriveTypeA(root.c_str()));
}

bool driveExists(char letter) {
  String root = rootOf(letter);
  // Only the "no root" answer counts as missing; a drive of unknown type still exists here.
  return !root.empty() && GetDriveTypeA(root.c_str()) != DRIVE_NO_ROOT_DIR;
}

int64_t freeSpace(char letter) {
  String root = rootOf(letter);
  if (root.empty()) return -1;
  // Looked up by name: the oldest systems lack it.
  auto extended = systemFunction<GetDiskFreeSpaceExAFn>("kernel32.dll", "GetDiskFreeSpaceExA");
  if (extended) {
    ULARGE_INTEGER available, total, free;
    // A failure here is final; the older call below serves only systems without this function.
    if (!extended(root.c_str(), &available, &total, &free)) return -1;
    // The first result respects a per-user quota, so it can be smaller than `free`.
    return static_cast<int64_t>(available.QuadPart);
  }
  DWORD sectorsPerCluster, bytesPerSector, freeClusters, clusters;
  if (!GetDiskFreeSpaceA(root.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters)) return -1;
  // Widened before multiplying, because the product passes 32 bits from 4 GB on: 1048576 clusters
  // of 8 sectors of 512 bytes are 4294967296.
  return static_cast<int64_t>(freeClusters) * sectorsPerCluster * bytesPerSector;
}

int64_t clusterSize(char letter) {
  String root = rootOf(letter);
  if (root.empty()) return -1;
  DWORD sectorsPerCluster, bytesPerSector, freeClusters, clusters;
  if (!GetDiskFreeSpaceA(root.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters)) return -1;
  return static_cast<int64_t>(sectorsPerCluster) * bytesPerSector;
}

bool volumeInfo(char letter, VolumeInfo& info) {
  String root = rootOf(letter);
  if (root.empty()) return false;
  char name[MAX_PATH + 1] = {};
  char fileSystem[MAX_PATH + 1] = {};
  DWORD serial = 0, maxLength = 0, flags = 0;
  // Fills locals first, so `info` keeps its old contents when the call fails.
  if (!GetVolumeInformationA(root.c_str(), name, sizeof(name), &serial, &maxLength, &flags, fileSystem,
                             sizeof(fileSystem)))
    return false;
  info.name = name;
  info.serialNumber = serial;
  info.maxNameLength = maxLength;
  info.fileSystemFlags = flags;
  info.fileSystem = fileSystem;
  return true;
}

}  // namespace palisade
