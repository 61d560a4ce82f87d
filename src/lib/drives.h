// Facts about a drive, given its letter.
#pragma once

#include <cstdint>

#include "lib/text.h"

namespace palisade {

// driveType bits.
namespace DriveBit {
constexpr uint32_t Valid = 1;
constexpr uint32_t Fixed = 2;
constexpr uint32_t Removable = 4;
constexpr uint32_t CdRom = 8;
constexpr uint32_t RamDisk = 16;
constexpr uint32_t Network = 32;
}  // namespace DriveBit

// The bit set for a GetDriveType result: removable 5, fixed 3, remote 33,
// CD-ROM 13, RAM disk 17, anything else 0.
uint32_t driveTypeBits(uint32_t systemDriveType);

struct VolumeInfo {
  String name;
  uint32_t serialNumber = 0;
  uint32_t maxNameLength = 0;
  uint32_t fileSystemFlags = 0;
  String fileSystem;
};

}  // namespace palisade

#ifdef _WIN32
namespace palisade {

uint32_t driveType(char letter);
// True when the drive has a root folder.
bool driveExists(char letter);
// Bytes available to the caller; -1 when unknown.
int64_t freeSpace(char letter);
// Sectors per cluster times bytes per sector; -1 when unknown.
int64_t clusterSize(char letter);
bool volumeInfo(char letter, VolumeInfo& info);

}  // namespace palisade
#endif
