/*
 * Checks the text rules that turn configured or system-supplied folder names into usable paths:
 * resolving against a base, dropping an x86 mark, trimming, finding drives and filling a message.
 * Each test compares literal inputs with literal results. Rules that look alike differ in case
 * sensitivity or in how much they remove, and the near misses among the inputs hold those
 * differences.
 */
#include <gtest/gtest.h>

#include "engine/folders.h"

namespace palisade {
namespace {

TEST(FolderRules, ResolveAgainstBase) {
  struct Row {
    const char* path;
    const char* base;
    const char* expected;
  };
  const Row rows[] = {
      {"Vendor\\App", "C:\\Program Files", "C:\\Program Files\\Vendor\\App"},
      {"Vendor\\App", "C:\\Program Files\\", "C:\\Program Files\\Vendor\\App"},
      {"D:\\App", "C:\\Program Files", "D:\\App"},
      {"\\\\server\\share\\App", "C:\\Program Files", "\\\\server\\share\\App"},
      {"..\\App", "C:\\Program Files", "C:\\App"},
      {"..\\..\\X", "C:\\A\\B", "C:\\X"},
      // The base stops climbing at its root; the "..\" that is left stays.
      {"..\\..\\App", "C:\\Program Files", "C:\\..\\App"},
      {"..\\..\\x", "\\\\srv\\share\\apps", "\\\\srv\\share\\..\\x"},
      {"\\App", "C:\\Program Files", "C:\\App"},
      {"\\App", "\\\\srv\\share\\apps", "\\App"},
      {"..\\\\App", "D:\\A\\B", "D:\\App"},
      {"D:App", "C:\\Program Files", "D:\\Program Files\\App"},
      {"d:", "C:\\Program Files", "d:\\Program Files"},
      {"App", "", "App"},
  };
  for (const Row& r : rows) EXPECT_EQ(resolveFolderAgainst(r.path, r.base), r.expected) << r.path << " | " << r.base;
}

TEST(FolderRules, X86Suffixes) {
  // The mark is matched in lower case and only at the end here, while withoutFirstX86 removes it
  // anywhere, but once.
  EXPECT_EQ(withoutX86Suffix("C:\\Program Files (x86)"), "C:\\Program Files");
  EXPECT_EQ(withoutX86Suffix("C:\\Program Files (X86)"), "C:\\Program Files (X86)");
  EXPECT_EQ(withoutX86Suffix("C:\\Program Files (x86)\\Sub"), "C:\\Program Files (x86)\\Sub");
  EXPECT_EQ(withoutX86Suffix("C:\\Program Files"), "C:\\Program Files");
  EXPECT_EQ(withoutFirstX86("C:\\Program Files (x86)\\Common Files"), "C:\\Program Files\\Common Files");
  EXPECT_EQ(withoutFirstX86("C:\\A (x86)\\B (x86)"), "C:\\A\\B (x86)");
  EXPECT_EQ(withoutFirstX86("C:\\ProgramData"), "C:\\ProgramData");
}

TEST(FolderRules, RegistryFolderTrimmingAndComponents) {
  // A drive root keeps its backslash, since C: alone means the current folder on that drive.
  EXPECT_EQ(trimRegistryFolder("C:\\"), "C:\\");
  EXPECT_EQ(trimRegistryFolder("C:\\A\\"), "C:\\A");
  EXPECT_EQ(trimRegistryFolder("C:\\A\\\\"), "C:\\A\\");
  EXPECT_EQ(trimRegistryFolder(""), "");
  EXPECT_EQ(withoutLastComponents("C:\\PD\\Start Menu\\Programs\\Startup", 2), "C:\\PD\\Start Menu");
  EXPECT_EQ(withoutLastComponents("C:\\PD\\Start Menu\\Programs\\Startup", 1), "C:\\PD\\Start Menu\\Programs");
  EXPECT_EQ(withoutLastComponents("Startup", 1), "");
  EXPECT_EQ(withoutLastComponents("A\\B", 2), "");
}

TEST(FolderRules, WebRootBootDriveDevicePath) {
  EXPECT_EQ(webRootParent("c:\\Inetpub\\wwwroot"), "c:\\Inetpub");
  // The trailing backslash has to go first, or the cut would remove just the empty part behind it
  // and leave D:\web\root.
  EXPECT_EQ(webRootParent("D:\\web\\root\\"), "D:\\web");
  EXPECT_EQ(webRootParent("D:\\wwwroot"), "D:");

  EXPECT_EQ(bootDriveLetter("d:\\"), 'D');
  EXPECT_EQ(bootDriveLetter("E:"), 'E');
  EXPECT_EQ(bootDriveLetter(""), 'C');
  EXPECT_EQ(bootDriveLetter("1:\\"), 'C');
  // A letter counts only together with its colon; everything else tried here falls back to C.
  EXPECT_EQ(bootDriveLetter("D"), 'C');
  EXPECT_EQ(bootDriveLetter("\\\\srv"), 'C');

  EXPECT_EQ(firstDeviceFolder("%SystemRoot%\\inf;D:\\drivers", "C:\\windows"), "C:\\windows\\inf");
  EXPECT_EQ(firstDeviceFolder("%systemroot%\\inf", "C:\\windows"), "C:\\windows\\inf");
  EXPECT_EQ(firstDeviceFolder("X:\\%SYSTEMROOT%", "C:\\w"), "X:\\C:\\w");
  // With no Windows folder to insert, the variable stays; replacing it by nothing would leave
  // \inf.
  EXPECT_EQ(firstDeviceFolder("%SystemRoot%\\inf", ""), "%SystemRoot%\\inf");
  EXPECT_EQ(firstDeviceFolder("D:\\a;%SystemRoot%", "C:\\w"), "D:\\a");
  // The first entry is taken even when it is empty, without going on to D:\a.
  EXPECT_EQ(firstDeviceFolder(";D:\\a", "C:\\w"), "");
}

TEST(FolderRules, DrivesAndDefaults) {
  EXPECT_EQ(driveWithColon("C:\\Apps"), "C:");
  EXPECT_EQ(driveWithColon("c:"), "C:");
  EXPECT_EQ(driveWithColon("\\\\server\\share\\Apps"), "");
  // A character before the letter does not hide the drive.
  EXPECT_EQ(driveWithColon("|d:\\caf\xC3\xA9"), "D:");
  EXPECT_EQ(driveWithColon("Apps"), "");

  EXPECT_TRUE(isRegistrySourcedFolder("HKLM\\Software\\Vendor\\App\\Path"));
  EXPECT_TRUE(isRegistrySourcedFolder("HKCU\\Software\\X\\Dir"));
  // The root name is matched in capitals, at the very start and with a backslash after it.
  EXPECT_FALSE(isRegistrySourcedFolder("hklm\\Software\\Vendor\\App\\Path"));
  EXPECT_FALSE(isRegistrySourcedFolder("HKLM"));
  EXPECT_FALSE(isRegistrySourcedFolder("\\HKLM\\Software"));
  EXPECT_FALSE(isRegistrySourcedFolder("HKCR\\x"));
  EXPECT_FALSE(isRegistrySourcedFolder("HKEY_LOCAL_MACHINE\\Software\\X"));
}

TEST(FolderRules, MessageTemplateTakesOneText) {
  EXPECT_EQ(fillTextArgument("%s is not installed.", "Master"), "Master is not installed.");
  EXPECT_EQ(fillTextArgument("100%% of %s, not %s", "A"), "100% of A, not %s");
  // Conversions that would read other arguments stay as they are.
  EXPECT_EQ(fillTextArgument("%d %n %x %s", "A"), "%d %n %x A");
  EXPECT_EQ(fillTextArgument("trailing %", "A"), "trailing %");
  EXPECT_EQ(fillTextArgument("no argument", "A"), "no argument");
  // The inserted text is not scanned again, so its own %s survives.
  EXPECT_EQ(fillTextArgument("%s", "50%s"), "50%s");
}

}  // namespace
}  // namespace palisade
