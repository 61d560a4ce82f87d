// The destination page with its validation loop, and the start-menu page.
#include <windows.h>

#include <shlobj.h>

#include <algorithm>

#include "lib/drives.h"
#include "lib/folders.h"
#include "lib/path.h"
#include "lib/system_error.h"
#include "payload/language_table.h"
#include "state/install_state.h"
#include "ui/dialog_host.h"
#include "ui/dialog_ids.h"
#include "ui/folder_browser.h"
#include "ui/folder_pages.h"
#include "ui/message_box.h"
#include "ui/page_setup.h"
#include "ui/pages.h"

namespace palisade {

namespace {

// MAX_PATH is 260 and counts the closing null, so 259 characters is the longest path that fits a
// classic path buffer. EM_LIMITTEXT holds back only what the user types, not a text that the
// program sets.
constexpr int kFolderLimit = 259;

// Null means that the system itself is asked. The page's space labels and the checks of
// acceptDestination both read through this pointer, so they judge a drive from the same source.
DriveFactsQuery gDriveFacts = nullptr;
ProgramFilesLookup gProgramFiles = nullptr;

DriveFacts driveFacts(char letter) { return gDriveFacts ? gDriveFacts(letter) : systemDriveFacts(letter); }

// FALSE asks for the path without creating the folder. The fixed path is used only when the shell
// cannot tell.
String shellProgramFiles() {
  char path[MAX_PATH + 1] = {};
  if (SHGetSpecialFolderPathA(nullptr, path, CSIDL_PROGRAM_FILES, FALSE)) return path;
  return "C:\\Program Files";
}

String programFilesFolder() { return gProgramFiles ? gProgramFiles() : shellProgramFiles(); }

String text(InstallState& state, TextCode code) { return languageString(state, code); }

// The start of the page: the Close command, icon and centring, the folder in
// the edit, the texts and the decoration.
void openFolderPage(InstallState& state, HWND dialog, Page page, const String& folder, const PageTexts& texts,
                    TextCode title) {
  beginPage(state, dialog);
  SendDlgItemMessageA(dialog, IDC_PAGE_FOLDER, EM_LIMITTEXT, kFolderLimit, 0);
  setControlText(dialog, IDC_PAGE_FOLDER, folder);
  setPageTexts(state, dialog, texts);
  decoratePage(state, dialog, pageStyle(state.setup.pageStyles, page), text(state, title));
}

// The browser's choice replaces the edit's text; the focus goes back to the edit.
void browseInto(HWND dialog, FolderBrowseRequest& request) {
  // When browseForFolder returns false the edit keeps its text, but it still gets the focus.
  if (browseForFolder(request)) setControlText(dialog, IDC_PAGE_FOLDER, request.resultPath);
  SetFocus(GetDlgItem(dialog, IDC_PAGE_FOLDER));
}

// ------------------------------------------------------------ destination

// The required space on the drive of the edit's text, and that drive's free
// space (a drive that cannot tell shows 0); without a drive letter the free
// space keeps its text.
void showSpace(InstallState& state, HWND dialog) {
  const char letter = driveOf(getControlText(dialog, IDC_PAGE_FOLDER));
  const DriveFacts facts = letter ? driveFacts(letter) : DriveFacts();
  // Without a drive letter no drive is asked, and -1 goes in place of a cluster size.
  // acceptDestination works out the figure the same way, so the label and the space question
  // agree.
  const int64_t required = requiredSpace(state, letter ? facts.clusterBytes : -1);
  setControlText(dialog, IDC_PAGE_REQUIRED_SPACE, text(state, TextCode::RequiredSpaceLabel) + " " + sizeText(required));
  if (letter)
    setControlText(dialog, IDC_PAGE_FREE_SPACE,
                   text(state, TextCode::FreeSpaceLabel) + " " + sizeText(std::max<int64_t>(facts.freeBytes, 0)));
}

// Runs the page but judges nothing: the folder is checked by runDestinationPage after the dialog
// has closed. The dialog ends with IDC_PAGE_GO_ON or IDC_PAGE_CANCEL, and the caller tells the
// outcomes apart by these values.
INT_PTR CALLBACK destinationProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  INT_PTR colour = 0;
  // For WM_CTLCOLORSTATIC a dialog procedure returns the brush itself instead of TRUE or FALSE, so
  // the colour goes straight back.
  if (bannerLineColour(message, wParam, lParam, colour)) return colour;
  InstallState& state = pageState();
  switch (message) {
    case WM_INITDIALOG: {
      // The button says Next only when the start-menu page is switched on; otherwise this page's
      // button is captioned as the one that installs.
      const TextCode goOn = state.setupFlag(SetupFlag::StartMenuPage) ? TextCode::NextButton : TextCode::InstallButton;
      openFolderPage(state, dialog, Page::Destination, state.installationFolder,
                     {TextCode::DestinationBrowsePrompt, goOn, TextCode::CancelButton, TextCode::BrowseButton},
                     TextCode::DestinationCaption);
      // Must come after openFolderPage, because the drive is taken from the text in the edit.
      showSpace(state, dialog);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_PAGE_FOLDER:
          // EN_CHANGE comes with each edit of the text, so the figures follow the drive letter
          // while the user types.
          if (HIWORD(wParam) == EN_CHANGE) showSpace(state, dialog);
          return FALSE;
        case IDC_PAGE_BROWSE: {
          FolderBrowseRequest request;
          request.owner = dialog;
          request.prompt = text(state, TextCode::DestinationBrowsePrompt);
          // The browser starts from what the edit shows now, which may differ from
          // state.installationFolder until the page is left by its go-on button.
          request.initialPath = getControlText(dialog, IDC_PAGE_FOLDER);
          // Without network folders the tree has no root (and no shares).
          request.flags = state.setupFlag(SetupFlag::NoNetworkDestination) ? BrowseFlag::NotShareable
                                                                           : BrowseFlag::RootDrives;
          browseInto(dialog, request);
          return TRUE;
        }
        case IDC_PAGE_GO_ON:
          // Stored as typed and before the dialog closes, since the edit is gone afterwards.
          // runDestinationPage trims it. Cancel leaves the stored folder as it was.
          state.installationFolder = getControlText(dialog, IDC_PAGE_FOLDER);
          EndDialog(dialog, IDC_PAGE_GO_ON);
          return TRUE;
        case IDC_PAGE_CANCEL: EndDialog(dialog, IDC_PAGE_CANCEL); return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

// The checks of the folder that the page ended with, the question, the
// creation and the write test. True when the folder is accepted; false after
// the message that says why not (or none for an empty folder).
bool acceptDestination(InstallState& state, const String& folder) {
  // The cheap checks come first, then the questions, and only then is anything written to the
  // disk. Each false sends the user back to the page through the loop in runDestinationPage.
  const char letter = driveOf(folder);
  const DriveFacts facts = letter ? driveFacts(letter) : DriveFacts();
  const int64_t required = requiredSpace(state, letter ? facts.clusterBytes : -1);
  DestinationRules rules;
  rules.noNetwork = state.setupFlag(SetupFlag::NoNetworkDestination);
  rules.noRemovable = state.setupFlag(SetupFlag::NoRemovableDestination);
  rules.programFiles = programFilesFolder();

  switch (checkDestination(folder, rules, facts, required)) {
    case DestinationCheck::Empty: return false;
    case DestinationCheck::Invalid:
      errorBox(state, format("%s\r\n\r\n%s", text(state, TextCode::DestinationInvalid).c_str(), folder.c_str()));
      return false;
    case DestinationCheck::NoDrive:
      errorBox(state, fillMessage(text(state, TextCode::DestinationNoDrive), {letter}));
      return false;
    case DestinationCheck::Network: errorBox(state, text(state, TextCode::DestinationOnNetwork)); return false;
    case DestinationCheck::Root: errorBox(state, text(state, TextCode::DestinationIsRoot)); return false;
    case DestinationCheck::ProgramFiles:
      errorBox(state, fillMessage(text(state, TextCode::DestinationIsProgramFiles), {rules.programFiles}));
      return false;
    case DestinationCheck::Unusable:
      errorBox(state, fillMessage(text(state, TextCode::DestinationDriveUnusable), {letter}));
      return false;
    // The one failed check that the user may override: Yes leaves the switch and goes on with the
    // same steps as a passed folder, No returns to the page.
    case DestinationCheck::LowSpace: {
      const String caption = text(state, TextCode::QuestionCaption);
      const String free = sizeText(std::max<int64_t>(facts.freeBytes, 0));
      const String question = fillMessage(text(state, TextCode::NotEnoughSpace), {sizeText(required), letter, free});
      if (!askYesNo(state, question, &caption)) return false;
      break;
    }
    case DestinationCheck::Passed: break;
  }

  beginWait();
  // Looked up before the question, which needs it to choose its wording, and used again below to
  // decide whether to create the folder. The wait ends before a box can appear.
  const bool exists = folderExists(folder);
  endWait();
  if (state.setupFlag(SetupFlag::ConfirmDestination)) {
    const String caption = text(state, TextCode::DestinationCaption);
    const String question =
        fillMessage(text(state, exists ? TextCode::DestinationExists : TextCode::DestinationWillBeCreated), {folder});
    // Nothing has been created at this point, so a No leaves no trace on the disk.
    if (!askYesNo(state, question, &caption)) return false;
  }
  if (!exists && !createFolderBeforeInstalling(state, folder)) {
    const String reason = lastErrorText();
    errorBox(state, text(state, TextCode::FolderNotCreated) + "\r\n" + folder + "\r\n\r\n" + reason);
    return false;
  }
  // A folder the installer cannot write into is no use: try a file there.
  // (Wine names a file it could not make as if it had made it: the file
  // must be there.)
  const std::u16string wideFolder = toWidePath(folder);
  wchar_t testFile[MAX_PATH + 1] = {};
  // With 0 as its number the function picks an unused name and really creates an empty file, which
  // makes it a test of write access. It returns 0 when it fails.
  if (!GetTempFileNameW(wideChars(wideFolder), L"QRT", 0, testFile) ||
      GetFileAttributesW(testFile) == INVALID_FILE_ATTRIBUTES) {
    errorBox(state, fillMessage(text(state, TextCode::DestinationNotWritable), {folder}));
    return false;
  }
  // The test file exists on the disk by now and has to be removed again.
  DeleteFileW(testFile);
  return true;
}

// ------------------------------------------------------------ start menu

void enableGoOnByName(HWND dialog) {
  // This is the page's only check of the name: the go-on command stores the text as it stands. It
  // must therefore run after each change of the edit.
  EnableWindow(GetDlgItem(dialog, IDC_PAGE_GO_ON), isStartMenuNameAllowed(getControlText(dialog, IDC_PAGE_FOLDER)));
}

// Works like destinationProcedure, with the name check in place of the space figures. The chosen
// name goes to state.setup.startMenuFolder, and the dialog's result goes to the caller of
// showStartMenuPage.
INT_PTR CALLBACK startMenuProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  INT_PTR colour = 0;
  if (bannerLineColour(message, wParam, lParam, colour)) return colour;
  InstallState& state = pageState();
  switch (message) {
    case WM_INITDIALOG:
      openFolderPage(state, dialog, Page::StartMenu, state.setup.startMenuFolder,
                     {TextCode::StartMenuBrowsePrompt, TextCode::InstallButton, TextCode::CancelButton,
                      TextCode::BrowseButton},
                     TextCode::StartMenuTitle);
      // The name from the setup data may itself not be allowed, so the button is set once before
      // the user changes anything.
      enableGoOnByName(dialog);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_PAGE_FOLDER:
          if (HIWORD(wParam) == EN_CHANGE) enableGoOnByName(dialog);
          return FALSE;
        case IDC_PAGE_BROWSE: {
          FolderBrowseRequest request;
          request.owner = dialog;
          request.prompt = text(state, TextCode::StartMenuBrowsePrompt);
          request.initialPath = getControlText(dialog, IDC_PAGE_FOLDER);
          request.flags = BrowseFlag::Relative |
                          (state.setup.shortcutMode == 1 ? BrowseFlag::RootCommonPrograms : BrowseFlag::RootPrograms);
          browseInto(dialog, request);
          return TRUE;
        }
        case IDC_PAGE_GO_ON:
          state.setup.startMenuFolder = getControlText(dialog, IDC_PAGE_FOLDER);
          EndDialog(dialog, IDC_PAGE_GO_ON);
          return TRUE;
        case IDC_PAGE_CANCEL: EndDialog(dialog, IDC_PAGE_CANCEL); return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

}  // namespace

// Gathers all that the checks need to know about a drive. For a missing drive the other fields
// keep their defaults and the drive is not asked further.
DriveFacts systemDriveFacts(char letter) {
  DriveFacts facts;
  facts.exists = driveExists(letter);
  if (!facts.exists) return facts;
  facts.typeBits = driveType(letter);
  VolumeInfo volume;
  // The result is kept in a field of its own, so that a drive which exists but cannot be read
  // differs from one that is missing.
  facts.volumeRead = volumeInfo(letter, volume);
  facts.fileSystemFlags = volume.fileSystemFlags;
  facts.freeBytes = freeSpace(letter);
  facts.clusterBytes = clusterSize(letter);
  return facts;
}

// Null brings back systemDriveFacts.
void setDriveFactsQuery(DriveFactsQuery query) { gDriveFacts = query; }

void setProgramFilesLookup(ProgramFilesLookup lookup) { gProgramFiles = lookup; }

// Shows the page again until its folder is accepted. False comes only from Cancel. A refused
// folder stays in state.installationFolder, from which the next showing fills the edit, so the
// user corrects the text instead of starting over.
bool runDestinationPage(InstallState& state) {
  const PageStyle style = pageStyle(state.setup.pageStyles, Page::Destination);
  HWND owner = static_cast<HWND>(state.backgroundWindow);
  for (;;) {
    const INT_PTR result = runPage(state, Page::Destination, style, owner, destinationProcedure);
    if (result == IDC_PAGE_CANCEL) return false;
    if (result != IDC_PAGE_GO_ON) {
      // The page could not be shown: the folder is taken as it stands, as
      // when no page is asked for.
      createFolderBeforeInstalling(state, state.installationFolder);
      return true;
    }
    // Trimmed before the checks, so that the checks, the messages, the installation folder and a
    // reopened page all use the same text.
    state.installationFolder = trimFolderText(state.installationFolder);
    if (acceptDestination(state, state.installationFolder)) return true;
  }
}

// Hands back the dialog's result unchanged: IDC_PAGE_GO_ON, IDC_PAGE_CANCEL, or another value when
// the page could not be shown. The caller has to tell them apart.
int showStartMenuPage(InstallState& state) {
  return static_cast<int>(runPage(state, Page::StartMenu, pageStyle(state.setup.pageStyles, Page::StartMenu),
                                  pageOwner(state), startMenuProcedure));
}

bool createFolderBeforeInstalling(InstallState& state, const String& folder) {
  // The outermost folder that is missing: the folder itself or a parent.
  String outermost;
  for (String at = folder; !at.empty() && !folderExists(at);) {
    outermost = at;
    String parent = folderOf(at);
    if (parent.size() >= at.size()) break;
    at = parent;
  }
  const bool made = createFolder(folder);
  // The page names the creation's own error: asking whether the outermost
  // folder exists must not replace it.
  const DWORD error = GetLastError();
  if (!outermost.empty() && folderExists(outermost))
    state.foldersMadeBeforeInstalling.push_back({folder, outermost});
  SetLastError(error);
  return made;
}

// Goes from the newest record to the oldest, because a later folder may lie inside an earlier one.
// If C:\A\B was made first and C:\A\B\C after it, C has to go before B can. The list is emptied at
// the end, so a second call does nothing.
void removeFoldersMadeBeforeInstalling(InstallState& state) {
  for (auto made = state.foldersMadeBeforeInstalling.rbegin(); made != state.foldersMadeBeforeInstalling.rend();
       ++made) {
    String at = made->folder;
    // Climbs from the folder to the outermost new one and stops there: {C:\A\B\C, C:\A\B} removes
    // C:\A\B\C, then C:\A\B, and leaves C:\A. A folder that cannot be removed ends the climb, and
    // the length test keeps it from passing above the outermost folder.
    while (at.size() >= made->outermost.size() && removeFolder(at) && !equalsIgnoreCase(at, made->outermost)) {
      at = folderOf(at);
    }
  }
  state.foldersMadeBeforeInstalling.clear();
}

}  // namespace palisade
