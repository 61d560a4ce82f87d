// The component registration run in-process against the real registry and
// the system's own regsvr32: COM servers, type libraries and fonts, each
// registered as the installer does it and taken back as the uninstaller
// does it. The fixtures (COM servers in four variants, type libraries, a
// font with a family name of its own) are made by the build in
// <build>\fixtures.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "engine/components.h"
#include "engine/file_install.h"
#include "engine/folders.h"
#include "engine/stages.h"
#include "lib/os_wow64.h"
#include "payload/archive.h"
#include "state/install_state.h"
#include "uninstall/uninstall_components.h"
#include "win/scratch_folder.h"
#include "win/support/process.h"

namespace palisade {
namespace {

using testsupport::ScratchFolder;

// Both identifiers must match the ones built into the fixtures. The tests look for registrations
// under these two keys, and clean() deletes both trees, so a changed fixture identifier would fail
// the checks and leave its entries in the registry.
constexpr const char* kClsidKey = "CLSID\\{5E1A4C21-7B0D-4F36-9A52-3C8D1E0F6B47}";
constexpr const char* kTypeLibKey = "TypeLib\\{8D3B2F6A-41C7-4E95-B0A8-7F2C6D19E354}";
// Taken from the pointer size, since a DLL loads only into a process of its own width: 8 bytes
// give "64", 4 give "32".
constexpr const char* kOwnWidth = sizeof(void*) == 8 ? "64" : "32";

// The wide folder name is narrowed character by character, so the build folder must have a path of
// characters that fit in one byte.
String fixturePath(const String& name) {
  const std::wstring folder = testsupport::buildFolder();
  return String(folder.begin(), folder.end()) + "\\fixtures\\" + name;
}

// A COM server variant of this process's width, or of 64 bits.
String comServer(const char* variant, const char* width = kOwnWidth) {
  // For example, "ok" in a 64-bit process gives com-ok-64.dll.
  return fixturePath(String("com-") + variant + "-" + width + ".dll");
}

// A view of 0 means the registry view of this process; KEY_WOW64_64KEY lets the 32-bit suite look
// at 64-bit entries. A key that cannot be opened for another reason, such as access rights, counts
// as missing too.
bool keyExists(HKEY root, const std::string& path, REGSAM view = 0) {
  HKEY key;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// A missing key, a missing default value, a value that is not REG_SZ and one too long for the
// buffer all give "(none)", so a test can compare with one text. An empty default value gives ""
// and stays distinct from these.
std::string defaultText(HKEY root, const std::string& path, REGSAM view = 0) {
  HKEY key;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return "(none)";
  char data[MAX_PATH * 2] = {};
  // RegQueryValueEx does not promise a terminating zero. Offering one byte less than the zeroed
  // buffer holds keeps the last byte as the terminator.
  DWORD size = sizeof(data) - 1;
  DWORD type = 0;
  const LONG result = RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  return result == ERROR_SUCCESS && type == REG_SZ ? std::string(data) : std::string("(none)");
}

// CLSID entries of 32-bit and 64-bit code lie apart on 64-bit Windows, and the tests write to
// either side depending on the suite's width and the product's, so cleaning one view could leave
// the other behind.
void deleteTreeInBothViews(const char* path) {
  for (REGSAM view : {REGSAM(KEY_WOW64_64KEY), REGSAM(KEY_WOW64_32KEY)}) {
    HKEY key;
    // RegDeleteTree has no parameter for the view, so the view is chosen when the root is opened.
    // A path that does not exist is no error here: the result of the deletion is ignored.
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, nullptr, 0, KEY_ALL_ACCESS | view, &key) != ERROR_SUCCESS) continue;
    RegDeleteTreeA(key, path);
    RegCloseKey(key);
  }
}

// The registry outlives the test process, so the keys are cleared before each test as well as
// after it; entries from a run that was broken off would otherwise make a failed registration look
// good. The keys are shared by the whole system, so two runs of these tests at once would disturb
// each other.
class ComponentRegistration : public testing::Test {
 protected:
  void SetUp() override { clean(); }
  void TearDown() override { clean(); }
  static void clean() {
    deleteTreeInBothViews(kClsidKey);
    deleteTreeInBothViews(kTypeLibKey);
  }

  // A copy of a fixture in the scratch folder under `name`.
  String copy(const String& fixture, const char* name) {
    const String target = scratch.path(name);
    // EXPECT instead of ASSERT, because gtest's ASSERT macros return without a value and so need a
    // void function. After a failed copy the test goes on with a path that names no file.
    EXPECT_TRUE(CopyFileA(fixture.c_str(), target.c_str(), FALSE)) << "no fixture " << fixture;
    return target;
  }

  ScratchFolder scratch;
  InstallState state;
};

// Runs one server per case through registerComponents with a fresh state, so that each log holds a
// single entry. The log tells four kinds of failure apart, but just the crash also reaches
// failureSummary, and there with the bare file name instead of the full path.
TEST_F(ComponentRegistration, InProcessServersAreLoggedByWhatTheyDid) {
  struct Case {
    const char* variant;  // nullptr: no file at all
    const char* logTail;
    bool crashed;
    bool registered;
  } cases[] = {
      {"ok", "OK\r\n", false, true},
      {"error", "FAILED, code 0x80040201\r\n", false, false},
      {"fault", "CRASHED!\r\n", true, false},
      {"bare", "GetProcAddress(\"DllRegisterServer\") Failed\r\n", false, false},
      {nullptr, "LoadLibrary() Failed\r\n", false, false},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant ? c.variant : "missing file");
    // The cases share one CLSID. Without this the entry written by "ok" would still be there when
    // "error" is checked for "(none)".
    clean();
    // The index grows before use, giving server1.dll to server5.dll. The path expected in
    // InprocServer32 thus belongs to this case alone, and the missing file gets a name that no
    // earlier copy has taken.
    const std::string name = "server" + std::to_string(++index) + ".dll";
    const String path = c.variant ? copy(comServer(c.variant), name.c_str()) : scratch.path(name.c_str());
    InstallState run;
    run.comServers.push_back(path);
    registerComponents(run);
    EXPECT_EQ(run.stageLog.memoryText(), "Registering COM File \"" + path + "\"..." + c.logTail);
    EXPECT_EQ(run.failureSummary, c.crashed ? "Crashed while registering COM file " + name + "\r\n" : "");
    EXPECT_EQ(defaultText(HKEY_CLASSES_ROOT, std::string(kClsidKey) + "\\InprocServer32"),
              c.registered ? path : String("(none)"));
  }
}

// The same path listed twice is registered and logged twice, not merged, while a single
// unregistration is enough to remove the class key. A file that does not exist makes
// unregisterComServer return false.
TEST_F(ComponentRegistration, AServerRegisteredInProcessIsUnregisteredInProcess) {
  const String path = copy(comServer("ok"), "server.dll");
  state.comServers = {path, path};
  registerComponents(state);
  EXPECT_EQ(state.stageLog.memoryText(), "Registering COM File \"" + path + "\"...OK\r\nRegistering COM File \"" +
                                             path + "\"...OK\r\n");
  ASSERT_TRUE(keyExists(HKEY_CLASSES_ROOT, kClsidKey));

  EXPECT_TRUE(unregisterComServer(state, path));
  EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, kClsidKey));
  EXPECT_FALSE(unregisterComServer(state, scratch.path("missing.dll")));
}

// Here the outcome is known from the exit code of regsvr32, so the log texts differ from the
// in-process ones: a missing file reads "FAILED, code 3" in place of "LoadLibrary() Failed". The
// failures in the middle and at the end of the list do not stop the run or reach failureSummary.
TEST_F(ComponentRegistration, A64BitProductUsesTheSystemsRegsvr32BothWays) {
  state.setupFlags |= maskOf(SetupFlag::Product64Bit);
  const String path = copy(comServer("ok", "64"), "server64.dll");
  const String refusing = copy(comServer("error", "64"), "refusing64.dll");
  const String missing = scratch.path("missing64.dll");
  state.comServers = {path, refusing, missing};
  // As in a 64-bit product's run, where a 32-bit installer has switched the
  // redirection off and so starts the 64-bit regsvr32.
  struct Redirection {
    // Must stay declared before off: members are initialised in the order of their declaration, so
    // the other way round this nullptr would overwrite the value that the call stores for the
    // later revert. The destructor restores the redirection even when an ASSERT leaves the test
    // early.
    void* old = nullptr;
    bool off = disableRedirectionFor64BitProduct(&old);
    ~Redirection() {
      if (off) revertRedirectionFor64BitProduct(old);
    }
  } redirection;
  ASSERT_TRUE(redirection.off);
  registerComponents(state);

  const String log = state.stageLog.memoryText();
  const String first = "Registering COM File \"" + path + "\"...OK\r\n";
  const String second = "Registering COM File \"" + refusing + "\"...FAILED, code ";
  const String third = "Registering COM File \"" + missing + "\"...FAILED, code 3\r\n";
  ASSERT_EQ(log.compare(0, first.size(), first), 0) << log;
  ASSERT_EQ(log.compare(first.size(), second.size(), second), 0) << log;
  // The exact code of the refusing server is left open; it just must not be 0. Two characters are
  // compared so that the code is judged whole: "0\r" is a lone zero, while a code of 5 gives
  // "5\r".
  const size_t codeAt = first.size() + second.size();
  EXPECT_NE(log.substr(codeAt, 2), "0\r") << "a refused registration is not a success:\n" << log;
  EXPECT_EQ(log.substr(log.size() - third.size()), third) << log;
  EXPECT_EQ(state.failureSummary, "");
  // The 64-bit regsvr32 writes to the 64-bit view, which the 32-bit suite would miss with its
  // default view.
  EXPECT_EQ(defaultText(HKEY_CLASSES_ROOT, std::string(kClsidKey) + "\\InprocServer32", KEY_WOW64_64KEY), path);

  EXPECT_TRUE(unregisterComServer(state, path));
  EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, kClsidKey, KEY_WOW64_64KEY));
}

// The missing library comes second, which shows that its failure is logged without undoing the
// first registration or adding to failureSummary. Its entry is compared only up to "FAILED\r\n"
// and at its final line break, leaving room for a reason in between that depends on the system.
TEST_F(ComponentRegistration, TypeLibrariesRegisterAndUnregister) {
  const String path = copy(fixturePath(String("library-") + kOwnWidth + ".tlb"), "library.tlb");
  const String missing = scratch.path("missing.tlb");
  state.typeLibraries = {path, missing};
  registerComponents(state);

  const String log = state.stageLog.memoryText();
  const String first = "Registering Type Library \"" + path + "\"...OK\r\n";
  const String second = "Registering Type Library \"" + missing + "\"...FAILED\r\n";
  ASSERT_EQ(log.compare(0, first.size(), first), 0) << log;
  EXPECT_EQ(log.compare(first.size(), second.size(), second), 0) << log;
  EXPECT_EQ(log.substr(log.size() - 2), "\r\n") << log;
  EXPECT_EQ(state.failureSummary, "");
  const std::string platform = sizeof(void*) == 8 ? "win64" : "win32";
  // The levels below the identifier are version 1.0, language 0 and platform, so a 64-bit run
  // reads 1.0\0\win64.
  EXPECT_EQ(defaultText(HKEY_CLASSES_ROOT, std::string(kTypeLibKey) + "\\1.0\\0\\" + platform), path);

  EXPECT_TRUE(unregisterTypeLibraryFile(state, path));
  // Only the version key is checked; should the identifier's own key remain, clean() removes it.
  EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, std::string(kTypeLibKey) + "\\1.0"));
  EXPECT_FALSE(unregisterTypeLibraryFile(state, missing));
}

// ---- Applets and binding ----

constexpr const char* kAppletsKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Control Panel\\Cpls";

// RegGetValue ends the text with a zero itself and refuses other types because of RRF_RT_REG_SZ.
// The key is spelled out again as a wide literal and must stay the same as kAppletsKey.
std::wstring appletValue(const std::wstring& name) {
  wchar_t data[MAX_PATH] = {};
  DWORD size = sizeof(data) - sizeof(wchar_t);
  if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Control Panel\\Cpls",
                   name.c_str(), RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
    return L"(none)";
  return data;
}

TEST_F(ComponentRegistration, AppletsGoIntoTheCplsKeyOnlyWhenItExists) {
  // A fresh system has no Cpls key; the test makes it and takes it away.
  ASSERT_FALSE(keyExists(HKEY_LOCAL_MACHINE, kAppletsKey)) << "the prefix has a Cpls key of its own";
  FileRecord record;
  record.kind = FileKind::Applet;
  const String named = scratch.path("named.cpl"), plain = scratch.path("plain.cpl");

  record.text = "Palisade Applet";
  registerWrittenFile(state, record, named);
  const String failed = "Registering control panel applet \"Palisade Applet\"...FAILED!\r\n";
  const String log = state.stageLog.memoryText();
  ASSERT_EQ(log.compare(0, failed.size(), failed), 0) << log;
  // The 4 stands for the two line breaks that close the entry, so anything beyond it is the reason
  // given after "FAILED!".
  EXPECT_GT(log.size(), failed.size() + 4) << "the system's reason follows";
  EXPECT_EQ(log.substr(log.size() - 4), "\r\n\r\n");
  // An applet that was not registered must leave nothing for the uninstaller to delete.
  EXPECT_EQ(state.uninstall.registryValueLines, "");

  HKEY key;
  // Only the existence of the key matters, so read access will do and the handle is closed at
  // once. The fixture's clean() does not cover this key: the test has to delete it itself, and no
  // ASSERT may stand between here and that deletion, or a leftover key would stop the next run at
  // the first check.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kAppletsKey, 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  InstallState run;
  registerWrittenFile(run, record, named);
  // Without a text the applet is named after its file, here "plain.cpl".
  record.text.clear();
  registerWrittenFile(run, record, plain);
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, kAppletsKey);
  EXPECT_EQ(run.stageLog.memoryText(),
            "Registering control panel applet \"Palisade Applet\"...OK\r\n"
            "Registering control panel applet \"plain.cpl\"...OK\r\n");
  // Each uninstall line is a backslash, the short root name, the key and the value name, ended by
  // a line break, in the order of registration.
  const String line = "\\HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Control Panel\\Cpls\\";
  EXPECT_EQ(run.uninstall.registryValueLines, line + "Palisade Applet\r\n" + line + "plain.cpl\r\n");
}

// The applet's text is the name of the value and the full path its data. The value is read into a
// local variable before the key is deleted, so the key is gone by the time the comparison can
// fail.
TEST_F(ComponentRegistration, AppletValuesHoldTheFullPath) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kAppletsKey, 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  FileRecord record;
  record.kind = FileKind::Applet;
  record.text = "Palisade Applet";
  const String path = scratch.path("named.cpl");
  registerWrittenFile(state, record, path);
  const std::wstring value = appletValue(L"Palisade Applet");
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, kAppletsKey);
  EXPECT_EQ(value, std::wstring(path.begin(), path.end()));
}

TEST_F(ComponentRegistration, BoundExecutablesKeepTheirTimes) {
  state.setupFlags |= maskOf(SetupFlag::BindExecutables);
  // The fixture is a DLL, copied under an extension in capitals, so binding must accept ".EXE" as
  // well as the lower-case form.
  const String program = copy(comServer("ok"), "program.EXE");
  // FILE_WRITE_ATTRIBUTES is all that SetFileTime needs. The handle shares nothing, so it has to
  // be closed before the file is registered, or the binding could not open the file.
  HANDLE file = CreateFileA(program.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  FILETIME old{};
  // A time long past makes a lost one obvious: a file written without restoring its time would
  // carry today's. Both halves are compared below, so the time must come back exactly.
  old.dwHighDateTime = 0x01C0D3A1;  // 2001
  ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &old));
  CloseHandle(file);

  FileRecord record;
  registerWrittenFile(state, record, program);
  EXPECT_EQ(state.stageLog.memoryText(), "Binding " + program + " : OK\r\n");
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExA(program.c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(data.ftLastWriteTime.dwHighDateTime, old.dwHighDateTime);
  EXPECT_EQ(data.ftLastWriteTime.dwLowDateTime, old.dwLowDateTime);

  // The same file and record with a state that lacks the flag: the empty log shows that the flag
  // decides.
  InstallState unflagged;
  registerWrittenFile(unflagged, record, program);
  EXPECT_EQ(unflagged.stageLog.memoryText(), "") << "binding only with its setup flag";
}

// ---- Fonts ----

constexpr const char* kFamily = "Palisade Test Face";
// The name of the registry value, which differs from the family name that the enumeration searches
// for.
constexpr const char* kTitle = "Palisade Test Face (TrueType)";

int CALLBACK countFace(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM counter) {
  ++*reinterpret_cast<int*>(counter);
  // A nonzero answer keeps the enumeration going; 0 would end it after the first face.
  return 1;
}

// Whether this process sees the fonts it adds: Wine's 32-bit programs on
// 64-bit Windows do not (AddFontResourceA answers 1, yet the enumeration
// finds nothing and GetTextFace returns garbage), so only the 64-bit suite
// looks at the running system's fonts.
constexpr bool kSeesAddedFonts = sizeof(void*) == 8;

// DEFAULT_CHARSET lists the family for every character set it supports, so one loaded font can be
// counted several times. Callers should therefore test for zero or more than zero, not for an
// exact number.
int familyCount() {
  HDC dc = GetDC(nullptr);
  LOGFONTA wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  lstrcpyA(wanted.lfFaceName, kFamily);
  int count = 0;
  EnumFontFamiliesExA(dc, &wanted, countFace, reinterpret_cast<LPARAM>(&count), 0);
  ReleaseDC(nullptr, dc);
  return count;
}

std::string fontsKeyValue(const std::string& name) {
  char data[MAX_PATH] = {};
  DWORD size = sizeof(data) - 1;
  if (RegGetValueA(HKEY_LOCAL_MACHINE, systemFontsKey(), name.c_str(), RRF_RT_REG_SZ, nullptr, data, &size) !=
      ERROR_SUCCESS)
    return "(none)";
  return data;
}

// The font is copied into the system's font folder before the test, because the registry value
// holds a bare file name. The process number keeps the files of two runs apart, but the registry
// value has the same name in both.
class FontRegistration : public testing::Test {
 protected:
  void SetUp() override {
    fontFile = "palisade-test-face-" + std::to_string(GetCurrentProcessId()) + ".ttf";
    fontPath = fontDir() + "\\" + fontFile;
    ASSERT_TRUE(CopyFileA(fixturePath("palisade-test-face.ttf").c_str(), fontPath.c_str(), FALSE));
    record.kind = FileKind::Font;
    record.name = fontFile;
    record.text = kTitle;
  }
  // Undoes whatever the test left, also after a failure. The font is unloaded before its file is
  // deleted, since a loaded font can keep the file in use. After a test that removed the font
  // itself these calls simply fail, and their results are ignored.
  void TearDown() override {
    RemoveFontResourceA(fontPath.c_str());
    DeleteFileA(fontPath.c_str());
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, systemFontsKey(), 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
      RegDeleteValueA(key, kTitle);
      RegCloseKey(key);
    }
  }

  String fontFile;
  String fontPath;
  FileRecord record;
  InstallState state;
};

TEST_F(FontRegistration, AFontIsListedLoadedAnnouncedAndRemovedAgain) {
  ASSERT_EQ(familyCount(), 0) << "another font has the test family's name";
  // A hidden top-level window of this thread receives the broadcast.
  HWND window = CreateWindowExA(0, "STATIC", "font listener", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  MSG message;
  // Drops announcements that are already waiting, so that a message found later comes from the
  // calls under test. PeekMessage hands out posted messages only, so the checks below rely on the
  // change being posted rather than sent.
  while (PeekMessageA(&message, window, WM_FONTCHANGE, WM_FONTCHANGE, PM_REMOVE)) {
  }

  registerWrittenFile(state, record, fontPath);
  EXPECT_EQ(fontsKeyValue(kTitle), fontFile);
  if (kSeesAddedFonts) {
    EXPECT_GT(familyCount(), 0) << "the font was not added to the running system";
  }
  // Each entry is the quoted title, a blank, the quoted file name and a closing blank, so that
  // further entries can simply be appended.
  EXPECT_EQ(state.fontList, "\"" + String(kTitle) + "\" \"" + fontFile + "\" ");
  EXPECT_EQ(state.stageLog.memoryText(), "") << "a font registration logs nothing";
  EXPECT_FALSE(PeekMessageA(&message, window, WM_FONTCHANGE, WM_FONTCHANGE, PM_REMOVE))
      << "the change is announced once, after the last file";
  announceFontChange(state);
  EXPECT_TRUE(PeekMessageA(&message, window, WM_FONTCHANGE, WM_FONTCHANGE, PM_REMOVE));
  DestroyWindow(window);

  // Removal takes the registry value, the file and the loaded font together. The listening window
  // is already gone, so the test says nothing about an announcement at this point.
  EXPECT_TRUE(removeFont(state, FontEntry{kTitle, fontFile}));
  EXPECT_EQ(fontsKeyValue(kTitle), "(none)");
  EXPECT_EQ(GetFileAttributesA(fontPath.c_str()), INVALID_FILE_ATTRIBUTES);
  if (kSeesAddedFonts) {
    EXPECT_EQ(familyCount(), 0) << "the font is still loaded";
  }
  EXPECT_FALSE(removeFont(state, FontEntry{kTitle, fontFile})) << "nothing is left to remove";
}

// A permanent font is registered like any other but kept off fontList, so the uninstaller does not
// find it there. It still sets fontsChanged, because running programs must hear of it all the
// same.
TEST_F(FontRegistration, APermanentFontStaysOutOfTheProductsList) {
  record.fileFlags = FileFlag::Permanent;
  registerWrittenFile(state, record, fontPath);
  EXPECT_EQ(fontsKeyValue(kTitle), fontFile);
  EXPECT_EQ(state.fontList, "");
  EXPECT_TRUE(state.fontsChanged);
}

// The counterpart to the announcement above: with a fresh state, in which no font was registered,
// announceFontChange must stay silent.
TEST_F(FontRegistration, NoFontNoAnnouncement) {
  HWND window = CreateWindowExA(0, "STATIC", "font listener", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  MSG message;
  while (PeekMessageA(&message, window, WM_FONTCHANGE, WM_FONTCHANGE, PM_REMOVE)) {
  }
  announceFontChange(state);
  EXPECT_FALSE(PeekMessageA(&message, window, WM_FONTCHANGE, WM_FONTCHANGE, PM_REMOVE));
  DestroyWindow(window);
}

}  // namespace
}  // namespace palisade
