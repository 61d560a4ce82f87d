/*
 * Turns a version record into a display name, a class bit and yes/no answers, from the record
 * alone. The platform is judged first, then the major and minor numbers, and the product type
 * tells a workstation from a server with the same numbers. The name grows in layers: a base name,
 * then the product-type suffix, the 64-bit mark and the service-pack text. Name and class bit are
 * worked out separately, so a new Windows version has to be added to both.
 */
#include "lib/os_version.h"

namespace palisade {

namespace {

bool isWorkstation(const SystemVersion& v) { return v.productType == kProductWorkstation; }
bool hasSuite(const SystemVersion& v, uint16_t suite) { return (v.suiteMask & suite) != 0; }

// Server 2008 and 2008 R2 name their edition from the suite mask only when
// GetProductInfo had nothing to say.
void appendServer2008Edition(const SystemVersion& v, String& name) {
  // A known product type already gets its suffix in systemNameOf; adding the suite here too would
  // name the edition twice.
  if (v.productInfoType != 0) return;
  if (hasSuite(v, Suite::Datacenter)) name += " Datacenter";
  if (hasSuite(v, Suite::Enterprise)) name += " Enterprise";
}

// The name after "Windows ", with the editions of the long form when `longForm`.
String baseName(const SystemVersion& v, bool longForm) {
  const uint32_t major = v.major, minor = v.minor;
  switch (v.platformId) {
    case kPlatformWin32s:
      return format("%u.%u", major, minor);
    case kPlatformWindows9x: {
      if (major != 4) return format("9x %u.%u", major, minor);
      // The minor number separates the 9x family: 4.0 is 95, 4.10 is 98 and 4.90 is ME. The build
      // comparisons work only because the record keeps just the low word of a 9x build number.
      if (minor < 10) return String(longForm && v.build == 1111 ? "95 OSR2" : "95");
      if (minor < 90) return String(longForm && v.build == 2222 ? "98 SE" : "98");
      return "ME";
    }
    case kPlatformNt:
      break;
    default:
      return format("NT %u.%u", major, minor);
  }

  if (major == 5) {
    String name;
    switch (minor) {
      case 0:
        name = "2000";
        if (!longForm) break;
        if (isWorkstation(v)) name += " Professional";
        else if (hasSuite(v, Suite::Enterprise)) name += " Advanced Server";
        else if (hasSuite(v, Suite::Datacenter)) name += " Datacenter Server";
        else name += " Server";
        break;
      case 1:
        name = "XP";
        if (!longForm) break;
        name += hasSuite(v, Suite::Personal) ? " Home" : " Professional";
        if (hasSuite(v, Suite::EmbeddedNt)) name += " Embedded";
        if (v.mediaCenter) name += " Media Center";
        if (v.starter) name += " Starter";
        if (v.tabletPc) name += " Tablet PC";
        break;
      case 2:
        // 64-bit XP reports 5.2 like Server 2003, so it has to be picked out before the server
        // names. The " x64" is left to systemNameOf, which gives "Windows XP Professional x64".
        if (isWorkstation(v) && v.is64Bit) return longForm ? "XP Professional" : "XP";
        name = hasSuite(v, Suite::StorageServer) ? "Storage Server 2003" : "Server 2003";
        // R2 comes before the long-form test because it belongs to the short name as well.
        if (v.serverR2) name += " R2";
        if (!longForm) break;
        if (hasSuite(v, Suite::Enterprise)) name += " Enterprise";
        if (hasSuite(v, Suite::Datacenter)) name += " Datacenter";
        if (hasSuite(v, Suite::Blade)) name += " Web";
        if (hasSuite(v, Suite::ComputeServer)) name += " Compute Cluster";
        break;
      default:
        name = format("NT 5.%u", minor);
        break;
    }
    return name;
  }

  if (major == 6) {
    const bool ws = isWorkstation(v);
    String name;
    switch (minor) {
      case 0:
        name = ws ? "Vista" : "Server 2008";
        if (!longForm) break;
        if (ws) {
          // The suite mask speaks only when no product type is known; otherwise the suffix from
          // productTypeSuffix names the edition.
          if (v.productInfoType == 0 && hasSuite(v, Suite::Personal)) name += " Home";
        } else {
          appendServer2008Edition(v, name);
        }
        break;
      case 1:
        name = ws ? "7" : "Server 2008 R2";
        if (longForm && !ws) appendServer2008Edition(v, name);
        break;
      case 2:
        name = ws ? "8" : "Server 2012";
        break;
      case 3:
        name = ws ? "8.1" : "Server 2012 R2";
        break;
      case 4:
        name = "10 alpha";
        break;
      default:
        name = format("NT 6.%u", minor);
        break;
    }
    return name;
  }

  // Neither the product type nor the build is looked at, so servers of major version 10 and
  // Windows 11, which also reports 10.0, are named "10" too.
  if (major == 10) return "10";
  return format("NT %u.%u", major, minor);
}

bool isTrailingSpace(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

}  // namespace

// Each suffix begins with a blank so that it can be appended directly to a name. Numbers without a
// case, such as 0 or 19, give an empty string and not null.
const char* productTypeSuffix(uint32_t type) {
  switch (type) {
    case 1: return " Ultimate";
    case 2: return " Home Basic";
    case 3: return " Home Premium";
    case 4: return " Enterprise";
    case 5: return " Home Basic N";
    case 6: return " Business";
    case 7: return " Server Standard";
    case 8: return " Datacenter";
    case 9: return " Small Business Server";
    case 10: return " Enterprise";
    case 11: return " Starter";
    case 12: return " Datacenter (core)";
    case 13: return " Server Standard (core)";
    case 14: return " Enterprise (core)";
    case 15: return " Enterprise for Itanium";
    case 16: return " Business N";
    case 17: return " Web Server";
    case 18: return " Cluster Server";
    case 20: return " Storage Server Express";
    case 21: return " Storage Server Standard";
    case 22: return " Storage Server Workgroup";
    case 23: return " Storage Server Enterprise";
    case 24: return " for Windows Essential Server Solutions";
    case 25: return " Small Business Server Premium";
    case 26: return " Home Premium N";
    case 27: return " Enterprise N";
    case 28: return " Ultimate N";
    case 29: return " Web Server (core)";
    case 30: return " Essential Business Server Management Server";
    case 31: return " Essential Business Server Security Server";
    case 32: return " Essential Business Server Messaging Server";
    case 33: return " Server Foundation";
    case 35: return " for Windows Essential Server Solutions (without Hyper-V)";
    case 36: return " Server Standard (without Hyper-V)";
    case 37: return " Server Datacenter (without Hyper-V)";
    case 38: return " Server Enterprise (without Hyper-V)";
    case 39: return " Server Datacenter (without Hyper-V) (core)";
    case 40: return " Server Standard (without Hyper-V) (core)";
    case 41: return " Server Enterprise (without Hyper-V) (core)";
    case 42: return " Hyper-V Server";
    case 43: return " Storage Server Express (core)";
    case 44: return " Storage Server Standard (core)";
    case 45: return " Storage Server Workgroup (core)";
    case 46: return " Storage Server Enterprise (core)";
    case 47: return " Starter N";
    case 48: return " Professional";
    case 49: return " Professional N";
    case 56: return " MultiPoint Server";
    case 57: return " MultiPoint Server (core)";
    case 63: return " Small Business Server Premium (core)";
    case 64: return " Cluster Server (without Hyper-V)";
    default: return "";
  }
}

// Returns exactly one bit, so the result can be tested against a mask with a single AND. Unknown
// is a bit of its own and not zero, so a mask can name unrecognised systems as well.
uint32_t systemBitOf(const SystemVersion& v) {
  const uint32_t major = v.major, minor = v.minor;
  if (v.platformId == kPlatformWin32s) return SystemBit::Win32s;
  if (v.platformId == kPlatformWindows9x) {
    if (major != 4) return SystemBit::Unknown;
    if (minor < 10) return SystemBit::Windows95;
    if (minor < 90) return SystemBit::Windows98;
    return SystemBit::WindowsMe;
  }
  if (v.platformId != kPlatformNt) return SystemBit::Unknown;

  const bool ws = isWorkstation(v);
  if (major <= 3) return SystemBit::Nt3;
  if (major == 4) return SystemBit::Nt4;
  if (major == 5) {
    if (minor == 0) return SystemBit::Windows2000;
    if (minor == 1) return SystemBit::WindowsXp;
    // 5.2 with a workstation product type is 64-bit XP, hence the XP class.
    if (minor == 2) return ws ? SystemBit::WindowsXp : SystemBit::Server2003;
    return SystemBit::Unknown;
  }
  if (major == 6) {
    switch (minor) {
      case 0: return ws ? SystemBit::Vista : SystemBit::Server2008;
      // Server 2008 R2 has no bit of its own and shares that of Server 2008.
      case 1: return ws ? SystemBit::Windows7 : SystemBit::Server2008;
      case 2:
      // 6.2 and 6.3 fall together: 8.1 counts as 8, and Server 2012 R2 as Server 2012.
      case 3: return ws ? SystemBit::Windows8 : SystemBit::Server2012;
      case 4: return SystemBit::Windows10;
      default: return SystemBit::Unknown;
    }
  }
  if (major == 10) return SystemBit::Windows10;
  return SystemBit::Unknown;
}

// With form 0, a 64-bit 6.1 workstation of product type 48 and the text "Service Pack 1" gives
// "Windows 7 Professional x64 Service Pack 1"; with both bits set (3) it gives "Windows 7".
String systemNameOf(const SystemVersion& v, int form) {
  const bool longForm = (form & NameForm::Short) == 0;
  String name = "Windows " + baseName(v, longForm);
  if (longForm) {
    // For major version 5 the editions already came from the suite mask in baseName.
    if (v.major > 5) name += productTypeSuffix(v.productInfoType);
    if (v.is64Bit) name += " x64";
  }
  if ((form & NameForm::NoServicePack) == 0 && !v.servicePackText.empty()) {
    if (v.servicePackText[0] != ' ') name += ' ';
    name += v.servicePackText;
  }
  while (!name.empty() && isTrailingSpace(name.back())) name.pop_back();
  return name;
}

bool isNtFamilyOf(const SystemVersion& v) { return v.platformId == kPlatformNt; }
bool isNt5OrLaterOf(const SystemVersion& v) { return isNtFamilyOf(v) && v.major > 4; }
bool isVistaOrLaterOf(const SystemVersion& v) { return isNtFamilyOf(v) && v.major > 5; }

// Server 2008 R2 is 6.1 too, and only the product type keeps it out.
bool isWindows7Of(const SystemVersion& v) {
  return isNtFamilyOf(v) && v.major == 6 && v.minor == 1 && isWorkstation(v);
}

bool buttonPicturesSupportedOf(const SystemVersion& v) {
  if (!isNtFamilyOf(v)) return false;
  if (v.major >= 6) return true;
  if (v.major != 5) return false;
  // Within major version 5 this accepts Server 2003 (5.2 on a server) but not 2000, XP or 64-bit
  // XP, which is 5.2 on a workstation.
  return (v.minor == 2 && !isWorkstation(v)) || v.minor >= 3;
}

const char* bitnessOf(const SystemVersion& v) { return v.is64Bit ? "64" : "32"; }

}  // namespace palisade
