// The destination and start-menu pages opened as the installer opens them,
// from the runtime's templates, and driven by a person: the texts the
// language strings put there, the space labels, the validation loop with its
// messages and questions, the start-menu name rule and both folder browsers.
#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "engine/folders.h"
#include "lib/drives.h"
#include "payload/language_table.h"
#include "state/install_state.h"
#include "ui/dialog_host.h"
#include "ui/dialog_ids.h"
#include "ui/folder_browser.h"
#include "ui/folder_page_rules.h"
#include "ui/folder_pages.h"
#include "ui/page_rules.h"
#include "ui/pages.h"
#include "lib/folders.h"
#include "lib/system_error.h"
#include "win/scratch_folder.h"
#include "win/support/page_driver.h"
#include "win/support/page_fixture.h"
#include "win/support/process.h"

namespace {

using palisade::DriveFacts;
using palisade::InstallState;
using palisade::SetupFlag;
using palisade::String;
using palisade::TextCode;
using testsupport::controlText1252;
using testsupport::messageBoxText;
using testsupport::Person;
using testsupport::pressButton;
using testsupport::typeInto;
using testsupport::waitForMessageBox;
using testsupport::waitForPage;
using testsupport::waitUntilGone;
using testsupport::windowText1252;

// Every text of the table is "[Tnn]" unless the pages need a template; the
// templates say which code they are, so a text from the wrong code shows.
std::map<int, String> pageTexts() {
  return {
      {11, "[T11 choose the folder]"},
      {14, "[T14 invalid]"},
      {16, "[T16 no drive %c:]"},
      {17, "[T17 root]"},
      {18, "[T18 not %s itself]"},
      {19, "[T19 needs %s, %c: has %s]"},
      {20, "[T20 question]"},
      {21, "[T21 error]"},
      {22, "[T22 exists %s]"},
      {23, "[T23 new %s]"},
      {24, "[T24 destination]"},
      {25, "[T25 not created:]"},
      {48, "[T48 next]"},
      {49, "[T49 cancel]"},
      {52, "[T52 browse]"},
      {65, "[T65 wizard]"},
      {66, "[T66 network]"},
      {73, "[T73 cannot write %s]"},
      {79, "[T79 yes]"},
      {80, "[T80 no]"},
      {88, "[T88 choose the group]"},
      {89, "[T89 start menu]"},
      {90, "[T90 install]"},
      {92, "[T92 needs]"},
      {93, "[T93 free]"},
      {96, "[T96 drive %c: unusable]"},
  };
}

InstallState folderPageState(int style) {
  InstallState state;
  state.productName = "Acme Editor";
  palisade::LanguageTable& table = state.setup.languages;
  table.languages = {"Testish"};
  const std::map<int, String> texts = pageTexts();
  for (int code = 0; code <= 104; ++code) {
    const auto found = texts.find(code);
    table.strings.push_back({found != texts.end() ? found->second : "[T" + std::to_string(code) + "]"});
  }
  state.setup.pageStyles.destination = style;
  state.setup.pageStyles.startMenu = style;
  state.setup.pageHeaderText = "[page header]";
  // 1 + 513 bytes in clusters of 512, the uninstaller and the extra space.
  state.fileSizes = {1, 513};
  state.uninstallerSize = 1000;
  state.setup.extraSpace = 24;
  return state;
}

void setFlag(InstallState& state, SetupFlag flag) { state.setupFlags |= palisade::maskOf(flag); }

// Drives this machine cannot have, given to the pages through their drive
// query; every other letter is the system's.
DriveFacts fakeDrive(char letter) {
  DriveFacts facts;
  facts.exists = true;
  facts.typeBits = palisade::DriveBit::Valid | palisade::DriveBit::Fixed;
  facts.volumeRead = true;
  facts.freeBytes = int64_t{3} << 20;
  facts.clusterBytes = 512;
  switch (letter) {
    case 'S': break;                                                     // 3 MB free, 512-byte clusters
    case 'T': facts.freeBytes = int64_t{5} << 30; facts.clusterBytes = 1024; break;
    case 'R': facts.fileSystemFlags = palisade::kReadOnlyVolume; break;  // read-only volume
    case 'U': facts.volumeRead = false; break;                           // volume cannot be read
    case 'E': facts.typeBits = palisade::DriveBit::Valid | palisade::DriveBit::Removable; break;
    case 'D': facts.typeBits = palisade::DriveBit::Valid | palisade::DriveBit::CdRom; break;
    case 'N': facts.typeBits = palisade::DriveBit::Valid | palisade::DriveBit::Network; break;
    default: return palisade::systemDriveFacts(letter);
  }
  return facts;
}

// The system's C: with 1000 bytes free and clusters of 512 bytes.
DriveFacts tightDriveC(char letter) {
  if (letter != 'C') return fakeDrive(letter);
  DriveFacts facts = palisade::systemDriveFacts('C');
  facts.freeBytes = 1000;
  facts.clusterBytes = 512;
  return facts;
}

char missingDriveLetter() {
  for (char letter = 'Q'; letter <= 'Y'; ++letter) {
    const char root[] = {letter, ':', '\\', 0};
    if (GetDriveTypeA(root) == DRIVE_NO_ROOT_DIR) return letter;
  }
  return 0;
}

const char* styleName(int style) { return style == 0 ? "plain" : style == 1 ? "picture" : "banner"; }

// Whether putting a text into an edit control faults in this kind of
// process: asked once of a child (win_tests.exe --edit-text-probe).
bool editTextFaults() {
  static const bool faults = [] {
    std::printf("note: asking a child whether an edit control faults here; a fault report that follows is "
                "the child's\n");
    std::fflush(stdout);
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    testsupport::Process probe;
    if (!probe.start(self, L"\"" + std::wstring(self) + L"\" --edit-text-probe")) return false;
    return probe.wait(30000) != 0;
  }();
  return faults;
}

// The runtime's templates, pictures and common controls (the page fixture),
// with the Program Files folder of the folder rules as start-up gives it,
// and the system's drives unless a test gives others.
class FolderPage : public testsupport::PageTest {
 protected:
  void SetUp() override {
    if (editTextFaults())
      GTEST_SKIP() << "an edit control faults when given a text in this process (Wine's 32-bit edit control "
                      "under WoW64 measures its text through Wine's broken 32-bit script code); every folder "
                      "page shows its folder in an edit";
    testsupport::PageTest::SetUp();
    palisade::setProgramFilesLookup(palisade::programsDir);
    palisade::setDriveFactsQuery(nullptr);
  }
  void TearDown() override {
    palisade::setDriveFactsQuery(nullptr);
    palisade::setProgramFilesLookup(nullptr);
    testsupport::PageTest::TearDown();
  }
};

// What a person reads on a folder page.
struct PageReading {
  std::string caption, prompt, folder, goOn, cancel, browse, header, title, required, free;
  bool sidePicture = false, banner = false;
};

PageReading readPage(HWND page) {
  PageReading r;
  r.caption = windowText1252(page);
  r.prompt = controlText1252(page, IDC_PAGE_PROMPT);
  r.folder = controlText1252(page, IDC_PAGE_FOLDER);
  r.goOn = controlText1252(page, IDC_PAGE_GO_ON);
  r.cancel = controlText1252(page, IDC_PAGE_CANCEL);
  r.browse = controlText1252(page, IDC_PAGE_BROWSE);
  r.header = controlText1252(page, IDC_PAGE_HEADER);
  r.title = controlText1252(page, IDC_PAGE_TITLE);
  r.required = controlText1252(page, IDC_PAGE_REQUIRED_SPACE);
  r.free = controlText1252(page, IDC_PAGE_FREE_SPACE);
  r.sidePicture = testsupport::hasControl(page, IDC_PAGE_SIDE_PICTURE);
  r.banner = testsupport::hasControl(page, IDC_PAGE_BANNER);
  return r;
}

// The page's caption and the place of its title by style.
void expectDecoration(const PageReading& r, int style, const std::string& title) {
  if (style == 2) {
    EXPECT_EQ(r.caption, "[T65 wizard]");
    EXPECT_EQ(r.header, "[page header]");
    EXPECT_EQ(r.title, title);
    EXPECT_TRUE(r.banner);
  } else {
    EXPECT_EQ(r.caption, title);
    EXPECT_EQ(r.sidePicture, style == 1);
    EXPECT_FALSE(r.banner);
  }
}

// ------------------------------------------------------------ destination

TEST_F(FolderPage, DestinationShowsItsTextsAndSpaceInEachStyle) {
  palisade::setDriveFactsQuery(fakeDrive);
  testsupport::ScratchFolder scratch;
  for (int style : {0, 1, 2}) {
    SCOPED_TRACE(styleName(style));
    InstallState state = folderPageState(style);
    // With the start-menu page to come the button says Next; else Install.
    if (style != 1) setFlag(state, SetupFlag::StartMenuPage);
    state.installationFolder = "S:\\Acme";
    const String chosen = scratch.path(styleName(style)) + "\\Acme Editor";

    PageReading first, onAnotherDrive, withoutDrive;
    std::string stillOpen = "not looked";
    Person person([&] {
      HWND page = waitForPage(IDC_PAGE_FOLDER);
      if (!page) return;
      first = readPage(page);
      testsupport::savePagePicture(page, std::string("destination-") + styleName(style));
      typeInto(page, IDC_PAGE_FOLDER, "T:\\Elsewhere");
      onAnotherDrive = readPage(page);
      typeInto(page, IDC_PAGE_FOLDER, "\\\\server\\share\\app");
      withoutDrive = readPage(page);
      // Blanks and tabs around the folder are not part of it.
      typeInto(page, IDC_PAGE_FOLDER, " \t" + chosen + " \t");
      pressButton(page, IDC_PAGE_GO_ON);
      stillOpen = waitUntilGone(page, 5000) ? "closed" : "open";
    });
    const bool accepted = palisade::runDestinationPage(state);
    person.finish();

    EXPECT_TRUE(accepted);
    EXPECT_EQ(state.installationFolder, chosen);
    EXPECT_NE(GetFileAttributesA(chosen.c_str()), INVALID_FILE_ATTRIBUTES) << "the folder was not created";
    EXPECT_EQ(stillOpen, "closed");

    expectDecoration(first, style, "[T24 destination]");
    EXPECT_EQ(first.prompt, "[T11 choose the folder]");
    EXPECT_EQ(first.folder, "S:\\Acme");
    EXPECT_EQ(first.goOn, style != 1 ? "[T48 next]" : "[T90 install]");
    EXPECT_EQ(first.cancel, "[T49 cancel]");
    EXPECT_EQ(first.browse, "[T52 browse]");
    // Clusters of 512 on S: 512 + 1024 + 1000 + 24 bytes; 3 MB free.
    EXPECT_EQ(first.required, "[T92 needs] 2.50 KB");
    EXPECT_EQ(first.free, "[T93 free] 3.00 MB");
    // The labels follow the typing: T: has clusters of 1 KB and 5 GB free.
    EXPECT_EQ(onAnotherDrive.required, "[T92 needs] 3.00 KB");
    EXPECT_EQ(onAnotherDrive.free, "[T93 free] 5.00 GB");
    // No drive letter: clusters of 4 KB, and the free space keeps its text.
    EXPECT_EQ(withoutDrive.required, "[T92 needs] 9.00 KB");
    EXPECT_EQ(withoutDrive.free, "[T93 free] 5.00 GB");
  }
}

// One go of the loop: the person types `folder`, presses the go-on button,
// answers the message boxes that come with `answers` in turn (none: makes
// sure that none comes within `boxWaitMs`), and waits for the page to come
// back. Returns what was seen.
std::string submit(HWND& page, const std::string& folder, const std::vector<int>& answers = {IDOK},
                   DWORD boxWaitMs = 5000) {
  if (!page) return "no page";
  typeInto(page, IDC_PAGE_FOLDER, folder);
  pressButton(page, IDC_PAGE_GO_ON);
  std::string seen;
  if (answers.empty()) {
    HWND box = waitForMessageBox(boxWaitMs);
    seen = box ? "unexpected " + messageBoxText(box) : "no message";
  }
  for (int answer : answers) {
    HWND box = waitForMessageBox(boxWaitMs);
    if (!seen.empty()) seen += " / ";
    if (!box) {
      seen += "no message";
      break;
    }
    seen += windowText1252(box) + ": " + messageBoxText(box);
    pressButton(box, answer);
    waitUntilGone(box);
  }
  waitUntilGone(page);
  page = waitForPage(IDC_PAGE_FOLDER);
  return seen + " | again with: " + (page ? controlText1252(page, IDC_PAGE_FOLDER) : std::string("no page"));
}

TEST_F(FolderPage, DestinationLoopRefusesEachBadFolderWithItsMessage) {
  testsupport::ScratchFolder scratch;
  ASSERT_TRUE(testsupport::writeWholeFile(scratch.wide() + L"\\in the way", "a file"));
  const char missing = missingDriveLetter();
  ASSERT_NE(missing, 0) << "every drive letter from Q to Y is mapped";
  const String programFiles = palisade::programsDir();
  ASSERT_FALSE(programFiles.empty());
  const String blocked = scratch.path("in the way") + "\\App";
  const String accepted = scratch.path("Accepted");

  InstallState state = folderPageState(2);
  state.installationFolder = scratch.path("Start");
  std::vector<std::string> seen;
  std::string blockedSeen;
  Person person([&] {
    HWND page = waitForPage(IDC_PAGE_FOLDER);
    seen.push_back(submit(page, "   ", {}, 1500));
    seen.push_back(submit(page, "C:\\a*b"));
    seen.push_back(submit(page, "C:\\a\\\\b"));
    seen.push_back(submit(page, "C:\\"));
    seen.push_back(submit(page, String(1, missing) + ":\\Tools"));
    seen.push_back(submit(page, palisade::upperAscii(programFiles)));
    seen.push_back(submit(page, programFiles + "\\"));
    blockedSeen = submit(page, blocked);
    if (!page) return;
    typeInto(page, IDC_PAGE_FOLDER, accepted);
    pressButton(page, IDC_PAGE_GO_ON);
    waitUntilGone(page);
  });
  EXPECT_TRUE(palisade::runDestinationPage(state));
  person.finish();

  const std::string upperProgramFiles = palisade::upperAscii(programFiles);
  const std::vector<std::string> expected = {
      "no message | again with: ",
      "[T21 error]: [T14 invalid]\r\n\r\nC:\\a*b | again with: C:\\a*b",
      "[T21 error]: [T14 invalid]\r\n\r\nC:\\a\\\\b | again with: C:\\a\\\\b",
      "[T21 error]: [T17 root] | again with: C:\\",
      "[T21 error]: [T16 no drive " + std::string(1, missing) + ":] | again with: " + missing + ":\\Tools",
      "[T21 error]: [T18 not " + programFiles + " itself] | again with: " + upperProgramFiles,
      "[T21 error]: [T18 not " + programFiles + " itself] | again with: " + programFiles + "\\",
  };
  EXPECT_EQ(seen, expected);
  // A file where a folder should be: the folder cannot be created; the
  // system's reason follows.
  const std::string blockedStart = "[T21 error]: [T25 not created:]\r\n" + blocked + "\r\n\r\n";
  EXPECT_EQ(blockedSeen.substr(0, blockedStart.size()), blockedStart) << blockedSeen;
  EXPECT_GT(blockedSeen.find(" | again with: " + blocked), blockedStart.size()) << "no system reason: " << blockedSeen;
  EXPECT_EQ(state.installationFolder, accepted);
  EXPECT_EQ(GetFileAttributesA(blocked.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesA(accepted.c_str()), INVALID_FILE_ATTRIBUTES);
}

// A folder that cannot be created is refused with the reason of its own
// creation: the error of the parent that could not be made, not what asking
// about the folders afterwards left behind.
TEST_F(FolderPage, DestinationThatCannotBeCreatedNamesTheCreationsReason) {
  testsupport::ScratchFolder scratch;
  ASSERT_TRUE(testsupport::writeWholeFile(scratch.wide() + L"\\in the way", "a file"));
  struct Case {
    String folder;
    DWORD error;
  };
  std::vector<Case> cases = {{scratch.path("in the way") + "\\App", ERROR_ALREADY_EXISTS}};
  const String denied = testsupport::folderThatRefusesNewFolders();
  if (!denied.empty()) {
    cases.push_back({denied + "\\Palisade Denied", ERROR_ACCESS_DENIED});
    cases.push_back({denied + "\\Palisade Denied\\App", ERROR_ACCESS_DENIED});
  }
  const String accepted = scratch.path("Accepted");
  InstallState state = folderPageState(0);
  state.installationFolder = accepted;
  std::vector<std::string> seen;
  Person person([&] {
    HWND page = waitForPage(IDC_PAGE_FOLDER);
    for (const Case& c : cases) seen.push_back(submit(page, c.folder));
    if (!page) return;
    typeInto(page, IDC_PAGE_FOLDER, accepted);
    pressButton(page, IDC_PAGE_GO_ON);
    waitUntilGone(page);
  });
  EXPECT_TRUE(palisade::runDestinationPage(state));
  person.finish();
  std::vector<std::string> expected;
  for (const Case& c : cases)
    expected.push_back("[T21 error]: [T25 not created:]\r\n" + c.folder + "\r\n\r\n" +
                       palisade::systemErrorText(c.error) + " | again with: " + c.folder);
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(state.installationFolder, accepted);
  if (denied.empty()) GTEST_SKIP() << "checked only a file in the way: no folder here refuses new folders";
}

TEST_F(FolderPage, DestinationConfirmationTellsWhetherTheFolderExists) {
  testsupport::ScratchFolder scratch;
  const String existing = scratch.path();
  const String fresh = scratch.path("Fresh");
  InstallState state = folderPageState(0);
  setFlag(state, SetupFlag::ConfirmDestination);
  state.installationFolder = existing;
  std::vector<std::string> seen;
  Person person([&] {
    HWND page = waitForPage(IDC_PAGE_FOLDER);
    seen.push_back(submit(page, existing, {IDNO}));
    seen.push_back(submit(page, fresh, {IDNO}));
    // Nothing was created for the No.
    seen.push_back(GetFileAttributesA(fresh.c_str()) == INVALID_FILE_ATTRIBUTES ? "not created" : "created");
    if (!page) return;
    typeInto(page, IDC_PAGE_FOLDER, fresh);
    pressButton(page, IDC_PAGE_GO_ON);
    HWND box = waitForMessageBox();
    if (!box) return;
    seen.push_back(windowText1252(box) + ": " + messageBoxText(box) + " | yes: " + controlText1252(box, IDYES) +
                   " | no: " + controlText1252(box, IDNO));
    pressButton(box, IDYES);
  });
  EXPECT_TRUE(palisade::runDestinationPage(state));
  person.finish();
  const std::vector<std::string> expected = {
      "[T24 destination]: [T22 exists " + existing + "] | again with: " + existing,
      "[T24 destination]: [T23 new " + fresh + "] | again with: " + fresh,
      "not created",
      "[T24 destination]: [T23 new " + fresh + "] | yes: [T79 yes] | no: [T80 no]",
  };
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(state.installationFolder, fresh);
  EXPECT_NE(GetFileAttributesA(fresh.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(FolderPage, DestinationAsksWhenTheDriveHasTooLittleSpace) {
  // C: is told to have 1000 bytes free; 2.50 KB are needed there.
  palisade::setDriveFactsQuery(tightDriveC);
  testsupport::ScratchFolder scratch;
  const String folder = scratch.path("Tight");
  InstallState state = folderPageState(1);
  state.installationFolder = folder;
  std::vector<std::string> seen;
  Person person([&] {
    HWND page = waitForPage(IDC_PAGE_FOLDER);
    seen.push_back(submit(page, folder, {IDNO}));
    seen.push_back(GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES ? "not created" : "created");
    if (!page) return;
    pressButton(page, IDC_PAGE_GO_ON);
    HWND box = waitForMessageBox();
    if (!box) return;
    seen.push_back(messageBoxText(box));
    pressButton(box, IDYES);
  });
  EXPECT_TRUE(palisade::runDestinationPage(state));
  person.finish();
  const std::string question = "[T19 needs 2.50 KB, C: has 1000 bytes]";
  const std::vector<std::string> expected = {
      "[T20 question]: " + question + " | again with: " + folder,
      "not created",
      question,
  };
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(state.installationFolder, folder);
  EXPECT_NE(GetFileAttributesA(folder.c_str()), INVALID_FILE_ATTRIBUTES);
}

// A real drive of 1 MB, mapped by the test runner where it may mount: too
// little space for the product, and room for its folder but for no file.
TEST_F(FolderPage, DestinationOnASmallDriveAsksForTheSpaceAndTriesAFileThere) {
  const char* drive = std::getenv("PALISADE_SMALL_DRIVE");
  if (!drive || !*drive)
    GTEST_SKIP() << "no small drive: the test runner could not mount one on this machine";
  const String folder = String(1, drive[0]) + ":\\App";
  RemoveDirectoryA(folder.c_str());
  const String root = String(1, drive[0]) + ":\\";
  ULARGE_INTEGER available = {}, total = {}, free = {};
  ASSERT_TRUE(GetDiskFreeSpaceExA(root.c_str(), &available, &total, &free))
      << "the small drive " << root << " is not mapped (was the prefix made anew after it was mapped?)";
  ASSERT_LT(available.QuadPart, 2000000u);
  const String freeText = palisade::sizeText(static_cast<int64_t>(available.QuadPart));
  testsupport::ScratchFolder scratch;
  const String roomy = scratch.path("Roomy");
  InstallState state = folderPageState(2);
  state.fileSizes = {2000000};
  state.installationFolder = folder;
  PageReading first;
  std::vector<std::string> seen;
  Person person([&] {
    HWND page = waitForPage(IDC_PAGE_FOLDER);
    if (!page) return;
    first = readPage(page);
    seen.push_back(submit(page, folder, {IDNO}));
    seen.push_back(GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES ? "not created" : "created");
    seen.push_back(submit(page, folder, {IDYES, IDOK}));
    seen.push_back(GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES ? "not created" : "created");
    if (!page) return;
    typeInto(page, IDC_PAGE_FOLDER, roomy);
    pressButton(page, IDC_PAGE_GO_ON);
    waitUntilGone(page);
  });
  EXPECT_TRUE(palisade::runDestinationPage(state));
  person.finish();
  RemoveDirectoryA(folder.c_str());

  // 2,000,000 bytes in whole clusters, the uninstaller and the extra space.
  EXPECT_EQ(first.required, "[T92 needs] 1.91 MB");
  EXPECT_EQ(first.free, "[T93 free] " + freeText);
  const std::string question =
      "[T20 question]: [T19 needs 1.91 MB, " + std::string(1, drive[0]) + ": has " + freeText + "]";
  const std::vector<std::string> expected = {
      question + " | again with: " + folder,
      "not created",
      question + " / [T21 error]: [T73 cannot write " + folder + "] | again with: " + folder,
      "created",
  };
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(state.installationFolder, roomy);
}

// Drives that Wine cannot give: read-only, unreadable, removable, CD-ROM and
// network drives come through the pages' drive query.
TEST_F(FolderPage, DestinationRefusesDrivesItMayNotUse) {
  palisade::setDriveFactsQuery(fakeDrive);
  InstallState state = folderPageState(0);
  setFlag(state, SetupFlag::NoNetworkDestination);
  setFlag(state, SetupFlag::NoRemovableDestination);
  state.installationFolder = "R:\\App";
  std::vector<std::string> seen;
  Person person([&] {
    HWND page = waitForPage(IDC_PAGE_FOLDER);
    for (const char* folder : {"R:\\App", "U:\\App", "E:\\App", "D:\\App", "N:\\App", "\\\\server\\share\\app"})
      seen.push_back(submit(page, folder));
    if (page) pressButton(page, IDC_PAGE_CANCEL);
  });
  EXPECT_FALSE(palisade::runDestinationPage(state));
  person.finish();
  const std::vector<std::string> expected = {
      "[T21 error]: [T96 drive R: unusable] | again with: R:\\App",
      "[T21 error]: [T96 drive U: unusable] | again with: U:\\App",
      "[T21 error]: [T96 drive E: unusable] | again with: E:\\App",
      "[T21 error]: [T96 drive D: unusable] | again with: D:\\App",
      "[T21 error]: [T66 network] | again with: N:\\App",
      "[T21 error]: [T66 network] | again with: \\\\server\\share\\app",
  };
  EXPECT_EQ(seen, expected);
}

// ------------------------------------------------------------ the browser

std::wstring treeItemText(HWND tree, HTREEITEM item) {
  wchar_t text[MAX_PATH] = {};
  TVITEMW data = {};
  data.mask = TVIF_TEXT;
  data.hItem = item;
  data.pszText = text;
  data.cchTextMax = MAX_PATH;
  SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
  return text;
}

// What the person saw in the shell's browser.
struct BrowserReading {
  std::string prompt;
  std::wstring selected;
  bool contextHelp = true;
  bool picked = false;
};

// The child of `parent` named `name`, once the tree has filled it in.
HTREEITEM childNamed(HWND tree, HTREEITEM parent, const std::wstring& name) {
  for (int round = 0; round < 40; ++round) {
    SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(parent));
    for (auto item = reinterpret_cast<HTREEITEM>(
             SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(parent)));
         item; item = reinterpret_cast<HTREEITEM>(
                   SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item))))
      if (treeItemText(tree, item) == name) return item;
    Sleep(100);
  }
  return nullptr;
}

// Reads the browser, opens the folders `names` one below the other, starting
// at the selected folder (or at the root of the tree when `fromRoot`),
// selects the last one and presses OK.
BrowserReading pickInBrowser(const std::vector<std::wstring>& names, bool fromRoot, const std::string& pictureName) {
  BrowserReading r;
  HWND browser = waitForPage(palisade::kBrowserTreeId);
  if (!browser) return r;
  Sleep(300);  // the initial selection is made once the browser is up
  r.prompt = controlText1252(browser, palisade::kBrowserPromptId);
  r.contextHelp = (GetWindowLongPtrW(browser, GWL_STYLE) & DS_CONTEXTHELP) ||
                  (GetWindowLongPtrW(browser, GWL_EXSTYLE) & WS_EX_CONTEXTHELP);
  HWND tree = GetDlgItem(browser, palisade::kBrowserTreeId);
  const auto selected = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  if (selected) r.selected = treeItemText(tree, selected);
  testsupport::savePagePicture(browser, pictureName);
  HTREEITEM item = fromRoot ? reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0))
                            : selected;
  for (const std::wstring& name : names)
    if (item) item = childNamed(tree, item, name);
  if (item) {
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
    r.picked = true;
  }
  pressButton(browser, IDOK);
  waitUntilGone(browser);
  return r;
}

TEST_F(FolderPage, DestinationBrowserStartsAtTheTypedFolderAndGivesTheChosenOne) {
  testsupport::ScratchFolder scratch;
  ASSERT_TRUE(CreateDirectoryW((scratch.wide() + L"\\Inner").c_str(), nullptr));
  InstallState state = folderPageState(0);
  state.installationFolder = scratch.path();
  BrowserReading browser;
  std::string afterBrowse, focus, afterCancel;
  Person person([&] {
    HWND page = waitForPage(IDC_PAGE_FOLDER);
    if (!page) return;
    pressButton(page, IDC_PAGE_BROWSE);
    browser = pickInBrowser({L"Inner"}, false, "folder-browser-destination");
    Sleep(200);
    afterBrowse = controlText1252(page, IDC_PAGE_FOLDER);
    GUITHREADINFO gui = {};
    gui.cbSize = sizeof gui;
    GetGUIThreadInfo(GetWindowThreadProcessId(page, nullptr), &gui);
    focus = gui.hwndFocus == GetDlgItem(page, IDC_PAGE_FOLDER) ? "edit" : "elsewhere";
    // A browser that is cancelled leaves the edit alone.
    pressButton(page, IDC_PAGE_BROWSE);
    HWND again = waitForPage(palisade::kBrowserTreeId);
    if (again) {
      pressButton(again, IDCANCEL);
      waitUntilGone(again);
    }
    afterCancel = controlText1252(page, IDC_PAGE_FOLDER);
    pressButton(page, IDC_PAGE_CANCEL);
  });
  // Cancelled after the browse: the loop reports it and keeps nothing.
  EXPECT_FALSE(palisade::runDestinationPage(state));
  person.finish();
  EXPECT_EQ(browser.prompt, "[T11 choose the folder]");
  EXPECT_FALSE(browser.contextHelp);
  EXPECT_EQ(browser.selected, std::wstring(scratch.wide().substr(scratch.wide().find_last_of(L'\\') + 1)))
      << "the browser did not open at the typed folder";
  EXPECT_TRUE(browser.picked);
  EXPECT_TRUE(palisade::equalsIgnoreCase(afterBrowse, scratch.path("Inner"))) << afterBrowse;
  EXPECT_EQ(focus, "edit");
  EXPECT_EQ(afterCancel, afterBrowse);
  EXPECT_EQ(state.installationFolder, scratch.path());
}

// ------------------------------------------------------------ start menu

TEST_F(FolderPage, StartMenuShowsItsTextsAndEnablesGoOnByTheNameRule) {
  for (int style : {0, 1, 2}) {
    SCOPED_TRACE(styleName(style));
    InstallState state = folderPageState(style);
    state.setup.startMenuFolder = "Acme\\Editor";
    PageReading first;
    std::vector<std::string> enabled;
    Person person([&] {
      HWND page = waitForPage(IDC_PAGE_FOLDER);
      if (!page) return;
      first = readPage(page);
      testsupport::savePagePicture(page, std::string("start-menu-") + styleName(style));
      for (const char* name : {"Tools\\\\Extra", "\\Tools", "A:B", "A*B", "", "Tools\\Extra"}) {
        typeInto(page, IDC_PAGE_FOLDER, name);
        enabled.push_back(std::string(name) + (testsupport::isEnabled(page, IDC_PAGE_GO_ON) ? " on" : " off"));
      }
      pressButton(page, IDC_PAGE_GO_ON);
    });
    EXPECT_EQ(palisade::showStartMenuPage(state), IDC_PAGE_GO_ON);
    person.finish();
    expectDecoration(first, style, "[T89 start menu]");
    EXPECT_EQ(first.prompt, "[T88 choose the group]");
    EXPECT_EQ(first.folder, "Acme\\Editor");
    EXPECT_EQ(first.goOn, "[T90 install]");
    EXPECT_EQ(first.cancel, "[T49 cancel]");
    EXPECT_EQ(first.browse, "[T52 browse]");
    const std::vector<std::string> expected = {"Tools\\\\Extra off", "\\Tools off", "A:B off",
                                               "A*B off",           " on",        "Tools\\Extra on"};
    EXPECT_EQ(enabled, expected);
    EXPECT_EQ(state.setup.startMenuFolder, "Tools\\Extra");
  }
}

TEST_F(FolderPage, StartMenuCancelKeepsTheFolder) {
  InstallState state = folderPageState(2);
  state.setup.startMenuFolder = "Acme\\Editor";
  Person person([&] {
    HWND page = waitForPage(IDC_PAGE_FOLDER);
    if (!page) return;
    typeInto(page, IDC_PAGE_FOLDER, "Other");
    pressButton(page, IDC_PAGE_CANCEL);
  });
  EXPECT_EQ(palisade::showStartMenuPage(state), IDC_PAGE_CANCEL);
  person.finish();
  EXPECT_EQ(state.setup.startMenuFolder, "Acme\\Editor");
}

String specialFolder(int csidl) {
  char path[MAX_PATH + 1] = {};
  return SHGetSpecialFolderPathA(nullptr, path, csidl, TRUE) ? String(path) : String();
}

// The browser of the start-menu page works relative to the Programs folder
// of the shortcut mode: the user's, or all users' for mode 1.
TEST_F(FolderPage, StartMenuBrowserIsRelativeToTheProgramsFolder) {
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    const String programs = specialFolder(mode == 1 ? CSIDL_COMMON_PROGRAMS : CSIDL_PROGRAMS);
    ASSERT_FALSE(programs.empty());
    const String group = "Palisade Browse " + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(mode);
    const std::wstring groupPath = testsupport::widen(programs + "\\" + group);
    ASSERT_TRUE(CreateDirectoryW(groupPath.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((groupPath + L"\\Extra").c_str(), nullptr));

    InstallState state = folderPageState(1);
    state.setup.shortcutMode = static_cast<uint8_t>(mode);
    state.setup.startMenuFolder = group;
    BrowserReading browser;
    std::string afterBrowse;
    Person person([&] {
      HWND page = waitForPage(IDC_PAGE_FOLDER);
      if (!page) return;
      pressButton(page, IDC_PAGE_BROWSE);
      browser = pickInBrowser({testsupport::widen(group), L"Extra"}, true,
                              "folder-browser-start-menu-" + std::to_string(mode));
      Sleep(200);
      afterBrowse = controlText1252(page, IDC_PAGE_FOLDER);
      pressButton(page, IDC_PAGE_GO_ON);
    });
    EXPECT_EQ(palisade::showStartMenuPage(state), IDC_PAGE_GO_ON);
    person.finish();
    testsupport::ScratchFolder::removeTree(groupPath);

    EXPECT_EQ(browser.prompt, "[T88 choose the group]");
    // The initial selection below a root other than the drives: Wine's
    // browser walks the tree from the top and does not find the folder.
    if (browser.selected != testsupport::widen(group))
      std::printf("note: the browser opened at \"%s\", not at the typed group (Wine)\n",
                  testsupport::narrow1252(browser.selected).c_str());
    EXPECT_TRUE(browser.picked);
    EXPECT_EQ(afterBrowse, group + "\\Extra");
    EXPECT_EQ(state.setup.startMenuFolder, group + "\\Extra");
  }
}

}  // namespace

namespace {

// Folders the wizard made before the installation go again on a cancel:
// innermost first, only while empty, never a folder that was there before.
TEST(FoldersMadeBeforeInstalling, AreRemovedWhileEmptyUpToTheFirstThatWasMissing) {
  testsupport::ScratchFolder scratch;
  const palisade::String root = testsupport::narrow1252(scratch.wide());
  palisade::InstallState state;
  // Two levels made for the first folder; the second needs one more level
  // inside the first and gets a file, so that it and its parents stay.
  const palisade::String first = root + "\\made\\deeper";
  const palisade::String second = root + "\\kept\\inner";
  ASSERT_TRUE(palisade::createFolder(root + "\\kept"));
  ASSERT_TRUE(palisade::createFolderBeforeInstalling(state, first));
  ASSERT_TRUE(palisade::createFolderBeforeInstalling(state, second));
  ASSERT_TRUE(palisade::createFolderBeforeInstalling(state, first)) << "an existing folder is no new folder";
  ASSERT_EQ(state.foldersMadeBeforeInstalling.size(), 2u);
  EXPECT_EQ(state.foldersMadeBeforeInstalling[0].outermost, root + "\\made");
  EXPECT_EQ(state.foldersMadeBeforeInstalling[1].outermost, second);
  testsupport::writeWholeFile(testsupport::widen(second + "\\user.txt"), "x");

  palisade::removeFoldersMadeBeforeInstalling(state);
  EXPECT_FALSE(palisade::folderExists(root + "\\made"));
  EXPECT_TRUE(palisade::folderExists(second)) << "a folder that is not empty stays";
  EXPECT_TRUE(palisade::folderExists(root)) << "what was there before stays";
  EXPECT_TRUE(state.foldersMadeBeforeInstalling.empty());
}

}  // namespace
