/*
 * Checks how a Windows version record is turned into a system bit, a readable name and yes-or-no
 * answers, and how a request to end the session becomes a plan of action and flags. The records
 * are built by hand, so results don't depend on the machine running the tests. Small builders fill
 * in a record, a parameterized table runs each system through the bit and two name forms, and
 * separate tests cover the form bits, service pack text, edition suffixes and version predicates.
 * The exit plan is likewise only computed, so nothing is shut down.
 */
#include <gtest/gtest.h>

#include "lib/os_version.h"
#include "lib/system_exit.h"

namespace palisade {
namespace {

// These are the product type values Windows itself reports for a workstation and a server. The
// same version number can give a different name and bit for each: 6.1 is Windows 7 or Server 2008
// R2.
constexpr uint8_t kWorkstation = 1;
constexpr uint8_t kServer = 3;

// Builds an NT record; fields without a parameter, such as the build number and the metric flags,
// keep their defaults. A product info of 0 names no edition, which lets the suite mask decide it.
SystemVersion nt(uint32_t major, uint32_t minor, uint8_t productType, uint32_t productInfo = 0, bool x64 = false,
                 const char* servicePack = "", uint16_t suites = 0) {
  SystemVersion v;
  v.platformId = kPlatformNt;
  v.major = major;
  v.minor = minor;
  v.productType = productType;
  v.productInfoType = productInfo;
  v.is64Bit = x64;
  v.servicePackText = servicePack;
  v.suiteMask = suites;
  return v;
}

// Here the build number matters, since it separates releases of equal version: 4.0 is Windows 95
// at build 950 and OSR2 at 1111, and 4.10 is Windows 98 at 1998 and SE at 2222.
SystemVersion win9x(uint32_t major, uint32_t minor, uint32_t build) {
  SystemVersion v;
  v.platformId = kPlatformWindows9x;
  v.major = major;
  v.minor = minor;
  v.build = build;
  return v;
}

struct NamedSystem {
  // Becomes part of the test name, so it must be unique and consist of letters, digits and
  // underscores.
  const char* label;
  SystemVersion version;
  // Not unique to a name: Windows 8 and 8.1 share 0x2000, and versions that fit no known system
  // share 0x1.
  uint32_t bit;
  const char* longName;   // form 0
  const char* shortName;  // form 3
};

class SystemTable : public testing::TestWithParam<NamedSystem> {};

TEST_P(SystemTable, BitAndNames) {
  const NamedSystem& s = GetParam();
  EXPECT_EQ(systemBitOf(s.version), s.bit);
  EXPECT_EQ(systemNameOf(s.version, 0), s.longName);
  // Both bits are needed for the bare name, as the short form alone still carries the service
  // pack.
  EXPECT_EQ(systemNameOf(s.version, NameForm::NoServicePack | NameForm::Short), s.shortName);
}

// Takes the record by value and returns the changed copy, so it can wrap a builder call inside the
// table. These four flags are separate from the suite mask, and a record can combine both.
SystemVersion withMetrics(SystemVersion v, bool mediaCenter, bool starter, bool tablet, bool r2) {
  v.mediaCenter = mediaCenter;
  v.starter = starter;
  v.tabletPc = tablet;
  v.serverR2 = r2;
  return v;
}

SystemVersion win32s() {
  SystemVersion v;
  v.platformId = kPlatformWin32s;
  v.major = 3;
  v.minor = 11;
  return v;
}

// A name is put together from base, edition, x64 and service pack, in that order. The R2 of Server
// 2003 comes from a flag, that of 2008 and 2012 from the minor version. When several suites are
// set, Server 2008 lists both Datacenter and Enterprise, while Windows 2000 picks one and
// Enterprise wins, giving Advanced Server. A 64-bit 5.2 workstation is named XP Professional.
// Versions 6.4 and 10.0 share bit 0x8000, and a 10.0 server gets the same bit and base name as a
// workstation.
const NamedSystem kSystems[] = {
    {"Win7ProX64Sp1", nt(6, 1, kWorkstation, 48, true, "Service Pack 1"), 0x1000,
     "Windows 7 Professional x64 Service Pack 1", "Windows 7"},
    {"Server2008R2Standard", nt(6, 1, kServer, 7, true), 0x800, "Windows Server 2008 R2 Server Standard x64",
     "Windows Server 2008 R2"},
    {"Server2008R2SuitesWithoutProductInfo", nt(6, 1, kServer, 0, false, "", Suite::Enterprise), 0x800,
     "Windows Server 2008 R2 Enterprise", "Windows Server 2008 R2"},
    {"Server2008BothSuites", nt(6, 0, kServer, 0, false, "", Suite::Datacenter | Suite::Enterprise), 0x800,
     "Windows Server 2008 Datacenter Enterprise", "Windows Server 2008"},
    // A known product type wins over the suite mask.
    {"Server2008ProductInfo", nt(6, 0, kServer, 8, false, "", Suite::Enterprise), 0x800,
     "Windows Server 2008 Datacenter", "Windows Server 2008"},
    {"XpProX64", nt(5, 2, kWorkstation, 0, true, "Service Pack 2"), 0x100,
     "Windows XP Professional x64 Service Pack 2", "Windows XP"},
    {"Win10As64", nt(6, 4, kWorkstation, 48), 0x8000, "Windows 10 alpha Professional", "Windows 10 alpha"},
    {"Win10As10", nt(10, 0, kWorkstation, 48, true), 0x8000, "Windows 10 Professional x64", "Windows 10"},
    {"Server2016", nt(10, 0, kServer, 7, true), 0x8000, "Windows 10 Server Standard x64", "Windows 10"},
    {"Win95", win9x(4, 0, 950), 0x4, "Windows 95", "Windows 95"},
    {"Win95Osr2", win9x(4, 0, 1111), 0x4, "Windows 95 OSR2", "Windows 95"},
    {"Win98", win9x(4, 10, 1998), 0x8, "Windows 98", "Windows 98"},
    {"Win98Se", win9x(4, 10, 2222), 0x8, "Windows 98 SE", "Windows 98"},
    {"WinMe", win9x(4, 90, 3000), 0x10, "Windows ME", "Windows ME"},
    {"Win9xOtherMajor", win9x(5, 1, 0), 0x1, "Windows 9x 5.1", "Windows 9x 5.1"},
    {"Win32s", win32s(), 0x2, "Windows 3.11", "Windows 3.11"},
    {"Nt351", nt(3, 51, kWorkstation), 0x20, "Windows NT 3.51", "Windows NT 3.51"},
    {"Nt4Sp6", nt(4, 0, kWorkstation, 0, false, "Service Pack 6"), 0x40, "Windows NT 4.0 Service Pack 6",
     "Windows NT 4.0"},
    {"Win2000Pro", nt(5, 0, kWorkstation, 0, false, "Service Pack 4"), 0x80,
     "Windows 2000 Professional Service Pack 4", "Windows 2000"},
    {"Win2000Advanced", nt(5, 0, kServer, 0, false, "", Suite::Enterprise | Suite::Datacenter), 0x80,
     "Windows 2000 Advanced Server", "Windows 2000"},
    {"Win2000Datacenter", nt(5, 0, kServer, 0, false, "", Suite::Datacenter), 0x80,
     "Windows 2000 Datacenter Server", "Windows 2000"},
    {"Win2000Server", nt(5, 0, kServer), 0x80, "Windows 2000 Server", "Windows 2000"},
    {"XpHome", nt(5, 1, kWorkstation, 0, false, "Service Pack 3", Suite::Personal), 0x100,
     "Windows XP Home Service Pack 3", "Windows XP"},
    {"XpEverything", withMetrics(nt(5, 1, kWorkstation, 0, false, "", Suite::EmbeddedNt), true, true, true, false),
     0x100, "Windows XP Professional Embedded Media Center Starter Tablet PC", "Windows XP"},
    {"Server2003R2Enterprise",
     withMetrics(nt(5, 2, kServer, 0, false, "Service Pack 2", Suite::Enterprise), false, false, false, true),
     0x200, "Windows Server 2003 R2 Enterprise Service Pack 2", "Windows Server 2003 R2"},
    {"Server2003Editions", nt(5, 2, kServer, 0, false, "", Suite::Datacenter | Suite::Blade | Suite::ComputeServer),
     0x200, "Windows Server 2003 Datacenter Web Compute Cluster", "Windows Server 2003"},
    {"StorageServer2003", nt(5, 2, kServer, 0, false, "", Suite::StorageServer), 0x200,
     "Windows Storage Server 2003", "Windows Storage Server 2003"},
    // A 32-bit 5.2 workstation counts as XP but is not named XP.
    {"Nt52Workstation32", nt(5, 2, kWorkstation), 0x100, "Windows Server 2003", "Windows Server 2003"},
    {"Nt53", nt(5, 3, kWorkstation), 0x1, "Windows NT 5.3", "Windows NT 5.3"},
    {"VistaHome", nt(6, 0, kWorkstation, 0, false, "", Suite::Personal), 0x400, "Windows Vista Home",
     "Windows Vista"},
    {"VistaUltimateSp2", nt(6, 0, kWorkstation, 1, false, "Service Pack 2", Suite::Personal), 0x400,
     "Windows Vista Ultimate Service Pack 2", "Windows Vista"},
    {"Win8", nt(6, 2, kWorkstation, 4), 0x2000, "Windows 8 Enterprise", "Windows 8"},
    {"Win81", nt(6, 3, kWorkstation, 10, true), 0x2000, "Windows 8.1 Enterprise x64", "Windows 8.1"},
    {"Server2012", nt(6, 2, kServer, 8), 0x4000, "Windows Server 2012 Datacenter", "Windows Server 2012"},
    {"Server2012R2", nt(6, 3, kServer), 0x4000, "Windows Server 2012 R2", "Windows Server 2012 R2"},
    {"Nt65", nt(6, 5, kWorkstation), 0x1, "Windows NT 6.5", "Windows NT 6.5"},
    {"Nt7", nt(7, 0, kWorkstation), 0x1, "Windows NT 7.0", "Windows NT 7.0"},
    {"Nt9Server", nt(9, 2, kServer), 0x1, "Windows NT 9.2", "Windows NT 9.2"},
    {"UnknownPlatform", [] { SystemVersion v = nt(6, 1, kWorkstation); v.platformId = 3; return v; }(), 0x1,
     "Windows NT 6.1", "Windows NT 6.1"},
};

// Names each instance after its label instead of its index, so a failure points to the row and a
// single system can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Systems, SystemTable, testing::ValuesIn(kSystems),
                         [](const testing::TestParamInfo<NamedSystem>& info) { return info.param.label; });

// Each bit removes its own part: the first drops the service pack but keeps edition and x64, the
// second drops edition and x64 but keeps the service pack.
TEST(SystemName, FormBitsAreIndependent) {
  const SystemVersion v = nt(6, 1, kWorkstation, 48, true, "Service Pack 1");
  EXPECT_EQ(systemNameOf(v, NameForm::NoServicePack), "Windows 7 Professional x64");
  EXPECT_EQ(systemNameOf(v, NameForm::Short), "Windows 7 Service Pack 1");
}

TEST(SystemName, ServicePackSpacingAndTrailingBlanks) {
  // A text that begins with a blank gets no second one.
  EXPECT_EQ(systemNameOf(nt(6, 1, kWorkstation, 0, false, " SP1"), 0), "Windows 7 SP1");
  // Trailing blanks here include carriage return, line feed and tab, and they are removed from the
  // end of the whole name.
  EXPECT_EQ(systemNameOf(nt(6, 1, kWorkstation, 0, false, "Service Pack 1 \r\n\t"), 0),
            "Windows 7 Service Pack 1");
  // A service pack of nothing but blanks leaves no trace.
  EXPECT_EQ(systemNameOf(nt(6, 1, kWorkstation, 0, false, "  "), 0), "Windows 7");
}

TEST(SystemName, ProductTypeSuffixes) {
  // Gaps in the table add nothing; the suffix comes only above version 5.
  for (uint32_t type : {0u, 19u, 34u, 50u, 55u, 58u, 62u, 65u, 0xABCDu}) EXPECT_STREQ(productTypeSuffix(type), "");
  // A suffix brings its own leading blank, so it can be appended to a name directly, and an empty
  // one leaves no stray space.
  EXPECT_STREQ(productTypeSuffix(24), " for Windows Essential Server Solutions");
  EXPECT_STREQ(productTypeSuffix(35), " for Windows Essential Server Solutions (without Hyper-V)");
  EXPECT_STREQ(productTypeSuffix(64), " Cluster Server (without Hyper-V)");
  // Type 48 stands for Professional on Windows 7. XP already gets that word from being a
  // workstation without the Personal suite, so applying the suffix here too would print it twice.
  EXPECT_EQ(systemNameOf(nt(5, 1, kWorkstation, 48), 0), "Windows XP Professional");
  EXPECT_EQ(systemNameOf(nt(6, 1, kWorkstation, 28), 0), "Windows 7 Ultimate N");
}

// The rows sit on both sides of each boundary. The "seven" answer is an exact match, true for a
// 6.1 workstation but not for a 6.1 server or for 10.0, whereas nt5 and vista hold from their
// version upwards. Button pictures start with the 5.2 server: the 64-bit 5.2 workstation, which is
// XP, is still refused, and 5.3 is accepted.
TEST(SystemPredicates, ByVersion) {
  struct Row {
    SystemVersion v;
    bool nt, nt5, vista, seven, pictures;
  };
  const Row rows[] = {
      {win9x(4, 10, 2222), false, false, false, false, false},
      {nt(4, 0, kWorkstation), true, false, false, false, false},
      {nt(5, 1, kWorkstation), true, true, false, false, false},
      {nt(5, 2, kWorkstation, 0, true), true, true, false, false, false},
      {nt(5, 2, kServer), true, true, false, false, true},
      {nt(5, 3, kWorkstation), true, true, false, false, true},
      {nt(6, 0, kWorkstation), true, true, true, false, true},
      {nt(6, 1, kWorkstation), true, true, true, true, true},
      {nt(6, 1, kServer), true, true, true, false, true},
      {nt(10, 0, kWorkstation), true, true, true, false, true},
  };
  for (const Row& r : rows) {
    // Labels a failure with the system's name, as the rows have no label of their own.
    SCOPED_TRACE(systemNameOf(r.v, 0));
    EXPECT_EQ(isNtFamilyOf(r.v), r.nt);
    EXPECT_EQ(isNt5OrLaterOf(r.v), r.nt5);
    EXPECT_EQ(isVistaOrLaterOf(r.v), r.vista);
    EXPECT_EQ(isWindows7Of(r.v), r.seven);
    EXPECT_EQ(buttonPicturesSupportedOf(r.v), r.pictures);
  }
  EXPECT_STREQ(bitnessOf(nt(6, 1, kWorkstation, 0, true)), "64");
  EXPECT_STREQ(bitnessOf(nt(6, 1, kWorkstation, 0, false)), "32");
}

// Kinds 0 to 3 and 6 lead to ExitWindowsEx, 4 suspends, 5 hibernates, and a number outside 0 to 6
// fails. The flags are a base plus 16 (force if hung) normally or 4 (force) when forced: kind 1
// has base 8, power off, giving 24 and 12. Kind 6 has base 64, restart applications, on Vista or
// later, giving 80 and 68. Before Vista it falls back to a plain reboot, base 2, giving 18 and 6.
TEST(ExitWindowsPlan, FlagsByKindAndForce) {
  using Action = ExitWindowsPlan::Action;
  struct Row {
    int kind;
    bool vista;
    Action action;
    uint32_t normal, forced;
  };
  const Row rows[] = {
      {0, true, Action::ExitWindowsEx, 17, 5},  {1, true, Action::ExitWindowsEx, 24, 12},
      {2, true, Action::ExitWindowsEx, 18, 6},  {3, true, Action::ExitWindowsEx, 16, 4},
      {6, true, Action::ExitWindowsEx, 80, 68}, {6, false, Action::ExitWindowsEx, 18, 6},
      {4, true, Action::Suspend, 0, 0},         {5, true, Action::Hibernate, 0, 0},
      {7, true, Action::Fail, 0, 0},            {-1, true, Action::Fail, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.kind);
    const ExitWindowsPlan normal = planExitWindows(r.kind, false, r.vista);
    const ExitWindowsPlan forced = planExitWindows(r.kind, true, r.vista);
    EXPECT_EQ(normal.action, r.action);
    EXPECT_EQ(forced.action, r.action);
    // The flags are compared only for this action, so the zeros in the suspend, hibernate and fail
    // rows are fillers and not expected values.
    if (r.action == Action::ExitWindowsEx) {
      EXPECT_EQ(normal.flags, r.normal);
      EXPECT_EQ(forced.flags, r.forced);
    }
  }
}

}  // namespace
}  // namespace palisade
