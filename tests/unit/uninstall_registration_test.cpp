#include <gtest/gtest.h>

#include <algorithm>

#include "app/command_line.h"
#include "common/acme_product.h"
#include "engine/uninstall_registration.h"
#include "state/install_state.h"

namespace palisade {
namespace {

using Kind = UninstallValue::Kind;

// The helpers fill the unused member with an empty text or 0 and set extra to false, because the
// full comparison checks all five members, not just the one that matters for the kind.
UninstallValue text(const char* name, const String& value) { return {name, Kind::Text, value, 0, false}; }
UninstallValue number(const char* name, int32_t value) { return {name, Kind::Number, String(), value, false}; }

// The shared product with a folder on a fixed drive, a download folder of its
// own, a white top colour, a variable in the web address and extra values.
InstallState fullProduct() {
  InstallState state = testproduct::acmeProduct("AcmeEditor", "C:\\Program Files\\Acme");
  state.ownFileName = "D:\\downloads\\acme-setup.exe";
  SetupData& s = state.setup;
  s.webAddressAfterUninstallation = "https://acme.example/bye?v=%version%";
  // All bits set comes back as -1 in TopColor, since the value's number is a signed 32-bit
  // integer.
  s.appearance.topColour = 0xFFFFFFFF;
  // The middle number is the registry type: 1 is expected back as Text, 2 as ExpandableText and 4
  // as Number, with "1" parsed to 1. The empty Comments text must turn into Remove. A name that
  // begins with a backslash carries a whole path and is expected back unchanged.
  s.uninstallKeyValues = {
      {"HelpLink", 1, "https://acme.example/help"},
      {"Comments", 1, ""},
      {"Path", 2, "%SystemRoot%\\acme"},
      {"NoModify", 4, "1"},
      {"\\HKCU\\Software\\Acme\\Version", 1, "%Version%"},
  };
  return state;
}

UninstallEntryFacts facts(int64_t bytes) {
  UninstallEntryFacts f;
  f.installationBytes = bytes;
  // 20:29:34 on 9 August 2015 must come out as "8/9/15 8:29:34p": month first, two-digit year,
  // 12-hour clock, no leading zeros on month, day or hour.
  f.installTime = {2015, 8, 9, 20, 29, 34};
  return f;
}

TEST(UninstallRegistration, NamesAndPaths) {
  InstallState state = fullProduct();
  EXPECT_EQ(uninstallKeyName(state), "AcmeEditor");
  // With no key name set, the name falls back to "Acme Editor", with the space that "AcmeEditor"
  // lacks.
  state.setup.uninstallKeyName.clear();
  EXPECT_EQ(uninstallKeyName(state), "Acme Editor");
  EXPECT_EQ(uninstallKeyPath("Acme Editor"), "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Acme Editor");
  EXPECT_EQ(uninstallerPath(state), "C:\\Program Files\\Acme\\uninstall\\uninst.exe");
  EXPECT_EQ(uninstallerArguments("Acme Editor"), "/u:\"Acme Editor\"");
}

// The uninstaller reads its arguments back with the installer's own command
// line rules: every name comes back whole, whatever quotes it holds, and a
// quote in it never starts a switch of its own.
TEST(UninstallRegistration, TheUninstallerReadsTheKeyNameBackWhole) {
  const struct {
    const char* name;
    const char* arguments;
  } cases[] = {
      {"Acme Editor", "/u:\"Acme Editor\""},
      {"Say \"hi\"", "/u:\"Say \"\"hi\"\"\""},
      {"\"Lead", "/u:\"\"\"Lead\""},
      {"Tail\"", "/u:\"Tail\"\"\""},
      {"\"", "/u:\"\"\"\""},
      {"Tool\" /d:\"C:\\Elsewhere", "/u:\"Tool\"\" /d:\"\"C:\\Elsewhere\""},
      {"Tool\" /a /x", "/u:\"Tool\"\" /a /x\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(uninstallerArguments(c.name), c.arguments) << c.name;
    for (const String& line : {uninstallerArguments(c.name), "/a " + uninstallerArguments(c.name)}) {
      CommandLine options;
      String usage;
      ASSERT_TRUE(parseCommandLine(line, options, usage)) << line << " -> " << usage;
      EXPECT_TRUE(options.uninstallMode) << line;
      EXPECT_EQ(options.uninstallProductName, c.name) << line;
      EXPECT_TRUE(options.installationFolder.empty()) << line;
    }
  }
}

TEST(UninstallRegistration, EveryValueInOrder) {
  InstallState state = fullProduct();
  // Replaces a text only when it is exactly "%Version%". The extra value under \HKCU therefore
  // becomes "3.25b", while the web address with "%version%" inside keeps its variable.
  const TextExpansion expand = [](String& t) {
    if (t == "%Version%") t = "3.25b";
  };
  // 10486760 bytes are 10240.98 kilobytes, so the expected EstimatedSize of 10240 also shows that
  // the size is rounded down.
  const std::vector<UninstallValue> values = uninstallEntryValues(state, facts(10 * 1024 * 1024 + 1000), expand);
  const String program = "\"C:\\Program Files\\Acme\\uninstall\\uninst.exe\"";
  // Order is part of the contract: the extra values follow the built-in ones, and InstallLocation
  // and InstallDate close the list. ProductFlags is the 64-bit flag word printed as signed
  // decimal: -9223372036854743036 is -2^63 + 32772, so bits 63, 15 and 2 are set. Bit 15 is what
  // lets the bitmap values appear here.
  const std::vector<UninstallValue> expected = {
      text("UninstallString", program + " /u:\"AcmeEditor\""),
      text("QuietUninstallString", program + " /a /u:\"AcmeEditor\""),
      text("DisplayName", "Acme Editor"),
      text("InstallSource", "D:\\downloads\\acme-setup.exe"),
      text("DisplayVersion", "3.25b"),
      text("Publisher", "Acme Corp"),
      number("VersionMajor", 3),
      number("VersionMinor", 25),
      text("ProductRegistry", "Acme\\Editor"),
      text("ProductStartMenu", "Acme\\Editor"),
      text("SharedPath", "C:\\Common"),
      text("ProductFonts", "\"Acme Sans\" \"acmesans.ttf\" "),
      text("ProductFlags", "-9223372036854743036"),
      text("UninstallBatch1", "echo one"),
      text("UninstallBatch2", "echo two"),
      text("SharedFiles", "\"C:\\Common\\acme.dll \""),
      text("UninstallSubdir", "uninstall"),
      number("ShortcutMode", 1),
      text("NotifyURL", "https://acme.example/bye?v=%version%"),
      number("EstimatedSize", 10240),
      text("DisplayTitle", "Acme Editor 3"),
      number("TitleColor", 0x00123456),
      number("TopColor", -1),
      text("TitleSize", "1.5"),
      text("CopyrightSize", "0.75"),
      number("BottomColor", 0x00ABCDEF),
      number("MonoColor", 0),
      number("TitleShadow", 2),
      number("TitlePosition", 5),
      number("CopyrightPos", 6),
      text("TitleFont", "Cambria Bold Italic"),
      text("TaskbarText", "Acme setup"),
      text("CopyrightText", "(c) Acme"),
      text("CopyrightFont", "Calibri"),
      text("CopyrightColor", "FEFDFC"),
      number("BitmapSize", 80),
      number("BitmapTPI", 3),
      number("StretchMode", 1),
      {"HelpLink", Kind::Text, "https://acme.example/help", 0, true},
      {"Comments", Kind::Remove, "", 0, true},
      {"Path", Kind::ExpandableText, "%SystemRoot%\\acme", 0, true},
      {"NoModify", Kind::Number, "", 1, true},
      {"\\HKCU\\Software\\Acme\\Version", Kind::Text, "3.25b", 0, true},
      text("InstallLocation", "C:\\Program Files\\Acme"),
      text("InstallDate", "8/9/15 8:29:34p"),
  };
  // Must stop the test on a mismatch, because the loop indexes both lists with the same i.
  ASSERT_EQ(values.size(), expected.size());
  for (size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(values[i].name, expected[i].name) << "position " << i;
    EXPECT_EQ(values[i].kind, expected[i].kind) << values[i].name;
    EXPECT_EQ(values[i].text, expected[i].text) << values[i].name;
    EXPECT_EQ(values[i].number, expected[i].number) << values[i].name;
    EXPECT_EQ(values[i].extra, expected[i].extra) << values[i].name;
  }
}

// Returns the first value of that name, or null when there is none. The pointer leads into the
// caller's vector, so keep that vector in a named variable and don't reassign it while the pointer
// is in use.
const UninstallValue* find(const std::vector<UninstallValue>& values, const char* name) {
  auto it = std::find_if(values.begin(), values.end(), [&](const UninstallValue& v) { return v.name == name; });
  return it == values.end() ? nullptr : &*it;
}

TEST(UninstallRegistration, EmptyValuesAreRemoved) {
  InstallState state;
  state.productName = "Bare";
  state.setup.uninstallerFileName = "u.exe";
  state.setup.languages.languages = {"English"};
  state.setup.languages.strings = {{"Bare Setup"}};
  state.setup.appearance.mono = true;
  state.setup.appearance.backgroundPicture = "BITMAP";  // kept only with setup flags bit 15
  const std::vector<UninstallValue> values = uninstallEntryValues(state, facts(0));
  for (const char* name : {"DisplayVersion", "Publisher", "ProductRegistry", "ProductStartMenu", "SharedPath",
                           "ProductFonts", "UninstallBatch1", "UninstallBatch2", "SharedFiles", "UninstallSubdir",
                           "ShortcutMode", "NotifyURL", "EstimatedSize", "BottomColor", "BitmapSize", "BitmapTPI",
                           "StretchMode"}) {
    const UninstallValue* value = find(values, name);
    // A Remove entry is still present in the list, unlike VersionMajor below, which is absent
    // altogether. The assertion also guards the dereference that follows.
    ASSERT_NE(value, nullptr) << name;
    EXPECT_EQ(value->kind, Kind::Remove) << name;
  }
  // Not touched at all without a dot in the version.
  EXPECT_EQ(find(values, "VersionMajor"), nullptr);
  EXPECT_EQ(find(values, "VersionMinor"), nullptr);
  // Written even when empty.
  for (const char* name : {"TitleFont", "TaskbarText", "CopyrightText", "CopyrightFont"})
    ASSERT_NE(find(values, name), nullptr) << name;
  EXPECT_EQ(find(values, "TaskbarText")->kind, Kind::Text);
  EXPECT_EQ(find(values, "MonoColor")->number, 1);
  EXPECT_EQ(find(values, "ProductFlags")->text, "0");
  // A blank display title gives way to language string 0.
  EXPECT_EQ(find(values, "DisplayTitle")->text, "Bare Setup");
}

TEST(UninstallRegistration, BitmapValuesNeedTheFlagAndAPicture) {
  InstallState state = fullProduct();
  // An index of -1 drops BitmapTPI alone; BitmapSize stays a number because flag and picture are
  // still there.
  state.setup.appearance.transparentIndex = -1;
  std::vector<UninstallValue> values = uninstallEntryValues(state, facts(0));
  EXPECT_EQ(find(values, "BitmapSize")->kind, Kind::Number);
  EXPECT_EQ(find(values, "BitmapTPI")->kind, Kind::Remove);
  // The flag is still set, so the missing picture by itself must remove the values.
  state.setup.appearance.backgroundPicture.clear();
  values = uninstallEntryValues(state, facts(0));
  EXPECT_EQ(find(values, "BitmapSize")->kind, Kind::Remove);
  EXPECT_EQ(find(values, "StretchMode")->kind, Kind::Remove);
}

TEST(UninstallRegistration, EstimatedSizeInKilobytesWhenItFits) {
  // A second number of -1 means Remove is expected. 1023 bytes round down to 0 kilobytes and count
  // as no size, 0xFFFFFFFF kilobytes is the largest that fits 32 bits, and one more no longer
  // fits. The ll suffix keeps the products in 64-bit arithmetic.
  const std::pair<int64_t, int64_t> cases[] = {
      {0, -1}, {1023, -1}, {1024, 1}, {-4096, -1}, {0xFFFFFFFFll * 1024, 0xFFFFFFFFll}, {0x100000000ll * 1024, -1},
  };
  for (const auto& [bytes, kilobytes] : cases) {
    InstallState state = fullProduct();
    const UninstallValue* value = nullptr;
    const std::vector<UninstallValue> values = uninstallEntryValues(state, facts(bytes));
    value = find(values, "EstimatedSize");
    ASSERT_NE(value, nullptr);
    if (kilobytes < 0) {
      EXPECT_EQ(value->kind, Kind::Remove) << bytes;
    } else {
      EXPECT_EQ(value->kind, Kind::Number) << bytes;
      // The largest size is held as -1 in the signed number, so both sides are compared as
      // unsigned.
      EXPECT_EQ(static_cast<uint32_t>(value->number), static_cast<uint32_t>(kilobytes)) << bytes;
    }
  }
}

TEST(UninstallRegistration, VersionNumbers) {
  struct Case {
    const char* version;
    // False when the text has no dot. Otherwise major comes from before the first dot and minor
    // from the digits right after it, with 0 where no number starts: "v1.2" gives 0 and 2, "1.x3"
    // gives 1 and 0, and "10.0.19041" ignores its third part.
    bool found;
    int32_t major, minor;
  } cases[] = {
      {"3.25b", true, 3, 25}, {"10.0.19041", true, 10, 0}, {"2", false, 0, 0},     {"", false, 0, 0},
      {"v1.2", true, 0, 2},   {".5", true, 0, 5},          {"7.", true, 7, 0},     {"1.x3", true, 1, 0},
  };
  for (const Case& c : cases) {
    // Starting at -1 makes an output that was left unset differ from an expected 0.
    int32_t major = -1, minor = -1;
    EXPECT_EQ(versionNumbers(c.version, major, minor), c.found) << c.version;
    if (c.found) {
      EXPECT_EQ(major, c.major) << c.version;
      EXPECT_EQ(minor, c.minor) << c.version;
    }
  }
}

// Low byte first, as .ico files store numbers. The brace list keeps zero bytes, which would end a
// string literal converted to String.
String le16(int v) { return String{char(v & 0xFF), char(v >> 8)}; }
String le32(uint32_t v) { return le16(int(v & 0xFFFF)) + le16(int(v >> 16)); }

TEST(UninstallRegistration, IconResourcesFromAnIcoFile) {
  // Two images: 16x16 at 32 bits (5 bytes here) and 32x32 at 8 bits (3 bytes).
  String ico = le16(0) + le16(1) + le16(2);
  // The last two fields are image size and file offset. The header takes 6 bytes and two entries
  // 16 each, so the first image starts at 38 and the second at 38 + 5 = 43.
  const String entry1 = String{16, 16, 0, 0} + le16(1) + le16(32) + le32(5) + le32(38);
  const String entry2 = String{32, 32, 16, 0} + le16(1) + le16(8) + le32(3) + le32(43);
  ico += entry1 + entry2 + "AAAAA" + "BBB";
  IconResources icon;
  ASSERT_TRUE(iconResourcesFromIco(ico, icon));
  ASSERT_EQ(icon.images.size(), 2u);
  EXPECT_EQ(icon.images[0], "AAAAA");
  EXPECT_EQ(icon.images[1], "BBB");
  // The resource form keeps the header and the first 12 bytes of each entry, but replaces the
  // 4-byte file offset with a 2-byte id. Ids count from 1, so id 1 belongs to images[0].
  EXPECT_EQ(icon.groupDirectory, le16(0) + le16(1) + le16(2) + entry1.substr(0, 12) + le16(1) +
                                     entry2.substr(0, 12) + le16(2));

  // Two cases sit on exact limits. The empty image has offset 22, precisely the end of its file,
  // so its zero size is what must be refused. In the wrapping case 0xFFFFFFFE + 5 is 3 in 32-bit
  // arithmetic, which would pass a naive end check.
  struct Bad {
    const char* name;
    String bytes;
  } bad[] = {
      {"too short", le16(0) + le16(1)},
      {"a cursor file", le16(0) + le16(2) + le16(1) + entry1 + "AAAAA"},
      {"no images", le16(0) + le16(1) + le16(0)},
      {"directory cut short", le16(0) + le16(1) + le16(2) + entry1},
      {"image past the end", le16(0) + le16(1) + le16(1) + entry1 + "AAAA"},
      {"empty image", le16(0) + le16(1) + le16(1) + String{16, 16, 0, 0} + le16(1) + le16(32) + le32(0) + le32(22)},
      {"offset wraps", le16(0) + le16(1) + le16(1) + String{16, 16, 0, 0} + le16(1) + le16(32) + le32(5) +
                           le32(0xFFFFFFFE) + "AAAAA"},
  };
  for (const Bad& b : bad) {
    EXPECT_FALSE(iconResourcesFromIco(b.bytes, icon)) << b.name;
    // icon still holds two images from the successful call when the loop starts, so this shows
    // that a failed call empties its output.
    EXPECT_TRUE(icon.images.empty()) << b.name;
  }
}

}  // namespace
}  // namespace palisade
