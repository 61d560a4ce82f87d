/*
 * Tests the binary stream that carries an installer's setup record, in both directions. A second,
 * hand-written layout (Raw turned into bytes by rawStream) is held against the real writer and
 * also feeds the real reader, so a mistake shared by writer and reader still shows. Most tests
 * change one knob of Raw, read the bytes into a fresh SetupState with a matching checksum, and
 * look at the returned code or the state. A code of 0 means success; the others name the bound
 * that failed. Hooks stand in for the system, and several tests use them to see how far the
 * reading had come when they ran.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "payload/codec.h"
#include "payload/corrupt.h"
#include "payload/english_strings.h"
#include "payload/setup_state.h"
#include "payload/setup_stream.h"

namespace palisade {
namespace {

// ------------------------------------------------------------------------
// An independent spelling of the stream layout, field by field, so that the
// tests do not take the format from the code under test. Each knob is a raw
// value written as it stands (counts included), so a test can break any
// bound on purpose.
struct Raw {
  // Two bits change the layout in rawStream: bit 2 adds the uninstaller icon (field 53) and bit 16
  // adds the two master texts (field 39). The other bits only change what the reader does with the
  // fields.
  uint64_t flags = 0;
  uint32_t options = 0;
  uint8_t automaticChoice = 0;
  String taskbarText = "Task";
  uint16_t statusPause = 0;
  String publisher = "Acme";
  String productName = "Prod";
  String description = "Desc";
  String sharedFolder = "Shared";
  String startMenuFolder = "Menu";
  String defaultFolder = "Folder";
  int32_t pictureSize = 50;
  // Written as it stands, and that many texts follow. A negative count writes no text, so the
  // reader has to refuse it from the number alone.
  int32_t licenceCount = 1;
  int32_t readmeCount = 1;
  String uninstallKeyName = "Key";
  String pageHeader = "Header";
  uint32_t topColour = 1;
  uint32_t bottomColour = 2;
  int32_t pictureLength = 3;  // written with this many bytes 'B'
  uint8_t copyrightPosition = 2;
  String uninstallerIcon = "ICO";   // written only when flags bit 2 is set
  int32_t deletions = 1;            // entries before the terminator
  String deletionPath = "del*.tmp";
  bool deletionsTerminated = true;
  int32_t associationCount = 1;
  int32_t shortcutCount = 1;
  int32_t uninstallValueCount = 1;
  int32_t programs = 1;
  String programClass = "Cls";
  bool programsTerminated = true;
  // Independent of languageNames: a test that changes the count has to change the names as well,
  // or the fields after it shift.
  int32_t languageCount = 1;  // written as one byte
  int32_t stringCount = 2;
  std::vector<String> languageNames = {"English"};
  String firewall;
  // The last four bytes of the stream. The reader compares them, and a value that is one lower
  // already gives code 32.
  uint32_t endMark = 0xD3E82B97;
};

// Builds the stream byte by byte, lowest byte first, whatever the byte order of the machine. For
// example u16(0x0102) appends 02 and then 01.
struct Bytes {
  String s;
  void u8(uint8_t v) { s.push_back(static_cast<char>(v)); }
  void u16(uint16_t v) { for (int i = 0; i < 2; ++i) u8(static_cast<uint8_t>(v >> (8 * i))); }
  void u32(uint32_t v) { for (int i = 0; i < 4; ++i) u8(static_cast<uint8_t>(v >> (8 * i))); }
  void u64(uint64_t v) { for (int i = 0; i < 8; ++i) u8(static_cast<uint8_t>(v >> (8 * i))); }
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  // The bit pattern of the double is copied into an integer of the same size, so it goes through
  // the same byte order as the other numbers.
  void f64(double v) { uint64_t b; std::memcpy(&b, &v, 8); u64(b); }
  // A text ended by a zero byte. It has no length, so a zero inside the text would end it early
  // and shift the fields that follow.
  void z(const String& t) { s += t; s.push_back('\0'); }
  // A text or binary value with its length in front, as four bytes. Zero bytes are allowed inside
  // it, which the pictures and licence texts need.
  void l(const String& t) { i32(static_cast<int32_t>(t.size())); s += t; }
};

// The order of the calls is the format, and the numbers at the right count its fields. The fixed
// values here are repeated in WriterMatchesTheFieldTable, so a change to one needs the same change
// there.
String rawStream(const Raw& r) {
  Bytes b;
  b.u64(r.flags);                      // 1
  b.u32(r.options);                    // 2
  b.u8(r.automaticChoice);             // 3
  b.z(r.taskbarText);                  // 4
  b.z("Title");                        // 5
  b.f64(1.5);                          // 6
  b.i32(7);                            // 7
  b.u16(r.statusPause);                // 8
  b.u8(1);                             // 9
  // Year, month, day, hour, minute and second, each as a four-byte number; they come back as
  // uninstallerTime.
  for (int32_t v : {2024, 5, 6, 7, 8, 9}) b.i32(v);  // 10
  b.z(r.publisher);                    // 11
  b.z(r.productName);                  // 12
  b.z(r.description);                  // 13
  b.u8(1);                             // 14
  b.z(r.sharedFolder);                 // 15
  b.z(r.startMenuFolder);              // 16
  b.z("1.0");                          // 17
  b.z(r.defaultFolder);                // 18
  b.z("Software\\Acme");               // 19
  b.z("script");                       // 20
  b.i32(r.pictureSize);                // 21
  b.i32(1);                            // 22
  b.i32(r.licenceCount);               // 23
  for (int i = 0; i < r.licenceCount; ++i) b.l("licence");
  b.i32(r.readmeCount);                // 24
  for (int i = 0; i < r.readmeCount; ++i) b.l("readme");
  b.z("data");                         // 25
  b.z("unins.exe");                    // 26
  b.z(r.uninstallKeyName);             // 27
  b.z("HKLM\\Loc");                    // 28
  b.z(r.pageHeader);                   // 29
  b.u8(2);                             // 30
  b.u32(0x112233);                     // 31
  b.u8(3);                             // 32
  b.u8(4);                             // 33
  b.z("Font");                         // 34
  b.u32(r.topColour);                  // 35
  b.u32(r.bottomColour);               // 36
  b.i32(r.pictureLength);              // 37
  if (r.pictureLength >= 1) {
    b.s += String(static_cast<size_t>(r.pictureLength), 'B');
    b.i32(5);
  }
  b.u8(r.copyrightPosition);           // 38
  if (r.copyrightPosition != 0) {      // 38a
    b.u32(0x445566);
    b.f64(0.5);
    b.z("(c)");
    b.z("CFont");
  }
  if (r.flags & (1ull << 16)) {        // 39
    b.z("Master");
    b.z("Master Display");
  }
  b.z("Desk");                         // 40
  b.l("DESKICON");                     // 41
  for (int i = 0; i < 7; ++i) b.z("batch" + std::to_string(i));  // 42
  for (int i = 0; i < 20; ++i) b.u8(static_cast<uint8_t>(i));     // 43
  b.u32(0x100);                        // 44
  b.u8(1);                             // 45
  b.u8(2);                             // 46
  for (int i = 0; i < 8; ++i) b.z("t47-" + std::to_string(i));    // 47
  b.z("1.1");                          // 48
  b.z("");                             // 49
  b.z("0.9");                          // 50
  b.z(r.firewall);                     // 51
  // Nine numbers in a row: the first, 100, is the extra space, and 101 to 108 are the eight page
  // styles.
  for (int i = 0; i < 9; ++i) b.i32(100 + i);                      // 52
  if (r.flags & (1ull << 2)) b.l(r.uninstallerIcon);               // 53
  // This list has no count in front. The reader takes entries until it meets the terminator where
  // the next path would stand.
  for (int i = 0; i < r.deletions; ++i) {                          // 54
    b.z(r.deletionPath);
    b.u8(3);
    b.z("2020-01-01");
    b.u8(0x0C);
  }
  if (r.deletionsTerminated) b.z("~~THE END~~");
  b.i32(r.associationCount);           // 55
  for (int i = 0; i < r.associationCount; ++i) {
    // Each association is one number followed by eight texts. The empty text still takes its zero
    // byte, as the reader counts on all eight.
    b.i32(1);
    for (const char* t : {".abc", "Abc.File", "Abc file", "open", "&Open", "cmd", "", "icon"}) b.z(t);
  }
  b.i32(r.shortcutCount);              // 56
  for (int i = 0; i < r.shortcutCount; ++i) {
    for (const char* t : {"%InstallDir%\\a.exe", "A", "", "-x", ""}) b.z(t);
    // The byte 2 after the empty text is the show mode. Nothing is written for expandTarget, which
    // the reader sets by itself.
    b.u8(1); b.u8(1); b.u8(0);
    b.z("");
    b.u8(2); b.u8(0);
  }
  b.z("root.exe");                     // 57
  b.z("Root");
  b.i32(r.uninstallValueCount);        // 58
  for (int i = 0; i < r.uninstallValueCount; ++i) {
    b.z("HelpLink");
    b.u8(1);
    b.z("http://x");
  }
  for (int i = 0; i < r.programs; ++i) {  // 59
    b.z(r.programClass);
    b.z("*Title");
    b.z("Program");
    b.u8(2);
    b.u8(3);
  }
  // Differs from the deletions' terminator in one character, a tilde in place of the space. Each
  // list accepts only its own.
  if (r.programsTerminated) b.z("~~THE~END~~");
  // The language count comes before the string count, but the names come after both. When both
  // counts are wrong, the language count is the one reported.
  b.u8(static_cast<uint8_t>(r.languageCount));  // 60
  b.i32(r.stringCount);
  for (const String& name : r.languageNames) b.z(name);            // 61
  // Texts are written only for counts that the reader accepts. For 10,001 or -1 it stops at the
  // number, so texts would only cost time. The texts of one code stand together, one for each
  // language.
  if (r.stringCount > 0 && r.stringCount <= 10000)                 // 62
    for (int code = 0; code < r.stringCount; ++code)
      for (size_t l = 0; l < r.languageNames.size(); ++l) b.z("s" + std::to_string(code));
  b.u32(r.endMark);                    // 63
  return b.s;
}

// A system new enough that the reader leaves the setup options as stored;
// ButtonPicturesNeedANewerSystem covers the others.
SystemVersion windows10() {
  SystemVersion v;
  v.platformId = kPlatformNt;
  v.major = 10;
  v.productType = kProductWorkstation;
  return v;
}

struct Reading {
  SetupState state;
  SetupReadHooks hooks;
  int code = 0;
};

// Reads `bytes` with the correct key unless the caller gave other hooks.
int readBytes(const String& bytes, SetupState& state, SetupReadHooks hooks) {
  // The key in the hooks is overwritten, so callers may pass 0 there and still get past the
  // checksum. The hooks come by value, so the caller's copy stays as it was. A test that needs a
  // wrong key has to call readSetupData itself.
  hooks.key = checksum(bytes);
  MemoryStream stream(bytes);
  return readSetupData(stream, state, hooks);
}

// The state belongs to the caller, which may fill in command line values such as the product name
// before reading and inspect the results afterwards.
int readRaw(const Raw& raw, SetupState& state) {
  SetupReadHooks hooks;
  hooks.system = windows10();
  return readBytes(rawStream(raw), state, hooks);
}

// Takes a fresh state for each call, so nothing left from one case can influence the code of the
// next.
int codeOf(const Raw& raw) {
  SetupState state;
  return readRaw(raw, state);
}

// ------------------------------------------------------------------------
// A record with every field set to a value that differs from its default,
// so that a field written or read in the wrong place shows.
SetupData fullRecord() {
  SetupData d;
  // Bits 2 and 16 bring in the optional fields, bit 40 has to agree with maximize below, and bit
  // 63 shows that the upper end of the 64 bits survives.
  d.setupFlags = (1ull << 2) | (1ull << 16) | (1ull << 40) | (1ull << 63);
  d.setupOptions = 0x7FF;
  d.automaticModeChoice = 7;
  Appearance& a = d.appearance;
  a.taskbarText = "Taskbar";
  a.displayTitle = "Display";
  a.titleSize = 1.25;
  a.titleColour = 0x010203;
  a.titleShadow = 4;
  a.titlePosition = 5;
  a.titleFont = "Georgia";
  a.topColour = 0x0A0B0C;
  a.bottomColour = 0x0D0E0F;
  // Derived by the reader from the two colours above, not stored. They differ, so this must be
  // false or the comparison after the round trip fails.
  a.mono = false;
  a.maximize = true;  // flags bit 40
  // The length is given because the picture has a zero byte inside, where the literal alone would
  // end.
  a.backgroundPicture = String("BM\0\x01pic", 6);
  a.transparentIndex = 9;
  a.pictureSize = 100;
  a.stretchMode = 3;
  a.pictureFrame = 2;
  a.copyrightPosition = 6;
  a.copyrightColour = 0x123456;
  a.copyrightSize = 0.75;
  a.copyrightText = "(c) Acme";
  a.copyrightFont = "Verdana";
  // Negative, so that a reader losing the sign would show.
  d.progressPositionCode = -3;
  // The highest pause that is still accepted; 10,000 is refused.
  d.statusPause = 9999;
  d.shortcutMode = 1;
  d.uninstallerTime = {2021, 12, 31, 23, 59, 58};
  d.publisher = "Acme";
  d.productName = "Widget";
  d.productDescription = "Widget Suite";
  d.sharedFolderBase = 1;
  d.sharedFolder = "AcmeShared";
  d.startMenuFolder = "Acme\\Widget";
  d.productVersion = "2.5.1";
  d.defaultInstallationFolder = "Acme\\Widget";
  d.productRegistryPath = "Acme\\Widget";
  d.registryScript = "[Registry2]\r\n\\HKLM\\Software\\Acme,Value,1,0,text,1\r\n";
  // The second licence text has a zero in the middle. That is allowed here because these texts are
  // stored with their length, unlike the ones ended by a zero.
  d.licenceTexts = {"Licence one", String("Lic\0two", 7)};
  d.readmeTexts = {"Read me"};
  d.uninstallDataSubfolder = "uninst";
  d.uninstallerFileName = "uninstall.exe";
  d.uninstallKeyName = "AcmeWidget";
  d.installLocationRegistryPath = "\\HKLM\\Software\\Acme\\Widget\\Path";
  d.pageHeaderText = "Set up Widget";
  d.masterProductName = "Gadget";
  d.masterDisplayName = "Gadget Pro";
  d.desktopFolderName = "Acme Tools";
  d.desktopFolderIcon = String("\0\0\1\0icon", 8);
  d.preInstallationBatch = "echo pre";
  d.postInstallationBatch = "echo post";
  d.installationExitBatch = "echo exit";
  d.firstUninstallBatch = "echo u1";
  d.secondUninstallBatch = "echo u2";
  d.upgradeBatch = "echo up";
  d.reinstallationBatch = "echo re";
  // Gives 0xA0, 0xA1 and so on up to 0xB3, a different value in each place, so a shift by one byte
  // is noticed.
  for (size_t i = 0; i < d.reserved.size(); ++i) d.reserved[i] = static_cast<uint8_t>(0xA0 + i);
  d.excludedSystems = 0x8001;
  d.archiveSource = 1;
  d.administratorRequirement = 2;
  d.documentToOpen = "readme.txt";
  d.programToLaunch = "widget.exe";
  d.secondDocumentToOpen = "notes.txt";
  d.webAddressAfterInstallation = "http://a/new";
  d.webAddressAfterUpgrade = "http://a/up";
  d.webAddressAfterDowngrade = "http://a/down";
  d.webAddressAfterReinstallation = "http://a/re";
  d.webAddressAfterUninstallation = "http://a/gone?v=%version%";
  d.warnBelowVersion = "2.0";
  d.installationPassword = "secret";
  d.uninstallBelowVersion = "1.5";
  d.firewallExceptions = "%InstallDir%\\w.exe;Widget;1;0";
  d.extraSpace = 123456;
  d.pageStyles = {1, 2, 3, 4, 5, 6, 7, 8};
  d.uninstallerIcon = String("\0\0\1\0uninst", 10);
  // The second path is the terminator in small letters. It must come back as an ordinary entry,
  // since the comparison is exact. Its kind, 200, fits a byte only when that is taken as unsigned.
  d.conditionalDeletions = {{"%InstallDir%\\*.tmp", 1, "", 0x04}, {"~~the end~~", 200, "2020-02-02", 0x08}};
  d.fileAssociations = {{1, ".wdg", "Widget.Doc", "Widget document", "open", "&Open", "\"w.exe\" \"%1\"",
                         "en", "w.exe,0"},
                        {0x7FFFFFFF, ".wdx", "", "", "", "", "", "", ""}};
  // The last value of each shortcut has no place in the stream. The reader sets it to true, so the
  // record has to hold true as well to compare equal.
  d.shortcuts = {{"%InstallDir%\\w.exe", "Widget", "w.ico", "/x", "%InstallDir%", 1, 1, 0, "Tools", 2, 1, true},
                 {"w2.exe", "", "", "", "", 0, 0, 1, "", 1, 0, true}};
  d.rootShortcutTarget = "w.exe";
  d.rootShortcutCaption = "Widget on the stick";
  d.uninstallKeyValues = {{"HelpLink", 1, "http://acme"}, {"Sub\\Key\\Name", 4, "42"}};
  // The second window class is the terminator of the other list, the deletions, and is plain data
  // here.
  d.programsToClose = {{"WidgetClass", "*Widget", "Widget", 2, 3}, {"~~THE END~~", "", "Other", 9, 1}};
  d.languages.languages = {"Deutsch", "English"};
  // One row for each code and one text for each language within it, in the order of the languages
  // above. The empty text in the second row has to survive too.
  d.languages.strings = {{"Hallo\r\nWelt", "Hello\r\nworld"}, {"", "Only English"}};
  d.languages.languageIndex = 1;  // "English"
  return d;
}

TEST(SetupStream, FullRecordRoundTripsThroughTheBlock) {
  const SetupData record = fullRecord();
  String decoded, error;
  ASSERT_TRUE(writeSetupData(record, decoded, error)) << error;

  // encodeSetupBlock fills in the key, which is the checksum of the plain bytes. The same key is
  // needed twice below: to decode the block and to pass the reader's own check.
  uint32_t key = 0;
  String block = encodeSetupBlock(decoded, 6, key);
  EXPECT_EQ(key, checksum(decoded));
  EXPECT_NE(block, decoded);
  // Decodes in place: afterwards `block` holds the plain bytes that the reader is given.
  ASSERT_TRUE(decodeSetupBlock(block, key));
  ASSERT_EQ(block, decoded);

  SetupState state;
  state.windowsFolder = "C:\\Windows";
  SetupReadHooks hooks;
  hooks.key = key;
  hooks.system = windows10();
  MemoryStream stream(block);
  ASSERT_EQ(readSetupData(stream, state, hooks), 0);
  // A reader that skipped a field at the end would still return 0, so the position is checked as
  // well.
  EXPECT_TRUE(stream.atEnd());

  const SetupData& got = state.setup;
  // The single comparisons come first because they name the field that differs. The comparison of
  // the whole record then catches whatever they do not cover.
  EXPECT_EQ(got.appearance, record.appearance);
  EXPECT_EQ(got.conditionalDeletions, record.conditionalDeletions);
  EXPECT_EQ(got.fileAssociations, record.fileAssociations);
  EXPECT_EQ(got.shortcuts, record.shortcuts);
  EXPECT_EQ(got.uninstallKeyValues, record.uninstallKeyValues);
  EXPECT_EQ(got.programsToClose, record.programsToClose);
  EXPECT_EQ(got.languages, record.languages);
  EXPECT_EQ(got.licenceTexts, record.licenceTexts);
  EXPECT_EQ(got.uninstallerIcon, record.uninstallerIcon);
  EXPECT_EQ(got.masterDisplayName, record.masterDisplayName);
  EXPECT_TRUE(got == record) << "some field did not come back as written";

  // The state has its own copies of the flags and options, the ones in effect. On this system no
  // option is cleared, so they equal the stored ones.
  EXPECT_EQ(state.setupFlags, record.setupFlags);
  EXPECT_EQ(state.setupOptions, record.setupOptions);
  EXPECT_EQ(state.productName, "Widget");
}

TEST(SetupStream, WriterMatchesTheFieldTable) {
  // The same values through the writer and through the independent layout.
  Raw raw;
  // Both optional parts are switched on, so the comparison covers their bytes as well.
  raw.flags = (1ull << 2) | (1ull << 16);
  raw.firewall = "8080;Web;3;0\r\nw.exe;Widget;0;1";
  SetupData d;
  d.setupFlags = raw.flags;
  d.appearance.taskbarText = "Task";
  d.appearance.displayTitle = "Title";
  d.appearance.titleSize = 1.5;
  d.progressPositionCode = 7;
  d.shortcutMode = 1;
  d.uninstallerTime = {2024, 5, 6, 7, 8, 9};
  d.publisher = "Acme";
  d.productName = "Prod";
  d.productDescription = "Desc";
  d.sharedFolderBase = 1;
  d.sharedFolder = "Shared";
  d.startMenuFolder = "Menu";
  d.productVersion = "1.0";
  d.defaultInstallationFolder = "Folder";
  d.productRegistryPath = "Software\\Acme";
  d.registryScript = "script";
  d.appearance.pictureSize = 50;
  d.appearance.stretchMode = 1;
  d.licenceTexts = {"licence"};
  d.readmeTexts = {"readme"};
  d.uninstallDataSubfolder = "data";
  d.uninstallerFileName = "unins.exe";
  d.uninstallKeyName = "Key";
  d.installLocationRegistryPath = "HKLM\\Loc";
  d.pageHeaderText = "Header";
  d.appearance.pictureFrame = 2;
  d.appearance.titleColour = 0x112233;
  d.appearance.titleShadow = 3;
  d.appearance.titlePosition = 4;
  d.appearance.titleFont = "Font";
  d.appearance.topColour = 1;
  d.appearance.bottomColour = 2;
  d.appearance.backgroundPicture = "BBB";
  d.appearance.transparentIndex = 5;
  d.appearance.copyrightPosition = 2;
  d.appearance.copyrightColour = 0x445566;
  d.appearance.copyrightSize = 0.5;
  d.appearance.copyrightText = "(c)";
  d.appearance.copyrightFont = "CFont";
  d.masterProductName = "Master";
  d.masterDisplayName = "Master Display";
  d.desktopFolderName = "Desk";
  d.desktopFolderIcon = "DESKICON";
  // The pointers stand in the order of the stream, so that the text with number i lands in the
  // place where rawStream writes it. A different order here would make the comparison fail.
  String* batches[] = {&d.preInstallationBatch, &d.postInstallationBatch, &d.installationExitBatch,
                       &d.firstUninstallBatch, &d.secondUninstallBatch, &d.upgradeBatch,
                       &d.reinstallationBatch};
  for (int i = 0; i < 7; ++i) *batches[i] = "batch" + std::to_string(i);
  for (int i = 0; i < 20; ++i) d.reserved[i] = static_cast<uint8_t>(i);
  d.excludedSystems = 0x100;
  d.archiveSource = 1;
  d.administratorRequirement = 2;
  // The eight texts of field 47, again in stream order.
  String* texts47[] = {&d.documentToOpen, &d.programToLaunch, &d.secondDocumentToOpen,
                       &d.webAddressAfterInstallation, &d.webAddressAfterUpgrade,
                       &d.webAddressAfterDowngrade, &d.webAddressAfterReinstallation,
                       &d.webAddressAfterUninstallation};
  for (int i = 0; i < 8; ++i) *texts47[i] = "t47-" + std::to_string(i);
  d.warnBelowVersion = "1.1";
  d.uninstallBelowVersion = "0.9";
  d.firewallExceptions = raw.firewall;
  d.extraSpace = 100;
  d.pageStyles = {101, 102, 103, 104, 105, 106, 107, 108};
  d.uninstallerIcon = "ICO";
  d.conditionalDeletions = {{"del*.tmp", 3, "2020-01-01", 0x0C}};
  d.fileAssociations = {{1, ".abc", "Abc.File", "Abc file", "open", "&Open", "cmd", "", "icon"}};
  // The last value is false here and true in fullRecord; the writer leaves it out either way, so
  // the bytes still agree.
  d.shortcuts = {{"%InstallDir%\\a.exe", "A", "", "-x", "", 1, 1, 0, "", 2, 0, false}};
  d.rootShortcutTarget = "root.exe";
  d.rootShortcutCaption = "Root";
  d.uninstallKeyValues = {{"HelpLink", 1, "http://x"}};
  d.programsToClose = {{"Cls", "*Title", "Program", 2, 3}};
  d.languages.languages = {"English"};
  d.languages.strings = {{"s0"}, {"s1"}};

  String written, error;
  ASSERT_TRUE(writeSetupData(d, written, error)) << error;
  // Compares byte for byte. This ties the writer to the independent layout, which a round trip
  // alone cannot do: a writer and a reader with the same two fields swapped would pass that.
  EXPECT_EQ(written, rawStream(raw));
}

// ------------------------------------------------------------------------
// Every bound, on both sides of it.
TEST(SetupStream, BoundsAndTheirCodes) {
  // `damage` is a plain function pointer, so the lambdas in the table cannot capture anything and
  // work on the Raw they are given.
  struct Case {
    const char* name;
    void (*damage)(Raw&);
    int code;
  };
  // Most bounds appear as a pair, the last accepted value and the first refused one. The deletions
  // take 1,001 entries where the programs to close take 1,000. A firewall entry needs exactly
  // three semicolons, so ";;;" passes as four empty fields. LF CR counts as one line end and a
  // final line end is allowed, but an empty line in between is refused. Without their terminator
  // the deletions swallow the rest of the stream until their own bound stops them.
  const Case cases[] = {
      {"status pause 9,999", [](Raw& r) { r.statusPause = 9999; }, 0},
      {"status pause 10,000", [](Raw& r) { r.statusPause = 10000; }, 19},
      {"picture size 0", [](Raw& r) { r.pictureSize = 0; }, 0},
      {"picture size 100", [](Raw& r) { r.pictureSize = 100; }, 0},
      {"picture size 101", [](Raw& r) { r.pictureSize = 101; }, 39},
      {"picture size -1", [](Raw& r) { r.pictureSize = -1; }, 39},
      {"licence count 0", [](Raw& r) { r.licenceCount = 0; }, 0},
      {"licence count 20", [](Raw& r) { r.licenceCount = 20; }, 0},
      {"licence count 21", [](Raw& r) { r.licenceCount = 21; }, 24},
      {"licence count -1", [](Raw& r) { r.licenceCount = -1; }, 24},
      {"read-me count 20", [](Raw& r) { r.readmeCount = 20; }, 0},
      {"read-me count 21", [](Raw& r) { r.readmeCount = 21; }, 26},
      {"read-me count -1", [](Raw& r) { r.readmeCount = -1; }, 26},
      {"deletions 1,001", [](Raw& r) { r.deletions = 1001; }, 0},
      {"deletions 1,002", [](Raw& r) { r.deletions = 1002; }, 38},
      {"associations 1,000", [](Raw& r) { r.associationCount = 1000; }, 0},
      {"associations 1,001", [](Raw& r) { r.associationCount = 1001; }, 36},
      {"associations -1", [](Raw& r) { r.associationCount = -1; }, 36},
      {"shortcuts 1,000", [](Raw& r) { r.shortcutCount = 1000; }, 0},
      {"shortcuts 1,001", [](Raw& r) { r.shortcutCount = 1001; }, 48},
      {"shortcuts -1", [](Raw& r) { r.shortcutCount = -1; }, 48},
      {"uninstall values 1,000", [](Raw& r) { r.uninstallValueCount = 1000; }, 0},
      {"uninstall values 1,001", [](Raw& r) { r.uninstallValueCount = 1001; }, 37},
      {"uninstall values -1", [](Raw& r) { r.uninstallValueCount = -1; }, 37},
      {"programs 1,000", [](Raw& r) { r.programs = 1000; }, 0},
      {"programs 1,001", [](Raw& r) { r.programs = 1001; }, 41},
      {"languages 0", [](Raw& r) { r.languageCount = 0; r.languageNames = {}; }, 30},
      {"languages 200", [](Raw& r) { r.languageCount = 200; r.languageNames.assign(200, "L"); }, 0},
      {"languages 201", [](Raw& r) { r.languageCount = 201; r.languageNames.assign(201, "L"); }, 30},
      {"strings 0", [](Raw& r) { r.stringCount = 0; }, 31},
      {"strings -1", [](Raw& r) { r.stringCount = -1; }, 31},
      {"strings 10,000", [](Raw& r) { r.stringCount = 10000; }, 0},
      {"strings 10,001", [](Raw& r) { r.stringCount = 10001; }, 31},
      {"languages and strings both wrong", [](Raw& r) { r.languageCount = 0; r.languageNames = {}; r.stringCount = 0; }, 30},
      {"end mark", [](Raw& r) { r.endMark = 0xD3E82B96; }, 32},
      {"firewall: no entries", [](Raw& r) { r.firewall = ""; }, 0},
      {"firewall: LF, CR, LF CR and a final line end",
       [](Raw& r) { r.firewall = "1;a;1;0\n2;b;1;0\r3;c;2;0\n\r4;d;3;1\r\n"; }, 0},
      {"firewall: empty fields still count", [](Raw& r) { r.firewall = ";;;"; }, 0},
      {"firewall: three fields", [](Raw& r) { r.firewall = "8080;Web;1"; }, 90},
      {"firewall: five fields", [](Raw& r) { r.firewall = "8080;Web;1;0;x"; }, 90},
      {"firewall: a bad second line", [](Raw& r) { r.firewall = "8080;Web;1;0\r\nw.exe;Widget"; }, 90},
      {"firewall: an empty line between entries", [](Raw& r) { r.firewall = "1;a;1;0\r\n\r\n2;b;1;0"; }, 90},
      {"deletions never terminated", [](Raw& r) { r.deletionsTerminated = false; r.programs = 0; r.programsTerminated = false; }, 38},
  };
  for (const Case& c : cases) {
    // Each case starts from undamaged values, so exactly one bound is broken unless the case says
    // otherwise.
    Raw raw;
    c.damage(raw);
    EXPECT_EQ(codeOf(raw), c.code) << c.name;
  }
}

TEST(SetupStream, ChecksumIsCheckedAfterTheBackgroundWindow) {
  const String bytes = rawStream(Raw());
  SetupState state;
  SetupReadHooks hooks;
  hooks.system = windows10();
  // One above the right checksum. readSetupData is called directly below because readBytes would
  // replace this key with the right one.
  hooks.key = checksum(bytes) + 1;
  bool windowCreated = false;
  hooks.createBackgroundWindow = [&] { windowCreated = true; };
  MemoryStream stream(bytes);
  // The order matters: the window hook runs first and the checksum is compared after it, so the
  // hook has been called even though the reading ends with code 25.
  EXPECT_EQ(readSetupData(stream, state, hooks), 25);
  EXPECT_TRUE(windowCreated);
  // Nothing after field 7 was read.
  EXPECT_EQ(state.setup.publisher, "");
}

TEST(SetupStream, BackgroundWindowSeesTheFirstFieldsOnly) {
  Raw raw;
  raw.statusPause = 1234;
  String taskbarAtCall;
  // Starts at 1 because the value expected in the hook is 0; otherwise a hook that stored nothing
  // would look right.
  uint16_t pauseAtCall = 1;
  int calls = 0;
  SetupState state;
  SetupReadHooks hooks;
  hooks.system = windows10();
  // The hook looks at the state while the reading is still going on. The taskbar text, field 4, is
  // there already, but the pause, field 8, still has its default of 0.
  hooks.createBackgroundWindow = [&] {
    ++calls;
    taskbarAtCall = state.setup.appearance.taskbarText;
    pauseAtCall = state.setup.statusPause;
  };
  ASSERT_EQ(readBytes(rawStream(raw), state, hooks), 0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(taskbarAtCall, "Task");
  EXPECT_EQ(pauseAtCall, 0);
  EXPECT_EQ(state.setup.statusPause, 1234);

  // The same hooks are used again, and the lambda still refers to the first state. That does not
  // matter, as bit 29 keeps it from being called and the count stays at 1.
  raw.flags = 1ull << 29;  // no background window
  SetupState noWindow;
  ASSERT_EQ(readBytes(rawStream(raw), noWindow, hooks), 0);
  EXPECT_EQ(calls, 1);
}

TEST(SetupStream, Wow64SwitchOnlyForSixtyFourBitProducts) {
  int calls = 0;
  String descriptionAtCall;
  bool answer = true;
  SetupReadHooks hooks;
  hooks.system = windows10();
  // Returns whatever `answer` holds at the time of the call, so changing the variable later is
  // enough to make the same hook fail.
  hooks.disableWow64Redirection = [&] {
    ++calls;
    return answer;
  };
  Raw raw;
  // Left empty so that the reader has to fill in the product name. That default shows below how
  // far the reading had come when the hook failed.
  raw.description = "";
  SetupState plain;
  ASSERT_EQ(readBytes(rawStream(raw), plain, hooks), 0);
  EXPECT_EQ(calls, 0);

  // Bit 48 is what makes the reader call the hook; without it the count above stayed at 0.
  raw.flags = 1ull << 48;
  SetupState product64;
  ASSERT_EQ(readBytes(rawStream(raw), product64, hooks), 0);
  EXPECT_EQ(calls, 1);

  answer = false;
  SetupState failed;
  EXPECT_EQ(readBytes(rawStream(raw), failed, hooks), kWow64RedirectionFailed);
  // It stopped right after the description got its default.
  EXPECT_EQ(failed.setup.productDescription, "Prod");
  // The shared folder is field 15, the next text after the description. It is still empty, though
  // the stream has "Shared" there.
  EXPECT_EQ(failed.setup.sharedFolder, "");
}

TEST(SetupStream, ButtonPicturesNeedANewerSystem) {
  struct Case {
    uint32_t platform, major, minor;
    uint8_t productType;
    bool kept;
  };
  // Version 6 and later keep the option. Version 5.2 keeps it with product type 3 and loses it
  // with type 1; older versions and the 9x platform lose it.
  const Case cases[] = {
      {kPlatformNt, 6, 0, 1, true},   {kPlatformNt, 10, 0, 1, true}, {kPlatformNt, 5, 2, 3, true},
      {kPlatformNt, 5, 2, 1, false},  {kPlatformNt, 5, 1, 1, false}, {kPlatformNt, 4, 0, 1, false},
      {kPlatformWindows9x, 4, 10, 0, false},
  };
  for (const Case& c : cases) {
    Raw raw;
    // With all bits set, the single one that gets cleared stands out: 0xFFFFFFFF becomes
    // 0xFFFFFBFF, which is bit 10, and the other 31 must stay.
    raw.options = 0xFFFFFFFF;
    SetupReadHooks hooks;
    hooks.system.platformId = c.platform;
    hooks.system.major = c.major;
    hooks.system.minor = c.minor;
    hooks.system.productType = c.productType;
    SetupState state;
    ASSERT_EQ(readBytes(rawStream(raw), state, hooks), 0);
    EXPECT_EQ(state.setupOptions, c.kept ? 0xFFFFFFFFu : 0xFFFFFBFFu) << c.major << "." << c.minor;
    EXPECT_EQ(state.setup.setupOptions, 0xFFFFFFFFu);  // the record keeps what was stored
  }
}

TEST(SetupStream, AutomaticModeChoice) {
  struct Case {
    bool commandLine;
    uint8_t choice;
    bool result;
  };
  // A stored choice of 1 switches automatic mode on and 2 switches it off, whatever the command
  // line said. With 0, and also with other values such as 3 or 255, the command line's setting
  // remains.
  const Case cases[] = {{false, 0, false}, {true, 0, true},  {false, 1, true}, {true, 1, true},
                        {true, 2, false},  {false, 2, false}, {true, 3, true},  {false, 255, false}};
  for (const Case& c : cases) {
    Raw raw;
    raw.automaticChoice = c.choice;
    SetupState state;
    // Set before the reading, as the command line would do; the reader then keeps or replaces it.
    state.automaticMode = c.commandLine;
    ASSERT_EQ(readRaw(raw, state), 0);
    EXPECT_EQ(state.automaticMode, c.result) << int(c.choice) << " " << c.commandLine;
  }
}

TEST(SetupStream, DerivedAppearance) {
  Raw raw;
  raw.flags = 1ull << 40;
  // Equal colours at top and bottom make the background mono. Below they differ by 1 in the lowest
  // byte, which is enough to end that.
  raw.topColour = raw.bottomColour = 0x808080;
  SetupState state;
  ASSERT_EQ(readRaw(raw, state), 0);
  EXPECT_TRUE(state.setup.appearance.maximize);
  EXPECT_TRUE(state.setup.appearance.mono);

  raw.flags = 0;
  raw.bottomColour = 0x808081;
  SetupState other;
  // Set to true in advance to show that the reader assigns the value from bit 40 in both
  // directions and does not merely switch it on.
  other.setup.appearance.maximize = true;
  ASSERT_EQ(readRaw(raw, other), 0);
  EXPECT_FALSE(other.setup.appearance.maximize);
  EXPECT_FALSE(other.setup.appearance.mono);
}

TEST(SetupStream, ProductNameFromTheCommandLineWins) {
  Raw raw;
  // The emptied texts are the ones for which the reader makes up a value from the product name or
  // the publisher, so each shows which name was used.
  raw.description = "";
  raw.defaultFolder = "";
  raw.uninstallKeyName = "";
  raw.sharedFolder = "";
  raw.startMenuFolder = "";
  SetupState state;
  // A name that is already in the state before the reading takes precedence over the one in the
  // stream.
  state.productName = "Cmd";
  ASSERT_EQ(readRaw(raw, state), 0);
  EXPECT_EQ(state.productName, "Cmd");
  EXPECT_EQ(state.setup.productName, "Prod");  // read and kept, not used
  EXPECT_EQ(state.setup.productDescription, "Cmd");
  EXPECT_EQ(state.setup.defaultInstallationFolder, "Cmd");
  EXPECT_EQ(state.setup.uninstallKeyName, "Cmd");
  // The shared folder defaults to the publisher, so the name from the command line does not appear
  // here. The start menu folder joins both: "Acme", a backslash and "Cmd".
  EXPECT_EQ(state.setup.sharedFolder, "Acme");
  EXPECT_EQ(state.setup.startMenuFolder, "Acme\\Cmd");
}

TEST(SetupStream, FolderDefaults) {
  struct Case {
    const char* publisher;
    const char* shared;
    const char* startMenu;
  };
  // The last row shows that the two defaults test the publisher differently. For the shared folder
  // a publisher of blanks counts as empty, and "Prod" is used. For the start menu folder it counts
  // as present, and the blanks end up in front of the backslash.
  const Case cases[] = {{"Acme", "Acme", "Acme\\Prod"}, {"", "Prod", "Prod"}, {"  \t", "Prod", "  \t\\Prod"}};
  for (const Case& c : cases) {
    Raw raw;
    raw.publisher = c.publisher;
    raw.sharedFolder = "";
    raw.startMenuFolder = "";
    SetupState state;
    ASSERT_EQ(readRaw(raw, state), 0);
    EXPECT_EQ(state.setup.sharedFolder, c.shared) << "publisher '" << c.publisher << "'";
    EXPECT_EQ(state.setup.startMenuFolder, c.startMenu) << "publisher '" << c.publisher << "'";
  }
}

TEST(SetupStream, DefaultFolderGetsTheWindowsFolderAndTheResolverRunsInOrder) {
  std::vector<std::pair<SetupFolder, bool>> calls;
  SetupState state;
  SetupReadHooks hooks;
  hooks.system = windows10();
  // The hook changes the state in the middle of the reading. The "!" it adds stands at the end of
  // the result, so the folder had been stored, with its markers replaced, before the hook ran.
  hooks.resolveFolder = [&](SetupFolder f, bool defaulted) {
    calls.push_back({f, defaulted});
    if (f == SetupFolder::DefaultInstallation) state.setup.defaultInstallationFolder += "!";
  };
  Raw raw;
  // Two markers in different case: both are replaced, so the search ignores case and does not stop
  // at the first one.
  raw.defaultFolder = "<OS>\\Tools;<os>";
  raw.sharedFolder = "";
  state.windowsFolder = "C:\\Win<os>";  // not replaced again
  ASSERT_EQ(readBytes(rawStream(raw), state, hooks), 0);
  EXPECT_EQ(state.setup.defaultInstallationFolder, "C:\\Win<os>\\Tools;C:\\Win<os>!");
  // The order of the calls is the order of the fields. The second value is true only for the
  // shared folder, whose text was empty and so got a default.
  const std::vector<std::pair<SetupFolder, bool>> expected = {
      {SetupFolder::Shared, true}, {SetupFolder::StartMenu, false}, {SetupFolder::DefaultInstallation, false}};
  EXPECT_EQ(calls, expected);
}

TEST(SetupStream, OptionalFieldsFollowTheirFlags) {
  // Field 53 is there only with flags bit 2, field 39 only with bit 16.
  Raw raw;
  // Each flag is set without the other, so that one optional field cannot hide a mistake with the
  // other.
  raw.flags = 1ull << 2;
  SetupState with;
  ASSERT_EQ(readRaw(raw, with), 0);
  EXPECT_EQ(with.setup.uninstallerIcon, "ICO");
  // The deletions come right after the icon. Finding exactly one shows that the reader continued
  // at the right byte.
  EXPECT_EQ(with.setup.conditionalDeletions.size(), 1u);

  raw.flags = 1ull << 16;
  SetupState addOn;
  ASSERT_EQ(readRaw(raw, addOn), 0);
  EXPECT_EQ(addOn.setup.masterProductName, "Master");
  EXPECT_EQ(addOn.setup.masterDisplayName, "Master Display");

  // The writer leaves out what the flags say is absent.
  SetupData d = fullRecord();
  // The record still holds an icon and master names. With the flags at 0 they must not reach the
  // stream, where the reader would take them for the next fields.
  d.setupFlags = 0;
  String bytes, error;
  ASSERT_TRUE(writeSetupData(d, bytes, error)) << error;
  SetupState back;
  // The values are the key, which readBytes replaces, the system and three empty hooks, so the
  // reader has to work without any hook.
  ASSERT_EQ(readBytes(bytes, back, SetupReadHooks{0, windows10(), {}, {}, {}}), 0);
  EXPECT_EQ(back.setup.uninstallerIcon, "");
  EXPECT_EQ(back.setup.masterProductName, "");
  // This list lies behind both optional fields, so it comes back whole only if they were left out
  // cleanly.
  EXPECT_EQ(back.setup.programsToClose, d.programsToClose);
}

TEST(SetupStream, PictureAndCopyrightAreConditional) {
  Raw raw;
  raw.pictureLength = 0;
  raw.copyrightPosition = 0;
  SetupState state;
  ASSERT_EQ(readRaw(raw, state), 0);
  EXPECT_EQ(state.setup.appearance.backgroundPicture, "");
  // The stream has no index when there is no picture, so the value stays at -1, which no
  // transparent colour uses here.
  EXPECT_EQ(state.setup.appearance.transparentIndex, -1);
  EXPECT_EQ(state.setup.appearance.copyrightText, "");

  // A negative length is not an error: it is treated like 0, and no byte is taken for the picture
  // or its index.
  raw.pictureLength = -5;
  SetupState negative;
  ASSERT_EQ(readRaw(raw, negative), 0);
  EXPECT_EQ(negative.setup.appearance.backgroundPicture, "");

  raw.pictureLength = 2;
  raw.copyrightPosition = 1;
  SetupState both;
  ASSERT_EQ(readRaw(raw, both), 0);
  EXPECT_EQ(both.setup.appearance.backgroundPicture, "BB");
  EXPECT_EQ(both.setup.appearance.transparentIndex, 5);
  EXPECT_EQ(both.setup.appearance.copyrightText, "(c)");
  EXPECT_EQ(both.setup.appearance.copyrightFont, "CFont");
}

TEST(SetupStream, HugePictureLengthReadsOnlyWhatIsThere) {
  // A picture length far beyond the stream must not allocate that much; the
  // stream then ends, and the conditional deletions never see their end.
  Raw raw;
  raw.pictureLength = 0;
  String bytes = rawStream(raw);
  // The title font and the two colours 1 and 2, as they stand in the stream right before the
  // picture length. Searching for all of them together finds the place without counting bytes.
  const String marker = String("Font\0", 5) + String("\1\0\0\0\2\0\0\0", 8);
  const size_t at = bytes.find(marker);
  ASSERT_NE(at, String::npos);
  const size_t lengthAt = at + marker.size();
  const uint32_t huge = 0x7FFFFFF0;
  // Overwrites the four bytes of the length in place, lowest byte first, so the size of the stream
  // stays the same.
  for (int i = 0; i < 4; ++i) bytes[lengthAt + i] = static_cast<char>(huge >> (8 * i));
  SetupState state;
  EXPECT_EQ(readBytes(bytes, state, SetupReadHooks{0, windows10(), {}, {}, {}}), 38);
  // The picture gets all that follows the four length bytes. Later fields then read as 0 or empty,
  // and the first bound this breaks is the one of the deletions.
  EXPECT_EQ(state.setup.appearance.backgroundPicture.size(), bytes.size() - lengthAt - 4);
}

TEST(SetupStream, TerminatorsAreExactAndDistinct) {
  Raw raw;
  raw.deletions = 2;
  // The right letters in the wrong case, so the list has to go on to its real terminator.
  raw.deletionPath = "~~the end~~";
  raw.programs = 2;
  raw.programClass = "~~THE END~~";  // the other list's terminator
  SetupState state;
  ASSERT_EQ(readRaw(raw, state), 0);
  ASSERT_EQ(state.setup.conditionalDeletions.size(), 2u);
  EXPECT_EQ(state.setup.conditionalDeletions[1].path, "~~the end~~");
  // The flags are the last byte of an entry, so the right value here means that the entry was read
  // whole.
  EXPECT_EQ(state.setup.conditionalDeletions[1].flags, 0x0C);
  ASSERT_EQ(state.setup.programsToClose.size(), 2u);
  EXPECT_EQ(state.setup.programsToClose[0].windowClass, "~~THE END~~");
  EXPECT_EQ(state.setup.programsToClose[0].phases, 3);

  raw.deletions = 1;
  // Now each list meets a terminator that is not its own: the deletions get the one of the
  // programs as a path and must keep it as an entry.
  raw.deletionPath = "~~THE~END~~";
  raw.programs = 0;
  SetupState swapped;
  ASSERT_EQ(readRaw(raw, swapped), 0);
  ASSERT_EQ(swapped.setup.conditionalDeletions.size(), 1u);
  EXPECT_EQ(swapped.setup.conditionalDeletions[0].path, "~~THE~END~~");
  EXPECT_TRUE(swapped.setup.programsToClose.empty());
}

TEST(SetupStream, ReadSideEffectsOnLists) {
  Raw raw;
  // Both markers are replaced whatever their case: <PRODUCT> by the product name and <os> by the
  // Windows folder of the state.
  raw.pageHeader = "Install <PRODUCT> on <os>";
  SetupState state;
  state.windowsFolder = "C:\\Windows";
  ASSERT_EQ(readRaw(raw, state), 0);
  EXPECT_EQ(state.setup.pageHeaderText, "Install Prod on C:\\Windows");
  ASSERT_EQ(state.setup.shortcuts.size(), 1u);
  // True although the stream has no byte for it: the reader sets it for the shortcuts it reads.
  EXPECT_TRUE(state.setup.shortcuts[0].expandTarget);
  EXPECT_EQ(state.setup.shortcuts[0].showMode, 2);
  EXPECT_EQ(state.setup.uninstallerTime, (DateTime{2024, 5, 6, 7, 8, 9}));
  // The last of the twenty bytes, written with its own index. An earlier slip by one byte would
  // change it.
  EXPECT_EQ(state.setup.reserved[19], 19);
  // The last of the nine numbers of field 52, 100 + 8.
  EXPECT_EQ(state.setup.pageStyles.summary, 108);
  // The first index is the code and the second the language, so this is code 1 in the only
  // language.
  EXPECT_EQ(state.setup.languages.strings[1][0], "s1");
}

TEST(SetupStream, ShortStreamsNeverPass) {
  // Every proper prefix of a valid stream fails, with the code of the first
  // bound that the missing bytes break: past the end numbers read 0 and texts
  // empty (the checksum is made to match so that the reading goes on past
  // field 7). A terminator without its own 0 byte still reads whole.
  Raw raw;
  // Without entries the terminators alone decide where the two lists end, which keeps the ranges
  // below simple.
  raw.deletions = 0;
  raw.programs = 0;
  const String bytes = rawStream(raw);
  // Eleven characters and the closing zero make 12, so this is the offset of the first byte after
  // the terminator.
  const size_t deletionsEnd = bytes.find(String("~~THE END~~\0", 12)) + 12;
  const size_t programsEnd = bytes.find(String("~~THE~END~~\0", 12)) + 12;  // the language count follows
  struct Range {
    size_t end;  // the prefixes shorter than this, and at least as long as the row before
    int code;
    const char* what;
  };
  // The rows follow each other without gaps. A prefix that lacks only the terminator's zero
  // belongs to the next row, hence the -1. The language count is one byte, so its range ends at
  // programsEnd + 1. Once the first byte of the string count is there it already reads as 2, so
  // from then on only the end mark fails.
  const Range ranges[] = {
      {deletionsEnd - 1, Corrupt::DeletionCount, "empty deletions without end"},
      {programsEnd - 1, Corrupt::ProgramsToCloseCount, "empty programs to close without end"},
      {programsEnd + 1, Corrupt::LanguageCount, "no language count"},
      {programsEnd + 2, Corrupt::StringCount, "no string count"},
      {bytes.size(), Corrupt::EndMark, "no end mark"},
  };
  // Declared outside both loops so that each range continues where the one before ended.
  size_t n = 0;
  for (const Range& range : ranges) {
    for (; n < range.end; ++n) {
      SetupState state;
      EXPECT_EQ(readBytes(bytes.substr(0, n), state, SetupReadHooks{0, windows10(), {}, {}, {}}), range.code)
          << n << " of " << bytes.size() << " bytes: " << range.what;
    }
  }
  // Shows that the ranges together covered the prefixes from length 0 up to one byte short of the
  // whole stream.
  EXPECT_EQ(n, bytes.size());
}

TEST(SetupStream, ShortStreamsEndInTheFirstBoundThatCannotHold) {
  Raw raw;
  raw.deletions = 0;
  raw.programs = 0;
  const String bytes = rawStream(raw);
  const size_t deletionsEnd = bytes.find(String("~~THE END~~\0", 12)) + 12;
  const size_t programsEnd = bytes.find(String("~~THE~END~~\0", 12)) + 12;
  struct Case {
    size_t length;
    int code;
  };
  // Each length stops exactly in front of a field: the deletions' terminator, the first program,
  // the language count and the end mark. Expected is the code of the bound that this field would
  // have satisfied.
  const Case cases[] = {{deletionsEnd - 12, 38}, {deletionsEnd, 41}, {programsEnd, 30}, {bytes.size() - 4, 32}};
  for (const Case& c : cases) {
    SetupState state;
    EXPECT_EQ(readBytes(bytes.substr(0, c.length), state, SetupReadHooks{0, windows10(), {}, {}, {}}), c.code)
        << c.length;
  }
}

TEST(SetupStream, WriterRefusesWhatCannotBeReadBack) {
  struct Case {
    const char* name;
    void (*change)(SetupData&);
  };
  // The limits are the ones the reader applies. The other cases would write bytes that read back
  // as something else: a zero ends a text early, a terminator used as a path or class ends its
  // list early, and 256 does not fit the single byte of the kind. A row with more texts than
  // languages would shift what follows, as the stream has no count for each row.
  const Case cases[] = {
      {"status pause 10,000", [](SetupData& d) { d.statusPause = 10000; }},
      {"picture size 101", [](SetupData& d) { d.appearance.pictureSize = 101; }},
      {"21 licence texts", [](SetupData& d) { d.licenceTexts.assign(21, "x"); }},
      {"21 read-me texts", [](SetupData& d) { d.readmeTexts.assign(21, "x"); }},
      {"1,001 associations", [](SetupData& d) { d.fileAssociations.resize(1001); }},
      {"1,001 shortcuts", [](SetupData& d) { d.shortcuts.resize(1001); }},
      {"1,001 uninstall values", [](SetupData& d) { d.uninstallKeyValues.resize(1001); }},
      {"1,002 deletions", [](SetupData& d) { d.conditionalDeletions.resize(1002); }},
      {"1,001 programs", [](SetupData& d) { d.programsToClose.resize(1001); }},
      {"firewall entry of two fields", [](SetupData& d) { d.firewallExceptions = "8080;Web"; }},
      {"0 byte in a text", [](SetupData& d) { d.publisher = String("A\0B", 3); }},
      {"0 byte in a list text", [](SetupData& d) { d.shortcuts[0].arguments = String("\0", 1); }},
      {"deletion path is the terminator", [](SetupData& d) { d.conditionalDeletions[0].path = "~~THE END~~"; }},
      {"window class is the terminator", [](SetupData& d) { d.programsToClose[1].windowClass = "~~THE~END~~"; }},
      {"deletion kind above a byte", [](SetupData& d) { d.conditionalDeletions[0].kind = 256; }},
      {"no language", [](SetupData& d) { d.languages.languages.clear(); }},
      {"no strings", [](SetupData& d) { d.languages.strings.clear(); }},
      {"more texts than languages", [](SetupData& d) { d.languages.strings[0].push_back("x"); }},
  };
  for (const Case& c : cases) {
    // The full record is writable as it stands, so a refusal can only come from the one change
    // made to it.
    SetupData d = fullRecord();
    c.change(d);
    // Given a value beforehand to show that a refused record leaves the output as it was, with no
    // half-written stream in it.
    String out = "untouched", error;
    EXPECT_FALSE(writeSetupData(d, out, error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
    EXPECT_EQ(out, "untouched") << c.name;
  }
}

TEST(SetupStream, BuiltInEnglishTableIsWritable) {
  SetupData d = fullRecord();
  // Swaps the two short rows of the record for the whole built-in table, which has to pass the
  // same checks on counts and texts.
  d.languages = englishLanguageTable();
  String bytes, error;
  ASSERT_TRUE(writeSetupData(d, bytes, error)) << error;
  SetupState state;
  ASSERT_EQ(readBytes(bytes, state, SetupReadHooks{0, windows10(), {}, {}, {}}), 0);
  EXPECT_EQ(state.setup.languages.strings.size(), static_cast<size_t>(kEnglishStringCount));
  // The product name in the expected text is the one from fullRecord, so the text was looked up by
  // its code and the name filled in.
  EXPECT_EQ(languageString(state, TextCode::CompletionMessage), "Widget has been installed.");
}

TEST(SetupStream, DecodeOfADamagedBlockLeavesItAlone) {
  uint32_t key = 0;
  String block = encodeSetupBlock("some setup data", 1, key);
  // Changes some bits of the first byte, so what comes out no longer matches the key.
  block[0] ^= 0x55;
  const String before = block;
  EXPECT_FALSE(decodeSetupBlock(block, key));
  // Decoding works in place, but the caller's bytes may change only when it succeeds.
  EXPECT_EQ(block, before);
}

}  // namespace
}  // namespace palisade
