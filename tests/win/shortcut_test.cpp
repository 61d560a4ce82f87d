// The shortcut stage on Wine: links made through the shell link object and
// read back through IShellLinkW and IPersistFile. The desktop, start-menu
// and Startup folders are redirected into a scratch folder, so the tests
// never touch the prefix's own folders.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <map>

#include "engine/folders.h"
#include "engine/shortcut_link.h"
#include "engine/shortcut_rules.h"
#include "engine/stages.h"
#include "state/install_state.h"
#include "win/scratch_folder.h"
#include "win/shortcut_read_back.h"

namespace palisade {
namespace {

using testsupport::readWholeFile;
using testsupport::ScratchFolder;
using testsupport::widenAscii;

using testsupport::LinkFields;
using testsupport::readLink;

// GetFileAttributesA answers for folders as well as files, so the tests use this for both.
bool exists(const String& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The parent folder must already be there, as creating a file makes no folders. A failed assertion
// here leaves only this helper, not the test that called it: the failure is recorded and the test
// runs on.
void makeFile(const String& path) { ASSERT_TRUE(testsupport::writeWholeFile(widenAscii(path), "x")) << path; }

// The special folders of the links, redirected for the length of a test.
std::map<int, String> gRedirected;
// A plain function can carry no state of its own, so it reads the map at namespace scope. A folder
// number that is not in the map gives an empty path instead of a real folder of the machine.
String redirectedFolder(int csidl) {
  auto it = gRedirected.find(csidl);
  return it == gRedirected.end() ? String() : it->second;
}

// Each test gets a new scratch folder and a new state. The members are built before SetUp and
// destroyed after TearDown, so the scratch folder is deleted only once the redirection is off and
// COM is closed.
class ShortcutsOnWine : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    // The six link folders are only named here, not created. A folder that exists after a run was
    // therefore made by the code under test, which is what lets a test check that the per-user
    // folders stayed untouched.
    desktop = scratch.path("Desktop");
    commonDesktop = scratch.path("Public Desktop");
    programs = scratch.path("Programs");
    commonPrograms = scratch.path("Common Programs");
    startup = scratch.path("Startup");
    commonStartup = scratch.path("Common Startup");
    gRedirected = {{CSIDL_DESKTOPDIRECTORY, desktop},          {CSIDL_COMMON_DESKTOPDIRECTORY, commonDesktop},
                   {CSIDL_PROGRAMS, programs},                 {CSIDL_COMMON_PROGRAMS, commonPrograms},
                   {CSIDL_STARTUP, startup},                   {CSIDL_COMMON_STARTUP, commonStartup}};
    setShellFolderLookup(redirectedFolder);

    // CreateDirectoryA makes just the last folder of a path, so the installation folder has to
    // come before the data folder inside it.
    app = scratch.path("App");
    uninst = app + "\\uninst";
    CreateDirectoryA(app.c_str(), nullptr);
    CreateDirectoryA(uninst.c_str(), nullptr);
    state.installationFolder = app;
    state.uninstallDataFolder = uninst;
    state.productName = "Tool";
    state.setup.productDescription = "Tool";
    state.setup.uninstallerFileName = "Uninstall.exe";
    state.setup.uninstallKeyName = "Tool Key";
    state.setup.startMenuFolder = "Vendor\\Tool";
    state.setup.languages.languages = {"English"};
    // The strings are indexed by text number, then by language, with one column because English is
    // the only language. The four texts set here reappear in the expectations: text 33 becomes
    // "Uninstall Tool", text 38 "Run notepad.exe", text 86 names the log link, and text 31 opens
    // the failure summary.
    state.setup.languages.strings.resize(100);
    for (auto& entry : state.setup.languages.strings) entry.resize(1);
    state.setup.languages.strings[31][0] = "Could not create";
    state.setup.languages.strings[33][0] = "Uninstall <product>";
    state.setup.languages.strings[38][0] = "Run %s";
    state.setup.languages.strings[86][0] = "Installation Log";
  }
  // The lookup is set for the whole process and would outlast the test, so it is taken back here.
  // CoUninitialize balances the CoInitializeEx of SetUp.
  void TearDown() override {
    setShellFolderLookup(nullptr);
    CoUninitialize();
  }

  ScratchFolder scratch;
  String desktop, commonDesktop, programs, commonPrograms, startup, commonStartup, app, uninst;
  InstallState state;
};

TEST_F(ShortcutsOnWine, LinkReadsBackAsMade) {
  const String target = scratch.path("target.exe");
  makeFile(target);
  struct Case {
    const char* name;
    const char* arguments;
    const char* workingFolder;
    const char* icon;
    int showFlags;
    const char* expectedFolder;
    int expectedShow;
  };
  // The rows keep a bare pointer into this string, so it must outlive the table. The icon file
  // itself is never created; the link stores its path all the same.
  const String icon = scratch.path("own.ico");
  const Case cases[] = {
      {"plain", "", "", "", 0, "", SW_SHOWNORMAL},
      {"minimised", "-a \"b c\"", "  C:\\work\\\\ ", icon.c_str(), LinkFlag::Minimized, "C:\\work", SW_SHOWMINNOACTIVE},
      {"maximised", "x", "C:", "", LinkFlag::Maximized | LinkFlag::AllUsers, "C:\\", SW_SHOWMAXIMIZED},
      {"both", "", "", "", LinkFlag::Minimized | LinkFlag::Maximized, "", SW_SHOWMINNOACTIVE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    String saved;
    // Nothing has created the folder "links" before the first row, so makeLink has to make it. It
    // returns in `saved` the path it really used, here with ".LNK" added to the name.
    ASSERT_TRUE(makeLink(target, scratch.path("links\\") + c.name, c.arguments, c.workingFolder, c.icon, c.showFlags,
                         saved));
    EXPECT_EQ(saved, scratch.path("links\\") + c.name + ".LNK");
    const LinkFields link = readLink(saved);
    ASSERT_TRUE(link.loaded);
    EXPECT_EQ(link.target, target);
    EXPECT_EQ(link.arguments, c.arguments);
    EXPECT_EQ(link.workingFolder, c.expectedFolder);
    // Without an icon of its own the link names its target as the icon file, with index 0.
    EXPECT_EQ(link.icon, *c.icon ? String(c.icon) : target);
    EXPECT_EQ(link.iconIndex, 0);
    EXPECT_EQ(link.showCommand, c.expectedShow);
  }
  // A path that already ends in the suffix, in any case, keeps it.
  String saved;
  // The comparison is case-sensitive, so it would notice both a second suffix and a lower-case one
  // rewritten as ".LNK".
  ASSERT_TRUE(makeLink(target, scratch.path("Named.lnk"), "", "", "", 0, saved));
  EXPECT_EQ(saved, scratch.path("Named.lnk"));
  EXPECT_TRUE(exists(saved));
}

TEST_F(ShortcutsOnWine, StageMakesEveryLinkLogsAndRecordsIt) {
  makeFile(uninst + "\\Uninstall.exe");
  makeFile(uninst + "\\Install.LOG");
  makeFile(app + "\\app.exe");
  makeFile(app + "\\svc.exe");
  // What the bits do shows in comparison with the other tests. Bit 20 turns the log lines on, bits
  // 1 and 2 together give the start-menu link to the uninstaller, and bits 2 and 38 the one in the
  // data folder. Bits 33 and 59 bring in the desktop link to the uninstaller and the link to the
  // log.
  state.setupFlags = uint64_t{1} << 1 | uint64_t{1} << 2 | uint64_t{1} << 20 | uint64_t{1} << 33 |
                     uint64_t{1} << 38 | uint64_t{1} << 59;

  // One entry asks for three links: desktop, start menu and a folder of its own. The caption's
  // "Tools\" becomes a subfolder in each place. The relative icon name is looked for in the
  // uninstall data folder, and show mode 2 reads back as maximised.
  Shortcut editor;
  editor.target = "%InstallDir%\\app.exe";
  editor.expandTarget = true;
  editor.caption = "Tools\\Editor";
  editor.icon = "app.ico";
  editor.arguments = "--edit";
  editor.desktop = 1;
  editor.startMenu = 1;
  editor.folder = "%InstallDir%\\Links";
  editor.showMode = 2;
  // Arguments that begin with "~" and a quoted path replace the target: the link points to
  // notepad.exe, not app.exe, and "readme.txt" is left as its arguments. With no caption, the name
  // is made from text 38 and the program's file name. The quoted working folder loses its quotes
  // and becomes "C:\".
  Shortcut fromArguments;
  fromArguments.target = "app.exe";
  fromArguments.arguments = "~\"C:\\windows\\notepad.exe\"  readme.txt";
  fromArguments.workingFolder = "\"C:\"";
  fromArguments.startup = 1;
  fromArguments.permanent = 1;
  fromArguments.expandTarget = true;
  state.setup.shortcuts = {editor, fromArguments};
  Shortcut service;  // as the file stage makes it for a file of kind 5
  service.target = app + "\\svc.exe";
  service.caption = "Service";
  service.startup = 1;
  service.workingFolder = scratch.path("does not exist");
  state.fileShortcuts = {service};

  // This one call fills the log, the failure summary and the removal list as well as making the
  // links. In the removal list a "~" marks a folder, which follows the link inside it, deeper
  // folders first. The desktop, start-menu and Startup folders get no "~" line, although this run
  // creates them too.
  createShortcuts(state);

  const String menu = programs + "\\Vendor\\Tool";
  // The whole text is compared, so the order counts: the desktop link to the uninstaller, the link
  // to the log, the entries of the setup, those of the file stage, and last the remaining
  // uninstaller links. Within an entry the desktop comes first, then the start menu, then its own
  // folder.
  EXPECT_EQ(state.stageLog.memoryText(),
            "\r\n"
            "Desktop Shortcut(Uninstall Tool) >>> " + desktop + "\\Uninstall Tool.LNK\r\n"
            "Start Menu Shortcut(Installation Log) >>> " + menu + "\\Installation Log.LNK\r\n"
            "Desktop Shortcut(Tools\\Editor) >>> " + desktop + "\\Tools\\Editor.LNK\r\n"
            "Start Menu Shortcut(Tools\\Editor) >>> " + menu + "\\Tools\\Editor.LNK\r\n"
            "Shortcut(Tools\\Editor) >>> " + app + "\\Links\\Tools\\Editor.LNK\r\n"
            "Startup Shortcut(Run notepad.exe) >>> " + startup + "\\Run notepad.exe.LNK\r\n"
            "Startup Shortcut(Service) >>> " + startup + "\\Service.LNK\r\n"
            "Uninstaller Shortcut >>> " + menu + "\\Uninstall Tool.LNK\r\n"
            "Uninstaller Shortcut >>> " + uninst + "\\Uninstall Tool.LNK\r\n");
  EXPECT_EQ(state.failureSummary, "");
  // The permanent entry's link is made but not recorded.
  EXPECT_EQ(state.uninstall.removalList.text(),
            desktop + "\\Uninstall Tool.LNK\r\n" +
            menu + "\\Installation Log.LNK\r\n" +
            desktop + "\\Tools\\Editor.LNK\r\n~" + desktop + "\\Tools\r\n" +
            menu + "\\Tools\\Editor.LNK\r\n~" + menu + "\\Tools\r\n" +
            app + "\\Links\\Tools\\Editor.LNK\r\n~" + app + "\\Links\\Tools\r\n" +
            // The link made the folder Links too.
            "~" + app + "\\Links\r\n" +
            startup + "\\Service.LNK\r\n" +
            menu + "\\Uninstall Tool.LNK\r\n" +
            uninst + "\\Uninstall Tool.LNK\r\n");

  // The members are String, not const char*, because most values are joined on the spot and a
  // pointer into such a temporary would dangle.
  struct Expected {
    String link, target, arguments, folder, icon;
    int show;
  };
  // The desktop link to the uninstaller starts in the installation folder, unlike the two
  // uninstaller links at the end of the table. The key name from the state goes into the arguments
  // in quotes because it contains a blank.
  const Expected expected[] = {
      {desktop + "\\Uninstall Tool.LNK", uninst + "\\Uninstall.exe", "/u:\"Tool Key\"", app,
       uninst + "\\Uninstall.exe", SW_SHOWNORMAL},
      {menu + "\\Installation Log.LNK", uninst + "\\Install.LOG", "", app, uninst + "\\Install.LOG", SW_SHOWNORMAL},
      {desktop + "\\Tools\\Editor.LNK", app + "\\app.exe", "--edit", app, uninst + "\\app.ico", SW_SHOWMAXIMIZED},
      {menu + "\\Tools\\Editor.LNK", app + "\\app.exe", "--edit", app, uninst + "\\app.ico", SW_SHOWMAXIMIZED},
      {app + "\\Links\\Tools\\Editor.LNK", app + "\\app.exe", "--edit", app, uninst + "\\app.ico", SW_SHOWMAXIMIZED},
      {startup + "\\Run notepad.exe.LNK", "C:\\windows\\notepad.exe", "readme.txt", "C:\\",
       "C:\\windows\\notepad.exe", SW_SHOWNORMAL},
      // A working folder that does not exist gives way to the installation folder.
      {startup + "\\Service.LNK", app + "\\svc.exe", "", app, app + "\\svc.exe", SW_SHOWNORMAL},
      // The uninstaller's own links have no working folder.
      {menu + "\\Uninstall Tool.LNK", uninst + "\\Uninstall.exe", "/u:\"Tool Key\"", "", uninst + "\\Uninstall.exe",
       SW_SHOWNORMAL},
      {uninst + "\\Uninstall Tool.LNK", uninst + "\\Uninstall.exe", "/u:\"Tool Key\"", "",
       uninst + "\\Uninstall.exe", SW_SHOWNORMAL},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.link);
    const LinkFields link = readLink(e.link);
    ASSERT_TRUE(link.loaded);
    EXPECT_EQ(link.target, e.target);
    EXPECT_EQ(link.arguments, e.arguments);
    EXPECT_EQ(link.workingFolder, e.folder);
    EXPECT_EQ(link.icon, e.icon);
    EXPECT_EQ(link.showCommand, e.show);
  }
}

// Shortcut mode 1 sends the links to the common folders. Bit 20 is not set, so the log stays empty
// although four links are made.
TEST_F(ShortcutsOnWine, AllUsersFoldersAndQuietLog) {
  state.setup.shortcutMode = 1;
  state.setupFlags = uint64_t{1} << 2 | uint64_t{1} << 1;  // not verbose
  Shortcut entry;
  entry.target = app + "\\app.exe";
  entry.caption = "App";
  entry.desktop = entry.startMenu = entry.startup = 1;
  state.setup.shortcuts = {entry};
  createShortcuts(state);
  EXPECT_EQ(state.stageLog.memoryText(), "");
  EXPECT_EQ(state.failureSummary, "");
  for (const String& link : {commonDesktop + "\\App.LNK", commonPrograms + "\\Vendor\\Tool\\App.LNK",
                             commonStartup + "\\App.LNK", commonPrograms + "\\Vendor\\Tool\\Uninstall Tool.LNK"})
    EXPECT_TRUE(exists(link)) << link;
  EXPECT_FALSE(exists(desktop));
  EXPECT_FALSE(exists(programs));
}

TEST_F(ShortcutsOnWine, UninstallerLinksNeedRegistration) {
  // Without bit 2 neither the desktop link nor the start-menu and folder
  // links to the uninstaller are made; the log link does not depend on it.
  state.setupFlags = uint64_t{1} << 1 | uint64_t{1} << 20 | uint64_t{1} << 33 | uint64_t{1} << 38 |
                     uint64_t{1} << 59;
  // The flags are those of the full stage test less bit 2. Install.LOG is not created here, and
  // its link is made nevertheless.
  createShortcuts(state);
  EXPECT_EQ(state.stageLog.memoryText(),
            "\r\nStart Menu Shortcut(Installation Log) >>> " + programs + "\\Vendor\\Tool\\Installation Log.LNK\r\n");
}

// No shortcut entry comes before the uninstaller link here, so the blank line that opens the log
// must come from whichever link is logged first. Bit 1 is not set, so there is no start-menu link.
TEST_F(ShortcutsOnWine, UninstallerLinksAloneOpenTheLogWithABlankLine) {
  state.setupFlags = uint64_t{1} << 2 | uint64_t{1} << 20 | uint64_t{1} << 38;
  createShortcuts(state);
  EXPECT_EQ(state.stageLog.memoryText(), "\r\nUninstaller Shortcut >>> " + uninst + "\\Uninstall Tool.LNK\r\n");
}

TEST_F(ShortcutsOnWine, DesktopFolderWithItsIcon) {
  state.setupFlags = uint64_t{1} << 20;
  state.setup.desktopFolderName = "Tool Folder";
  // The length is given because the bytes begin with a zero, at which a plain C string would end:
  // 4 bytes and the 10 of "icon bytes" make 14.
  state.setup.desktopFolderIcon = String("\0\0\1\0icon bytes", 14);
  Shortcut one, two;
  one.target = app + "\\one.exe";
  one.caption = "One";
  one.desktop = 1;
  two.target = app + "\\two.exe";
  two.caption = "Sub\\Two";
  two.desktop = 1;
  state.setup.shortcuts = {one, two};
  createShortcuts(state);

  const String folder = desktop + "\\Tool Folder";
  const String ini = folder + "\\Desktop.ini";
  const String icon = uninst + "\\Desktop Icon.ico";
  EXPECT_EQ(state.stageLog.memoryText(), "\r\nDesktop Folder Shortcut(One) >>> " + folder +
                                             "\\One.LNK\r\nDesktop Folder Shortcut(Sub\\Two) >>> " + folder +
                                             "\\Sub\\Two.LNK\r\n");
  EXPECT_EQ(state.failureSummary, "");
  EXPECT_EQ(readWholeFile(widenAscii(icon)), state.setup.desktopFolderIcon);
  char value[MAX_PATH] = {};
  GetPrivateProfileStringA(".ShellClassInfo", "IconFile", "", value, MAX_PATH, ini.c_str());
  EXPECT_EQ(String(value), icon);
  GetPrivateProfileStringA(".ShellClassInfo", "IconIndex", "", value, MAX_PATH, ini.c_str());
  EXPECT_EQ(String(value), "0");
  // Explorer reads a folder's Desktop.ini only when the folder is marked read-only or system.
  EXPECT_TRUE(GetFileAttributesA(folder.c_str()) & FILE_ATTRIBUTE_SYSTEM);
  const DWORD iniAttributes = GetFileAttributesA(ini.c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, so without this assertion a missing file would pass
  // the masked comparison that follows.
  ASSERT_NE(iniAttributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(iniAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
            DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM});
  EXPECT_EQ(state.uninstall.removalList.text(),
            ini + "\r\n~" + folder + "\r\n" + icon + "\r\n" + folder + "\\One.LNK\r\n" + folder +
                "\\Sub\\Two.LNK\r\n~" + folder + "\\Sub\r\n");
}

TEST_F(ShortcutsOnWine, DesktopFolderIconThatCannotBeWritten) {
  // The parent folder "missing" does not exist, so the icon file cannot be created there.
  state.uninstallDataFolder = scratch.path("missing\\uninst");
  state.setup.desktopFolderName = "Tool Folder";
  state.setup.desktopFolderIcon = "icon";
  Shortcut one;
  one.target = app + "\\one.exe";
  one.caption = "One";
  one.desktop = 1;
  state.setup.shortcuts = {one};
  createShortcuts(state);
  const String folder = desktop + "\\Tool Folder";
  EXPECT_EQ(state.failureSummary, "Failed to create Desktop shortcut folder icon \"" + state.uninstallDataFolder +
                                      "\\Desktop Icon.ico\"\r\n");
  // The link is still made, without the folder's icon.
  EXPECT_TRUE(exists(folder + "\\One.LNK"));
  EXPECT_FALSE(exists(folder + "\\Desktop.ini"));
}

TEST_F(ShortcutsOnWine, FailedLinkGoesToTheSummaryAndTheNextFollows) {
  // The search runs from Q down to D and stops at the first letter without a drive; zero means
  // none was found. A link below such a letter cannot be saved, as its folder cannot be made.
  char missing = 0;
  for (char letter = 'Q'; letter > 'C' && !missing; --letter) {
    const char root[] = {letter, ':', '\\', 0};
    if (GetDriveTypeA(root) == DRIVE_NO_ROOT_DIR) missing = letter;
  }
  ASSERT_NE(missing, 0);
  Shortcut broken, fine;
  broken.target = app + "\\app.exe";
  broken.caption = "Broken";
  broken.folder = String(1, missing) + ":\\Links";
  fine.target = app + "\\app.exe";
  fine.caption = "Fine";
  fine.desktop = 1;
  state.setup.shortcuts = {broken, fine};
  createShortcuts(state);
  // Only the beginning and the end of the message are fixed, since the reason in between is worded
  // by the system. The two line ends at the close take 4 characters, so a summary longer than the
  // prefix plus 4 must contain a reason.
  const std::string prefix = "Could not create " + String(1, missing) + ":\\Links\\Broken.LNK\r\n";
  ASSERT_EQ(state.failureSummary.substr(0, prefix.size()), prefix) << state.failureSummary;
  EXPECT_TRUE(state.failureSummary.ends_with("\r\n\r\n"));
  EXPECT_GT(state.failureSummary.size(), prefix.size() + 4) << "the system's reason is missing";
  EXPECT_TRUE(exists(desktop + "\\Fine.LNK"));
  EXPECT_EQ(state.uninstall.removalList.text(), desktop + "\\Fine.LNK\r\n");
}

TEST_F(ShortcutsOnWine, NoRootShortcutOnAFixedDisk) {
  // Bit 20 is set so that the empty log shows that no link was made, not just that logging was
  // off.
  state.setupFlags = uint64_t{1} << 20;
  state.setup.rootShortcutTarget = "%InstallDir%\\app.exe";
  state.setup.rootShortcutCaption = "Start <product>";
  createShortcuts(state);
  EXPECT_EQ(state.stageLog.memoryText(), "");
  EXPECT_EQ(state.failureSummary, "");
  EXPECT_FALSE(exists("C:\\Start Tool.lnk"));
}

TEST_F(ShortcutsOnWine, DocumentCopies) {
  state.setupFlags = uint64_t{1} << 15 | uint64_t{1} << 46 | uint64_t{1} << 47;
  // Empty texts are skipped and the file numbers count only those written, so the third read-me
  // becomes readme2.txt. The single licence gets no number.
  state.setup.readmeTexts = {"first read-me\r\n", "", "second read-me"};
  state.setup.licenceTexts = {"", "the licence"};
  // A minimal picture in memory: a BITMAPINFOHEADER whose first field is its own size, 40, and
  // whose bit count at offset 14 is 24, followed by four bytes in place of pixel rows.
  String dib(40, '\0');
  dib[0] = 40;
  dib[14] = 24;
  dib += "rows";
  state.setup.appearance.backgroundPicture = dib;
  copyInstallationDocuments(state);

  EXPECT_EQ(readWholeFile(widenAscii(app + "\\readme1.txt")), "first read-me\r\n");
  EXPECT_EQ(readWholeFile(widenAscii(app + "\\readme2.txt")), "second read-me");
  EXPECT_EQ(readWholeFile(widenAscii(app + "\\eula.txt")), "the licence");
  const String picture = uninst + "\\Installer Background.BMP";
  EXPECT_EQ(readWholeFile(widenAscii(picture)), bitmapFileImage(dib));
  EXPECT_EQ(state.uninstall.removalList.text(), picture + "\r\n" + app + "\\readme1.txt\r\n" + app +
                                                    "\\readme2.txt\r\n" + app + "\\eula.txt\r\n");

  // Without the bits nothing is copied.
  InstallState quiet = state;
  // The copy still holds all the texts and the picture, so the cleared flags alone keep them from
  // being written.
  quiet.setupFlags = 0;
  quiet.installationFolder = scratch.path("quiet");
  quiet.uninstallDataFolder = quiet.installationFolder;
  // The folder is created so that a missing target folder cannot be the reason why no file
  // appears.
  CreateDirectoryA(quiet.installationFolder.c_str(), nullptr);
  // The copied state brings along the four entries of the first run, which would hide whether the
  // second run added any.
  quiet.uninstall.removalList.clear();
  copyInstallationDocuments(quiet);
  EXPECT_TRUE(quiet.uninstall.removalList.empty());
  EXPECT_FALSE(exists(quiet.installationFolder + "\\readme1.txt"));
}

}  // namespace
}  // namespace palisade
