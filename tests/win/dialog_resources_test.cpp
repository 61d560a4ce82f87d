// The page dialogs' templates and the pictures, as compiled into
// palisade-setup.exe (both the 64-bit and the 32-bit build): each template's
// size, font, controls, positions and styles; each template created for real;
// the bitmaps and the small icon.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "crash/crash_dialog_ids.h"
#include "lib/handle.h"
#include "win/support/dialog_template.h"
#include "win/support/indexed_picture.h"
#include "win/support/png.h"
#include "win/support/process.h"
#include "ui/dialog_ids.h"
#include "ui/packed_picture.h"

namespace {

using testsupport::DialogItem;
using testsupport::DialogTemplate;

// GDI objects and windows the tests make, each released once on every path.
struct GdiObjectKind {
  using Handle = HGDIOBJ;
  // LoadImageW and CreateDialogIndirectParamW return null on failure, so a holder that got nothing
  // and a call that failed look alike, and the tests can assert on the holder itself.
  static Handle empty() noexcept { return nullptr; }
  static bool held(Handle handle) noexcept { return handle != nullptr; }
  // DeleteObject fails for a bitmap that is still selected into a device context, which is why
  // pictureControl puts the old object back before it ends its drawing.
  static void close(Handle handle) noexcept { DeleteObject(handle); }
};
struct WindowKind {
  using Handle = HWND;
  static Handle empty() noexcept { return nullptr; }
  static bool held(Handle handle) noexcept { return handle != nullptr; }
  // Works only on the thread that created the window. The dialog's controls go with it, so
  // pictureControl gets its WM_NCDESTROY from inside this call.
  static void close(Handle handle) noexcept { DestroyWindow(handle); }
};
using OwnedGdiObject = palisade::Owned<GdiObjectKind>;
using OwnedWindow = palisade::Owned<WindowKind>;

// ------------------------------------------------------------------ the table

enum class Look { Picture, Plain, Banner };

// One row of expectations. The look adds controls of its own in expectedIds and moves the content
// area in layoutFaults; the lists name only what differs from page to page.
struct PageTemplate {
  const char* name;
  Look look;
  // In dialog units, as the template stores them, not in pixels. MapDialogRect turns them into
  // pixels once a dialog exists.
  short width, height;
  std::vector<DWORD> content;  // the page's own controls, besides the look's
  // From left to right. On short pages layoutFaults places the buttons from the last entry
  // backwards, so the order matters.
  std::vector<DWORD> buttons;
};

// Go-on stands left of Cancel on all pages that have both.
const std::vector<DWORD> kBoth = {IDC_PAGE_GO_ON, IDC_PAGE_CANCEL};
const std::vector<DWORD> kText = {IDC_PAGE_PROMPT, IDC_PAGE_TEXT};
const std::vector<DWORD> kFolder = {IDC_PAGE_PROMPT, IDC_PAGE_FOLDER, IDC_PAGE_BROWSE};
const std::vector<DWORD> kDestination = {IDC_PAGE_PROMPT, IDC_PAGE_FOLDER, IDC_PAGE_BROWSE,
                                         IDC_PAGE_REQUIRED_SPACE, IDC_PAGE_FREE_SPACE};
const std::vector<DWORD> kProgress = {IDC_PAGE_PROMPT, IDC_PAGE_STATUS, IDC_PAGE_PROGRESS};
// All entries but the prompt are check boxes, which isCheckBox recognises by their id range and
// layoutFaults lets have any width.
const std::vector<DWORD> kSummary = {IDC_PAGE_PROMPT, IDC_SUMMARY_DOCUMENT, IDC_SUMMARY_PROGRAM, IDC_SUMMARY_LOG,
                                     IDC_SUMMARY_DOCUMENT2};

// Both the test of the compiled templates and the test that creates the dialogs walk this table,
// so a new row is covered by both. A height of 218 marks a full page with fixed button places; any
// other height selects the rule for short pages.
const std::vector<PageTemplate> kPages = {
    {"LanguageDlg", Look::Picture, 280, 218, {IDC_PAGE_PROMPT, IDC_PAGE_LANGUAGES}, kBoth},
    {"LanguageDlg3", Look::Banner, 280, 218, {IDC_PAGE_PROMPT, IDC_PAGE_LANGUAGES}, kBoth},
    {"GreetingDlg", Look::Picture, 280, 218, {IDC_PAGE_PROMPT}, kBoth},
    {"GreetingDlg3", Look::Banner, 280, 120, {IDC_PAGE_PROMPT}, kBoth},
    {"LicenseDlg", Look::Picture, 280, 218, kText, kBoth},
    {"LicenseDlg2", Look::Plain, 280, 218, kText, kBoth},
    {"LicenseDlg3", Look::Banner, 280, 218, kText, kBoth},
    {"ReadmeDlg", Look::Picture, 280, 218, kText, kBoth},
    {"ReadmeDlg2", Look::Plain, 280, 218, kText, kBoth},
    {"ReadmeDlg3", Look::Banner, 280, 218, kText, kBoth},
    {"ChooseDirDlg", Look::Picture, 280, 218, kDestination, kBoth},
    {"ChooseDirDlg2", Look::Plain, 280, 218, kDestination, kBoth},
    {"ChooseDirDlg3", Look::Banner, 280, 218, kDestination, kBoth},
    {"StartMenuDlg", Look::Picture, 280, 218, kFolder, kBoth},
    {"StartMenuDlg2", Look::Plain, 280, 218, kFolder, kBoth},
    {"StartMenuDlg3", Look::Banner, 280, 218, kFolder, kBoth},
    {"ProgressDlg", Look::Picture, 280, 218, kProgress, {IDC_PAGE_CANCEL}},
    {"ProgressDlg2", Look::Plain, 195, 73, kProgress, {IDC_PAGE_CANCEL}},
    {"ProgressDlg3", Look::Banner, 225, 99, kProgress, {IDC_PAGE_CANCEL}},
    {"SummaryDlg", Look::Picture, 280, 218, kSummary, {IDC_PAGE_GO_ON}},
    {"SummaryDlg3", Look::Banner, 280, 218, kSummary, {IDC_PAGE_GO_ON}},
    {"EnterPassword", Look::Plain, 269, 54, {IDC_PAGE_PROMPT, IDC_PAGE_PASSWORD}, kBoth},
    {"MustUninstall", Look::Plain, 269, 61, {IDC_PAGE_PROMPT}, kBoth},
};

// Captions that the templates carry themselves (the others come from the
// language strings at run time).
const std::map<std::string, std::map<DWORD, std::wstring>> kFixedCaptions = {
    {"EnterPassword", {{IDC_PAGE_GO_ON, L"&OK"}, {IDC_PAGE_CANCEL, L"Cancel"}}},
    {"MustUninstall", {{IDC_PAGE_GO_ON, L"Uninstall"}, {IDC_PAGE_CANCEL, L"Cancel"}}},
    {"SummaryDlg", {{IDC_PAGE_GO_ON, L"&OK"}}},
    {"SummaryDlg3", {{IDC_PAGE_GO_ON, L"&OK"}}},
};

// What each control must be: its class, the style bits it needs and those it
// must not have (a sorted language list, a password shown in clear ...).
struct ControlKind {
  // Compared without regard to case, through sameText.
  const wchar_t* className;
  DWORD required;
  // Not one of these bits may be set.
  DWORD forbidden;
  DWORD typeMask;  // for buttons and statics the low bits are a type, not flags
  // Compared for equality under typeMask. BS_DEFPUSHBUTTON is 1 and BS_AUTOCHECKBOX is 3, so a
  // plain bit test for 1 would also accept a check box. Where mask and type are both 0 the
  // comparison holds for any style.
  DWORD type;
};

// The template test skips the class and style checks for an id without a row here, so a new
// control needs one. The side picture and the band have a type mask of 0: their class is checked,
// but not which kind of static they are.
const std::map<DWORD, ControlKind> kKinds = {
    {IDC_PAGE_GO_ON, {L"Button", WS_TABSTOP, 0, BS_TYPEMASK, BS_DEFPUSHBUTTON}},
    {IDC_PAGE_CANCEL, {L"Button", WS_TABSTOP, 0, BS_TYPEMASK, BS_PUSHBUTTON}},
    {IDC_PAGE_BROWSE, {L"Button", WS_TABSTOP, 0, BS_TYPEMASK, BS_PUSHBUTTON}},
    {IDC_PAGE_TEXT, {L"Edit", ES_MULTILINE | ES_READONLY | WS_VSCROLL, ES_PASSWORD, 0, 0}},
    {IDC_PAGE_FOLDER, {L"Edit", WS_TABSTOP | ES_AUTOHSCROLL, ES_MULTILINE | ES_READONLY | ES_PASSWORD, 0, 0}},
    {IDC_PAGE_PASSWORD, {L"Edit", WS_TABSTOP | ES_PASSWORD, ES_MULTILINE | ES_READONLY, 0, 0}},
    {IDC_PAGE_LANGUAGES, {L"ListBox", WS_TABSTOP | LBS_NOTIFY | WS_VSCROLL, LBS_SORT | LBS_MULTIPLESEL, 0, 0}},
    {IDC_PAGE_PROGRESS, {PROGRESS_CLASSW, 0, PBS_VERTICAL | PBS_MARQUEE, 0, 0}},
    {IDC_PAGE_PROMPT, {L"Static", 0, 0, SS_TYPEMASK, SS_LEFT}},
    {IDC_PAGE_STATUS, {L"Static", 0, 0, SS_TYPEMASK, SS_LEFT}},
    {IDC_PAGE_REQUIRED_SPACE, {L"Static", 0, 0, SS_TYPEMASK, SS_LEFT}},
    {IDC_PAGE_FREE_SPACE, {L"Static", 0, 0, SS_TYPEMASK, SS_LEFT}},
    {IDC_PAGE_HEADER, {L"Static", 0, 0, SS_TYPEMASK, SS_LEFT}},
    {IDC_PAGE_TITLE, {L"Static", 0, 0, SS_TYPEMASK, SS_LEFT}},
    {IDC_PAGE_SIDE_PICTURE, {L"Static", 0, 0, 0, 0}},
    {IDC_PAGE_BANNER, {L"Static", 0, 0, 0, 0}},
    {IDC_PAGE_SEPARATOR, {L"Static", 0, 0, SS_TYPEMASK, SS_ETCHEDHORZ}},
    {IDC_SUMMARY_DOCUMENT, {L"Button", WS_TABSTOP, 0, BS_TYPEMASK, BS_AUTOCHECKBOX}},
    {IDC_SUMMARY_PROGRAM, {L"Button", WS_TABSTOP, 0, BS_TYPEMASK, BS_AUTOCHECKBOX}},
    {IDC_SUMMARY_LOG, {L"Button", WS_TABSTOP, 0, BS_TYPEMASK, BS_AUTOCHECKBOX}},
    {IDC_SUMMARY_DOCUMENT2, {L"Button", WS_TABSTOP, 0, BS_TYPEMASK, BS_AUTOCHECKBOX}},
};

// Relies on the ids of the four summary check boxes lying between these two, and on no other page
// control having an id in that range.
bool isCheckBox(DWORD id) { return id >= IDC_SUMMARY_DOCUMENT && id <= IDC_SUMMARY_DOCUMENT2; }

// The complete set of ids, compared for equality, so a control too many fails just as a missing
// one does. LicenseDlg3, for example, has two content controls, two buttons, the separator and the
// three banner controls: eight ids.
std::set<DWORD> expectedIds(const PageTemplate& page) {
  std::set<DWORD> ids(page.content.begin(), page.content.end());
  ids.insert(page.buttons.begin(), page.buttons.end());
  ids.insert(IDC_PAGE_SEPARATOR);
  if (page.look == Look::Picture) ids.insert(IDC_PAGE_SIDE_PICTURE);
  if (page.look == Look::Banner) ids.insert({IDC_PAGE_BANNER, IDC_PAGE_HEADER, IDC_PAGE_TITLE});
  return ids;
}

// Window class names ignore case, so the template and the table may spell them differently. The
// sizes are compared first because std::equal reads as many characters from b as a has.
bool sameText(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) { return towlower(x) == towlower(y); });
}

// Widens byte by byte, which is right only for ASCII, such as the dialog names in the table.
std::wstring wide(const char* text) { return std::wstring(text, text + strlen(text)); }

// Works on its own copy, so the caller's name keeps its spelling for the exact lookup.
std::wstring lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(towlower(c));
  return text;
}

// ------------------------------------------------------------------ the runtime as a data file

// Resource types, in their wide form.
const wchar_t* const kDialogType = MAKEINTRESOURCEW(5);
// A single image of an icon. The RT_ macros change between narrow and wide with the UNICODE
// setting; these constants stay wide, as FindResourceW needs.
const wchar_t* const kIconType = MAKEINTRESOURCEW(3);
// The directory that lists an icon's images by id; each image is a separate resource of the type
// above.
const wchar_t* const kIconGroupType = MAKEINTRESOURCEW(14);
// A bitmap resource has no BITMAPFILEHEADER: it starts at the info header, and the run-length test
// counts its offsets from there.
const wchar_t* const kBitmapType = MAKEINTRESOURCEW(2);

// One build of the runtime, loaded for its resources only.
class RuntimeResources {
 public:
  // The two flags map the file without running its code or loading its imports, so a 64-bit
  // process can read the 32-bit build too. A failed load leaves the module null, which the tests
  // assert on before they look for anything.
  explicit RuntimeResources(const std::wstring& path)
      : module_(LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}

  // Lent, not given: the handle is valid only as long as this object lives.
  HMODULE module() const { return module_.get(); }

  // The bytes of a resource, or an empty range when it is missing.
  std::pair<const void*, DWORD> bytes(const wchar_t* name, const wchar_t* type) const {
    // The pointer returned below leads straight into the mapped module. It needs no release, but
    // must not be used once this object is gone.
    HRSRC found = FindResourceW(module(), name, type);
    if (found == nullptr) return {nullptr, 0};
    HGLOBAL loaded = LoadResource(module(), found);
    // LockResource takes no lock, it only turns the handle into an address, so there is nothing to
    // unlock. The size has to travel with the pointer because resources carry binary data without
    // a terminator.
    return {loaded != nullptr ? LockResource(loaded) : nullptr, SizeofResource(module(), found)};
  }

 private:
  // Unloads the module at destruction, and with it all the bytes handed out.
  palisade::OwnedModule module_;
};

// The win64 tree is the one whose paths testsupport reports. Any other is taken to be its sibling:
// "win32" gives the build folder, one level up, then win32\palisade-setup.exe.
std::wstring runtimeOf(const std::string& tree) {
  if (tree == "win64") return testsupport::runtimePath();
  return testsupport::buildFolder() + L"\\..\\" + std::wstring(tree.begin(), tree.end()) + L"\\palisade-setup.exe";
}

// Each TEST_P of this fixture runs once per build tree, with the tree's name as its parameter and
// that tree's runtime loaded before the body starts.
class RuntimeBuild : public testing::TestWithParam<std::string> {
 protected:
  // A skip or a failed ASSERT in here keeps the test body from running, so the bodies can use
  // resources_ without checking it.
  void SetUp() override {
    // The x86_64 run inspects both runtimes. A 32-bit process under Wine's
    // WoW64 mode loads a runtime as an image resource without its bitmaps
    // (LoadImageW fails with error 0), and a 64-bit one without all its
    // dialogs.
    if (sizeof(void*) == 4) GTEST_SKIP() << "the x86_64 run inspects both runtimes";
    const std::wstring path = runtimeOf(GetParam());
    // Only the second tree may be absent. A missing win64 runtime goes on to the load below and
    // fails there, so a broken build can't pass as a skip.
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES && GetParam() != "win64")
      GTEST_SKIP() << "the " << GetParam() << " tree is not built";
    resources_ = std::make_unique<RuntimeResources>(path);
    ASSERT_NE(resources_->module(), nullptr) << "cannot load " << GetParam() << " runtime, error " << GetLastError();
  }

  // Null until SetUp has loaded the runtime. It owns the memory that all resource pointers in a
  // test body refer to.
  std::unique_ptr<RuntimeResources> resources_;
};

// ------------------------------------------------------------------ geometry rules

struct Box {
  // In dialog units; right and bottom are the first units outside the box.
  int left, top, right, bottom;
};

// The side picture at (4, 4) with 94 x 188 gives right 98 and bottom 192.
Box boxOf(const DialogItem& item) { return {item.x, item.y, item.x + item.width, item.y + item.height}; }

// The strict comparisons let boxes touch: one that ends at x 98 and one that begins at x 98 do not
// overlap.
bool overlap(const Box& a, const Box& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Every layout rule that holds for one page template; a list of faults.
std::vector<std::string> layoutFaults(const PageTemplate& page, const DialogTemplate& dialog) {
  // Faults are collected rather than asserted, so one run shows all that is wrong with a page.
  // Controls that are missing are passed over here, since the comparison with expectedIds reports
  // them.
  std::vector<std::string> faults;
  auto fault = [&](DWORD id, const std::string& what) { faults.push_back("control " + std::to_string(id) + ": " + what); };

  const bool full = page.height == 218;
  // Beside the side picture the content starts at its left margin of 4, plus its width of 94, plus
  // a gap of 4: 102. The banner case below works alike, the band's height of 26 plus 4 giving 30.
  const int contentLeft = page.look == Look::Picture ? 102 : 4;
  const int contentRight = page.width - 4;
  const int contentTop = page.look == Look::Banner ? 30 : 4;
  // The highest top edge among the buttons, 201 on a full page. It starts at the page's height so
  // that a page whose buttons are not found still has a lower limit.
  int buttonTop = page.height;
  for (DWORD id : page.buttons)
    if (const DialogItem* button = dialog.item(id)) buttonTop = std::min<int>(buttonTop, button->y);

  for (const DialogItem& item : dialog.items) {
    const Box box = boxOf(item);
    const DWORD id = item.id;
    // Inside the dialog; the band keeps its full width in narrower dialogs.
    const int rightLimit = id == IDC_PAGE_BANNER ? std::max<int>(page.width, 280) : page.width;
    // ProgressDlg3 is 225 units wide but carries the 280-unit band, so the band alone may reach
    // past the dialog's right edge.
    if (box.left < 0 || box.top < 0 || box.right > rightLimit || box.bottom > page.height)
      fault(id, "outside the dialog");
    if (item.width <= 0 || item.height <= 0) fault(id, "empty");
    const bool isContent = std::find(page.content.begin(), page.content.end(), id) != page.content.end();
    if (isContent) {
      if (box.top < contentTop) fault(id, "above the content area");
      // Keeps 6 units free above the buttons: on a full page content may reach down to y 195. The
      // separator is not content and may lie in this gap.
      if (box.bottom > buttonTop - 6) fault(id, "runs into the button row");
      // Only the right edge is fixed for Browse. The folder box has to span the whole content
      // width, so with overlaps forbidden Browse must sit on a row of its own.
      if (id == IDC_PAGE_BROWSE) {
        if (box.right != contentRight) fault(id, "Browse does not end at the content's right edge");
      } else if (!isCheckBox(id)) {
        // On a 280-unit picture page this is 102..276, on the 195-unit ProgressDlg2 it is 4..191.
        if (box.left != contentLeft || box.right != contentRight)
          fault(id, "spans " + std::to_string(box.left) + ".." + std::to_string(box.right) + ", not " +
                        std::to_string(contentLeft) + ".." + std::to_string(contentRight));
      }
    }
  }

  // The first content control begins the content area.
  int firstTop = page.height;
  for (DWORD id : page.content)
    if (const DialogItem* item = dialog.item(id)) firstTop = std::min<int>(firstTop, item->y);
  // The loop over the items catches content that begins too high; this also catches a gap at the
  // top. If no content control was found, the y reported is the page's height.
  if (firstTop != contentTop) faults.push_back("content begins at y " + std::to_string(firstTop));

  if (full) {
    for (DWORD id : page.buttons) {
      const DialogItem* button = dialog.item(id);
      if (button == nullptr) continue;
      // Each button keeps its place even when it is alone: SummaryDlg's only button stays at 116.
      // The numbers fit together as 116 + 78 = 194, a gap of 4, then 198 + 78 = 276, which is 4
      // short of the page's right edge.
      const int x = id == IDC_PAGE_GO_ON ? 116 : 198;
      if (button->x != x || button->y != 201 || button->width != 78 || button->height != 13)
        fault(id, "not the 78 x 13 button at (" + std::to_string(x) + ", 201)");
    }
  } else {
    // A short page: 78 x 13 buttons side by side, 4 units apart, the last at
    // the right edge.
    int right = contentRight;
    // For EnterPassword, 269 wide, the first right edge is 265. Cancel must take 187..265, the
    // next edge is then 183, and the go-on button must take 105..183. A lone button, as on
    // ProgressDlg2, ends at the right edge.
    for (auto id = page.buttons.rbegin(); id != page.buttons.rend(); ++id) {
      const DialogItem* button = dialog.item(*id);
      if (button == nullptr) continue;
      if (button->width != 78 || button->height != 13 || button->x + button->width != right ||
          button->y != buttonTop)
        fault(*id, "not the 78 x 13 button ending at x " + std::to_string(right));
      // Measured from where this button really is, so the next check tests the gap between
      // neighbours.
      right = button->x - 4;
    }
  }

  if (const DialogItem* line = dialog.item(IDC_PAGE_SEPARATOR)) {
    // The line may touch the top of the buttons but not reach into them.
    if (line->y + line->height > buttonTop) fault(IDC_PAGE_SEPARATOR, "not above the buttons");
    // The line runs from margin to margin on all looks. On picture pages it therefore has to pass
    // below the side picture, or the overlap check at the end reports it.
    if (line->x != 4 || line->x + line->width != page.width - 4) fault(IDC_PAGE_SEPARATOR, "does not span the dialog");
  }

  if (page.look == Look::Picture) {
    const DialogItem* side = dialog.item(IDC_PAGE_SIDE_PICTURE);
    // The picture ends at x 98, 4 units short of where the content begins.
    if (side != nullptr && (side->x != 4 || side->y != 4 || side->width != 94 || side->height != 188))
      fault(IDC_PAGE_SIDE_PICTURE, "not 94 x 188 at (4, 4)");
  }
  if (page.look == Look::Banner) {
    const DialogItem* band = dialog.item(IDC_PAGE_BANNER);
    // The size is the same for all page widths; a narrower dialog simply clips the band.
    if (band != nullptr && (band->x != 0 || band->y != 0 || band->width != 280 || band->height != 26))
      fault(IDC_PAGE_BANNER, "not 280 x 26 at (0, 0)");
    const struct {
      DWORD id;
      short x, y;
    } lines[] = {{IDC_PAGE_HEADER, 81, 4}, {IDC_PAGE_TITLE, 85, 14}};
    // Stays -1 when the template has no band, and then each text line that is found counts as
    // lying under it.
    int bandIndex = -1;
    for (size_t i = 0; i < dialog.items.size(); ++i)
      if (dialog.items[i].id == IDC_PAGE_BANNER) bandIndex = static_cast<int>(i);
    for (const auto& expected : lines) {
      const DialogItem* line = dialog.item(expected.id);
      if (line == nullptr) continue;
      if (line->x != expected.x || line->y != expected.y) fault(expected.id, "not at its place on the band");
      // Vertically a dialog unit is an eighth of the font's character height, so one line of text
      // needs 8 units and two would need 16.
      if (line->height > 10) fault(expected.id, "more than one line high");
      if (line->y + line->height > 26) fault(expected.id, "below the band");
      // Above the band in the z-order (earlier in the template) and painted
      // after it, or the band would cover the text.
      if (!(line->exStyle & WS_EX_TRANSPARENT)) fault(expected.id, "not transparent");
      // The difference is the item's index in the template, which holds because item() points at
      // the element inside items and not at a copy. Earlier items are higher in the z-order.
      if (line - dialog.items.data() > bandIndex) fault(expected.id, "lies under the band");
    }
  }

  // No two controls overlap, except the banner lines on the band.
  for (size_t i = 0; i < dialog.items.size(); ++i)
    for (size_t j = i + 1; j < dialog.items.size(); ++j) {
      const DialogItem& a = dialog.items[i];
      const DialogItem& b = dialog.items[j];
      // True only when exactly one of the two is the band and the other is one of its text lines.
      // Header and title are still checked against each other: the header starts at y 4 and may be
      // 10 high, so it ends at most at 14, where the title begins.
      const bool onBand = (a.id == IDC_PAGE_BANNER) != (b.id == IDC_PAGE_BANNER) &&
                          (a.id == IDC_PAGE_HEADER || a.id == IDC_PAGE_TITLE || b.id == IDC_PAGE_HEADER ||
                           b.id == IDC_PAGE_TITLE);
      if (!onBand && overlap(boxOf(a), boxOf(b)))
        faults.push_back("controls " + std::to_string(a.id) + " and " + std::to_string(b.id) + " overlap");
    }
  return faults;
}

std::string join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "  " + line + "\n";
  return text;
}

// ------------------------------------------------------------------ the templates as compiled

TEST_P(RuntimeBuild, EveryPageTemplateHasItsControlsInPlace) {
  // An ASSERT inside this loop ends the test for the remaining pages too, so it is kept for what
  // the later lines can't do without. The other checks use EXPECT and go on.
  for (const PageTemplate& page : kPages) {
    SCOPED_TRACE(page.name);
    // The widened name is a temporary that ends with this statement. The bytes outlast it because
    // they belong to the module.
    const auto [bytes, size] = resources_->bytes(wide(page.name).c_str(), kDialogType);
    ASSERT_NE(bytes, nullptr) << "no dialog " << page.name;
    // The pages look their templates up by name without regard to case.
    EXPECT_NE(resources_->bytes(lower(wide(page.name)).c_str(), kDialogType).first, nullptr);

    const auto dialog = testsupport::parseDialogTemplateEx(bytes, size);
    ASSERT_TRUE(dialog.has_value()) << page.name << " is not an extended template";
    EXPECT_EQ(dialog->width, page.width);
    EXPECT_EQ(dialog->height, page.height);
    EXPECT_EQ(dialog->typeface, L"MS Shell Dlg");
    EXPECT_EQ(dialog->pointSize, 10);
    EXPECT_TRUE(dialog->style & WS_POPUP);
    EXPECT_TRUE(dialog->style & WS_CAPTION);
    EXPECT_TRUE(dialog->style & WS_SYSMENU) << "the pages enable the Close command of the system menu";
    // rfind from position 0 is a test for a prefix, so it takes in ProgressDlg2 and ProgressDlg3
    // as well.
    EXPECT_EQ((dialog->style & WS_VISIBLE) != 0, std::string(page.name).rfind("ProgressDlg", 0) == 0)
        << "only the modeless progress page shows itself on creation";

    std::set<DWORD> ids;
    for (const DialogItem& item : dialog->items) {
      // GetDlgItem finds only the first control with an id, so a second one could never be reached
      // through it.
      EXPECT_TRUE(ids.insert(item.id).second) << "control " << item.id << " appears twice";
      // Both bits must be set together; a non-zero result of the mask alone would accept either
      // one.
      EXPECT_TRUE((item.style & (WS_CHILD | WS_VISIBLE)) == (WS_CHILD | WS_VISIBLE)) << "control " << item.id;
      const auto kind = kKinds.find(item.id);
      // An id without a row is not lost: the comparison with expectedIds below fails unless the
      // page is meant to have it.
      if (kind == kKinds.end()) continue;
      EXPECT_TRUE(sameText(item.className, kind->second.className)) << "control " << item.id << " is a " << testsupport::narrow1252(item.className);
      EXPECT_EQ(item.style & kind->second.required, kind->second.required) << "control " << item.id;
      EXPECT_EQ(item.style & kind->second.forbidden, 0u) << "control " << item.id;
      EXPECT_EQ(item.style & kind->second.typeMask, kind->second.type) << "control " << item.id;
    }
    EXPECT_EQ(ids, expectedIds(page));

    const auto fixed = kFixedCaptions.find(page.name);
    for (const DialogItem& item : dialog->items) {
      // Empty unless the page has a fixed caption for this id, so text left behind in a template
      // fails too and can't show up in place of a language string.
      std::wstring expected;
      if (fixed != kFixedCaptions.end() && fixed->second.count(item.id)) expected = fixed->second.at(item.id);
      EXPECT_EQ(item.text, expected) << "caption of control " << item.id;
    }

    const std::vector<std::string> faults = layoutFaults(page, *dialog);
    EXPECT_TRUE(faults.empty()) << page.name << ":\n" << join(faults);
  }
}

TEST_P(RuntimeBuild, TheCrashReportTemplateHasItsControls) {
  // This dialog is not in kPages: it has its own font and layout, and none of the page rules apply
  // to it.
  const auto [bytes, size] = resources_->bytes(L"ExceptionDlg", kDialogType);
  ASSERT_NE(bytes, nullptr);
  const auto dialog = testsupport::parseDialogTemplateEx(bytes, size);
  ASSERT_TRUE(dialog.has_value());
  EXPECT_EQ(dialog->width, 279);
  EXPECT_EQ(dialog->height, 242);
  EXPECT_EQ(dialog->typeface, L"Arial");
  EXPECT_EQ(dialog->pointSize, 10);
  EXPECT_EQ(dialog->caption, L"Illegal Operation");

  // A required value of 0 leaves the control's style unchecked.
  const struct {
    DWORD id;
    const wchar_t* className;
    const wchar_t* text;
    DWORD required;
  } expected[] = {
      {IDC_CRASH_APOLOGY, L"Static", L"", 0},
      {IDC_CRASH_REPORT, L"Edit", L"", ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_HSCROLL},
      {IDC_CRASH_EMAIL_LABEL, L"Static",
       L"Please enter your email address.  This is optional but recommended because reproducing the crash may "
       L"require a few questions.",
       0},
      {IDC_CRASH_EMAIL, L"Edit", L"", WS_TABSTOP},
      {IDC_CRASH_COMMENTS_LABEL, L"Static", L"Comments / steps to reproduce:", 0},
      {IDC_CRASH_COMMENTS, L"Edit", L"", ES_MULTILINE | WS_VSCROLL | ES_WANTRETURN},
      {IDC_CRASH_INFORM_US, L"Button", L"Inform Us", BS_DEFPUSHBUTTON},
      {IDC_CRASH_COPY, L"Button", L"Copy Report", 0},
      {IDC_CRASH_EXIT, L"Button", L"Exit", 0},
  };
  // The ids in the list are distinct and each must be found below, so an equal count leaves no
  // room for an extra or doubled control.
  ASSERT_EQ(dialog->items.size(), std::size(expected));
  for (const auto& control : expected) {
    SCOPED_TRACE(control.id);
    const DialogItem* item = dialog->item(control.id);
    // The lines after this use the pointer, so a missing control has to end the test here.
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(sameText(item->className, control.className));
    EXPECT_EQ(item->text, control.text);
    EXPECT_EQ(item->style & control.required, control.required);
    EXPECT_LE(item->x + item->width, dialog->width);
    EXPECT_LE(item->y + item->height, dialog->height);
  }
  // This lookup and the one for the report can't give null, as the loop above has asserted that
  // each listed id is there.
  const DialogItem* apology = dialog->item(IDC_CRASH_APOLOGY);
  EXPECT_EQ(apology->x, 3);
  EXPECT_EQ(apology->y, 2);
  EXPECT_EQ(apology->width, 273);
  EXPECT_EQ(apology->height, 24);
  const DialogItem* report = dialog->item(IDC_CRASH_REPORT);
  EXPECT_EQ(report->x, 3);
  EXPECT_EQ(report->y, 28);
  EXPECT_EQ(report->width, 273);
  EXPECT_EQ(report->height, 100);
  // No pair is exempt here, unlike on the banner pages. The apology, for instance, ends at y 26
  // and the report starts at 28.
  for (size_t i = 0; i < dialog->items.size(); ++i)
    for (size_t j = i + 1; j < dialog->items.size(); ++j)
      EXPECT_FALSE(overlap(boxOf(dialog->items[i]), boxOf(dialog->items[j])))
          << dialog->items[i].id << " and " << dialog->items[j].id;
}

// ------------------------------------------------------------------ the pictures

struct Picture {
  // The resource number, then the size in pixels, not in dialog units.
  int number, width, height;
  bool alpha;  // 32 bits with a transparent surround
};

TEST_P(RuntimeBuild, ThePicturesHaveTheirSizes) {
  const Picture pictures[] = {
      {IDB_SIDE_PICTURE, 212, 424, false}, {IDB_BANNER, 600, 64, false},      {IDB_BUTTON_GO_ON, 64, 64, true},
      {IDB_BUTTON_CANCEL, 64, 64, true},   {IDB_BUTTON_BROWSE, 64, 64, true},
  };
  for (const Picture& picture : pictures) {
    SCOPED_TRACE(picture.number);
    // Two ways of storage: pictures without alpha are ordinary bitmap resources that LoadImageW
    // can read, the others are raw data that only unpackPicture understands.
    if (!picture.alpha) {
      const OwnedGdiObject bitmap(
          LoadImageW(resources_->module(), MAKEINTRESOURCEW(picture.number), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
      ASSERT_TRUE(bitmap) << "error " << GetLastError();
      // GetObjectW fills in the whole structure only for a DIB section, which LR_CREATEDIBSECTION
      // asks for. For any other bitmap the size returned would be smaller.
      DIBSECTION section{};
      ASSERT_EQ(GetObjectW(bitmap.get(), sizeof section, &section), static_cast<int>(sizeof section));
      EXPECT_EQ(section.dsBm.bmWidth, picture.width);
      // The sign of a height tells the order of the rows, which doesn't matter here.
      EXPECT_EQ(std::abs(section.dsBm.bmHeight), picture.height);
      continue;
    }
    // The button pictures are packed, and unpacked as the runtime does.
    const auto [bytes, size] = resources_->bytes(MAKEINTRESOURCEW(picture.number), MAKEINTRESOURCEW(10));
    ASSERT_NE(bytes, nullptr) << "a packed resource";
    // Made with an explicit size, since packed data may contain zero bytes. The view copies
    // nothing and relies on the module staying loaded.
    const std::string_view packed(static_cast<const char*>(bytes), size);
    // Unpacked, a picture takes 64 x 64 x 4 = 16384 bytes, so this limit demands less than a
    // quarter of that.
    EXPECT_LT(packed.size(), 4000u);
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(palisade::unpackPicture(packed, pixels, width, height));
    EXPECT_EQ(width, picture.width);
    EXPECT_EQ(height, picture.height);
    int transparent = 0, opaque = 0, badlyPremultiplied = 0;
    for (uint32_t pixel : pixels) {
      // Taken apart by shifts, so the result doesn't depend on byte order: index 3 is alpha, 0 to
      // 2 are the colours.
      const BYTE p[4] = {BYTE(pixel), BYTE(pixel >> 8), BYTE(pixel >> 16), BYTE(pixel >> 24)};
      if (p[3] == 0) ++transparent;
      if (p[3] == 255) ++opaque;
      // A premultiplied colour can't exceed its alpha. The pixel 0x80FF0000 has alpha 128 and a
      // colour value of 255, so it would be counted here.
      if (p[0] > p[3] || p[1] > p[3] || p[2] > p[3]) ++badlyPremultiplied;
    }
    // A picture on a transparent ground, its colours premultiplied.
    EXPECT_GT(transparent, picture.width * picture.height / 10);
    // Of 4096 pixels more than 1024 must be fully opaque, and by the check above more than 409
    // fully transparent. Pixels in between, such as smoothed edges, count for neither.
    EXPECT_GT(opaque, picture.width * picture.height / 4);
    EXPECT_EQ(badlyPremultiplied, 0);
    // The shift leaves the alpha value alone, so the colour of this pixel plays no part.
    EXPECT_EQ(pixels[0] >> 24, 0u) << "the corner shows through";
  }
}

// The side picture and the banner are run-length encoded: their codes set
// every pixel exactly as the format's rules say, and GDI, drawing them one
// to one over a ground of a colour they lack, gives the same pixels.
TEST_P(RuntimeBuild, TheSideAndBannerPicturesAreRunLengthEncodedWhole) {
  const Picture pictures[] = {{IDB_SIDE_PICTURE, 212, 424, false}, {IDB_BANNER, 600, 64, false}};
  for (const Picture& expected : pictures) {
    SCOPED_TRACE(expected.number);
    const auto [bytes, size] = resources_->bytes(MAKEINTRESOURCEW(expected.number), kBitmapType);
    std::string problem;
    // Errors come back as text in problem, so the empty string is asserted before anything in the
    // picture is used.
    const testsupport::IndexedPicture picture = testsupport::readRle8Picture(bytes, size, problem);
    ASSERT_EQ(problem, "");
    ASSERT_EQ(picture.width, expected.width);
    ASSERT_EQ(picture.height, expected.height);
    // Distinct colour indices that really occur in the pixels, not the length of the colour table.
    const std::set<int> used(picture.pixels.begin(), picture.pixels.end());
    EXPECT_GE(used.size(), 16u) << "a drawing, not a few flat colours";

    // A pixel that GDI leaves undrawn keeps this colour and shows up as a difference, but only if
    // no table entry equals it, which the loop below makes certain. Red and blue are both 0xFF, so
    // the value reads the same in either byte order.
    const uint32_t ground = 0xFF00FF;
    for (const RGBQUAD& c : picture.colours)
      ASSERT_FALSE(c.rgbRed == 0xFF && c.rgbGreen == 0 && c.rgbBlue == 0xFF) << "the ground is among its colours";
    testsupport::DrawingSurface surface(picture.width, picture.height, ground);
    ASSERT_TRUE(surface.ready());
    const auto* info = static_cast<const BITMAPINFO*>(bytes);
    // In a bitmap resource the codes follow the header and the colour table directly. With a
    // 40-byte header and 256 colours of 4 bytes each they would begin at offset 1064.
    const BYTE* codes =
        static_cast<const BYTE*>(bytes) + info->bmiHeader.biSize + picture.colours.size() * sizeof(RGBQUAD);
    // Source and target have the same size, and this mode copies colours without blending, so the
    // pixels can be compared for exact equality.
    SetStretchBltMode(surface.dc(), COLORONCOLOR);
    ASSERT_GT(StretchDIBits(surface.dc(), 0, 0, picture.width, picture.height, 0, 0, picture.width, picture.height,
                            codes, info, DIB_RGB_COLORS, SRCCOPY),
              0);
    const testsupport::Drawing drawing = surface.drawing();
    int wrong = 0;
    std::string first;
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width; ++x) {
        // The top byte of a 32-bit surface pixel is no part of the colour, so it is masked off
        // before the comparison.
        const uint32_t drawn = drawing.pixels[static_cast<size_t>(y) * picture.width + x] & 0xFFFFFF;
        if (drawn == picture.colourAt(x, y)) continue;
        // Only the first difference is described and the rest are counted; a side picture drawn
        // all wrong would otherwise give 89888 messages.
        if (wrong++ == 0)
          first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") drawn " + std::to_string(drawn) +
                  ", expected " + std::to_string(picture.colourAt(x, y));
      }
    EXPECT_EQ(wrong, 0) << "first: " << first;
  }
}

TEST_P(RuntimeBuild, TheIconHasASmallSize) {
  const auto [group, size] = resources_->bytes(MAKEINTRESOURCEW(1), kIconGroupType);
  ASSERT_NE(group, nullptr);
  // GRPICONDIR: reserved, type, count, then 14-byte entries (width, height, ..., id).
  ASSERT_GE(size, 6u);
  const auto* bytes = static_cast<const BYTE*>(group);
  // Two 16-bit fields come first, so the count is at offset 4. The size check before it guarantees
  // that these bytes exist.
  const WORD count = *reinterpret_cast<const WORD*>(bytes + 4);
  // Three images, for example, need 6 + 42 = 48 bytes. Checked before the loop reads any entry.
  ASSERT_GE(size, 6u + 14u * count);
  std::set<int> sides;
  for (WORD i = 0; i < count; ++i) {
    // The second entry starts at offset 20, and its image id, 12 bytes further on, at 32.
    const BYTE* entry = bytes + 6 + 14 * i;
    const WORD id = *reinterpret_cast<const WORD*>(entry + 12);
    // A side is one byte wide, so 256 is stored as 0. Entries that are not square are left out of
    // the set.
    if (entry[0] == entry[1]) sides.insert(entry[0] == 0 ? 256 : entry[0]);
    EXPECT_NE(resources_->bytes(MAKEINTRESOURCEW(id), kIconType).first, nullptr) << "icon image " << id;
  }
  EXPECT_TRUE(sides.count(16)) << "no 16 x 16 image for title bars";
  EXPECT_TRUE(sides.count(32)) << "no 32 x 32 image";
}

// The function turns the tree's name into the last part of the test's name. Such names must be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(DialogResources, RuntimeBuild, testing::Values("win64", "win32"),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

// ------------------------------------------------------------------ created for real

// A page procedure that does only what a picture of the page needs: the
// banner's two lines are transparent.
INT_PTR CALLBACK quietPage(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CTLCOLORSTATIC) {
    // For this message lParam holds the control's window and wParam the device context it is about
    // to draw with.
    const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
    // FALSE leaves the message to the default handling, so other statics keep their usual
    // background.
    if (id != IDC_PAGE_HEADER && id != IDC_PAGE_TITLE) return FALSE;
    SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
    // For the colour messages a dialog procedure returns the brush itself as its result. The null
    // brush paints nothing, so the band stays visible behind the text. A stock object needs no
    // deletion.
    return reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH));
  }
  // TRUE for WM_INITDIALOG lets the dialog manager set the focus; FALSE for the rest means not
  // handled.
  return message == WM_INITDIALOG;
}

// Draws a bitmap stretched over a static control, as the pages do.
LRESULT CALLBACK pictureControl(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* bitmap = static_cast<HBITMAP>(GetPropW(control, L"picture"));
  // Read afresh for each message, because whatever is not handled here goes on to this procedure.
  // It must therefore be stored before pictureControl is installed.
  auto* previous = reinterpret_cast<WNDPROC>(GetPropW(control, L"procedure"));
  if (message == WM_PAINT && bitmap != nullptr) {
    PAINTSTRUCT paint;
    // Also marks the area as painted; without it Windows would send WM_PAINT again and again.
    HDC dc = BeginPaint(control, &paint);
    BITMAP size{};
    GetObjectW(bitmap, sizeof size, &size);
    RECT client{};
    GetClientRect(control, &client);
    // Through a memory DC, so that a picture with a colour table is drawn with it.
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, bitmap);
    SetStretchBltMode(dc, HALFTONE);  // the default mode drops whole rows when shrinking
    StretchBlt(dc, 0, 0, client.right, client.bottom, source, 0, 0, size.bmWidth, size.bmHeight, SRCCOPY);
    // Takes the bitmap out of the memory DC before that is deleted, so that its owner can delete
    // it later.
    SelectObject(source, old);
    DeleteDC(source);
    EndPaint(control, &paint);
    return 0;
  }
  // The last message a window gets, and properties must be removed before it is gone. The former
  // procedure was read at the top, so it can still be put back and called below after its property
  // has been removed.
  if (message == WM_NCDESTROY) {
    RemovePropW(control, L"picture");
    RemovePropW(control, L"procedure");
    SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
  }
  return CallWindowProcW(previous, control, message, wParam, lParam);
}

// Sample texts, so that a picture shows a page as a person would see it.
const std::map<DWORD, const wchar_t*> kSampleTexts = {
    {IDC_PAGE_PROMPT, L"Setup will install Palisade Demo in the following folder. To install in a different "
                      L"folder, click Browse and select another folder."},
    {IDC_PAGE_GO_ON, L"Next >"},
    {IDC_PAGE_CANCEL, L"Cancel"},
    {IDC_PAGE_BROWSE, L"Browse..."},
    {IDC_PAGE_FOLDER, L"C:\\Program Files\\Palisade Demo"},
    {IDC_PAGE_REQUIRED_SPACE, L"Space required: 12.40 MB"},
    {IDC_PAGE_FREE_SPACE, L"Space available: 3.25 GB"},
    {IDC_PAGE_TEXT, L"Palisade Demo licence\r\n\r\nThis is a sample text in the read-only text box."},
    {IDC_PAGE_STATUS, L"Copying files..."},
    {IDC_PAGE_HEADER, L"Palisade Demo Setup"},
    {IDC_PAGE_TITLE, L"Licence Agreement"},
    {IDC_SUMMARY_PROGRAM, L"Launch Palisade Demo"},
    {IDC_SUMMARY_DOCUMENT, L"Open the read-me file"},
    {IDC_SUMMARY_DOCUMENT2, L"Open the release notes"},
    {IDC_SUMMARY_LOG, L"View the installation log"},
};

void pumpMessages(DWORD milliseconds) {
  const DWORD end = GetTickCount() + milliseconds;
  // The signed difference survives the wrap of the tick count. With end at 0x100 and the count at
  // 0xFFFFFFF0 it is 0x110, still 272 ms to go, where a plain comparison would stop at once.
  while (static_cast<LONG>(end - GetTickCount()) > 0) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    // Gives up the processor between rounds, so the wait may run past its end by about this much.
    Sleep(20);
  }
}

// Saves a picture of a created page under build/ with sample texts and the
// runtime's pictures. For people to look at; nothing is asserted on it.
void savePictureOf(OwnedWindow page, HMODULE resources, const std::string& name) {
  // The page is taken over by value, so its window does not outlive this function.
  HWND dialog = page.get();
  for (const auto& [id, text] : kSampleTexts)
    if (HWND control = GetDlgItem(dialog, static_cast<int>(id))) SetWindowTextW(control, text);
  // The page may have neither a progress bar nor this check box; the calls then find no control
  // and do nothing. The bar's default range is 0 to 100, so 40 shows it two fifths full.
  SendDlgItemMessageW(dialog, IDC_PAGE_PROGRESS, PBM_SETPOS, 40, 0);
  CheckDlgButton(dialog, IDC_SUMMARY_PROGRAM, BST_CHECKED);
  std::vector<OwnedGdiObject> loaded;  // outlive the page, which is destroyed by the caller
  for (const auto& [id, number] : {std::pair{IDC_PAGE_SIDE_PICTURE, IDB_SIDE_PICTURE}, std::pair{IDC_PAGE_BANNER, IDB_BANNER}}) {
    HWND control = GetDlgItem(dialog, id);
    if (control == nullptr) continue;
    OwnedGdiObject bitmap(LoadImageW(resources, MAKEINTRESOURCEW(number), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    // The control is then left with its own procedure, and the page is pictured without this
    // bitmap.
    if (!bitmap) continue;
    // The property holds the bare handle and owns nothing; the vector keeps the bitmap alive.
    SetPropW(control, L"picture", bitmap.get());
    loaded.push_back(std::move(bitmap));
    // Stored before the next line swaps the procedure, since pictureControl needs it from its
    // first message on.
    SetPropW(control, L"procedure", reinterpret_cast<HANDLE>(GetWindowLongPtrW(control, GWLP_WNDPROC)));
    SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(pictureControl));
  }
  SetWindowTextW(dialog, L"Palisade Demo Setup");
  // Most page templates are created hidden, so the window has to be shown here. The two zeros are
  // a size that SWP_NOSIZE tells Windows to ignore.
  SetWindowPos(dialog, HWND_TOP, 20, 20, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
  InvalidateRect(dialog, nullptr, TRUE);
  pumpMessages(600);  // a window is blank for a moment after it appears
  const std::wstring folder = testsupport::buildFolder() + L"\\template-pictures";
  // Fails when the folder exists from an earlier run, and the folder is then used as it is.
  CreateDirectoryW(folder.c_str(), nullptr);
  testsupport::saveWindowPicture(dialog, folder + L"\\" + wide(name.c_str()) + L".png");
  // Local variables are destroyed before parameters, so without this call the bitmaps would be
  // deleted while the window still refers to them.
  page.reset();  // before the pictures it draws go
}

// Between them these show all three looks. The names must match those the creation test goes
// through; one that doesn't is never pictured.
const std::set<std::string> kPictured = {"ChooseDirDlg", "LicenseDlg3", "ProgressDlg2", "SummaryDlg", "EnterPassword"};

// The runtime's manifest as an activation context: common controls 6, as the
// installer gets them.
class ManifestContext {
 public:
  ManifestContext() {
    // Must outlive the CreateActCtxW call, because the request only points at its characters.
    const std::wstring path = testsupport::runtimePath();
    ACTCTXW request{};
    request.cbSize = sizeof request;
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = path.c_str();
    // The number under which an executable's own manifest is stored.
    request.lpResourceName = MAKEINTRESOURCEW(1);
    // Failure is INVALID_HANDLE_VALUE here and not null, so all checks in this class compare with
    // that.
    context_ = CreateActCtxW(&request);
    if (context_ != INVALID_HANDLE_VALUE) ActivateActCtx(context_, &cookie_);
  }
  ~ManifestContext() {
    if (context_ == INVALID_HANDLE_VALUE) return;
    // Deactivation needs the cookie from the activation and the same thread, and it comes before
    // the context is released. A scope object gives the required nesting.
    DeactivateActCtx(0, cookie_);
    ReleaseActCtx(context_);
  }
  ManifestContext(const ManifestContext&) = delete;
  ManifestContext& operator=(const ManifestContext&) = delete;

  bool active() const { return context_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE context_ = INVALID_HANDLE_VALUE;
  ULONG_PTR cookie_ = 0;
};

TEST(DialogTemplatesCreated, EveryPageOpensWithItsControlsWhereTheTemplatePutsThem) {
  // Declared first so that it is destroyed last. It has to be active before the controls are
  // created, or their classes would resolve to the older common controls.
  ManifestContext context;
  ASSERT_TRUE(context.active()) << "the runtime's manifest makes no activation context, error " << GetLastError();
  // The progress bar's class must be registered before a dialog that uses it is created; an
  // unknown class makes the creation of the whole dialog fail.
  INITCOMMONCONTROLSEX classes{sizeof classes, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  ASSERT_TRUE(InitCommonControlsEx(&classes));
  RuntimeResources resources(testsupport::runtimePath());
  ASSERT_NE(resources.module(), nullptr);

  std::vector<const char*> names;
  for (const PageTemplate& page : kPages) names.push_back(page.name);
  // Not in the table, but the rule that controls lie where the template puts them holds for it as
  // well.
  names.push_back("ExceptionDlg");
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const auto [bytes, size] = resources.bytes(wide(name).c_str(), kDialogType);
    ASSERT_NE(bytes, nullptr);
    const auto parsed = testsupport::parseDialogTemplateEx(bytes, size);
    ASSERT_TRUE(parsed.has_value());
    // Built from the bytes in memory, so the dialog belongs to the test's own module and needs no
    // code of the runtime. It is modeless, and unless it is handed on for a picture the holder
    // destroys it at the end of each round.
    OwnedWindow page(CreateDialogIndirectParamW(GetModuleHandleW(nullptr), static_cast<LPCDLGTEMPLATEW>(bytes),
                                                nullptr, quietPage, 0));
    ASSERT_TRUE(page) << "error " << GetLastError();
    HWND dialog = page.get();
    RECT client{};
    GetClientRect(dialog, &client);
    // A template's size describes the client area, without caption and frame. MapDialogRect
    // converts it with this dialog's own font, so the expected pixels follow whatever font the
    // system supplied.
    RECT expectedClient{0, 0, parsed->width, parsed->height};
    MapDialogRect(dialog, &expectedClient);
    EXPECT_EQ(client.right, expectedClient.right);
    EXPECT_EQ(client.bottom, expectedClient.bottom);
    for (const DialogItem& item : parsed->items) {
      HWND control = GetDlgItem(dialog, static_cast<int>(item.id));
      ASSERT_NE(control, nullptr) << "no control " << item.id;
      EXPECT_TRUE(sameText(testsupport::className(control), item.className))
          << "control " << item.id << " is of class " << testsupport::narrow1252(testsupport::className(control));
      RECT where{};
      GetWindowRect(control, &where);
      // Converts the rectangle from screen to client coordinates as two points, its corners, hence
      // the count of 2.
      MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&where), 2);
      // The dialog manager converts the position and the size each on its own.
      RECT place{item.x, item.y, item.width, item.height};
      MapDialogRect(dialog, &place);
      // The third and fourth values were converted as a width and a height, so they are added
      // here. Converting the far edge instead could differ by a pixel: with a base unit of 7, x 3
      // and width 3 give 5 + 5 = 10, while an edge at 6 gives 11.
      const RECT expected{place.left, place.top, place.left + place.right, place.top + place.bottom};
      EXPECT_EQ(where.left, expected.left) << "control " << item.id;
      EXPECT_EQ(where.top, expected.top) << "control " << item.id;
      // An etched line sizes itself to its edge.
      if (item.id == IDC_PAGE_SEPARATOR) continue;
      EXPECT_EQ(where.right, expected.right) << "control " << item.id;
      EXPECT_EQ(where.bottom, expected.bottom) << "control " << item.id;
    }
    // The pictures come from the x86_64 run: under Wine's WoW64 mode, text
    // set into a multi-line edit control faults inside Wine's own 32-bit
    // script code (ScriptString_pSize).
    if (kPictured.count(name) && sizeof(void*) == 8) savePictureOf(std::move(page), resources.module(), name);
  }
}

}  // namespace
