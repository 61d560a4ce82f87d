// The uninstall driver in this process, against a hand-made installation in
// Wine's registry and file system, in automatic mode (no questions).
#include <windows.h>

#include <gtest/gtest.h>

#include "engine/folders.h"
#include "engine/uninstall_registration.h"
#include "state/install_state.h"
#include "state/uninstall_data.h"
#include "uninstall/uninstall_driver.h"
#include "win/uninstall_fixture.h"

namespace palisade {
namespace {

using testsupport::pathExists;
using testsupport::readWholeFile;
using testsupport::registryKeyExists;
using testsupport::registryNumber;
using testsupport::registryValueExists;
using testsupport::setRegistryNumber;
using testsupport::setRegistryText;
using testsupport::widenAscii;

// The background window that an uninstallation opens paints from its state;
// it goes with the state (the orderly exit closes it in a real run).
void closeBackgroundWindow(InstallState& state) {
  if (state.backgroundWindow) DestroyWindow(static_cast<HWND>(state.backgroundWindow));
  state.backgroundWindow = nullptr;
}

// The usual order in a test is registerProduct() for the Uninstall key, makeFile() and
// writeUninstallData() for the disk, then uninstall(). The names and paths used below, such as
// name, install and keyPath, come from the base fixture.
class UninstallRun : public testsupport::UninstallFixture {
 protected:
  // Takes a fresh InstallState for each call, so a second run in one test knows of the first just
  // what that left on disk and in the registry, as a new process would.
  bool uninstall() {
    InstallState state;
    state.uninstallMode = true;
    lastSummary.clear();
    const bool ok = uninstallProduct(state, name);
    // Has to come before the return: the window paints from this local state and would outlive it.
    closeBackgroundWindow(state);
    lastSummary = state.failureSummary;
    return ok;
  }
  // Copied out of the state, which dies with uninstall(), so that a failed assertion can name the
  // file that stopped the run.
  String lastSummary;
};

TEST_F(UninstallRun, RemovesRecordedFilesAndFoldersAndKeepsAUsersFile) {
  registerProduct();
  const std::string tool = makeFile("bin\\tool.exe");
  const std::string deep = makeFile("data\\deep\\x.dat");
  const std::string readOnly = makeFile("data\\ro.txt");
  // DeleteFile refuses a read-only file, so this one goes only if the driver clears the attribute
  // first.
  SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  const std::string user = makeFile("data\\user.txt", "the user's own notes");
  // No removal line below names the log, yet it is expected gone: the driver has to take it out of
  // the data folder by itself.
  makeFile("Uninstall\\Install.LOG", "log");
  // A leading "~" marks a folder. Each folder comes after what is recorded inside it: x.dat, then
  // data\deep, then ro.txt, then data. The last two entries are edge cases, a file that does not
  // exist and an empty line.
  writeUninstallData({tool, "~" + install + "\\bin", deep, "~" + install + "\\data\\deep", readOnly,
                      "~" + install + "\\data", install + "\\missing.txt", ""});

  ASSERT_TRUE(uninstall()) << lastSummary;
  // Empty means that neither missing.txt nor the folder data, which cannot go while user.txt is in
  // it, counted as a failure.
  EXPECT_EQ(lastSummary, "");
  for (const std::string& gone : {tool, deep, readOnly, install + "\\bin", install + "\\data\\deep",
                                  dataFolder + "\\Install.LOG", uninstallDataPath()})
    EXPECT_FALSE(pathExists(gone)) << gone;
  EXPECT_EQ(readWholeFile(widenAscii(user)), "the user's own notes");
  EXPECT_TRUE(pathExists(install)) << "the installation folder goes with delunins.bat, not here";
  EXPECT_FALSE(registryKeyExists(HKEY_LOCAL_MACHINE, keyPath)) << "a clean run removes the Uninstall key";
  EXPECT_FALSE(pathExists(restartRecord));
}

TEST_F(UninstallRun, LockedFileKeepsTheKeyAndASecondRunFinishes) {
  registerProduct();
  const std::string free = makeFile("free.txt");
  const std::string locked = makeFile("sub\\locked.dll");
  // The second argument is the text that follows the removal lines. Its script line is looked for
  // again below, after the driver has rewritten the file.
  writeUninstallData({free, locked, "~" + install + "\\sub"}, "\r\n\r\n[Registry2]\r\n\\HKCU\\Software\\X,V,1,1,1,1\r\n");
  // Without FILE_SHARE_DELETE in the share mode, deleting the file fails with a sharing violation
  // for as long as this handle is open.
  HANDLE lock = CreateFileA(locked.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);

  EXPECT_FALSE(uninstall());
  // The folder sub stays too, since locked.dll is in it, but only the file is reported.
  EXPECT_EQ(lastSummary, "Could not delete: " + locked + "\r\n");
  EXPECT_FALSE(pathExists(free));
  EXPECT_TRUE(pathExists(locked));
  EXPECT_TRUE(registryKeyExists(HKEY_LOCAL_MACHINE, keyPath));
  SetupData setup;
  UninstallDataLists lists;
  readUninstallData(readWholeFile(widenAscii(uninstallDataPath())), setup, lists);
  std::vector<String> removal;
  for (const String& line : lists.removalLines)
    if (!line.empty()) removal.push_back(line);
  // The file still comes before its folder, which the second run needs: sub cannot be removed
  // until locked.dll is gone.
  EXPECT_EQ(removal, (std::vector<String>{locked, "~" + install + "\\sub"}))
      << "only what is left, so that a second run retries just that";
  EXPECT_NE(setup.registryScript.find("\\HKCU\\Software\\X,V,1,1,1,1"), String::npos);
  // ASSERT ends the test here, because index 58 on the next line would read past the end of a
  // shorter list. That entry is the text the summary above begins with.
  ASSERT_GT(setup.languages.strings.size(), 58u);
  EXPECT_EQ(setup.languages.strings[58].at(0), "Could not delete:");

  CloseHandle(lock);
  EXPECT_TRUE(uninstall()) << lastSummary;
  EXPECT_FALSE(pathExists(locked));
  EXPECT_FALSE(pathExists(install + "\\sub")) << "the folder of the file left by the first run goes too";
  EXPECT_FALSE(pathExists(uninstallDataPath()));
  EXPECT_FALSE(registryKeyExists(HKEY_LOCAL_MACHINE, keyPath));
}

TEST_F(UninstallRun, SharedFilesCountDownAndGoOnlyAtZero) {
  const std::string one = makeFile("shared\\one.dll");
  const std::string three = makeFile("shared\\three.dll");
  const std::string kept = makeFile("shared\\kept.dll");
  const std::string uncounted = makeFile("shared\\uncounted.dll");
  // The first element spells out the pair type and the bare braces after it take the same one.
  // uncounted.dll is left out on purpose, so it has no count.
  for (const auto& [path, count] : {std::pair{one, 1}, {three, 3}, {kept, 1}}) {
    ASSERT_TRUE(setRegistryNumber(HKEY_LOCAL_MACHINE, testsupport::kSharedDlls, path, count));
    sharedCounts.push_back(path);
  }
  registerProduct();
  // Quoted paths with ";" between them. The "^" after three.dll and the space after kept.dll are
  // not part of the path: the counts are found under the bare names. The space is the mark that
  // keeps a file.
  setKeyText("SharedFiles", "\"" + one + "\";\"" + three + "^\";\"" + kept + " \";\"" + uncounted + "\"");
  writeUninstallData({});

  ASSERT_TRUE(uninstall()) << lastSummary;
  EXPECT_FALSE(pathExists(one));
  // 1 - 1 = 0, and a count of zero is deleted, not written back. For three.dll 3 - 1 = 2 is stored
  // and the file stays.
  EXPECT_FALSE(registryValueExists(HKEY_LOCAL_MACHINE, testsupport::kSharedDlls, one));
  EXPECT_TRUE(pathExists(three));
  EXPECT_EQ(registryNumber(HKEY_LOCAL_MACHINE, testsupport::kSharedDlls, three), 2);
  EXPECT_TRUE(pathExists(kept)) << "a file marked to keep stays at count 0";
  EXPECT_FALSE(registryValueExists(HKEY_LOCAL_MACHINE, testsupport::kSharedDlls, kept));
  EXPECT_TRUE(pathExists(uncounted)) << "a file without a count is never deleted";
}

TEST_F(UninstallRun, RegistryKeysAndValuesOfTheProductGo) {
  const std::string base = "Software\\" + name;
  ownKey(HKEY_LOCAL_MACHINE, base);
  ownKey(HKEY_CURRENT_USER, base);
  // The product key, with a sibling that keeps its parent alive in HKCU.
  ASSERT_TRUE(setRegistryText(HKEY_LOCAL_MACHINE, base + "\\Vendor\\Product\\Deep", "v", "1"));
  ASSERT_TRUE(setRegistryText(HKEY_CURRENT_USER, base + "\\Vendor\\Product", "v", "1"));
  ASSERT_TRUE(setRegistryText(HKEY_CURRENT_USER, base + "\\Vendor\\Other", "v", "1"));
  // Keys and values of the registry script; a root alone never goes.
  ASSERT_TRUE(setRegistryText(HKEY_CURRENT_USER, base + "\\Script\\Sub", "Gone", "1"));
  ASSERT_TRUE(setRegistryText(HKEY_CURRENT_USER, base + "\\Script", "Gone", "1"));
  ASSERT_TRUE(setRegistryText(HKEY_CURRENT_USER, base + "\\Script", "Stays", "1"));
  ASSERT_TRUE(setRegistryText(HKEY_CURRENT_USER, base + "\\Busy", "Stays", "1"));
  // A single registry value.
  ASSERT_TRUE(setRegistryText(HKEY_CURRENT_USER, base + "\\Cpls", "applet", "x"));
  ASSERT_TRUE(setRegistryText(HKEY_CURRENT_USER, base + "\\Cpls", "other", "x"));

  registerProduct();
  // The path is relative to Software and goes under both roots. In HKLM, Deep goes with Product,
  // then Vendor and the key above it are empty and go too. In HKCU the climb stops at Vendor,
  // which still holds Other.
  setKeyText("ProductRegistry", name + "\\Vendor\\Product");
  // Key lines come first, then value lines with four fields, of which the last decides: 1 removes
  // the value (both Gone), 0 or nothing leaves it (both Stays). A listed key goes only when it is
  // left empty, so Script\Sub goes while Script and Busy remain. The last line is a root alone.
  const std::string script = "\\HKCU\\" + base + "\\Script\r\n"
                             "\\HKCU\\" + base + "\\Script\\Sub\r\n"
                             "\\HKCU\\" + base + "\\Busy\r\n"
                             "\\HKCU\\" + base + "\\Script\\Sub,Gone,1,1,1,1\r\n"
                             "\\HKCU\\" + base + "\\Script,Gone,1,1,1,1\r\n"
                             "\\HKCU\\" + base + "\\Script,Stays,1,1,1,0\r\n"
                             "\\HKCU\\" + base + "\\Busy,Stays,1,1,1,\r\n"
                             "\\HKCU\r\n";
  // In [Registry] the part after the last backslash is a value's name: applet in the key Cpls, not
  // a key Cpls\applet.
  writeUninstallData({}, "\r\n\r\n[Registry]\r\n\\HKCU\\" + base + "\\Cpls\\applet\r\n\r\n\r\n[Registry2]\r\n" + script);

  ASSERT_TRUE(uninstall()) << lastSummary;
  EXPECT_FALSE(registryKeyExists(HKEY_LOCAL_MACHINE, base)) << "the product key and its emptied parents go";
  EXPECT_FALSE(registryKeyExists(HKEY_CURRENT_USER, base + "\\Vendor\\Product"));
  EXPECT_TRUE(registryKeyExists(HKEY_CURRENT_USER, base + "\\Vendor\\Other"));
  EXPECT_FALSE(registryKeyExists(HKEY_CURRENT_USER, base + "\\Script\\Sub"));
  EXPECT_FALSE(registryValueExists(HKEY_CURRENT_USER, base + "\\Script", "Gone"));
  EXPECT_TRUE(registryValueExists(HKEY_CURRENT_USER, base + "\\Script", "Stays"));
  EXPECT_TRUE(registryValueExists(HKEY_CURRENT_USER, base + "\\Busy", "Stays"));
  EXPECT_FALSE(registryValueExists(HKEY_CURRENT_USER, base + "\\Cpls", "applet"));
  EXPECT_TRUE(registryValueExists(HKEY_CURRENT_USER, base + "\\Cpls", "other"));
  // The removal of emptied parents must stop below Software.
  EXPECT_TRUE(registryKeyExists(HKEY_CURRENT_USER, "Software"));
}

TEST_F(UninstallRun, ScriptKeysGoWhicheverOrderTheScriptListsThem) {
  const std::string base = "Software\\" + name;
  ownKey(HKEY_CURRENT_USER, base);
  const std::string parentFirst = base + "\\ParentFirst", childFirst = base + "\\ChildFirst";
  for (const std::string& key : {parentFirst + "\\A\\B", childFirst + "\\A\\B"})
    ASSERT_TRUE(setRegistryText(HKEY_CURRENT_USER, key, "Gone", "1"));
  // There before, with a value of its own: listed in the script, it stays.
  ASSERT_TRUE(setRegistryText(HKEY_CURRENT_USER, base + "\\Kept", "Mine", "x"));

  registerProduct();
  const std::string h = "\\HKCU\\";
  // ParentFirst is listed from the top down, ChildFirst from the bottom up. Both value lines come
  // after the key lines, so \A\B still holds Gone when its own line is reached: a single pass in
  // script order would find none of these keys empty.
  const std::string script = h + parentFirst + "\r\n" + h + parentFirst + "\\A\r\n" + h + parentFirst + "\\A\\B\r\n" +
                             h + childFirst + "\\A\\B\r\n" + h + childFirst + "\\A\r\n" + h + childFirst + "\r\n" +
                             h + parentFirst + "\\A\\B,Gone,1,1,1,1\r\n" + h + childFirst + "\\A\\B,Gone,1,1,1,1\r\n" +
                             h + base + "\\Kept\r\n";
  writeUninstallData({}, "\r\n\r\n[Registry2]\r\n" + script);

  ASSERT_TRUE(uninstall()) << lastSummary;
  EXPECT_FALSE(registryKeyExists(HKEY_CURRENT_USER, parentFirst));
  EXPECT_FALSE(registryKeyExists(HKEY_CURRENT_USER, childFirst)) << "the parent listed after its child goes too";
  EXPECT_TRUE(registryValueExists(HKEY_CURRENT_USER, base + "\\Kept", "Mine"));
}

// An empty name means the key's default value. A value that is absent, is not text or does not fit
// into the buffer gives "<missing>", which keeps an absent value apart from an empty one.
std::string registryTextOf(HKEY root, const std::string& path, const std::string& name) {
  char buffer[1024];
  DWORD size = sizeof(buffer);
  if (RegGetValueA(root, path.c_str(), name.empty() ? nullptr : name.c_str(), RRF_RT_REG_SZ, nullptr, buffer,
                   &size) != ERROR_SUCCESS)
    return "<missing>";
  return buffer;
}

TEST_F(UninstallRun, AssociationsGoAndTheirBackupsComeBack) {
  const std::string tag = std::to_string(GetCurrentProcessId());
  // The backup is a second value in the same key as the default value it saves, under this name.
  const std::string backup = "Uninstall Test Product Backup";
  const std::string fresh = ".plfresh" + tag, freshType = "PlFresh" + tag;
  const std::string over = ".plover" + tag, oldType = "PlOld" + tag;
  const std::string moved = ".plmoved" + tag, movedType = "PlMoved" + tag;
  const std::string shared = ".plshared" + tag, sharedType = "PlShared" + tag;
  for (const std::string& key : {fresh, freshType, over, oldType, moved, movedType, shared, sharedType})
    ownKey(HKEY_CLASSES_ROOT, key);
  HKEY root = HKEY_CLASSES_ROOT;
  // A new extension and type made by the installation.
  ASSERT_TRUE(setRegistryText(root, fresh, "", freshType));
  ASSERT_TRUE(setRegistryText(root, freshType, "", "Fresh file"));
  ASSERT_TRUE(setRegistryText(root, freshType + "\\DefaultIcon", "", "icon.ico"));
  ASSERT_TRUE(setRegistryText(root, freshType + "\\shell", "", "open"));
  ASSERT_TRUE(setRegistryText(root, freshType + "\\shell\\open\\command", "", "new.exe %1"));
  // A verb added to an existing type whose command was backed up.
  ASSERT_TRUE(setRegistryText(root, over, "", oldType));
  ASSERT_TRUE(setRegistryText(root, oldType + "\\shell\\open\\command", "", "new.exe %1"));
  ASSERT_TRUE(setRegistryText(root, oldType + "\\shell\\open\\command", backup, "old.exe %1"));
  // An extension pointed to a new type; its old type was backed up.
  ASSERT_TRUE(setRegistryText(root, moved, "", movedType));
  ASSERT_TRUE(setRegistryText(root, moved, backup, "PreviousType"));
  ASSERT_TRUE(setRegistryText(root, movedType + "\\shell\\edit\\command", "", "new.exe %1"));
  // An extension key that holds more than the installation gave it.
  ASSERT_TRUE(setRegistryText(root, shared, "", sharedType));
  ASSERT_TRUE(setRegistryText(root, shared + "\\OpenWithProgids", "Other.Program", ""));
  ASSERT_TRUE(setRegistryText(root, sharedType + "\\shell\\open\\command", "", "new.exe %1"));

  registerProduct();
  // Each record is extension, type and verb with "~!~" between them. All four have the same form
  // and do not say what was new, so the outcome has to follow from the backups and from what the
  // keys still hold.
  writeUninstallData({}, "\r\n\r\n[Associations]\r\n" + fresh + "~!~" + freshType + "~!~open\r\n" + over + "~!~" +
                             oldType + "~!~open\r\n" + moved + "~!~" + movedType + "~!~edit\r\n" + shared + "~!~" +
                             sharedType + "~!~open\r\n");
  ASSERT_TRUE(uninstall()) << lastSummary;

  EXPECT_FALSE(registryKeyExists(root, fresh));
  EXPECT_FALSE(registryKeyExists(root, freshType));
  EXPECT_EQ(registryTextOf(root, oldType + "\\shell\\open\\command", ""), "old.exe %1") << "the old command is back";
  EXPECT_FALSE(registryValueExists(root, oldType + "\\shell\\open\\command", backup));
  EXPECT_EQ(registryTextOf(root, over, ""), oldType);
  EXPECT_EQ(registryTextOf(root, moved, ""), "PreviousType");
  EXPECT_FALSE(registryValueExists(root, moved, backup));
  EXPECT_FALSE(registryKeyExists(root, movedType));
  EXPECT_TRUE(registryKeyExists(root, shared + "\\OpenWithProgids")) << "what others keep there stays";
  // The default value named a type that is gone, so it goes as well, while the key lives on
  // through its subkey.
  EXPECT_EQ(registryTextOf(root, shared, ""), "<missing>");
  EXPECT_FALSE(registryKeyExists(root, sharedType));
}

TEST_F(UninstallRun, StartMenuFolderAndItsEmptyParentsGo) {
  const String programs = smProgramsDir();
  const std::string top = programs + "\\" + name;
  ASSERT_TRUE(CreateDirectoryA(top.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((top + "\\Product").c_str(), nullptr));
  registerProduct();
  // The path is relative to the Programs folder, and no removal line names it. Product goes first,
  // then its parent because it is empty; Programs itself must stay.
  setKeyText("ProductStartMenu", name + "\\Product");
  writeUninstallData({});
  ASSERT_TRUE(uninstall()) << lastSummary;
  EXPECT_FALSE(pathExists(top));
  EXPECT_TRUE(pathExists(programs));
}

TEST_F(UninstallRun, RestartsOnlyWithBit45AndOnlyThroughTheSystemExit) {
  // The shift needs 1ull: bit 45 is outside a 32-bit int.
  registerProduct((1ull << 9) | (1ull << 45));
  writeUninstallData({});
  ASSERT_TRUE(uninstall()) << lastSummary;
  EXPECT_EQ(readWholeFile(widenAscii(restartRecord)).substr(0, 2), "2 ") << "one restart request";
}

TEST_F(UninstallRun, StartChecksChangeNothing) {
  // These cases call uninstallProduct() directly, because the last one looks at backgroundWindow
  // before it is closed.
  InstallState state;
  state.automaticMode = true;
  EXPECT_FALSE(uninstallProduct(state, name)) << "no key";

  registerProduct();
  setKeyText("InstallLocation", "  ");
  const std::string file = makeFile("file.txt");
  writeUninstallData({file});
  InstallState blank;
  blank.automaticMode = true;
  EXPECT_FALSE(uninstallProduct(blank, name)) << "blank installation folder";
  closeBackgroundWindow(blank);
  EXPECT_TRUE(pathExists(file));

  // Puts the good folder back, so that the missing Uninstall.DAT is the one cause left for the
  // refusal.
  setKeyText("InstallLocation", install);
  DeleteFileA(uninstallDataPath().c_str());
  InstallState noData;
  EXPECT_FALSE(uninstallProduct(noData, name)) << "no Uninstall.DAT";
  EXPECT_NE(noData.backgroundWindow, nullptr) << "the window comes before Uninstall.DAT is read";
  closeBackgroundWindow(noData);
  EXPECT_TRUE(pathExists(file));
  EXPECT_TRUE(registryKeyExists(HKEY_LOCAL_MACHINE, keyPath));
}

TEST_F(UninstallRun, IsProductInstalledNeedsAnUninstallCommand) {
  // Starts with text to prove that a "no" clears the caller's variable.
  String folder = "stale";
  EXPECT_FALSE(isProductInstalled(name, folder));
  EXPECT_EQ(folder, "");
  ASSERT_TRUE(setRegistryText(HKEY_LOCAL_MACHINE, keyPath, "InstallLocation", install));
  EXPECT_FALSE(isProductInstalled(name, folder));
  // The quiet command alone is enough; UninstallString is not set here.
  ASSERT_TRUE(setRegistryText(HKEY_LOCAL_MACHINE, keyPath, "QuietUninstallString", "x /a"));
  EXPECT_TRUE(isProductInstalled(name, folder));
  EXPECT_EQ(folder, install);
}

}  // namespace
}  // namespace palisade
