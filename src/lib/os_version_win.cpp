/*
 * Fills the system record once and answers the short queries from that cached copy by passing it
 * to the portable rules. Functions that older systems lack are looked up at run time, since a
 * direct import would keep the program from loading there. What cannot be asked stays 0 or false.
 */
#include <windows.h>

#include "lib/os_version.h"
#include "lib/system_functions_win.h"

namespace palisade {

namespace {

SystemVersion readSystemVersion() {
  SystemVersion v;
  OSVERSIONINFOEXA info{};
  static_assert(sizeof(OSVERSIONINFOEXA) == 156 && sizeof(OSVERSIONINFOA) == 148);
  info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXA);
  // From Windows 8.1 on this call reports 6.2 unless the program's manifest declares support for
  // the newer system.
  bool extended = GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info));
  if (!extended) {
    // Old systems know only the basic structure; the extended fields stay 0.
    info = OSVERSIONINFOEXA{};
    // The size field tells the system which of the two structures to fill, so it has to be set
    // again after the reset.
    info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
    // When both calls fail, the whole record stays at its zero defaults.
    if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info))) return v;
  }
  v.major = info.dwMajorVersion;
  v.minor = info.dwMinorVersion;
  v.platformId = info.dwPlatformId;
  // Windows 9x keeps the version in the high word of the build number.
  v.build = v.platformId == kPlatformWindows9x ? (info.dwBuildNumber & 0xFFFF) : info.dwBuildNumber;
  info.szCSDVersion[sizeof(info.szCSDVersion) - 1] = '\0';
  v.servicePackText = info.szCSDVersion;
  if (extended) {
    v.servicePackMajor = info.wServicePackMajor;
    v.servicePackMinor = info.wServicePackMinor;
    v.suiteMask = info.wSuiteMask;
    v.productType = info.wProductType;
  }

  if (v.major > 5) {
    if (auto getProductInfo = systemFunction<GetProductInfoFn>("kernel32.dll", "GetProductInfo")) {
      DWORD type = 0;
      if (getProductInfo(v.major, v.minor, v.servicePackMajor, v.servicePackMinor, &type)) v.productInfoType = type;
    }
  }
  if (v.major > 4) {
    // The native call is needed because GetSystemInfo shows a WOW64 process a 32-bit x86
    // processor.
    if (auto getNativeSystemInfo = systemFunction<GetNativeSystemInfoFn>("kernel32.dll", "GetNativeSystemInfo")) {
      SYSTEM_INFO si{};
      getNativeSystemInfo(&si);
      v.is64Bit = si.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
                  si.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64;
    }
  }
  // GetSystemMetrics gives 0 for an index that the system does not know, so these flags are then
  // false.
  v.mediaCenter = GetSystemMetrics(SM_MEDIACENTER) != 0;
  v.starter = GetSystemMetrics(SM_STARTER) != 0;
  v.tabletPc = GetSystemMetrics(SM_TABLETPC) != 0;
  v.serverR2 = GetSystemMetrics(SM_SERVERR2) != 0;
  return v;
}

}  // namespace

const SystemVersion& systemVersion() {
  static const SystemVersion cached = readSystemVersion();
  return cached;
}

uint32_t systemBit() { return systemBitOf(systemVersion()); }
String systemName(int form) { return systemNameOf(systemVersion(), form); }
bool isNtFamily() { return isNtFamilyOf(systemVersion()); }
bool isNt5OrLater() { return isNt5OrLaterOf(systemVersion()); }
bool isVistaOrLater() { return isVistaOrLaterOf(systemVersion()); }
bool isWindows7() { return isWindows7Of(systemVersion()); }
bool buttonPicturesSupported() { return buttonPicturesSupportedOf(systemVersion()); }
uint32_t systemMajorVersion() { return systemVersion().major; }
String bitness() { return bitnessOf(systemVersion()); }

}  // namespace palisade
