/*
 * Translates the system's drive type numbers into DriveBit sets, with Valid marking a recognised
 * type.
 */
#include "lib/drives.h"

namespace palisade {

uint32_t driveTypeBits(uint32_t systemDriveType) {
  switch (systemDriveType) {
    case 2: return DriveBit::Valid | DriveBit::Removable;  // DRIVE_REMOVABLE
    case 3: return DriveBit::Valid | DriveBit::Fixed;      // DRIVE_FIXED
    case 4: return DriveBit::Valid | DriveBit::Network;    // DRIVE_REMOTE
    case 5: return DriveBit::Valid | DriveBit::Removable | DriveBit::CdRom;  // DRIVE_CDROM
    case 6: return DriveBit::Valid | DriveBit::RamDisk;    // DRIVE_RAMDISK
    // Unknown (0) and no root folder (1) end here, leaving Valid clear.
    default: return 0;
  }
}

}  // namespace palisade
