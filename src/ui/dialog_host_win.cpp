#include <windows.h>
#include <shellapi.h>

#include <cstring>
#include <vector>

#include "ui/dialog_host.h"
#include "ui/dialog_rules.h"
#include "ui/packed_picture.h"
#include "ui/picture_resample.h"

namespace palisade {

namespace {

HINSTANCE gResourceModule = nullptr;

HINSTANCE moduleOr(HINSTANCE module) { return module ? module : resourceModule(); }

// Reads the text in the system's ANSI code page, whereas the functions that set control and window
// text take it as code page 1252. Empty text returns early because MultiByteToWideChar fails on a
// length of 0.
std::wstring ansiToWide(const String& text) {
  if (text.empty()) return std::wstring();
  // Without a buffer the call returns the length needed. The byte count leaves out the terminator,
  // so the length does too, and the string adds its own.
  int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

// Relies on wchar_t being 16 bits, as on Windows. The pointer is good only while `text` lives
// unchanged.
const wchar_t* wideOf(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// Button pictures 4, 5 and 6, made on first use and kept for the process.
constexpr int kFirstButtonPicture = 4;
HBITMAP gButtonPictures[3] = {nullptr, nullptr, nullptr};

// The picture's pixels (32 bits, top row first), or nothing. The button
// pictures are packed resources (ui/packed_picture.h).
bool loadPicturePixels(HINSTANCE module, int number, std::vector<uint32_t>& pixels, int& width, int& height) {
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(number), reinterpret_cast<LPCSTR>(RT_RCDATA));
  if (!found) return false;
  HGLOBAL loaded = LoadResource(module, found);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) return false;
  const std::string_view packed(static_cast<const char*>(bytes), SizeofResource(module, found));
  return unpackPicture(packed, pixels, width, height);
}

HBITMAP makeButtonPicture(HINSTANCE module, int number) {
  std::vector<uint32_t> source;
  int sourceWidth = 0, sourceHeight = 0;
  if (!loadPicturePixels(module, number, source, sourceWidth, sourceHeight)) return nullptr;
  // A dialog unit is a quarter of the base width and an eighth of the base height. With base units
  // of 8 x 16 pixels, 9 units give 9 * 8 / 4 = 18 by 9 * 16 / 8 = 18 pixels.
  const LONG units = GetDialogBaseUnits();
  const int width = MulDiv(9, LOWORD(units), 4), height = MulDiv(9, HIWORD(units), 8);
  std::vector<uint32_t> target = resampleByAreaAverage(source, sourceWidth, sourceHeight, width, height);
  if (target.empty()) return nullptr;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP picture = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!picture || !bits) return nullptr;
  // One copy is enough, since rows of 32-bit pixels need no padding.
  std::memcpy(bits, target.data(), target.size() * sizeof(uint32_t));
  return picture;
}

// Count of beginWait calls not yet matched by endWait.
int gWaitDepth = 0;
HCURSOR gNormalCursor = nullptr;

}  // namespace

void useResourceModule(HINSTANCE module) { gResourceModule = module; }

HINSTANCE resourceModule() { return gResourceModule ? gResourceModule : GetModuleHandleA(nullptr); }

INT_PTR runModalDialog(const String& templateName, HWND owner, DLGPROC procedure, LPARAM parameter,
                       HINSTANCE module) {
  HINSTANCE instance = moduleOr(module);
  std::wstring name = ansiToWide(templateName);
  // A result of 0 can also be the dialog's own answer, so the last error must tell the cases
  // apart; an old error left standing could show the dialog twice.
  SetLastError(0);
  INT_PTR result = DialogBoxParamW(instance, name.c_str(), owner, procedure, parameter);
  if (result == 0 && GetLastError() == ERROR_CALL_NOT_IMPLEMENTED)
    result = DialogBoxParamA(instance, templateName.c_str(), owner, procedure, parameter);
  return result;
}

// Returns at once, so the caller's message loop has to serve the dialog. Its procedure gets 0 as
// the WM_INITDIALOG parameter.
HWND createModelessDialog(const String& templateName, HWND owner, DLGPROC procedure, HINSTANCE module) {
  HINSTANCE instance = moduleOr(module);
  std::wstring name = ansiToWide(templateName);
  SetLastError(0);
  HWND dialog = CreateDialogParamW(instance, name.c_str(), owner, procedure, 0);
  if (!dialog && GetLastError() == ERROR_CALL_NOT_IMPLEMENTED)
    dialog = CreateDialogParamA(instance, templateName.c_str(), owner, procedure, 0);
  return dialog;
}

// A Unicode dialog gets the text converted from code page 1252, so it shows the same on a system
// with another ANSI code page. If that call fails, the ANSI call below is the second try.
void setControlText(HWND dialog, int id, const String& text) {
  if (IsWindowUnicode(dialog)) {
    std::u16string wide = cp1252ToUtf16(text);
    if (SetDlgItemTextW(dialog, id, wideOf(wide))) return;
  }
  SetDlgItemTextA(dialog, id, text.c_str());
}

void setWindowText(HWND window, const String& text) {
  std::u16string wide = cp1252ToUtf16(text);
  if (!SetWindowTextW(window, wideOf(wide))) SetWindowTextA(window, text.c_str());
}

// A missing control and an empty one both give an empty string.
String getControlText(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  if (!control) return String();
  int length = GetWindowTextLengthA(control);
  if (length <= 0) return String();
  // One byte more for the terminator. The reported length may exceed the real one, so the string
  // is cut afterwards to what was copied.
  String text(static_cast<size_t>(length) + 1, '\0');
  int got = GetWindowTextA(control, text.data(), length + 1);
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return text;
}

// A minimised window gives its restored position, not that of its icon. The right and bottom edges
// are inclusive: x = 100 with width 300 gives right = 399, so the width is right - left + 1. On
// failure the rectangle is all zeros.
RECT windowRectangle(HWND window) {
  RECT rect = {};
  WINDOWPLACEMENT placement = {};
  placement.length = sizeof placement;
  if (IsIconic(window) && GetWindowPlacement(window, &placement)) {
    rect = placement.rcNormalPosition;
  } else if (!GetWindowRect(window, &rect)) {
    return RECT{};
  }
  --rect.right;
  --rect.bottom;
  return rect;
}

void placeWindow(HWND window, int x, int y, int width, int height) {
  WINDOWPLACEMENT placement = {};
  placement.length = sizeof placement;
  if (IsIconic(window) && GetWindowPlacement(window, &placement)) {
    // Here the edges are exclusive (x + width). The window stays minimised and takes this place
    // when restored.
    placement.rcNormalPosition = RECT{x, y, x + width, y + height};
    SetWindowPlacement(window, &placement);
    return;
  }
  MoveWindow(window, x, y, width, height, TRUE);
}

void centreWindow(HWND window) {
  RECT rect;
  if (!GetWindowRect(window, &rect)) return;
  WindowBox box = centredBox(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                             rect.right - rect.left, rect.bottom - rect.top);
  MoveWindow(window, box.x, box.y, box.width, box.height, TRUE);
}

// With FALSE, GetSystemMenu hands out the dialog's own copy of the menu, so other windows are
// unaffected.
void enableClose(HWND dialog) { EnableMenuItem(GetSystemMenu(dialog, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_ENABLED); }

bool setButtonPicture(HWND dialog, int id, int pictureNumber, HINSTANCE module) {
  const int slot = pictureNumber - kFirstButtonPicture;
  if (slot < 0 || slot >= 3) return false;
  // A failed picture leaves the slot empty and is tried again on the next call. Buttons share the
  // cached handle, so it must not be deleted while one shows it.
  if (!gButtonPictures[slot]) gButtonPictures[slot] = makeButtonPicture(moduleOr(module), pictureNumber);
  if (!gButtonPictures[slot]) return false;
  SendDlgItemMessageA(dialog, id, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(gButtonPictures[slot]));
  return true;
}

// The bytes go in unconverted, so for CF_UNICODETEXT `text` must already hold UTF-16; its
// terminator then takes two bytes.
bool copyToClipboard(const String& text, UINT format, bool append) {
  if (!OpenClipboard(nullptr)) return false;
  const size_t terminator = format == CF_UNICODETEXT ? 2 : 1;
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + terminator);
  void* bytes = memory ? GlobalLock(memory) : nullptr;
  if (!bytes) {
    if (memory) GlobalFree(memory);
    CloseClipboard();
    return false;
  }
  std::memcpy(bytes, text.data(), text.size());
  std::memset(static_cast<char*>(bytes) + text.size(), 0, terminator);
  GlobalUnlock(memory);
  // Emptied only after the memory is filled, so a failed allocation leaves the old contents in
  // place.
  if (!append) EmptyClipboard();
  // On success the system owns the memory and it must not be freed here.
  if (!SetClipboardData(format, memory)) GlobalFree(memory);
  CloseClipboard();
  return true;
}

void beginWait() {
  ++gWaitDepth;
  HCURSOR previous = SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)));
  // Saved only at the outermost level, because a nested call would find the wait cursor itself.
  if (gWaitDepth == 1) gNormalCursor = previous ? previous : LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
}

void endWait() {
  // A surplus call is ignored, which keeps the depth from going negative.
  if (gWaitDepth <= 0) return;
  if (--gWaitDepth == 0) SetCursor(gNormalCursor);
}

int waitDepth() { return gWaitDepth; }

bool shellOpen(const String& file, const String& parameters, const String& folder, const String& verb, int show) {
  if (file.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  // A leading '|' marks a UTF-8 path; one on either the file or the folder sends both through the
  // wide call.
  bool utf8 = file[0] == '|' || (!folder.empty() && folder[0] == '|');
  auto open = [&](const String& useVerb) -> intptr_t {
    if (utf8) {
      auto fromUtf8 = [](const String& text) {
        std::u16string wide;
        // "|C:\Docs" becomes "C:\Docs"; a body that is not valid UTF-8 is read as code page 1252.
        std::string_view body = !text.empty() && text[0] == '|' ? std::string_view(text).substr(1) : text;
        if (!utf8ToUtf16(body, wide)) wide = cp1252ToUtf16(body);
        return std::wstring(wide.begin(), wide.end());
      };
      std::wstring wideFile = fromUtf8(file), wideFolder = fromUtf8(folder);
      std::wstring wideParameters = ansiToWide(parameters), wideVerb = ansiToWide(useVerb);
      return reinterpret_cast<intptr_t>(ShellExecuteW(nullptr, useVerb.empty() ? nullptr : wideVerb.c_str(),
                                                      wideFile.c_str(),
                                                      parameters.empty() ? nullptr : wideParameters.c_str(),
                                                      folder.empty() ? nullptr : wideFolder.c_str(), show));
    }
    return reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, useVerb.empty() ? nullptr : useVerb.c_str(), file.c_str(),
                                                    parameters.empty() ? nullptr : parameters.c_str(),
                                                    folder.empty() ? nullptr : folder.c_str(), show));
  };
  SetLastError(0);
  intptr_t result = open(verb);
  if (retryShellOpenElevated(result, verb)) result = open("runas");
  // ShellExecute reports success by a value above 32. On failure the last error is left for the
  // caller.
  if (result > 32) {
    SetLastError(0);
    return true;
  }
  return false;
}

}  // namespace palisade
