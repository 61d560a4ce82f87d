#include "payload/payload.h"

#include <cstring>

#include "app/fatal.h"
#include "lib/file.h"

namespace palisade {

namespace {

bool readWord16(File& file, int64_t offset, uint16_t& value) {
  uint8_t bytes[2];
  if (!file.seek(offset) || !file.read(bytes, 2)) return false;
  value = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
  return true;
}

}  // namespace

void readInstallerPayload(InstallState& /*state*/, File& ownFile) {
  uint16_t peOffset = 0;
  if (!readWord16(ownFile, 60, peOffset) || peOffset < 64 || peOffset > 4096)
    fatalStop("corrupt 43");  // TODO(payload): the corruption report with its code
  uint16_t sections = 0;
  if (!readWord16(ownFile, peOffset + 6, sections) || sections < 4 || sections > 99)
    fatalStop("corrupt 44");  // TODO(payload): the corruption report with its code
  uint16_t optionalSize = 0;
  readWord16(ownFile, peOffset + 20, optionalSize);
  int64_t table = peOffset + 24 + optionalSize;
  for (int i = 0; i < sections; ++i) {
    char name[9] = {};
    if (!ownFile.seek(table + 40 * i) || !ownFile.read(name, 8)) break;
    if (std::strcmp(name, ".setup") == 0) return;
  }
  fatalStop(
      "This program performs installations and uninstallations.\r\nThere is no installation data "
      "present.\r\nNo uninstallation parameters were specified.\r\n\r\nYou should not delete this "
      "program or execute it directly.");
}

}  // namespace palisade
