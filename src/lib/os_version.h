// Facts about the running Windows version. The record is portable so that the
// rules built on it can be tested natively; reading it is Windows-only.
#pragma once

#include <cstdint>

#include "lib/text.h"

namespace palisade {

struct SystemVersion {
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t build = 0;
  uint32_t platformId = 2;  // VER_PLATFORM_WIN32_NT
  uint16_t servicePackMajor = 0;
  uint16_t servicePackMinor = 0;
  uint16_t suiteMask = 0;
  uint8_t productType = 1;  // VER_NT_WORKSTATION
  String servicePackText;
};

#ifdef _WIN32
// Read once (RtlGetVersion, which is not subject to compatibility shims) and
// cached for the process.
const SystemVersion& systemVersion();
bool isNtFamily();
uint32_t systemMajorVersion();
#endif

}  // namespace palisade
