// The pages before the installation that are not about folders: language,
// greeting, password, licence and read-me texts, and the must-uninstall page.
#include <windows.h>

#include "lib/thread_slot_win.h"
#include "payload/language_table.h"
#include "state/install_state.h"
#include "ui/background_window.h"
#include "ui/dialog_host.h"
#include "ui/dialog_ids.h"
#include "ui/language_page.h"
#include "ui/message_box.h"
#include "ui/page_setup.h"
#include "ui/pages.h"

namespace palisade {

namespace {

// Ends the dialog with 1001 or 1003 for a click on those buttons; false for
// every other command, which is left to the system.
bool endOnPageButtons(HWND dialog, WPARAM wParam) {
  // The notification code in the high word is not looked at. The button's identifier itself
  // becomes the dialog's result, which is how 1001 or 1003 comes back through runPage.
  const int id = LOWORD(wParam);
  if (id != IDC_PAGE_GO_ON && id != IDC_PAGE_CANCEL) return false;
  EndDialog(dialog, id);
  return true;
}

// ------------------------------------------------------------------ language

int listSelection(HWND dialog) {
  // LB_GETCURSEL gives LB_ERR, which is -1, when nothing is selected, so callers must take a
  // negative result as "no selection".
  return static_cast<int>(SendDlgItemMessageW(dialog, IDC_PAGE_LANGUAGES, LB_GETCURSEL, 0, 0));
}

// Selects the first entry that begins with `name` (without regard to case);
// false when none does.
bool selectLanguageNamed(HWND dialog, const String& name) {
  // The start index -1 makes the search begin at the top of the list. On success the selection has
  // already changed when this returns.
  return SendDlgItemMessageA(dialog, IDC_PAGE_LANGUAGES, LB_SELECTSTRING, static_cast<WPARAM>(-1),
                             reinterpret_cast<LPARAM>(name.c_str())) != LB_ERR;
}

// The user's own language as its native name, cut before "(" and without
// trailing blanks.
String userLanguageName() {
  // A failed call, which a name too long for the buffer also causes, gives an empty string, and
  // selectFirstLanguage then takes the first entry. "English (United States)" is cut to "English "
  // and then to "English", so that it can match an entry without a region.
  char name[128] = {};
  if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SNATIVELANGNAME, name, sizeof name) <= 0) return String();
  String text = name;
  const size_t bracket = text.find('(');
  if (bracket != String::npos) text.resize(bracket);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n' || text.back() == '\t'))
    text.pop_back();
  return text;
}

}  // namespace

// Tries the user's own language, then "English", then entry 0. The attempts are made inside the
// condition itself: the first one that succeeds has already made the selection and ends the
// evaluation.
void selectFirstLanguage(HWND dialog, const String& ownName) {
  // Every entry begins with an empty name, so the first is the one it finds;
  // the list box itself (Wine's at least) finds nothing for an empty text.
  if (ownName.empty() || (!selectLanguageNamed(dialog, ownName) && !selectLanguageNamed(dialog, "English")))
    SendDlgItemMessageW(dialog, IDC_PAGE_LANGUAGES, LB_SETCURSEL, 0, 0);
}

namespace {

// The page and the background window in the selected language.
void applyLanguage(InstallState& state, HWND dialog, PageStyle style) {
  // languageString gets no language of its own, only the state, so languageIndex must be stored
  // before this function is called. Both calls in languageProc keep that order.
  if (!state.setupFlag(SetupFlag::LanguagePageKeepsTitle))
    state.setup.appearance.languageTitle = languageString(state, TextCode::ProductTitle);
  setPageTexts(state, dialog, {TextCode::LanguagePageText, TextCode::NextButton, TextCode::CancelButton, {}});
  const String title = languageString(state, TextCode::LanguagePageTitle);
  // The page title is the caption, or the banner's second line. The plain
  // style's caption follows the language as the picture style's does.
  if (style == PageStyle::Banner) {
    setControlText(dialog, IDC_PAGE_TITLE, title);
    InvalidateRect(dialog, nullptr, TRUE);
  } else {
    setWindowText(dialog, title);
  }
  invalidateBackgroundWindow(state);
}

// Set by showLanguagePage before the dialog starts. It is kept here, not passed as the start
// parameter, because languageProc needs the style again at every change of selection, when lParam
// no longer carries a start parameter.
PageStyle gLanguageStyle = PageStyle::Plain;

// Fills the list, selects a likely language and shows the page in it. Each new selection is stored
// and applied at once, so cancelling leaves languageIndex at the language selected last. The go-on
// button and a double click both end the page with 1001.
INT_PTR CALLBACK languageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  InstallState& state = pageState();
  INT_PTR colour = 0;
  // When the helper handles the message, its value is returned unchanged: for the WM_CTLCOLOR
  // messages a dialog procedure returns the brush itself, not TRUE.
  if (bannerLineColour(message, wParam, lParam, colour)) return colour;
  switch (message) {
    case WM_INITDIALOG: {
      beginPage(state, dialog);
      const bool unicode = IsWindowUnicode(dialog);
      // The position in the list box is later used directly as languageIndex, so the entries must
      // stay in the order of the setup data.
      for (const String& language : state.setup.languages.languages) {
        // A Unicode dialog gets names converted from code page 1252, so they do not depend on the
        // system's own code page. Otherwise the bytes are handed over as they are.
        if (unicode) {
          std::u16string wide = cp1252ToUtf16(language);
          SendDlgItemMessageW(dialog, IDC_PAGE_LANGUAGES, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
        } else {
          SendDlgItemMessageA(dialog, IDC_PAGE_LANGUAGES, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(language.c_str()));
        }
      }
      selectFirstLanguage(dialog, userLanguageName());
      const int selected = listSelection(dialog);
      // Stored before the two calls below, because the title and the texts are fetched for the
      // current language. With no selection, as in an empty list, -1 becomes 0.
      state.setup.languages.languageIndex = selected >= 0 ? selected : 0;
      decoratePage(state, dialog, gLanguageStyle, languageString(state, TextCode::LanguagePageTitle));
      applyLanguage(state, dialog, gLanguageStyle);
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id == IDC_PAGE_LANGUAGES) {
        const int selected = listSelection(dialog);
        const int count = static_cast<int>(state.setup.languages.languages.size());
        if (HIWORD(wParam) == LBN_SELCHANGE && selected >= 0 && selected < count) {
          state.setup.languages.languageIndex = selected;
          applyLanguage(state, dialog, gLanguageStyle);
          return TRUE;
        }
        // A double click falls through to the code that accepts the selection, as the go-on button
        // does. Other notifications end here, among them a selection change whose index is out of
        // range.
        if (HIWORD(wParam) != LBN_DBLCLK) return FALSE;
      } else if (id != IDC_PAGE_GO_ON) {
        // The go-on button never gets here, since it must store the selection first. Of the two
        // page buttons only cancel can end the dialog on this path.
        return endOnPageButtons(dialog, wParam);
      }
      const int count = static_cast<int>(state.setup.languages.languages.size());
      int selected = listSelection(dialog);
      if (selected < 0) selected = 0;
      // Keeps the index inside the list: with 3 languages a 5 would become 2. With none, 0 is
      // greater than -1 and the result is 0, not -1.
      if (selected > count - 1) selected = count > 0 ? count - 1 : 0;
      state.setup.languages.languageIndex = selected;
      EndDialog(dialog, IDC_PAGE_GO_ON);
      return TRUE;
    }
    default: return FALSE;
  }
}

// ------------------------------------------------------------------ greeting

struct GreetingPage {
  PageStyle style;
  String text;
};

// Shows the greeting in the picture and banner styles; the plain style goes through greetingBox
// instead and never reaches this procedure.
INT_PTR CALLBACK greetingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  InstallState& state = pageState();
  INT_PTR colour = 0;
  if (bannerLineColour(message, wParam, lParam, colour)) return colour;
  switch (message) {
    case WM_INITDIALOG: {
      // lParam carries the GreetingPage only in WM_INITDIALOG. It points to a local variable of
      // showGreeting, which stays alive because the page is modal.
      const auto* page = reinterpret_cast<const GreetingPage*>(lParam);
      beginPage(state, dialog);
      setPageTexts(state, dialog, {TextCode::GreetingText, TextCode::NextButton, TextCode::CancelButton, {}});
      // Put in after the common texts, so that the prompt shows the text prepared by showGreeting,
      // with the banner style's leading line breaks.
      setControlText(dialog, IDC_PAGE_PROMPT, page->text);
      decoratePage(state, dialog, page->style,
                   languageString(state, page->style == PageStyle::Banner ? TextCode::BannerSecondLine
                                                                           : TextCode::WizardCaption));
      return TRUE;
    }
    case WM_COMMAND: return endOnPageButtons(dialog, wParam);
    default: return FALSE;
  }
}

// The plain greeting is a message box; with small icons on dialogs, a hook
// gives it the icon and its Close command when it is first activated.
ThreadSlot<HHOOK> tGreetingHook;
// A hook procedure has no parameter for data of its own, so the state reaches it through this
// slot. It is set only while greetingBox runs.
ThreadSlot<const InstallState*> tGreetingState;

// Windows calls this when a window of the thread is about to be activated, with the window's
// handle in wParam. The hook is set just before the message box opens, so the first activation is
// expected to be that box.
LRESULT CALLBACK greetingHookProc(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE && tGreetingHook) {
    HWND box = reinterpret_cast<HWND>(wParam);
    if (tGreetingState) setSmallIcon(*tGreetingState, box);
    enableClose(box);
    // The hook serves one activation and then removes itself, so later windows are left alone. The
    // cleared slot tells greetingBox that nothing remains to be removed. Returning 0 lets the
    // activation proceed.
    HHOOK hook = tGreetingHook;
    tGreetingHook = nullptr;
    UnhookWindowsHookEx(hook);
    return 0;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

int greetingBox(InstallState& state, const String& text) {
  const String caption = languageString(state, TextCode::WizardCaption);
  // The hook must be in place before the box opens, because MessageBoxW returns only after the box
  // has closed. It covers this thread alone. If it cannot be set, the slot stays null and the box
  // appears without the changes.
  if (state.setupFlag(SetupFlag::SmallIconOnDialogs) && !tGreetingHook) {
    tGreetingState = &state;
    tGreetingHook = SetWindowsHookExA(WH_CBT, greetingHookProc, nullptr, GetCurrentThreadId());
  }
  SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)));
  HWND owner = static_cast<HWND>(state.backgroundWindow);
  const std::u16string wideText = cp1252ToUtf16(text);
  const std::u16string wideCaption = cp1252ToUtf16(caption);
  int answer = MessageBoxW(owner, reinterpret_cast<LPCWSTR>(wideText.c_str()),
                           reinterpret_cast<LPCWSTR>(wideCaption.c_str()), MB_OKCANCEL);
  // MessageBoxW returns 0 when it could not show the box; the same texts are then tried as bytes.
  if (answer == 0) answer = MessageBoxA(owner, text.c_str(), caption.c_str(), MB_OKCANCEL);
  // The hook is still set here only if no window was activated, for instance because both calls
  // failed. It must not outlive this function, whose state pointer is cleared next.
  if (tGreetingHook) {
    UnhookWindowsHookEx(tGreetingHook);
    tGreetingHook = nullptr;
  }
  tGreetingState = nullptr;
  return answer;
}

// ------------------------------------------------------------------ password

INT_PTR CALLBACK passwordProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  InstallState& state = pageState();
  switch (message) {
    case WM_INITDIALOG:
      beginPage(state, dialog);
      setWindowText(dialog, languageString(state, TextCode::PasswordCaption));
      setControlText(dialog, IDC_PAGE_PROMPT, languageString(state, TextCode::PasswordPrompt));
      setButtonText(state, dialog, IDC_PAGE_GO_ON, "OK");
      setButtonText(state, dialog, IDC_PAGE_CANCEL, languageString(state, TextCode::CancelButton));
      SendDlgItemMessageW(dialog, IDC_PAGE_PASSWORD, EM_LIMITTEXT, 64, 0);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDC_PAGE_GO_ON) {
        // Byte for byte: the same length and the same bytes, case included.
        if (getControlText(dialog, IDC_PAGE_PASSWORD) == state.setup.installationPassword) {
          // This page ends with 1 or 0, not with the button identifiers; showPasswordPage accepts
          // only the 1.
          EndDialog(dialog, 1);
          return TRUE;
        }
        // Each wrong attempt costs half a second, during which this thread handles no messages.
        // The dialog then stays open for another try, and attempts are not counted.
        Sleep(500);
        const String caption = errorCaption(state);
        messageBox(state, languageString(state, TextCode::WrongPassword), &caption, MB_ICONHAND, dialog);
        SetFocus(GetDlgItem(dialog, IDC_PAGE_PASSWORD));
        return TRUE;
      }
      if (LOWORD(wParam) == IDC_PAGE_CANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      // Every other command, the Close command among them, is ignored.
      return TRUE;
    default: return FALSE;
  }
}

// ------------------------------------------------------------------ licence and read-me

struct TextPage {
  PageStyle style;
  bool licence;
  // Not owned: it points to the filled text in showTextPage, which must stay alive until the page
  // has ended.
  const String* text;
};

// The white brush behind the texts; made on first use, deleted with the
// dialog.
HBRUSH gWhiteBrush = nullptr;

// Text that needs no wide characters goes through the common helper. Wide text is set as UTF-16,
// and only if that call fails is it converted to code page 1252 and set as bytes.
void putPageText(HWND dialog, const String& text) {
  const TextPageContent content = textPageContent(text);
  if (!content.wide) {
    setControlText(dialog, IDC_PAGE_TEXT, text);
    return;
  }
  if (SetDlgItemTextW(dialog, IDC_PAGE_TEXT, reinterpret_cast<LPCWSTR>(content.utf16.c_str()))) return;
  String narrow;
  utf16ToCp1252(content.utf16, narrow);
  SetDlgItemTextA(dialog, IDC_PAGE_TEXT, narrow.c_str());
}

// Serves both the licence and the read-me page. They differ in captions and title only: accept and
// decline are the same two buttons, so they too end with 1001 and 1003.
INT_PTR CALLBACK textPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  InstallState& state = pageState();
  INT_PTR colour = 0;
  if (bannerLineColour(message, wParam, lParam, colour)) return colour;
  switch (message) {
    case WM_INITDIALOG: {
      const auto* page = reinterpret_cast<const TextPage*>(lParam);
      beginPage(state, dialog);
      putPageText(dialog, *page->text);
      if (page->licence) {
        setPageTexts(state, dialog,
                     {TextCode::LicenceText, TextCode::LicenceAcceptButton, TextCode::LicenceDeclineButton, {}});
      } else {
        setPageTexts(state, dialog, {TextCode::ReadmeText, TextCode::NextButton, TextCode::CancelButton, {}});
      }
      decoratePage(state, dialog, page->style,
                   languageString(state, page->licence ? TextCode::LicenceTitle : TextCode::ReadmeTitle));
      // The focus starts on the go-on button, so that the text is not
      // shown selected as an edit that gets the focus is.
      SetFocus(GetDlgItem(dialog, IDC_PAGE_GO_ON));
      // FALSE tells the system that the focus has been set here. TRUE would make it move the focus
      // to its own default control.
      return FALSE;
    }
    case WM_CTLCOLORSTATIC:
      // A read-only edit box asks for its colours with WM_CTLCOLORSTATIC, as labels do, so the
      // identifier picks out the text box and the other controls keep the system's colours.
      if (GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) == IDC_PAGE_TEXT) {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, RGB(0, 0, 0));
        // The background colour fills the space behind the characters and the returned brush the
        // rest of the box, so both have to be white.
        SetBkColor(dc, RGB(255, 255, 255));
        if (!gWhiteBrush) gWhiteBrush = CreateSolidBrush(RGB(255, 255, 255));
        // The system does not take over the brush, and it asks again at later repaints. One brush
        // is therefore kept for the life of the dialog.
        return reinterpret_cast<INT_PTR>(gWhiteBrush);
      }
      return FALSE;
    case WM_DESTROY:
      if (gWhiteBrush) DeleteObject(gWhiteBrush);
      // Cleared so that a second text page, such as a read-me after a licence, makes a new brush
      // and does not use the deleted one.
      gWhiteBrush = nullptr;
      return FALSE;
    case WM_COMMAND: return endOnPageButtons(dialog, wParam);
    default: return FALSE;
  }
}

// ------------------------------------------------------------------ must uninstall

INT_PTR CALLBACK mustUninstallProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  InstallState& state = pageState();
  switch (message) {
    case WM_INITDIALOG:
      setSmallIcon(state, dialog);
      centreWindow(dialog);
      setWindowText(dialog, languageString(state, TextCode::ErrorCaption));
      setPageTexts(state, dialog,
                   {TextCode::MustUninstallText, TextCode::MustUninstallButton, TextCode::CancelButton, {}});
      return TRUE;
    // Without this case the system would turn Close into an IDCANCEL command, which
    // endOnPageButtons does not act on, and the page would stay open.
    case WM_CLOSE: EndDialog(dialog, IDC_PAGE_CANCEL); return TRUE;
    case WM_COMMAND: return endOnPageButtons(dialog, wParam);
    default: return FALSE;
  }
}

}  // namespace

int showLanguagePage(InstallState& state) {
  // Must come before runPage, since languageProc reads the style as soon as the dialog is
  // initialised.
  gLanguageStyle = pageStyle(state.setup.pageStyles, Page::Language);
  return static_cast<int>(
      runPage(state, Page::Language, gLanguageStyle, static_cast<HWND>(state.backgroundWindow), languageProc));
}

bool showGreeting(InstallState& state) {
  const PageStyle style = pageStyle(state.setup.pageStyles, Page::Greeting);
  String text = languageString(state, TextCode::GreetingText);
  // Everything but IDCANCEL counts as going on, including the 0 of a box that could not be shown.
  if (style == PageStyle::Plain) return greetingBox(state, text) != IDCANCEL;
  // Moves the text two lines down in the banner style: "Hello" becomes two empty lines followed by
  // "Hello".
  if (style == PageStyle::Banner) text = "\r\n\r\n" + text;
  GreetingPage page{style, text};
  return runPage(state, Page::Greeting, style, static_cast<HWND>(state.backgroundWindow), greetingProc,
                 reinterpret_cast<LPARAM>(&page)) != IDC_PAGE_CANCEL;
}

// Comparing with 1 makes cancelling (0) and both failure values (0 and -1) come out as false.
bool showPasswordPage(InstallState& state) {
  return runPage(state, Page::Password, PageStyle::Plain, static_cast<HWND>(state.backgroundWindow),
                 passwordProc) == 1;
}

int showTextPage(InstallState& state, bool licence, const String& text) {
  const PageStyle style = pageStyle(state.setup.pageStyles, licence ? Page::Licence : Page::Readme);
  // The filled text and the page record are local variables that the dialog reaches by pointer.
  // That works because runPage returns only when the page has ended.
  const String filled = textPageWithNames(state, text);
  TextPage page{style, licence, &filled};
  return static_cast<int>(runPage(state, licence ? Page::Licence : Page::Readme, style,
                                  static_cast<HWND>(state.backgroundWindow), textPageProc,
                                  reinterpret_cast<LPARAM>(&page)));
}

int showMustUninstallPage(InstallState& state) {
  return static_cast<int>(runPage(state, Page::MustUninstall, PageStyle::Plain,
                                  static_cast<HWND>(state.backgroundWindow), mustUninstallProc));
}

}  // namespace palisade
