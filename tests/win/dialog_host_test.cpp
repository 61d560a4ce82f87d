// The dialog services with real windows: a page template run modally from
// the runtime's resources, control texts in Windows-1252, centring, the Close
// command, the wait cursor, message processing and the shell.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ui/dialog_host.h"
#include "ui/dialog_ids.h"
#include "ui/messages.h"
#include "win/support/page_fixture.h"
#include "win/support/process.h"

namespace {

// The runtime executable's resources: the page templates live there.
class RuntimeResources : public testing::Test {
 protected:
  void SetUp() override {
    // Loaded as data, the executable's resources can be used without running any of its code. A
    // failed assertion here keeps the test body from running.
    module_ = LoadLibraryExW(testsupport::runtimePath().c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr) << "cannot load palisade-setup.exe: " << GetLastError();
  }
  void TearDown() override {
    // googletest calls TearDown even after a fatal failure in SetUp, so the module may be null
    // here.
    if (module_) FreeLibrary(module_);
  }
  HMODULE module_ = nullptr;
};

// What the dialog procedure saw, and the result it ends the dialog with.
struct Seen {
  bool unicode = false;
  std::wstring wideText;
  std::string ansiText;
  // Starts with a text that is not empty, so that the empty string expected later can come only
  // from an actual read of the missing control.
  std::string missingText = "not read";
  std::wstring caption;
};

constexpr UINT_PTR kEndTimer = 7;

// Does its work in two steps: WM_INITDIALOG keeps the pointer to Seen in the dialog and starts a
// timer, and the timer's message sets the texts, reads them back and ends the dialog. The steps
// thus run inside the modal loop, with the dialog fully created.
INT_PTR CALLBACK recordingProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    SetTimer(dialog, kEndTimer, 50, nullptr);
    return TRUE;
  }
  if (message == WM_TIMER && wParam == kEndTimer) {
    // A timer repeats until it is killed, so it is stopped before the work begins.
    KillTimer(dialog, kEndTimer);
    Seen& seen = *reinterpret_cast<Seen*>(GetWindowLongPtrW(dialog, DWLP_USER));
    seen.unicode = IsWindowUnicode(dialog);
    // "Caf\xe9 \x80 5" in Windows-1252 is "Café € 5".
    palisade::setControlText(dialog, IDC_PAGE_GO_ON, "Caf\xe9 \x80 5");
    // Read with the Windows call itself and not with getControlText, so the setter is checked
    // independently of the getter.
    wchar_t wide[64] = {};
    GetDlgItemTextW(dialog, IDC_PAGE_GO_ON, wide, 64);
    seen.wideText = wide;
    seen.ansiText = palisade::getControlText(dialog, IDC_PAGE_GO_ON);
    seen.missingText = palisade::getControlText(dialog, 4242);
    // The literal is split because a hex escape takes in all hex digits that follow: without the
    // break, "ade" would become part of the escape.
    palisade::setWindowText(dialog, "Fa\xe7" "ade");
    wchar_t caption[64] = {};
    GetWindowTextW(dialog, caption, 64);
    seen.caption = caption;
    EndDialog(dialog, 42);
    return TRUE;
  }
  return FALSE;
}

TEST_F(RuntimeResources, ModalDialogFromATemplateRunsWideAndTakesTextsInTheInstallersCodePage) {
  Seen seen;
  INT_PTR result = palisade::runModalDialog("GreetingDlg", nullptr, recordingProcedure,
                                            reinterpret_cast<LPARAM>(&seen), module_);
  // 42 is what the procedure passes to EndDialog, so this result also shows that the timer branch
  // ran to its end and that Seen is filled.
  ASSERT_EQ(result, 42);
  EXPECT_TRUE(seen.unicode);
  EXPECT_EQ(seen.wideText, std::wstring(L"Caf\u00e9 \u20ac 5"));
  // The ANSI read gives the bytes back in the ANSI code page (1252). A 32-bit
  // process under Wine's WoW64 mode gets GetWindowTextA's text in UTF-8
  // although its ANSI code page is 1252; that form, and only it, is taken
  // there.
  ASSERT_EQ(GetACP(), 1252u);
  // Stays FALSE if the call fails, in which case the strict comparison below applies.
  BOOL wow64 = FALSE;
  IsWow64Process(GetCurrentProcess(), &wow64);
  if (sizeof(void*) == 4 && wow64 && seen.ansiText == "Caf\xc3\xa9 \xe2\x82\xac 5") {
    std::printf("note: GetWindowTextA answers in UTF-8 in this 32-bit process\n");
  } else {
    EXPECT_EQ(seen.ansiText, "Caf\xe9 \x80 5");
  }
  EXPECT_EQ(seen.missingText, "");
  EXPECT_EQ(seen.caption, std::wstring(L"Fa\u00e7ade"));
}

TEST_F(RuntimeResources, AMissingTemplateFails) {
  Seen seen;
  EXPECT_EQ(palisade::runModalDialog("NoSuchDlg", nullptr, recordingProcedure, reinterpret_cast<LPARAM>(&seen),
                                     module_),
            -1);
  EXPECT_EQ(palisade::createModelessDialog("NoSuchDlg", nullptr, recordingProcedure, module_), nullptr);
}

// Answers TRUE to WM_INITDIALOG, which leaves the initial focus to the system, and FALSE to
// everything else, so the default dialog handling does the rest.
INT_PTR CALLBACK quietProcedure(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

TEST_F(RuntimeResources, ModelessDialogIsCentredAndGetsItsCloseCommandBack) {
  HWND dialog = palisade::createModelessDialog("LicenseDlg", nullptr, quietProcedure, module_);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(IsWindowUnicode(dialog));
  ASSERT_NE(GetDlgItem(dialog, IDC_PAGE_GO_ON), nullptr);

  const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
  // Too wide for the screen and placed off it: limited and centred.
  MoveWindow(dialog, -300, 900, screenWidth + 500, 301, FALSE);
  palisade::centreWindow(dialog);
  RECT rect;
  ASSERT_TRUE(GetWindowRect(dialog, &rect));
  // The width is cut to the screen's, so nothing is left over to divide and the left edge is 0.
  // The height fits and stays 301: on a screen 768 high the top is (768 - 301) / 2 = 233.
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.right, screenWidth);
  EXPECT_EQ(rect.top, (screenHeight - 301) / 2);
  EXPECT_EQ(rect.bottom - rect.top, 301);

  HMENU menu = GetSystemMenu(dialog, FALSE);
  ASSERT_NE(menu, nullptr);
  // Greyed first, so that enableClose has something to undo.
  EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
  ASSERT_TRUE(GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);
  palisade::enableClose(dialog);
  // GetMenuState answers with all bits set for an item that does not exist, so a Close command
  // missing from the menu would fail here too.
  EXPECT_EQ(GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED), 0u);
  DestroyWindow(dialog);
}

TEST_F(RuntimeResources, ButtonPictureIsTheBitmapResampledToNineDialogUnits) {
  if (HDC dc = CreateCompatibleDC(nullptr)) {
    DeleteDC(dc);
  } else {
    GTEST_SKIP() << "this process cannot create a memory DC, nor load a bitmap as a DIB section "
                    "(32-bit under Wine's WoW64 mode)";
  }
  // Comes before the dialog is created, because an activation context decides which version of the
  // controls a window gets at its creation.
  testsupport::RuntimeControls controls;
  ASSERT_TRUE(controls.active()) << "the runtime's manifest cannot be activated: " << GetLastError();
  HWND dialog = palisade::createModelessDialog("LicenseDlg", nullptr, quietProcedure, module_);
  ASSERT_NE(dialog, nullptr);
  // An unknown picture must fail and leave the button without an image. The Cancel button is used
  // again at the end, so this check has to come first.
  EXPECT_FALSE(palisade::setButtonPicture(dialog, IDC_PAGE_CANCEL, 9, module_)) << "there is no picture 9";
  EXPECT_EQ(SendDlgItemMessageA(dialog, IDC_PAGE_CANCEL, BM_GETIMAGE, IMAGE_BITMAP, 0), 0);

  ASSERT_TRUE(palisade::setButtonPicture(dialog, IDC_PAGE_GO_ON, IDB_BUTTON_GO_ON, module_));
  auto picture = reinterpret_cast<HBITMAP>(SendDlgItemMessageA(dialog, IDC_PAGE_GO_ON, BM_GETIMAGE, IMAGE_BITMAP, 0));
  ASSERT_NE(picture, nullptr);
  DIBSECTION section = {};
  // GetObject fills the whole DIBSECTION only for a DIB section; for an ordinary bitmap it returns
  // the smaller size of BITMAP.
  ASSERT_EQ(GetObjectA(picture, sizeof section, &section), static_cast<int>(sizeof section)) << "not a DIB section";
  const LONG units = GetDialogBaseUnits();
  // A horizontal dialog unit is a quarter of the base width and a vertical one an eighth of the
  // base height. With base units of 8 by 16, nine units are 18 pixels both ways.
  EXPECT_EQ(section.dsBm.bmWidth, MulDiv(9, LOWORD(units), 4));
  EXPECT_EQ(section.dsBm.bmHeight, MulDiv(9, HIWORD(units), 8));
  EXPECT_EQ(section.dsBm.bmBitsPixel, 32);
  EXPECT_LT(section.dsBm.bmWidth, 64) << "the 64 x 64 picture was not made smaller";
  // The picture is drawn, not blank: some pixel is not fully transparent.
  const auto* pixels = static_cast<const uint32_t*>(section.dsBm.bmBits);
  bool drawn = false;
  // At 32 bits a pixel the rows have no padding, so width times height covers the picture; the top
  // byte of each pixel is its alpha.
  for (int i = 0; i < section.dsBm.bmWidth * section.dsBm.bmHeight; ++i) drawn = drawn || (pixels[i] >> 24) != 0;
  EXPECT_TRUE(drawn);

  // The same picture on another button is the kept one.
  ASSERT_TRUE(palisade::setButtonPicture(dialog, IDC_PAGE_CANCEL, IDB_BUTTON_GO_ON, module_));
  // The same handle, not just an equal picture: the bitmap is made once and shared between the
  // buttons.
  EXPECT_EQ(reinterpret_cast<HBITMAP>(SendDlgItemMessageA(dialog, IDC_PAGE_CANCEL, BM_GETIMAGE, IMAGE_BITMAP, 0)),
            picture);
  DestroyWindow(dialog);
}

// Returns the clipboard's text without its terminator. The unit is the size of a character in
// bytes, and the end is a whole unit of zeros: in UTF-16 the second byte of "w" is zero and must
// not stop the search. The texts in angle brackets stand for the two ways of getting nothing.
std::string clipboardBytes(UINT format, size_t unit) {
  std::string bytes;
  if (!OpenClipboard(nullptr)) return "<cannot open>";
  HANDLE data = GetClipboardData(format);
  if (const char* text = data ? static_cast<const char*>(GlobalLock(data)) : nullptr) {
    size_t length = 0;
    while (std::string(text + length, unit) != std::string(unit, '\0')) length += unit;
    bytes.assign(text, length);
    GlobalUnlock(data);
  } else {
    bytes = "<none>";
  }
  CloseClipboard();
  return bytes;
}

TEST(DialogHost, ClipboardTakesTheTextReplacingOrAppending) {
  ASSERT_TRUE(palisade::copyToClipboard("Caf\xe9 one", CF_TEXT, false));
  EXPECT_EQ(clipboardBytes(CF_TEXT, 1), "Caf\xe9 one");

  const std::u16string wide = u"wide \u20ac";
  // The function takes bytes whatever the format, so the six UTF-16 characters are handed over as
  // 12 bytes.
  const std::string wideBytes(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
  ASSERT_TRUE(palisade::copyToClipboard(wideBytes, CF_UNICODETEXT, false));
  EXPECT_EQ(clipboardBytes(CF_UNICODETEXT, 2), wideBytes);
  // Windows makes CF_TEXT out of CF_UNICODETEXT on request, so the format need not be absent; the
  // check is that the old text is gone.
  EXPECT_NE(clipboardBytes(CF_TEXT, 1), "Caf\xe9 one") << "the clipboard was not emptied";

  // Appending keeps the other format.
  ASSERT_TRUE(palisade::copyToClipboard("narrow", CF_TEXT, true));
  EXPECT_EQ(clipboardBytes(CF_TEXT, 1), "narrow");
  EXPECT_EQ(clipboardBytes(CF_UNICODETEXT, 2), wideBytes);
}

TEST(DialogHost, WindowRectanglesAreInclusiveAndUseTheNormalPositionWhenMinimized) {
  HWND window = CreateWindowExA(0, "STATIC", "placed", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 20, 300, 150, nullptr,
                                nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  RECT rect = palisade::windowRectangle(window);
  EXPECT_EQ(rect.left, 10);
  EXPECT_EQ(rect.top, 20);
  // Inclusive means the last pixel that still belongs to the window: 10 + 300 - 1 = 309 and 20 +
  // 150 - 1 = 169.
  EXPECT_EQ(rect.right, 309);
  EXPECT_EQ(rect.bottom, 169);

  ShowWindow(window, SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(window));
  // While minimized, the window's actual rectangle is that of the icon, so these values must come
  // from the stored normal position.
  rect = palisade::windowRectangle(window);
  EXPECT_EQ(rect.left, 10);
  EXPECT_EQ(rect.right, 309);
  palisade::placeWindow(window, 30, 40, 320, 160);
  EXPECT_TRUE(IsIconic(window)) << "moving a minimized window must not restore it";
  rect = palisade::windowRectangle(window);
  EXPECT_EQ(rect.left, 30);
  EXPECT_EQ(rect.top, 40);
  EXPECT_EQ(rect.right, 349);
  EXPECT_EQ(rect.bottom, 199);
  ShowWindow(window, SW_RESTORE);
  RECT restored;
  ASSERT_TRUE(GetWindowRect(window, &restored));
  EXPECT_EQ(restored.left, 30);
  EXPECT_EQ(restored.top, 40);
  // GetWindowRect gives exclusive edges, one more than windowRectangle above: 30 + 320 = 350 and
  // 40 + 160 = 200.
  EXPECT_EQ(restored.right, 350);
  EXPECT_EQ(restored.bottom, 200);

  palisade::placeWindow(window, 5, 6, 270, 180);
  ASSERT_TRUE(GetWindowRect(window, &restored));
  EXPECT_EQ(restored.left, 5);
  EXPECT_EQ(restored.bottom, 186);
  DestroyWindow(window);
}

TEST(DialogHost, WaitCursorNestsAndRestoresTheNormalCursor) {
  HCURSOR arrow = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  HCURSOR wait = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT));
  SetCursor(arrow);
  // The depth is kept between calls and shared by the whole process, so the test needs every
  // earlier begin to have been ended.
  ASSERT_EQ(palisade::waitDepth(), 0);
  palisade::beginWait();
  EXPECT_EQ(GetCursor(), wait);
  palisade::beginWait();
  palisade::endWait();
  EXPECT_EQ(palisade::waitDepth(), 1);
  EXPECT_EQ(GetCursor(), wait) << "the inner end must not end the wait";
  palisade::endWait();
  EXPECT_EQ(palisade::waitDepth(), 0);
  EXPECT_EQ(GetCursor(), arrow);
  palisade::endWait();  // more ends than begins: the depth stays at 0
  EXPECT_EQ(palisade::waitDepth(), 0);
  // The surplus end must not be carried over: if the depth had gone to -1, this begin would bring
  // it only to 0.
  palisade::beginWait();
  EXPECT_EQ(palisade::waitDepth(), 1);
  palisade::endWait();
}

TEST(DialogHost, ProcessMessagesForHandlesWaitingMessagesAndWaitsTheTime) {
  HWND window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  MSG drain;
  while (PeekMessageW(&drain, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&drain);
  // Posted after the queue has been drained, so that the count below is exact.
  for (int i = 0; i < 150; ++i) PostMessageA(window, WM_NULL, 0, 0);
  // With 0 ms only the waiting messages, more than one round of 100.
  EXPECT_EQ(palisade::processMessagesFor(0), 150);
  EXPECT_EQ(palisade::processMessagesFor(0), 0);

  // Nothing waiting: it still waits the time, and takes what arrives meanwhile.
  SetTimer(window, 1, 60, nullptr);
  DWORD start = GetTickCount();
  int handled = palisade::processMessagesFor(300);
  // Unsigned subtraction gives the right span even if the tick count wraps around between the two
  // readings.
  DWORD passed = GetTickCount() - start;
  KillTimer(window, 1);
  EXPECT_GE(passed, 300u);
  // WM_TIMER is made only when the queue is otherwise empty, and missed ticks are merged, so the
  // number handled in 300 ms is not fixed and just one is asked for.
  EXPECT_GE(handled, 1) << "the timer's messages were not handled";
  DestroyWindow(window);
}

TEST(DialogHost, ShellOpenReportsFailuresAndStartsPrograms) {
  // Cleared so that an error code left by an earlier call cannot pass for the one expected here.
  SetLastError(0);
  EXPECT_FALSE(palisade::shellOpen("", "", "", "open", SW_HIDE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));

  SetLastError(0);
  EXPECT_FALSE(palisade::shellOpen("C:\\no such folder\\missing document.txt", "", "", "open", SW_HIDE));
  EXPECT_NE(GetLastError(), 0u);
  // The leading bar marks a path in UTF-8, where each accented letter takes two bytes; without it
  // the path is in the ANSI code page.
  EXPECT_FALSE(palisade::shellOpen("|C:\\no such folder\\\xc3\xa9t\xc3\xa9.txt", "", "", "", SW_HIDE));

  // A program that exists starts, both in the ANSI and the UTF-8 form; the
  // parameters reach it (it writes the marker file).
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::string folder = testsupport::narrow1252(temp);
  std::string marker = folder + "palisade-shell-open.txt";
  // A marker left by an earlier run would make the wait below succeed at once.
  DeleteFileA(marker.c_str());
  EXPECT_TRUE(palisade::shellOpen("cmd.exe", "/c echo opened> \"" + marker + "\"", folder, "", SW_HIDE));
  DWORD attributes = INVALID_FILE_ATTRIBUTES;
  // shellOpen does not wait for the program, so the marker is looked for up to 100 times, 100 ms
  // apart, about ten seconds.
  for (int i = 0; i < 100 && (attributes = GetFileAttributesA(marker.c_str())) == INVALID_FILE_ATTRIBUTES; ++i)
    Sleep(100);
  EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES) << "the program did not run";
  DeleteFileA(marker.c_str());
  EXPECT_TRUE(palisade::shellOpen("|cmd.exe", "/c exit 0", "", "open", SW_HIDE));
}

}  // namespace
