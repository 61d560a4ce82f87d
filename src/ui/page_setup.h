// What every page dialog does when it opens: the Close command, the small
// icon, centring, its texts and button pictures, and the decoration of its
// style (the side picture, or the banner with its two lines).
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <optional>

#include "state/install_state.h"
#include "ui/page_rules.h"

namespace palisade {

// The state of the run whose page is open; the dialog procedures reach it
// through pageState(). A scope per shown page; scopes nest.
class PageScope {
 public:
  explicit PageScope(InstallState& state);
  ~PageScope();
  PageScope(const PageScope&) = delete;
  PageScope& operator=(const PageScope&) = delete;

 private:
  InstallState* previous_;
};
InstallState& pageState();

// The owner of a page or message box given none: the progress page when it
// is open, else the background window, else no window.
HWND pageOwner(const InstallState& state);

// Registers the common controls the pages use (the progress bar); once.
void ensureCommonControls();

// Gives `window` the installer's small icon when the setup data asks for it
// on dialogs.
void setSmallIcon(const InstallState& state, HWND window);

// Steps every page takes first: the Close command enabled, the small icon,
// centred on the screen.
void beginPage(const InstallState& state, HWND dialog);

// A button's caption; with button pictures on, the picture of `id` (go on,
// Cancel, Browse) is put on it and the caption gets one blank in front.
void setButtonText(const InstallState& state, HWND dialog, int id, const String& text);

// The prompt and the buttons' captions of a page.
struct PageTexts {
  TextCode prompt;
  TextCode goOn;
  TextCode cancel;
  std::optional<TextCode> browse;
};
void setPageTexts(InstallState& state, HWND dialog, const PageTexts& texts);

// Decorates the page by its style with `title`: the caption (the wizard's
// caption for the banner style, whose second line then shows the title), the
// side picture or the banner and its header line. The dialog is repainted.
void decoratePage(InstallState& state, HWND dialog, PageStyle style, const String& title);

// The banner's two lines are drawn black on the banner: answers
// WM_CTLCOLORSTATIC for them. True (with the brush in `result`) when handled.
bool bannerLineColour(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result);

// Runs the modal page `page` in `style` over `owner` with the state in scope.
INT_PTR runPage(InstallState& state, Page page, PageStyle style, HWND owner, DLGPROC procedure,
                LPARAM parameter = 0);

}  // namespace palisade
#endif
