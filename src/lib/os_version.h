// Facts about the running Windows version. The record and everything derived
// from it (the class bit, the name, the predicates) are portable so that the
// rules can be tested natively with a table of systems; reading the record is
// Windows-only.
#pragma once

#include <cstdint>

#include "lib/text.h"

namespace palisade {

// Platform identifiers of the version information.
constexpr uint32_t kPlatformWin32s = 0;
constexpr uint32_t kPlatformWindows9x = 1;
constexpr uint32_t kPlatformNt = 2;

// Product type of the version information.
constexpr uint8_t kProductWorkstation = 1;

// Suite mask bits of the version information.
namespace Suite {
constexpr uint16_t Enterprise = 0x0002;
constexpr uint16_t EmbeddedNt = 0x0040;
constexpr uint16_t Datacenter = 0x0080;
constexpr uint16_t Personal = 0x0200;
constexpr uint16_t Blade = 0x0400;
constexpr uint16_t StorageServer = 0x2000;
constexpr uint16_t ComputeServer = 0x4000;
}  // namespace Suite

// The system record, read once per process. Fields that the system cannot
// report stay 0 (or false).
struct SystemVersion {
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t build = 0;  // Windows 9x: the low word only
  uint32_t platformId = 0;
  uint16_t servicePackMajor = 0;
  uint16_t servicePackMinor = 0;
  uint16_t suiteMask = 0;
  uint8_t productType = 0;  // 1 workstation, 2 domain controller, 3 server
  String servicePackText;
  uint32_t productInfoType = 0;  // GetProductInfo, 0 when not available
  bool is64Bit = false;          // the native processor architecture is AMD64 or IA64
  // System metrics that the XP and Server 2003 names look at.
  bool mediaCenter = false;  // SM_MEDIACENTER
  bool starter = false;      // SM_STARTER
  bool tabletPc = false;     // SM_TABLETPC
  bool serverR2 = false;     // SM_SERVERR2
};

// Class bits of the systems; the setup data's mask of excluded systems is
// made of these.
namespace SystemBit {
constexpr uint32_t Unknown = 0x1;
constexpr uint32_t Win32s = 0x2;
constexpr uint32_t Windows95 = 0x4;
constexpr uint32_t Windows98 = 0x8;
constexpr uint32_t WindowsMe = 0x10;
constexpr uint32_t Nt3 = 0x20;
constexpr uint32_t Nt4 = 0x40;
constexpr uint32_t Windows2000 = 0x80;
constexpr uint32_t WindowsXp = 0x100;
constexpr uint32_t Server2003 = 0x200;
constexpr uint32_t Vista = 0x400;
constexpr uint32_t Server2008 = 0x800;
constexpr uint32_t Windows7 = 0x1000;
constexpr uint32_t Windows8 = 0x2000;
constexpr uint32_t Server2012 = 0x4000;
constexpr uint32_t Windows10 = 0x8000;
}  // namespace SystemBit

// Naming forms: bit 0 leaves out the service-pack text, bit 1 gives the short
// name (no editions, no product-type suffix, no " x64").
namespace NameForm {
constexpr int NoServicePack = 1;
constexpr int Short = 2;
}  // namespace NameForm

uint32_t systemBitOf(const SystemVersion& v);
String systemNameOf(const SystemVersion& v, int form);
// The edition suffix of a GetProductInfo product type; empty when unknown.
const char* productTypeSuffix(uint32_t productInfoType);

bool isNtFamilyOf(const SystemVersion& v);
bool isNt5OrLaterOf(const SystemVersion& v);
bool isVistaOrLaterOf(const SystemVersion& v);
bool isWindows7Of(const SystemVersion& v);
bool buttonPicturesSupportedOf(const SystemVersion& v);
// "64" when the 64-bit flag is set, else "32".
const char* bitnessOf(const SystemVersion& v);

#ifdef _WIN32
// The cached system record of the running Windows (filled on first use, on
// the main thread before any other thread starts).
const SystemVersion& systemVersion();
inline const SystemVersion& systemInfo() { return systemVersion(); }

uint32_t systemBit();
String systemName(int form);
bool isNtFamily();
bool isNt5OrLater();
bool isVistaOrLater();
bool isWindows7();
bool buttonPicturesSupported();
uint32_t systemMajorVersion();
String bitness();
#endif

}  // namespace palisade
