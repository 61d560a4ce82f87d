// Uninstall registration under Wine: the product's entry under the Uninstall
// key compared value by value (type and bytes), a reinstallation over an
// existing entry, the extra values and the install-location value, the
// failure texts, the uninstaller file in both forms (the runtime without its
// payload, with and without a new icon, and a byte copy of the installer,
// also when the old uninstaller is in use) and the restart marker.
#include <windows.h>

#include <gtest/gtest.h>

#include "common/acme_product.h"
#include "engine/stages.h"
#include "engine/uninstall_registration.h"
#include "lib/date_format.h"
#include "lib/file.h"
#include "lib/handle.h"
#include "payload/payload_header.h"
#include "payload/pe_image.h"
#include "reboot/pending.h"
#include "state/install_state.h"
#include "win/deferred_deletion_guard.h"
#include "win/reboot_support.h"
#include "win/registry_guard.h"
#include "win/registry_script_support.h"
#include "win/scratch_folder.h"
#include "win/support/process.h"

namespace palisade {
namespace {

using namespace registrytest;
using testsupport::ScratchFolder;

// Hands an InstallState to writeUninstallEntry, writeUninstaller or writeRestartMarker, then reads
// back the registry, the files and the texts the state gathered. Tests start from fullProduct and
// alter single fields; errors are read from failureSummary and remarks from stageLog. The
// uninstaller tests build an installer with installerBytes, then either cut its payload off with
// cutImage or attach it through openOwnFile, whose File has to stay open during the call. The
// tests that queue work for a restart create their guard objects before anything reaches the
// system's shared pending list.
String entryPath(const String& keyName) { return uninstallKeyPath(keyName); }

// The shared product with the sizes that the entry's estimated size adds up;
// the uninstall key name is unique to the test run.
InstallState fullProduct(const String& keyName, const String& folder) {
  InstallState state = testproduct::acmeProduct(keyName, folder);
  // 3 x 64 KiB of files (whole clusters on any drive), a 10 KiB uninstaller
  // and 1 KiB extra: 203 KiB.
  state.fileSizes = {65536, 131072};
  // With the 192 KiB of files above, the sum is 192 + 10 + 1 = 203, the number the EstimatedSize
  // row expects. Changing any of these sizes means changing that row too.
  state.uninstallerSize = 10240;
  state.setup.extraSpace = 1024;
  return state;
}

// Gives the four bytes of a REG_DWORD as the registry stores them, lowest byte first: dword(203)
// is CB 00 00 00. The last byte needs no mask because shifting an unsigned 32-bit value right by
// 24 leaves only eight bits.
String dword(uint32_t value) {
  return bytes({int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF), int(value >> 24)});
}

// Writes one full entry and compares it in three steps: a table for the fixed values, a separate
// check for the date, and a count that catches values the table does not know.
TEST(UninstallEntry, EveryValueWithItsTypeAndBytes) {
  ScratchFolder folder;
  const String keyName = uniqueName("entry");
  const String userKey = "Software\\" + uniqueName("entry-extra");
  ScopedKey entry(HKEY_LOCAL_MACHINE, entryPath(keyName));
  ScopedKey extra(HKEY_CURRENT_USER, userKey);
  InstallState state = fullProduct(keyName, folder.path());
  // The numbers are registry types: 1 is REG_SZ, 2 is REG_EXPAND_SZ and 4 is REG_DWORD, so the
  // text "1" of NoModify has to arrive as a four-byte number. A name that begins with a backslash
  // is a whole path whose last part is the value name, and it leads away from the Uninstall key.
  state.setup.uninstallKeyValues = {
      {"HelpLink", 1, "https://acme.example/help"},
      {"Readme", 2, "%InstallDir%\\readme.txt"},
      {"NoModify", 4, "1"},
      {"\\HKCU\\" + userKey + "\\Installed", 1, "%InstallDir%"},
  };
  // The last part of this path is the value name as well: the folder is expected in the value
  // Location of userKey, in addition to InstallLocation in the entry itself.
  state.setup.installLocationRegistryPath = "\\HKCU\\" + userKey + "\\Location";

  // The entry is stamped with the current time to the second, so the clock is read on both sides
  // of the call. If the second changes during the call, the stamp still equals one of the two
  // readings.
  const String before = formatDate("m/d/y h:ii:ssap", localNow());
  writeUninstallEntry(state);
  const String after = formatDate("m/d/y h:ii:ssap", localNow());
  EXPECT_EQ(state.failureSummary, "");

  // The path is quoted because it may contain spaces. Both uninstall commands start with it; the
  // quiet one differs only by the added /a switch.
  const String program = "\"" + folder.path() + "\\uninstall\\uninst.exe\"";
  // Type and bytes are kept apart, so a number stored as text, or an expandable string stored as a
  // plain one, fails even when it would read the same.
  struct Expected {
    const char* name;
    DWORD type;
    String data;
  } expected[] = {
      {"UninstallString", REG_SZ, program + " /u:\"" + keyName + "\""},
      {"QuietUninstallString", REG_SZ, program + " /a /u:\"" + keyName + "\""},
      {"DisplayName", REG_SZ, "Acme Editor"},
      {"InstallSource", REG_SZ, folder.path() + "\\acme-setup.exe"},
      {"DisplayVersion", REG_SZ, "3.25b"},
      {"Publisher", REG_SZ, "Acme Corp"},
      {"VersionMajor", REG_DWORD, dword(3)},
      {"VersionMinor", REG_DWORD, dword(25)},
      {"ProductRegistry", REG_SZ, "Acme\\Editor"},
      {"ProductStartMenu", REG_SZ, "Acme\\Editor"},
      {"SharedPath", REG_SZ, "C:\\Common"},
      {"ProductFonts", REG_SZ, "\"Acme Sans\" \"acmesans.ttf\" "},
      {"ProductFlags", REG_SZ, "-9223372036854743036"},
      {"UninstallBatch1", REG_SZ, "echo one"},
      {"UninstallBatch2", REG_SZ, "echo two"},
      {"SharedFiles", REG_SZ, "\"C:\\Common\\acme.dll \""},
      {"UninstallSubdir", REG_SZ, "uninstall"},
      {"ShortcutMode", REG_DWORD, dword(1)},
      {"NotifyURL", REG_SZ, "https://acme.example/bye"},
      {"EstimatedSize", REG_DWORD, dword(203)},
      {"DisplayTitle", REG_SZ, "Acme Editor 3"},
      {"TitleColor", REG_DWORD, dword(0x00123456)},
      {"TopColor", REG_DWORD, dword(0x00FFEEDD)},
      {"TitleSize", REG_SZ, "1.5"},
      {"CopyrightSize", REG_SZ, "0.75"},
      {"BottomColor", REG_DWORD, dword(0x00ABCDEF)},
      {"MonoColor", REG_DWORD, dword(0)},
      {"TitleShadow", REG_DWORD, dword(2)},
      {"TitlePosition", REG_DWORD, dword(5)},
      {"CopyrightPos", REG_DWORD, dword(6)},
      {"TitleFont", REG_SZ, "Cambria Bold Italic"},
      {"TaskbarText", REG_SZ, "Acme setup"},
      {"CopyrightText", REG_SZ, "(c) Acme"},
      {"CopyrightFont", REG_SZ, "Calibri"},
      {"CopyrightColor", REG_SZ, "FEFDFC"},
      {"BitmapSize", REG_DWORD, dword(80)},
      {"BitmapTPI", REG_DWORD, dword(3)},
      {"StretchMode", REG_DWORD, dword(1)},
      {"HelpLink", REG_SZ, "https://acme.example/help"},
      {"Readme", REG_EXPAND_SZ, folder.path() + "\\readme.txt"},
      {"NoModify", REG_DWORD, dword(1)},
      {"InstallLocation", REG_SZ, folder.path()},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name);
    const RawValue raw = readRaw(HKEY_LOCAL_MACHINE, entry.path(), e.name);
    // A value that cannot be read ends the test here, because its type and bytes would mean
    // nothing; the trace names the row.
    ASSERT_EQ(raw.result, ERROR_SUCCESS);
    EXPECT_EQ(raw.type, e.type);
    EXPECT_EQ(raw.bytes, e.data);
  }
  // InstallDate is the one value outside the table, since its text depends on the time of the run.
  const RawValue date = readRaw(HKEY_LOCAL_MACHINE, entry.path(), "InstallDate");
  EXPECT_EQ(date.type, DWORD(REG_SZ));
  EXPECT_TRUE(date.bytes == before || date.bytes == after) << date.bytes << " not " << before;

  // Nothing else is in the key.
  HKEY key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, entry.path().c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD valueCount = 0;
  RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &valueCount, nullptr, nullptr, nullptr,
                   nullptr);
  RegCloseKey(key);
  // The table has 42 rows and InstallDate is the extra one, so the key must hold exactly 43
  // values. A new value in the entry needs a new row, or this count fails.
  EXPECT_EQ(valueCount, std::size(expected) + 1);

  // The extra value with a key path and the install location went to their keys.
  EXPECT_EQ(readText(HKEY_CURRENT_USER, userKey, "Installed"), folder.path());
  EXPECT_EQ(readText(HKEY_CURRENT_USER, userKey, "Location"), folder.path());
  // Finding "Installed" here would mean that the path in its name was ignored and the value was
  // written into the entry.
  EXPECT_EQ(readText(HKEY_LOCAL_MACHINE, entry.path(), "Installed"), "<missing>");
}

// Writes the same entry twice with different states. A field that became empty has to delete its
// old value, because an uninstaller reading the entry would otherwise act on data of the earlier
// installation.
TEST(UninstallEntry, ReinstallationRemovesEmptiedValuesAndKeepsForeignOnes) {
  ScratchFolder folder;
  const String keyName = uniqueName("again");
  ScopedKey entry(HKEY_LOCAL_MACHINE, entryPath(keyName));
  InstallState first = fullProduct(keyName, folder.path());
  writeUninstallEntry(first);
  ASSERT_EQ(first.failureSummary, "");
  // Comments is not among the values of the entry, so it plays the part of something another
  // program added. It must survive, which rules out clearing the whole key before writing.
  ASSERT_TRUE(writeText(HKEY_LOCAL_MACHINE, entry.path(), "Comments", "kept"));

  InstallState second = fullProduct(keyName, folder.path());
  SetupData& s = second.setup;
  // The text has no dot, so DisplayVersion changes to "4" while VersionMajor keeps the 3 that came
  // from "3.25b".
  s.productVersion = "4";
  s.publisher.clear();
  s.productRegistryPath.clear();
  s.firstUninstallBatch.clear();
  s.shortcutMode = 0;
  // BottomColor is expected only when it differs from the top colour; making both equal has to
  // remove the value that the first run wrote.
  s.appearance.bottomColour = s.appearance.topColour;
  // MonoColor was written as 0 by the first run, so reading 1 afterwards shows that an existing
  // number is overwritten and not just left alone.
  s.appearance.mono = true;
  s.appearance.backgroundPicture.clear();
  // All three parts of the estimated size have to be zero here; with any one of them left, the sum
  // would not be zero and EstimatedSize would be written again.
  second.fileSizes.clear();
  second.uninstallerSize = 0;
  s.extraSpace = 0;
  writeUninstallEntry(second);
  EXPECT_EQ(second.failureSummary, "");

  EXPECT_EQ(readText(HKEY_LOCAL_MACHINE, entry.path(), "DisplayVersion"), "4");
  for (const char* gone : {"Publisher", "ProductRegistry", "UninstallBatch1", "ShortcutMode", "BottomColor",
                           "BitmapSize", "BitmapTPI", "StretchMode", "EstimatedSize"})
    EXPECT_EQ(readRaw(HKEY_LOCAL_MACHINE, entry.path(), gone).result, ERROR_FILE_NOT_FOUND) << gone;
  // A version without a dot leaves the numbers of the first installation.
  EXPECT_EQ(readRaw(HKEY_LOCAL_MACHINE, entry.path(), "VersionMajor").bytes, dword(3));
  EXPECT_EQ(readRaw(HKEY_LOCAL_MACHINE, entry.path(), "MonoColor").bytes, dword(1));
  EXPECT_EQ(readText(HKEY_LOCAL_MACHINE, entry.path(), "Comments"), "kept");
}

// Each case sits in its own block, so its key guard and its trace end before the next case begins
// and each state starts with an empty summary.
TEST(UninstallEntry, FailureTexts) {
  ScratchFolder folder;
  {
    SCOPED_TRACE("an extra value whose key cannot be opened");
    const String keyName = uniqueName("extra-fails");
    ScopedKey entry(HKEY_LOCAL_MACHINE, entryPath(keyName));
    InstallState state = fullProduct(keyName, folder.path());
    // No root key is called HKXX, so the first value cannot be written. The second one follows it
    // to show that one failure does not stop the values after it.
    state.setup.uninstallKeyValues = {{"\\HKXX\\Software\\Value", 1, "x"}, {"After", 1, "written"}};
    writeUninstallEntry(state);
    const String prefix = "Failed to save data in registry key \"\\HKXX\\Software\\Value\": ";
    // Only the beginning and the closing line feed are compared, because the system's error text
    // in between can differ from machine to machine.
    EXPECT_EQ(state.failureSummary.substr(0, prefix.size()), prefix);
    EXPECT_EQ(state.failureSummary.back(), '\n');
    // The general warning is kept for an entry that could not be saved at all; a single extra
    // value that fails must not bring it up.
    EXPECT_EQ(state.failureSummary.find("Unable to save"), String::npos);
    EXPECT_EQ(readText(HKEY_LOCAL_MACHINE, entry.path(), "After"), "written");
  }
  {
    SCOPED_TRACE("the Uninstall key cannot be created");
    // A key name longer than the registry allows.
    ScopedKey entry(HKEY_LOCAL_MACHINE, entryPath(String(300, 'k')));
    InstallState state = fullProduct(String(300, 'k'), folder.path());
    writeUninstallEntry(state);
    const String unable =
        "Unable to save the uninstall information to the registry.  Uninstall will not work properly.\r\n\r\n";
    // Guards the subtraction below: with a shorter summary the unsigned difference would wrap
    // round and substr would throw instead of reporting a failed check.
    ASSERT_GE(state.failureSummary.size(), unable.size());
    EXPECT_EQ(state.failureSummary.substr(state.failureSummary.size() - unable.size()), unable);
    // The summary has to hold both parts in this order: the system's error first, 14 characters of
    // which are fixed, and the general warning at the very end.
    EXPECT_EQ(state.failureSummary.substr(0, 14), "System error: ");
  }
}

// ---------------------------------------------------------------- the uninstaller file

String runtimeBytes() { return testsupport::readWholeFile(testsupport::runtimePath()); }

// The runtime with a payload section, as the builder makes an installer
// (the payload's parts are filler: only its place in the file matters here).
String installerBytes() {
  PayloadHeader header;
  String payload, installer, error;
  // EXPECT is used because ASSERT can only stand in a function that returns void. After a failure
  // the helper still returns, with the error text in the test's output.
  EXPECT_TRUE(writePayload(header, String(5000, 'S'), String(40000, 'A'), payload, error)) << error;
  EXPECT_TRUE(appendSetupSection(runtimeBytes(), payload, installer, error)) << error;
  return installer;
}

// The uninstaller image that the payload reader makes from `installer`.
String cutImage(const String& installer) {
  // Works as the reader of an installer does: find the payload first, then ask for an image with
  // the payload cut off at that location. The tests use the result both as input and as the bytes
  // expected on disk.
  MemorySource source(installer);
  PayloadLocation location;
  EXPECT_EQ(locatePayload(source, location).outcome, PayloadSearch::Found);
  UninstallerImageInput input;
  input.cutPayload = true;
  UninstallerImage image;
  EXPECT_EQ(buildUninstallerImage(source, location, input, image), 0);
  return image.image;
}

// Runs `program` plainly and returns the text of the message box it shows.
std::string plainRunMessage(const String& program) {
  // Every failure comes back as text in angle brackets, which cannot contain the expected message,
  // so the caller's search fails without a separate error path.
  testsupport::Process process;
  const std::wstring path = testsupport::widenAscii(program);
  if (!process.start(path, L"\"" + path + L"\"")) return "<not started: " + process.error() + ">";
  HWND box = testsupport::waitForDialog(process.id(), 20000);
  if (!box) return "<no message box>";
  std::string text = testsupport::messageBoxText(box);
  // The box has to be closed and the process awaited before returning, because a running program
  // keeps its file in use and the scratch folder could not be removed.
  testsupport::pressButton(box, IDOK);
  process.wait(20000);
  return text;
}

// The callers search for this sentence inside the box's text and do not compare the whole text.
// Seeing it proves that the written file starts as a program.
const char* const kNoPayload = "There is no installation data present.";

// A 16 x 16 icon of 32 bits per pixel, all one colour.
String iconFile() {
  String image = bytes({40, 0, 0, 0, 16, 0, 0, 0, 32, 0, 0, 0, 1, 0, 32, 0});
  image += String(24, '\0');
  for (int i = 0; i < 256; ++i) image += bytes({0x20, 0x80, 0xE0, 0xFF});
  image += String(64, '\0');
  // The image is 16 + 24 + 256 * 4 + 64 = 1128 bytes. In front of it go 14 bytes, this size and
  // the offset, each of the last two being 4 bytes, which makes the offset 14 + 4 + 4 = 22.
  const uint32_t size = uint32_t(image.size());
  String ico = bytes({0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0});
  ico += dword(size) + dword(22);
  return ico + image;
}

// The bytes of a resource of `file`; "<missing>" when it has none.
String resourceBytes(const String& file, LPCWSTR type, int id) {
  // Loading as a data file maps the program without running any of its code, which is enough to
  // read resources.
  const OwnedModule module(LoadLibraryExW(testsupport::widenAscii(file).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  if (!module) return "<not loaded>";
  String data = "<missing>";
  // The lookup asks for language 1033, US English, so an icon stored under another language is not
  // what this is meant to find.
  if (HRSRC found = FindResourceExW(module.get(), type, MAKEINTRESOURCEW(id), 1033)) {
    const void* bytes = LockResource(LoadResource(module.get(), found));
    // The bytes are copied out here because the pointer from LockResource leads into the module,
    // which is unloaded when the function returns.
    data.assign(static_cast<const char*>(bytes), SizeofResource(module.get(), found));
  }
  return data;
}

TEST(Uninstaller, RuntimeWithoutPayload) {
  ScratchFolder folder;
  const String image = cutImage(installerBytes());
  ASSERT_FALSE(image.empty());
  InstallState state = fullProduct(uniqueName("file"), folder.path());
  state.uninstallDataFolder = folder.path();
  // This bit goes together with uninstallerImage: the tests that set it expect the prepared image
  // on disk, while the copy tests do not set it and expect the installer's own bytes.
  state.setupOptions = 1u << 5;
  state.uninstallerImage = image;
  state.setup.uninstallerTime = {2014, 3, 4, 5, 6, 7};
  writeUninstaller(state);
  EXPECT_EQ(state.failureSummary, "");
  EXPECT_EQ(state.stageLog.memoryText(), "");
  const String path = folder.path("uninst.exe");
  EXPECT_EQ(testsupport::readWholeFile(testsupport::widenAscii(path)), image);
  // The uninstaller date-time is the file's.
  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data));
  SYSTEMTIME written;
  FileTimeToSystemTime(&data.ftLastWriteTime, &written);
  // The time is read as UTC. Year and second are the two fields checked because a time zone shifts
  // neither: 4 March stays in 2014, and zone offsets are whole minutes.
  EXPECT_EQ(written.wYear, 2014);
  EXPECT_EQ(written.wSecond, 7);
  // It runs, and finds no payload.
  EXPECT_NE(plainRunMessage(path).find(kNoPayload), std::string::npos);
}

TEST(Uninstaller, RuntimeWithoutPayloadGetsTheProductIcon) {
  ScratchFolder folder;
  InstallState state = fullProduct(uniqueName("icon"), folder.path());
  state.uninstallDataFolder = folder.path();
  state.setupOptions = 1u << 5;
  state.uninstallerImage = cutImage(installerBytes());
  state.setup.uninstallerIcon = iconFile();
  writeUninstaller(state);
  EXPECT_EQ(state.failureSummary, "");
  EXPECT_EQ(state.stageLog.memoryText(), "");
  const String path = folder.path("uninst.exe");
  IconResources icon;
  // Parses the same icon file into resource form, which gives the bytes that must be found in the
  // written program.
  ASSERT_TRUE(iconResourcesFromIco(state.setup.uninstallerIcon, icon));
  // Resource type 3 is a single icon image and 14 is the group directory that points to it. Both
  // must be replaced together, or the group would describe the wrong image.
  EXPECT_EQ(resourceBytes(path, MAKEINTRESOURCEW(3), 1), icon.images[0]);
  EXPECT_EQ(resourceBytes(path, MAKEINTRESOURCEW(14), 1), icon.groupDirectory);
  EXPECT_NE(plainRunMessage(path).find(kNoPayload), std::string::npos);

  // Icon data that is no icon file: the uninstaller stays as written.
  ScratchFolder other;
  // A new folder and a new state are used so that neither the earlier uninst.exe nor the earlier
  // log can satisfy the checks. A bad icon costs one log line, and the uninstaller must still be
  // there byte for byte.
  InstallState broken = fullProduct(uniqueName("icon-broken"), other.path());
  broken.uninstallDataFolder = other.path();
  broken.setupOptions = 1u << 5;
  broken.uninstallerImage = state.uninstallerImage;
  broken.setup.uninstallerIcon = "not an icon";
  writeUninstaller(broken);
  EXPECT_EQ(broken.stageLog.memoryText(), "Failed to replace uninstaller icon.\r\n");
  EXPECT_EQ(testsupport::readWholeFile(testsupport::widenAscii(other.path("uninst.exe"))), broken.uninstallerImage);
}

// The installer's own file as the runtime holds it: open for reading.
void openOwnFile(InstallState& state, File& file, const String& path) {
  state.ownFileName = path;
  // A failed ASSERT leaves only this helper, in which case ownFile is not set. The state keeps a
  // bare pointer, so the caller's File has to live until writeUninstaller is done.
  ASSERT_EQ(file.open(path, OpenFlag::MustExist | OpenFlag::NoWrite | OpenFlag::ShareRead), 0) << path;
  state.ownFile = &file;
}

TEST(Uninstaller, ByteCopyOfTheInstaller) {
  ScratchFolder folder;
  const String installer = installerBytes();
  ASSERT_TRUE(testsupport::writeWholeFile(testsupport::widenAscii(folder.path("setup.exe")), installer));
  InstallState state = fullProduct(uniqueName("copy"), folder.path());
  File own;
  openOwnFile(state, own, folder.path("setup.exe"));
  state.uninstallDataFolder = folder.path();
  state.setup.uninstallerIcon = iconFile();  // not used for a copy
  writeUninstaller(state);
  EXPECT_EQ(state.failureSummary, "");
  // The comparison is with the whole installer, payload included; neither a cut nor a new icon may
  // change a byte.
  EXPECT_EQ(testsupport::readWholeFile(testsupport::widenAscii(folder.path("uninst.exe"))), installer);
}

// The copy comes from the file the installer holds open, which was checked
// to be the running image, not from whatever its name leads to by now.
TEST(Uninstaller, ByteCopyComesFromTheOpenFileNotItsName) {
  ScratchFolder folder;
  const String installer = installerBytes();
  ASSERT_TRUE(testsupport::writeWholeFile(testsupport::widenAscii(folder.path("setup.exe")), installer));
  ASSERT_TRUE(testsupport::writeWholeFile(testsupport::widenAscii(folder.path("other.exe")), "someone else's file"));
  InstallState state = fullProduct(uniqueName("open"), folder.path());
  File own;
  openOwnFile(state, own, folder.path("setup.exe"));
  // Changing the name after opening makes name and handle disagree on purpose. A copy made by name
  // would contain "someone else's file".
  state.ownFileName = folder.path("other.exe");
  state.uninstallDataFolder = folder.path();
  writeUninstaller(state);
  EXPECT_EQ(state.failureSummary, "");
  EXPECT_EQ(testsupport::readWholeFile(testsupport::widenAscii(folder.path("uninst.exe"))), installer);
}

// An installer run from a disc or a read-only share is itself read-only; its
// copy must still be an ordinary file, which a reinstallation replaces now
// and the uninstaller's self-removal can delete.
TEST(Uninstaller, ByteCopyOfAReadOnlyInstallerIsAnOrdinaryFile) {
  ScratchFolder folder;
  const String installer = installerBytes();
  const String source = folder.path("setup.exe");
  ASSERT_TRUE(testsupport::writeWholeFile(testsupport::widenAscii(source), installer));
  ASSERT_TRUE(SetFileAttributesA(source.c_str(), FILE_ATTRIBUTE_READONLY));
  const String target = folder.path("uninst.exe");
  // The second pass is the real test: a read-only uninst.exe left by the first would refuse to be
  // overwritten, and the run would then report an error or ask for a restart.
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run == 1 ? "first installation" : "reinstallation over the first");
    InstallState state = fullProduct(uniqueName("read-only"), folder.path());
    // Declared inside the loop, so the source is closed at the end of each pass and opened afresh
    // in the next.
    File own;
    openOwnFile(state, own, source);
    state.uninstallDataFolder = folder.path();
    writeUninstaller(state);
    EXPECT_EQ(state.failureSummary, "");
    EXPECT_EQ(state.stageLog.memoryText(), "");
    EXPECT_FALSE(state.setupFlag(SetupFlag::RestartRequired));
    // A missing file fails here as well, because GetFileAttributesA then returns all bits set, the
    // read-only bit among them.
    EXPECT_EQ(GetFileAttributesA(target.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(testsupport::readWholeFile(testsupport::widenAscii(target)), installer);
  }
  // Windows does not delete read-only files, so the attribute is taken off before the scratch
  // folder is cleaned up.
  SetFileAttributesA(source.c_str(), FILE_ATTRIBUTE_NORMAL);
  SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(Uninstaller, InUseCopyIsReplacedAtRestart) {
  testsupport::SavedDeferredDeletion before;
  installRestartLayer();
  testsupport::SavedRegistryValue pending(HKEY_LOCAL_MACHINE, testsupport::kSessionManager,
                                          testsupport::kPendingRenames);
  ScratchFolder folder;
  const String installer = installerBytes();
  ASSERT_TRUE(testsupport::writeWholeFile(testsupport::widenAscii(folder.path("setup.exe")), installer));
  const String target = folder.path("uninst.exe");
  ASSERT_TRUE(testsupport::writeWholeFile(testsupport::widenAscii(target), "old uninstaller"));
  // With the old uninstaller held open, it cannot be replaced on the spot, and writeUninstaller
  // has to fall back on a replacement at the next restart.
  testsupport::HeldFile held(testsupport::widenAscii(target));
  ASSERT_TRUE(held.held());

  InstallState state = fullProduct(uniqueName("busy"), folder.path());
  File own;
  openOwnFile(state, own, folder.path("setup.exe"));
  state.uninstallDataFolder = folder.path();
  writeUninstaller(state);
  EXPECT_EQ(state.failureSummary, "");
  EXPECT_TRUE(state.setupFlag(SetupFlag::RestartRequired));
  // The new bytes must wait in exactly one temporary file next to the target; its name is not
  // known beforehand and is needed for the log text and the list below.
  const std::vector<std::wstring> temporaries = testsupport::filesMatching(folder.wide(), L"QRT*");
  ASSERT_EQ(temporaries.size(), 1u);
  const String temporary = folder.path(testsupport::narrow1252(temporaries[0]).c_str());
  EXPECT_EQ(state.stageLog.memoryText(), "\"" + target +
                                             "\" was successfully registered for replacement.\r\nTemporary file is \"" +
                                             temporary + "\"\r\nReboot will be required.\r\n\r\n");
  EXPECT_EQ(testsupport::readWholeFile(testsupport::widenAscii(temporary)), installer);
  // The system's list holds the replacement: the temporary file onto the uninstaller.
  const std::vector<std::wstring> items = testsupport::pendingRenameStrings();
  bool found = false;
  // The list is a flat run of pairs, source then destination, hence the step of two. The bound i +
  // 1 keeps an incomplete last pair from being read.
  for (size_t i = 0; i + 1 < items.size(); i += 2) {
    const std::wstring source = testsupport::lowerWide(testsupport::strippedPending(items[i]));
    const std::wstring into = testsupport::lowerWide(testsupport::strippedPending(items[i + 1]));
    // The destination may be listed under its long or its short 8.3 name, so both are accepted, in
    // lower case. If several pairs lead to the target, the last one decides.
    if (into == testsupport::lowerWide(testsupport::widenAscii(target)) ||
        into == testsupport::lowerWide(testsupport::shortWide(testsupport::widenAscii(target))))
      found = source.find(testsupport::lowerWide(temporaries[0])) != std::wstring::npos;
  }
  EXPECT_TRUE(found);
}

TEST(RestartMarker, WrittenAndDeletedAtRestartOnlyWithItsFlag) {
  testsupport::SavedDeferredDeletion before;
  installRestartLayer();
  testsupport::SavedRegistryValue pending(HKEY_LOCAL_MACHINE, testsupport::kSessionManager,
                                          testsupport::kPendingRenames);
  ScratchFolder folder;
  InstallState state;
  state.installationFolder = folder.path();
  // No flag is set yet, so this call must do nothing; the next line checks that no reboot.dat
  // appeared.
  writeRestartMarker(state);
  EXPECT_EQ(GetFileAttributesA(folder.path("reboot.dat").c_str()), INVALID_FILE_ATTRIBUTES);

  // Bit 53 of setupFlags is the only thing changed between the two calls, so the marker file can
  // only come from it.
  state.setupFlags = 1ull << 53;
  writeRestartMarker(state);
  EXPECT_EQ(testsupport::readWholeFile(testsupport::widenAscii(folder.path("reboot.dat"))), "");
  const std::wstring marker = testsupport::lowerWide(testsupport::widenAscii(folder.path("reboot.dat")));
  const std::wstring shortMarker = testsupport::lowerWide(testsupport::shortWide(testsupport::widenAscii(folder.path("reboot.dat"))));
  const std::vector<std::wstring> items = testsupport::pendingRenameStrings();
  bool found = false;
  for (size_t i = 0; i + 1 < items.size(); i += 2) {
    const std::wstring source = testsupport::lowerWide(testsupport::strippedPending(items[i]));
    // In this list an empty destination means that the source is deleted at the restart, so the
    // marker disappears exactly when the restart has happened.
    if ((source == marker || source == shortMarker) && items[i + 1].empty()) found = true;
  }
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace palisade
