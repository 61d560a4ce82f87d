#include <windows.h>

#include "lib/os_version.h"

namespace palisade {

namespace {

SystemVersion readSystemVersion() {
  SystemVersion v;
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOEXW*);
  auto rtlGetVersion = reinterpret_cast<RtlGetVersionFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "RtlGetVersion")));
  bool ok = rtlGetVersion && rtlGetVersion(&info) == 0;
  if (!ok) {
    info.dwOSVersionInfoSize = sizeof(info);
    ok = GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info));
  }
  if (!ok) return v;
  v.major = info.dwMajorVersion;
  v.minor = info.dwMinorVersion;
  v.build = info.dwBuildNumber;
  v.platformId = info.dwPlatformId;
  v.servicePackMajor = info.wServicePackMajor;
  v.servicePackMinor = info.wServicePackMinor;
  v.suiteMask = info.wSuiteMask;
  v.productType = info.wProductType;
  std::u16string csd(reinterpret_cast<const char16_t*>(info.szCSDVersion));
  utf16ToCp1252(csd, v.servicePackText);
  return v;
}

}  // namespace

const SystemVersion& systemVersion() {
  static const SystemVersion cached = readSystemVersion();
  return cached;
}

bool isNtFamily() { return systemVersion().platformId == VER_PLATFORM_WIN32_NT; }
uint32_t systemMajorVersion() { return systemVersion().major; }

}  // namespace palisade
