#include <windows.h>

#include <commctrl.h>

#include <vector>

#include "lib/system_functions_win.h"
#include "payload/language_table.h"
#include "ui/dialog_host.h"
#include "ui/dialog_ids.h"
#include "ui/page_setup.h"

namespace palisade {

namespace {

// Null while no page is open. PageScope alone changes it.
InstallState* gPageState = nullptr;

// A picture of the executable's resources as a packed device-independent
// bitmap, loaded once and kept for the process.
struct PagePicture {
  // Set before loading starts, so a picture that is missing or damaged is not looked for again
  // with each page. `bits` then stays null and nothing is drawn.
  bool tried = false;
  const BITMAPINFO* info = nullptr;
  const void* bits = nullptr;
};
PagePicture gSidePicture;
PagePicture gBannerPicture;

// Checks the header and sizes against the resource's length before anything is drawn from it.
// `info` and `bits` are set together at the very end, so a picture that fails a check keeps both
// null.
const PagePicture& loadPicture(PagePicture& picture, int number) {
  if (picture.tried) return picture;
  picture.tried = true;
  HINSTANCE module = resourceModule();
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(number), reinterpret_cast<LPCSTR>(RT_BITMAP));
  if (!found) return picture;
  HGLOBAL loaded = LoadResource(module, found);
  // A locked resource stays in memory as long as its module, so the pointers can be kept and
  // nothing has to be freed.
  const auto* info = loaded ? static_cast<const BITMAPINFO*>(LockResource(loaded)) : nullptr;
  const DWORD size = SizeofResource(module, found);
  if (!info || size < sizeof(BITMAPINFOHEADER) || info->bmiHeader.biSize > size) return picture;
  const BITMAPINFOHEADER& header = info->bmiHeader;
  DWORD colours = header.biClrUsed;
  // A colour count of 0 means the full palette at 8 bits or fewer: 8 bits give 256 entries of 4
  // bytes, so with a 40-byte header the pixels begin at 1064.
  if (colours == 0 && header.biBitCount <= 8) colours = 1u << header.biBitCount;
  // With the 40-byte header, BI_BITFIELDS puts three 4-byte colour masks after it; longer headers
  // hold the masks themselves.
  const DWORD masks = header.biCompression == BI_BITFIELDS && header.biSize == sizeof(BITMAPINFOHEADER) ? 12 : 0;
  const DWORD offset = header.biSize + masks + colours * sizeof(RGBQUAD);
  if (header.biWidth <= 0 || offset > size) return picture;
  if (header.biCompression == BI_RLE8 || header.biCompression == BI_RLE4) {
    // Run-length encoded pictures (the side picture and the banner) are
    // bottom-up and their codes fill the image size; GDI expands them.
    if (header.biHeight <= 0 || header.biSizeImage == 0 || header.biSizeImage > size - offset) return picture;
  } else {
    // Rows are padded to 4 bytes: 101 pixels at 24 bits are 2424 bits, (2424 + 31) / 32 is 76, and
    // 76 * 4 gives 304 bytes. The 64-bit type keeps large dimensions from overflowing.
    const int64_t stride = ((static_cast<int64_t>(header.biWidth) * header.biBitCount + 31) / 32) * 4;
    // A negative height marks a picture stored from the top down; its size is what counts here.
    const int64_t rows = header.biHeight < 0 ? -static_cast<int64_t>(header.biHeight) : header.biHeight;
    if (stride * rows > static_cast<int64_t>(size - offset)) return picture;
  }
  picture.info = info;
  picture.bits = reinterpret_cast<const BYTE*>(info) + offset;
  return picture;
}

// The common controls are not among the system's known libraries: they are
// loaded when first needed, by name, so that the program's manifest picks
// their version, and from the system folder only.
struct CommonControls {
  decltype(&InitCommonControlsEx) initialize = nullptr;
  decltype(&SetWindowSubclass) subclass = nullptr;
  decltype(&RemoveWindowSubclass) removeSubclass = nullptr;
  decltype(&DefSubclassProc) defaultProcedure = nullptr;
};

const CommonControls& commonControls() {
  static const CommonControls functions = [] {
    CommonControls loaded;
    HMODULE module = loadSystemLibrary("comctl32.dll");
    if (!module) return loaded;
    takeProcedure(module, "InitCommonControlsEx", loaded.initialize);
    takeProcedure(module, "SetWindowSubclass", loaded.subclass);
    takeProcedure(module, "RemoveWindowSubclass", loaded.removeSubclass);
    takeProcedure(module, "DefSubclassProc", loaded.defaultProcedure);
    return loaded;
  }();
  return functions;
}

// The side and banner controls draw their picture stretched over the whole
// control, on the screen and into the device context of WM_PRINTCLIENT (as
// a static control does when a page is printed or captured).
LRESULT CALLBACK pictureControlProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                    DWORD_PTR data) {
  if (message == WM_PAINT || message == WM_PRINTCLIENT) {
    const auto* picture = reinterpret_cast<const PagePicture*>(data);
    PAINTSTRUCT paint;
    HDC dc = message == WM_PAINT ? BeginPaint(control, &paint) : reinterpret_cast<HDC>(wParam);
    RECT client;
    GetClientRect(control, &client);
    if (picture && picture->bits) {
      const BITMAPINFOHEADER& header = picture->info->bmiHeader;
      const int height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
      SetStretchBltMode(dc, HALFTONE);
      StretchDIBits(dc, 0, 0, client.right, client.bottom, 0, 0, header.biWidth, height, picture->bits,
                    picture->info, DIB_RGB_COLORS, SRCCOPY);
    }
    if (message == WM_PAINT) EndPaint(control, &paint);
    return 0;
  }
  if (message == WM_ERASEBKGND) return 1;
  const CommonControls& controls = commonControls();
  if (message == WM_NCDESTROY) controls.removeSubclass(control, pictureControlProc, 0);
  return controls.defaultProcedure(control, message, wParam, lParam);
}

void showPicture(HWND dialog, int id, PagePicture& picture, int number) {
  HWND control = GetDlgItem(dialog, id);
  if (!control) return;
  const CommonControls& controls = commonControls();
  // Without the subclass functions the picture stays a plain static control.
  if (!controls.subclass || !controls.removeSubclass || !controls.defaultProcedure) return;
  controls.subclass(control, pictureControlProc, 0, reinterpret_cast<DWORD_PTR>(&loadPicture(picture, number)));
  InvalidateRect(control, nullptr, TRUE);
}

// The side picture's frame from the appearance record: 1 a sunken edge, 2 a
// thin border, anything else none.
void frameSidePicture(const InstallState& state, HWND dialog) {
  HWND control = GetDlgItem(dialog, IDC_PAGE_SIDE_PICTURE);
  if (!control) return;
  switch (state.setup.appearance.pictureFrame) {
    case 1:
      SetWindowLongPtrA(control, GWL_EXSTYLE, GetWindowLongPtrA(control, GWL_EXSTYLE) | WS_EX_CLIENTEDGE);
      break;
    case 2: SetWindowLongPtrA(control, GWL_STYLE, GetWindowLongPtrA(control, GWL_STYLE) | WS_BORDER); break;
    default: return;
  }
  // Windows applies a changed border only when told with SWP_FRAMECHANGED; the other flags keep
  // place, size and order.
  SetWindowPos(control, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
}

// 0 means that the button has no picture, and setButtonText then sets the plain caption.
int buttonPicture(int id) {
  switch (id) {
    case IDC_PAGE_GO_ON: return IDB_BUTTON_GO_ON;
    case IDC_PAGE_CANCEL: return IDB_BUTTON_CANCEL;
    case IDC_PAGE_BROWSE: return IDB_BUTTON_BROWSE;
    default: return 0;
  }
}

}  // namespace

// Keeps the state that was current, so when a nested page closes, the outer page finds its own
// again.
PageScope::PageScope(InstallState& state) : previous_(gPageState) { gPageState = &state; }

PageScope::~PageScope() { gPageState = previous_; }

InstallState& pageState() {
  // A page procedure runs only while its page's scope is open.
  return *gPageState;
}

HWND pageOwner(const InstallState& state) {
  if (state.progressDialog) return static_cast<HWND>(state.progressDialog);
  return static_cast<HWND>(state.backgroundWindow);
}

void ensureCommonControls() {
  static bool done = false;
  if (done) return;
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  const auto initialize = commonControls().initialize;
  done = initialize && initialize(&controls) != FALSE;
}

void setSmallIcon(const InstallState& state, HWND window) {
  if (!state.setupFlag(SetupFlag::SmallIconOnDialogs) || !state.smallIcon) return;
  SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(state.smallIcon));
}

void beginPage(const InstallState& state, HWND dialog) {
  enableClose(dialog);
  setSmallIcon(state, dialog);
  centreWindow(dialog);
}

void setButtonText(const InstallState& state, HWND dialog, int id, const String& text) {
  const int picture = buttonPicture(id);
  // When the picture cannot be put on the button, the plain caption below is used.
  if (picture && state.setupOption(SetupOption::ButtonPictures) && setButtonPicture(dialog, id, picture)) {
    setControlText(dialog, id, " " + text);
    return;
  }
  setControlText(dialog, id, text);
}

void setPageTexts(InstallState& state, HWND dialog, const PageTexts& texts) {
  setControlText(dialog, IDC_PAGE_PROMPT, languageString(state, texts.prompt));
  setButtonText(state, dialog, IDC_PAGE_GO_ON, languageString(state, texts.goOn));
  setButtonText(state, dialog, IDC_PAGE_CANCEL, languageString(state, texts.cancel));
  // Pages without a Browse button leave `browse` empty.
  if (texts.browse) setButtonText(state, dialog, IDC_PAGE_BROWSE, languageString(state, *texts.browse));
}

void decoratePage(InstallState& state, HWND dialog, PageStyle style, const String& title) {
  switch (style) {
    case PageStyle::Picture:
      setWindowText(dialog, title);
      frameSidePicture(state, dialog);
      showPicture(dialog, IDC_PAGE_SIDE_PICTURE, gSidePicture, IDB_SIDE_PICTURE);
      break;
    case PageStyle::Banner:
      // Only the banner style has a title line of its own, so its window caption is free to name
      // the wizard or the uninstaller.
      setWindowText(dialog, languageString(state, state.uninstallMode ? TextCode::UninstallCaption
                                                                       : TextCode::WizardCaption));
      showPicture(dialog, IDC_PAGE_BANNER, gBannerPicture, IDB_BANNER);
      setControlText(dialog, IDC_PAGE_HEADER, state.setup.pageHeaderText);
      setControlText(dialog, IDC_PAGE_TITLE, title);
      break;
    case PageStyle::Plain: setWindowText(dialog, title); break;
  }
  InvalidateRect(dialog, nullptr, TRUE);
}

// The transparent mode and the empty brush let the banner show through behind the letters. Other
// controls get false and keep their normal colours. The caller must return `result` from its
// dialog procedure at once.
bool bannerLineColour(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) {
  if (message != WM_CTLCOLORSTATIC) return false;
  const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
  if (id != IDC_PAGE_HEADER && id != IDC_PAGE_TITLE) return false;
  HDC dc = reinterpret_cast<HDC>(wParam);
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  result = reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH));
  return true;
}

INT_PTR runPage(InstallState& state, Page page, PageStyle style, HWND owner, DLGPROC procedure, LPARAM parameter) {
  // The progress bar's class has to be registered before a template that contains one is opened,
  // or the dialog cannot be created.
  ensureCommonControls();
  // Must be open before the dialog runs, because WM_INITDIALOG arrives inside runModalDialog and
  // already calls pageState. It closes when the dialog has returned.
  PageScope scope(state);
  return runModalDialog(pageTemplate(page, style), owner, procedure, parameter);
}

}  // namespace palisade
