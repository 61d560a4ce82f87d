// The pages before the installation, opened as the wizard opens them and
// driven by a scripted person: language, greeting, password, licence and
// read-me, must-uninstall. Each test reads the texts the language strings
// put on the page, acts on its controls and checks the result and the state.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ui/dialog_ids.h"
#include "ui/language_page.h"
#include "ui/page_rules.h"
#include "ui/pages.h"
#include "win/support/indexed_picture.h"
#include "win/support/page_driver.h"
#include "win/support/page_fixture.h"
#include "win/support/process.h"

namespace {

using palisade::PageStyle;
using testsupport::controlText1252;
using testsupport::pageText;
using testsupport::Person;
using testsupport::pressButton;
using testsupport::waitForMessageBox;
using testsupport::waitForPage;
using testsupport::windowText1252;

// Opens the real pages and checks what they show, what they return and what they change in state_.
// The calls that show a page return only when it ends, so each test first creates a Person whose
// script waits for the page, records what it sees into the test's locals and presses a button.
// Most tests then call finish() before they read those locals, because the script writes them
// while the page is open. Expected texts come from pageText by language and number. Tests that go
// through several cases either build a fresh state_ or set again the fields that matter.
class Pages : public testsupport::PageTest {};

// Used in traces and in the names of saved pictures; the last return is reached only by a value
// outside the enumeration.
const char* styleName(PageStyle style) {
  switch (style) {
    case PageStyle::Plain: return "plain";
    case PageStyle::Picture: return "picture";
    case PageStyle::Banner: return "banner";
  }
  return "";
}

// The number that the fields of setup.pageStyles hold for a style, so that tests can loop over
// PageStyle and still fill the record.
int32_t styleValue(PageStyle style) {
  switch (style) {
    case PageStyle::Plain: return 0;
    case PageStyle::Picture: return 1;
    case PageStyle::Banner: return 2;
  }
  return 0;
}

// What a person saw on a page: its caption and the texts of some controls.
struct Seen {
  bool found = false;
  std::string caption;
  // In the order of the ids given to look(): texts[3] belongs to the fourth id.
  std::vector<std::string> texts;
};

// A null page leaves found false and texts empty, so tests must assert found before they index
// texts.
Seen look(HWND page, std::initializer_list<int> ids) {
  Seen seen;
  seen.found = page != nullptr;
  if (!page) return seen;
  seen.caption = windowText1252(page);
  for (int id : ids) seen.texts.push_back(controlText1252(page, id));
  return seen;
}

// ------------------------------------------------------------------ language

TEST_F(Pages, LanguagePageSwitchesItsTextsAndTheTitleWithTheSelection) {
  for (PageStyle style : {PageStyle::Picture, PageStyle::Banner, PageStyle::Plain}) {
    SCOPED_TRACE(styleName(style));
    // The page writes the chosen language and title into the state, so each style needs a fresh
    // one; otherwise the second pass would start from the German choice of the first.
    state_ = testsupport::pageState();
    state_.setup.pageStyles.language = styleValue(style);
    Seen first, second;
    // Stays -1 when the script never reaches the list, which no expected count matches.
    int listCount = -1;
    std::string titleAfterSwitch;
    Person person([&] {
      HWND page = waitForPage(IDC_PAGE_LANGUAGES);
      first = look(page, {IDC_PAGE_PROMPT, IDC_PAGE_GO_ON, IDC_PAGE_CANCEL, IDC_PAGE_TITLE});
      if (!page) return;
      listCount = static_cast<int>(SendDlgItemMessageW(page, IDC_PAGE_LANGUAGES, LB_GETCOUNT, 0, 0));
      testsupport::savePagePicture(page, std::string("language-") + styleName(style));
      // Only the selection changes here, with no button pressed, so the second look shows that the
      // texts follow the selection at once.
      testsupport::selectListEntry(page, IDC_PAGE_LANGUAGES, 1);
      second = look(page, {IDC_PAGE_PROMPT, IDC_PAGE_GO_ON, IDC_PAGE_CANCEL, IDC_PAGE_TITLE});
      // Read while the page is still open: the title must change with the selection and not just
      // when the page ends.
      titleAfterSwitch = state_.setup.appearance.languageTitle;
      pressButton(page, IDC_PAGE_GO_ON);
    });
    const int result = palisade::showLanguagePage(state_);
    // The script's results may be read only after this.
    person.finish();
    ASSERT_TRUE(first.found);
    EXPECT_EQ(result, IDC_PAGE_GO_ON);
    EXPECT_EQ(listCount, 2);
    EXPECT_EQ(state_.setup.languages.languageIndex, 1);
    EXPECT_EQ(first.texts[0], pageText("en", 82));
    EXPECT_EQ(first.texts[1], pageText("en", 48));
    EXPECT_EQ(first.texts[2], pageText("en", 49));
    EXPECT_EQ(second.texts[0], pageText("de", 82));
    EXPECT_EQ(second.texts[1], pageText("de", 48));
    EXPECT_EQ(second.texts[2], pageText("de", 49));
    EXPECT_EQ(titleAfterSwitch, pageText("de", 0));
    // Text 94 is the window caption in the picture and plain styles. In the banner style it moves
    // to the title control, fourth in the list given to look(), and the caption is text 65.
    if (style != PageStyle::Banner) {
      EXPECT_EQ(first.caption, pageText("en", 94));
      EXPECT_EQ(second.caption, pageText("de", 94));
    } else {
      EXPECT_EQ(first.caption, pageText("en", 65));
      EXPECT_EQ(first.texts[3], pageText("en", 94));
      EXPECT_EQ(second.texts[3], pageText("de", 94));
    }
  }
}

TEST_F(Pages, LanguagePageKeepsTheTitleWhenTheProductSaysSo) {
  // With bit 42 set, the selection still changes the language index but leaves languageTitle
  // alone.
  state_.setupFlags |= uint64_t{1} << 42;
  state_.setup.appearance.languageTitle = "kept";
  Person person([&] {
    HWND page = waitForPage(IDC_PAGE_LANGUAGES);
    // The double click both selects entry 1 and ends the page, so the script presses no button.
    testsupport::selectListEntry(page, IDC_PAGE_LANGUAGES, 1, /*doubleClick=*/true);
  });
  EXPECT_EQ(palisade::showLanguagePage(state_), IDC_PAGE_GO_ON) << "a double click goes on";
  EXPECT_EQ(state_.setup.languages.languageIndex, 1);
  EXPECT_EQ(state_.setup.appearance.languageTitle, "kept");
}

// The first selection: the user's own language when listed, else English,
// else the first entry. Wine's user language is English here.
TEST_F(Pages, LanguagePageStartsOnTheUsersLanguageOrEnglishOrTheFirst) {
  struct Case {
    std::vector<std::string> languages;
    int selected;
  };
  // The literals are split after \xe7 because a hex escape takes every hex digit that follows, and
  // the "a" of "ais" is one. In the first case entry 1 wins over the exact "English" at 2 because
  // it comes first; in the second nothing matches and entry 0 is taken.
  const Case cases[] = {
      {{"Deutsch", "ENGLISH (United Kingdom)", "English"}, 1},  // begins with it, any case
      {{"Deutsch", "Fran\xe7" "ais"}, 0},
      {{"Fran\xe7" "ais", "Deutsch", "English"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.languages[0]);
    state_ = testsupport::pageState();
    state_.setup.languages.languages = c.languages;
    // Every text needs one entry per language. The state starts with two languages, so a list of
    // three gets "x" as its third entry in each text.
    for (auto& texts : state_.setup.languages.strings) texts.resize(c.languages.size(), "x");
    // LB_GETCURSEL itself answers -1 when nothing is selected, so -2 marks a script that never
    // asked.
    int selected = -2;
    Person person([&] {
      HWND page = waitForPage(IDC_PAGE_LANGUAGES);
      if (!page) return;
      selected = static_cast<int>(SendDlgItemMessageW(page, IDC_PAGE_LANGUAGES, LB_GETCURSEL, 0, 0));
      pressButton(page, IDC_PAGE_CANCEL);
    });
    EXPECT_EQ(palisade::showLanguagePage(state_), IDC_PAGE_CANCEL);
    person.finish();
    EXPECT_EQ(selected, c.selected);
  }
}

// The same choice for any name of the user's language, on a list box of
// the system: an empty name begins every entry, so the first one is chosen.
TEST_F(Pages, TheFirstLanguageChoiceFollowsTheNameAsTheListFindsIt) {
  const struct {
    const char* own;
    std::vector<std::string> languages;
    int selected;
  } cases[] = {
      {"", {"Deutsch", "English", "Fran\xe7" "ais"}, 0},
      {"", {"Fran\xe7" "ais", "ENGLISH"}, 0},
      {"fran\xe7", {"Deutsch", "English", "Fran\xe7" "ais"}, 2},
      {"Dansk", {"Deutsch", "English (US)"}, 1},
      {"Dansk", {"Deutsch", "Fran\xe7" "ais"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("own name \"") + c.own + "\"");
    // An ordinary window stands in for the page and is never shown; selectFirstLanguage is given
    // only this parent and must find the list in it.
    HWND parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    // For a child window the menu argument carries the control id. Without LBS_SORT the entries
    // keep the order in which they are added, so the expected indices are those of the table.
    HWND list = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | LBS_NOTIFY, 0, 0, 180, 180, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_PAGE_LANGUAGES)), nullptr, nullptr);
    ASSERT_NE(list, nullptr);
    for (const std::string& language : c.languages)
      SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(language.c_str()));
    palisade::selectFirstLanguage(parent, c.own);
    EXPECT_EQ(static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0)), c.selected);
    // Destroys the list along with its parent.
    DestroyWindow(parent);
  }
}

// ------------------------------------------------------------------ greeting

TEST_F(Pages, GreetingPageShowsTheGreetingAndEndsWithItsButtons) {
  // The plain style is left out because its greeting is a message box and has none of these
  // controls; the next test covers it.
  for (PageStyle style : {PageStyle::Picture, PageStyle::Banner}) {
    for (int button : {IDC_PAGE_GO_ON, IDC_PAGE_CANCEL}) {
      SCOPED_TRACE(std::string(styleName(style)) + (button == IDC_PAGE_GO_ON ? " next" : " cancel"));
      state_.setup.pageStyles.greeting = styleValue(style);
      state_.setup.pageHeaderText = "Acme header";
      Seen seen;
      Person person([&] {
        HWND page = waitForPage(IDC_PAGE_PROMPT);
        seen = look(page, {IDC_PAGE_PROMPT, IDC_PAGE_GO_ON, IDC_PAGE_CANCEL, IDC_PAGE_HEADER, IDC_PAGE_TITLE});
        // Saved in one of the two button passes only, as the page looks the same in both.
        if (button == IDC_PAGE_GO_ON) testsupport::savePagePicture(page, std::string("greeting-") + styleName(style));
        pressButton(page, button);
      });
      const bool accepted = palisade::showGreeting(state_);
      person.finish();
      ASSERT_TRUE(seen.found);
      EXPECT_EQ(accepted, button == IDC_PAGE_GO_ON);
      EXPECT_EQ(seen.caption, pageText("en", 65));
      EXPECT_EQ(seen.texts[1], pageText("en", 48));
      EXPECT_EQ(seen.texts[2], pageText("en", 49));
      // In the banner style the prompt begins with two line breaks before text 1. The header and
      // title texts are checked in this style only.
      if (style == PageStyle::Banner) {
        EXPECT_EQ(seen.texts[0], "\r\n\r\n" + pageText("en", 1));
        EXPECT_EQ(seen.texts[3], "Acme header");
        EXPECT_EQ(seen.texts[4], pageText("en", 103));
      } else {
        EXPECT_EQ(seen.texts[0], pageText("en", 1));
      }
    }
  }
}

TEST_F(Pages, PlainGreetingIsAMessageBoxWithOkAndCancel) {
  state_.setup.pageStyles.greeting = 0;
  // A message box answers with the system's IDOK and IDCANCEL and not with the page's button ids;
  // showGreeting must turn either kind into the same yes or no.
  for (int button : {IDOK, IDCANCEL}) {
    std::string text, caption;
    Person person([&] {
      HWND box = waitForMessageBox();
      if (!box) return;
      text = testsupport::messageBoxText(box);
      caption = windowText1252(box);
      pressButton(box, button);
    });
    const bool accepted = palisade::showGreeting(state_);
    person.finish();
    EXPECT_EQ(accepted, button == IDOK);
    EXPECT_EQ(text, pageText("en", 1));
    EXPECT_EQ(caption, pageText("en", 65));
  }
}

// ------------------------------------------------------------------ password

TEST_F(Pages, PasswordPageRefusesAWrongPasswordUntilTheRightOneIsTyped) {
  state_.setup.installationPassword = "Open Sesame";
  Seen seen;
  std::string refusal;
  // Both start false, so a script that stops early fails the test instead of passing unseen.
  bool stayedAfterRefusal = false, stayedAfterClose = false;
  Person person([&] {
    HWND page = waitForPage(IDC_PAGE_PASSWORD);
    seen = look(page, {IDC_PAGE_PROMPT, IDC_PAGE_GO_ON, IDC_PAGE_CANCEL});
    if (!page) return;
    testsupport::savePagePicture(page, "password");
    // The Close command is ignored.
    PostMessageW(page, WM_CLOSE, 0, 0);
    // PostMessageW returns before the page has handled the message; the pause gives it time to
    // close, if it were going to.
    Sleep(300);
    stayedAfterClose = IsWindow(page);
    // The same letters in another case are wrong.
    testsupport::typeInto(page, IDC_PAGE_PASSWORD, "open sesame");
    pressButton(page, IDC_PAGE_GO_ON);
    HWND box = waitForMessageBox();
    if (!box) return;
    refusal = testsupport::messageBoxText(box);
    pressButton(box, IDOK);
    // The page waits behind its message box, so the script types again only once the box is gone.
    testsupport::waitUntilGone(box);
    stayedAfterRefusal = IsWindow(page);
    // Emptied first, as a person would: Wine's 32-bit password edit keeps
    // its text when it is replaced by the same letters in another case.
    testsupport::typeInto(page, IDC_PAGE_PASSWORD, "");
    testsupport::typeInto(page, IDC_PAGE_PASSWORD, "Open Sesame");
    pressButton(page, IDC_PAGE_GO_ON);
  });
  // The page stays open through the refusal, so this single call covers both attempts and returns
  // true for the second.
  EXPECT_TRUE(palisade::showPasswordPage(state_));
  person.finish();
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.caption, pageText("en", 75));
  EXPECT_EQ(seen.texts[0], pageText("en", 76));
  // This caption is fixed; the ones around it come from the language strings.
  EXPECT_EQ(seen.texts[1], "OK");
  EXPECT_EQ(seen.texts[2], pageText("en", 49));
  EXPECT_TRUE(stayedAfterClose);
  EXPECT_EQ(refusal, pageText("en", 102));
  EXPECT_TRUE(stayedAfterRefusal);
}

TEST_F(Pages, PasswordPageCancelledOrLongerTextIsNotAccepted) {
  state_.setup.installationPassword = "pass";
  Person person([&] {
    HWND page = waitForPage(IDC_PAGE_PASSWORD);
    // The password with a blank after it: a comparison that stopped at the password's own length
    // would accept this.
    testsupport::typeInto(page, IDC_PAGE_PASSWORD, "pass ");
    pressButton(page, IDC_PAGE_GO_ON);
    HWND box = waitForMessageBox();
    pressButton(box, IDOK);
    testsupport::waitUntilGone(box);
    pressButton(page, IDC_PAGE_CANCEL);
  });
  EXPECT_FALSE(palisade::showPasswordPage(state_));
}

// ------------------------------------------------------------------ licence and read-me

std::wstring wideControlText(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  const int length = GetWindowTextLengthW(control);
  // One unit more than the length, for the terminating zero that GetWindowTextW writes; the resize
  // below cuts it off again.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(control, text.data(), length + 1);
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return text;
}

// The flag changes only the mark. The units follow low byte first after either one, so U+2603
// becomes 03 26, and the case with FE FF expects the page to read them in that order too.
std::string utf16Bytes(const std::u16string& text, bool bigEndianMark) {
  std::string bytes = bigEndianMark ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

TEST_F(Pages, TextPagesShowTheirTextInEachEncodingWithTheNamesFilledIn) {
  if (sizeof(void*) == 4)
    GTEST_SKIP() << "under Wine's WoW64 mode, text set into a multi-line edit faults inside Wine's 32-bit script code";
  // The value that <os> is replaced with. The cases spell <product> in three ways, so names must
  // be found whatever their case.
  state_.windowsFolder = "C:\\windows";
  struct Case {
    const char* name;
    std::string text;
    std::wstring shown;
  };
  const Case cases[] = {
      {"Windows-1252", "Caf\xe9 <PRODUCT> in <os>", L"Caf\u00e9 Acme Editor in C:\\windows"},
      {"UTF-8", "\xEF\xBB\xBFSnow \xE2\x98\x83 <product>", L"Snow \u2603 Acme Editor"},
      {"UTF-16 LE", utf16Bytes(u"Snow \u2603 <Product>", false), L"Snow \u2603 Acme Editor"},
      {"UTF-16 with FE FF", utf16Bytes(u"<os>", true), L"C:\\windows"},
  };
  for (bool licence : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(licence ? "licence " : "read-me ") + c.name);
      std::wstring shown;
      Seen seen;
      Person person([&] {
        HWND page = waitForPage(IDC_PAGE_TEXT);
        seen = look(page, {IDC_PAGE_PROMPT, IDC_PAGE_GO_ON, IDC_PAGE_CANCEL});
        if (!page) return;
        shown = wideControlText(page, IDC_PAGE_TEXT);
        pressButton(page, IDC_PAGE_GO_ON);
      });
      // The file's bytes go in undecoded: the page itself must tell the encoding, from the mark at
      // the start or, without one, as Windows-1252.
      EXPECT_EQ(palisade::showTextPage(state_, licence, c.text), IDC_PAGE_GO_ON);
      person.finish();
      ASSERT_TRUE(seen.found);
      EXPECT_EQ(shown, c.shown);
      // The same dialog serves both pages and only the text numbers differ: 47, 45 and 46 for the
      // licence, 51, 48 and 49 for the read-me.
      EXPECT_EQ(seen.texts[0], pageText("en", licence ? 47 : 51));
      EXPECT_EQ(seen.texts[1], pageText("en", licence ? 45 : 48));
      EXPECT_EQ(seen.texts[2], pageText("en", licence ? 46 : 49));
    }
  }
}

TEST_F(Pages, TextPagesInEveryStyleEndWithTheButtonPressed) {
  for (PageStyle style : {PageStyle::Plain, PageStyle::Picture, PageStyle::Banner}) {
    for (bool licence : {true, false}) {
      SCOPED_TRACE(std::string(styleName(style)) + (licence ? " licence" : " read-me"));
      // Both fields get the style, so the setting holds whichever of the two pages this pass
      // opens.
      state_.setup.pageStyles.licence = state_.setup.pageStyles.readme = styleValue(style);
      Seen seen;
      Person person([&] {
        HWND page = waitForPage(IDC_PAGE_TEXT);
        seen = look(page, {IDC_PAGE_TITLE});
        if (sizeof(void*) == 8)
          testsupport::savePagePicture(page, std::string(licence ? "licence-" : "readme-") + styleName(style));
        pressButton(page, IDC_PAGE_CANCEL);
      });
      // A short text: the 32-bit Wine fault needs more than this to show.
      EXPECT_EQ(palisade::showTextPage(state_, licence, sizeof(void*) == 8 ? "Terms of use." : ""),
                IDC_PAGE_CANCEL);
      person.finish();
      ASSERT_TRUE(seen.found);
      const std::string title = pageText("en", licence ? 44 : 50);
      // The banner style shows the page's title in a control and keeps text 65 as the caption; the
      // other styles use the title as the caption.
      if (style == PageStyle::Banner) {
        EXPECT_EQ(seen.caption, pageText("en", 65));
        EXPECT_EQ(seen.texts[0], title);
      } else {
        EXPECT_EQ(seen.caption, title);
      }
    }
  }
}

// ------------------------------------------------------------------ pictures

// The side picture and the banner drawn stretched over their controls, on
// the screen and into the device context of WM_PRINTCLIENT: wherever the
// picture is one colour around a drawn pixel, the pixel shows that colour.
TEST_F(Pages, SideAndBannerPicturesAreDrawnOverTheirControls) {
  if (sizeof(void*) == 4)
    GTEST_SKIP() << "under Wine's WoW64 mode a 32-bit program draws no device-independent bitmap "
                    "(StretchDIBits returns 0) and reads no pixels back (CreateCompatibleDC fails)";
  struct Case {
    PageStyle style;
    int control, number;
  };
  for (const Case& c : {Case{PageStyle::Picture, IDC_PAGE_SIDE_PICTURE, IDB_SIDE_PICTURE},
                        Case{PageStyle::Banner, IDC_PAGE_BANNER, IDB_BANNER}}) {
    SCOPED_TRACE(styleName(c.style));
    const auto [bytes, size] = testsupport::bitmapResource(palisade::resourceModule(), c.number);
    std::string problem;
    // Decoded here from the resource's bytes, so what the page draws is compared with the stored
    // picture and not with another drawing of it.
    const testsupport::IndexedPicture picture = testsupport::readRle8Picture(bytes, size, problem);
    ASSERT_EQ(problem, "");
    state_.setup.pageStyles.licence = styleValue(c.style);
    testsupport::Drawing printed, shown;
    Person person([&] {
      HWND page = waitForPage(IDC_PAGE_TEXT);
      HWND control = page != nullptr ? GetDlgItem(page, c.control) : nullptr;
      if (control != nullptr) {
        // The window shows the picture once it has painted: look again for
        // a while until it does.
        int compared = 0, colours = 0;
        for (int attempt = 0; attempt < 50; ++attempt) {
          shown = testsupport::screenDrawing(control);
          // An empty answer alone is not enough, since it may mean that no pixel could be
          // compared; hence the count. Fifty attempts 100 ms apart give the page about five
          // seconds to paint.
          if (testsupport::compareStretched(picture, shown, compared, colours).empty() && compared > 0) break;
          Sleep(100);
        }
        RECT client{};
        GetClientRect(control, &client);
        testsupport::DrawingSurface surface(client.right, client.bottom, 0xFF00FF);
        if (surface.ready()) {
          // SendMessageW returns only after the control has handled the message, so the surface
          // can be read on the next line.
          SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(surface.dc()), PRF_CLIENT);
          printed = surface.drawing();
        }
      }
      pressButton(page, IDC_PAGE_CANCEL);
    });
    EXPECT_EQ(palisade::showTextPage(state_, true, ""), IDC_PAGE_CANCEL);
    person.finish();
    for (const auto& [surface, drawing] : {std::pair{"on the screen", &shown}, std::pair{"printed", &printed}}) {
      SCOPED_TRACE(surface);
      // A width of 0 means that the script never got this drawing, for instance because the
      // control was missing.
      ASSERT_GT(drawing->width, 0);
      int compared = 0, colours = 0;
      EXPECT_EQ(testsupport::compareStretched(picture, *drawing, compared, colours), "");
      // A picture is mostly flat areas: many pixels are compared, in many
      // colours (the banner, shrunk to two thirds of its height, the fewest).
      EXPECT_GT(compared, drawing->width * drawing->height / 8);
      // Guards against a match on one flat area, which would satisfy the comparison without
      // showing the picture.
      EXPECT_GE(colours, 8);
    }
  }
}

// ------------------------------------------------------------------ must uninstall

TEST_F(Pages, MustUninstallPageEndsWithUninstallCancelOrClose) {
  struct Case {
    const char* name;
    int press;  // 0: the Close command
    int result;
  };
  for (const Case& c : {Case{"uninstall", IDC_PAGE_GO_ON, IDC_PAGE_GO_ON}, Case{"cancel", IDC_PAGE_CANCEL, IDC_PAGE_CANCEL},
                        Case{"close", 0, IDC_PAGE_CANCEL}}) {
    SCOPED_TRACE(c.name);
    Seen seen;
    Person person([&] {
      // Other pages have a prompt control too, so the page is also told by its caption, text 21.
      // The time limit and process id are spelled out only to reach that argument.
      HWND page = waitForPage(IDC_PAGE_PROMPT, 10000, GetCurrentProcessId(), pageText("en", 21));
      seen = look(page, {IDC_PAGE_PROMPT, IDC_PAGE_GO_ON, IDC_PAGE_CANCEL});
      if (c.press == IDC_PAGE_GO_ON) testsupport::savePagePicture(page, "must-uninstall");
      if (c.press) {
        pressButton(page, c.press);
      } else {
        // Here Close must end the page as Cancel does, unlike on the password page, which ignores
        // it.
        PostMessageW(page, WM_CLOSE, 0, 0);
      }
    });
    EXPECT_EQ(palisade::showMustUninstallPage(state_), c.result);
    person.finish();
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.texts[0], pageText("en", 9));
    EXPECT_EQ(seen.texts[1], pageText("en", 104));
    EXPECT_EQ(seen.texts[2], pageText("en", 49));
  }
}

// The set-up that every page shares: the small icon when the product asks
// for it on dialogs, button pictures with a blank before each caption, and
// the side picture's frame from the appearance record.
TEST_F(Pages, PagesShareTheirIconButtonPicturesAndPictureFrame) {
  // A shared system icon: it need not be destroyed, and its handle can be compared directly with
  // the one the page reports.
  HICON icon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
  struct Case {
    bool icon;
    bool pictures;
    uint8_t frame;
  };
  // The frame values cover each outcome: 1 gives a sunken client edge, 2 a plain border and 0
  // neither. The icon and the button pictures are each tried on and off.
  for (const Case& c : {Case{true, true, 1}, Case{false, false, 2}, Case{false, true, 0}}) {
    SCOPED_TRACE(std::to_string(c.frame));
    state_ = testsupport::pageState();
    // Set in every case, so only the flag decides whether the page shows it.
    state_.smallIcon = icon;
    // Bit 52 of the flags asks for the icon on dialogs, and bit 10 of the options for pictures on
    // the buttons.
    state_.setupFlags = c.icon ? uint64_t{1} << 52 : 0;
    state_.setupOptions = c.pictures ? 1u << 10 : 0;
    state_.setup.appearance.pictureFrame = c.frame;
    // The picture style, whose page has the side picture that the frame checks read.
    state_.setup.pageStyles.greeting = 1;
    HICON shown = nullptr;
    HANDLE goOnPicture = nullptr, cancelPicture = nullptr;
    LONG_PTR sideStyle = 0, sideExStyle = 0;
    Seen seen;
    Person person([&] {
      HWND page = waitForPage(IDC_PAGE_PROMPT);
      seen = look(page, {IDC_PAGE_GO_ON, IDC_PAGE_CANCEL});
      if (!page) return;
      shown = reinterpret_cast<HICON>(SendMessageW(page, WM_GETICON, ICON_SMALL, 0));
      // BM_GETIMAGE answers null for a button without a bitmap, so the handle itself tells whether
      // there is a picture.
      goOnPicture = reinterpret_cast<HANDLE>(SendDlgItemMessageW(page, IDC_PAGE_GO_ON, BM_GETIMAGE, IMAGE_BITMAP, 0));
      cancelPicture =
          reinterpret_cast<HANDLE>(SendDlgItemMessageW(page, IDC_PAGE_CANCEL, BM_GETIMAGE, IMAGE_BITMAP, 0));
      sideStyle = GetWindowLongPtrW(GetDlgItem(page, IDC_PAGE_SIDE_PICTURE), GWL_STYLE);
      sideExStyle = GetWindowLongPtrW(GetDlgItem(page, IDC_PAGE_SIDE_PICTURE), GWL_EXSTYLE);
      if (c.pictures && c.frame == 1) testsupport::savePagePicture(page, "greeting-button-pictures");
      pressButton(page, IDC_PAGE_GO_ON);
    });
    EXPECT_TRUE(palisade::showGreeting(state_));
    person.finish();
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(shown, c.icon ? icon : nullptr);
    // The button pictures are unpacked from the runtime's resources into
    // pixels of our own, so the 32-bit runtime under Wine's WoW64 mode shows
    // them too.
    const bool pictured = c.pictures;
    EXPECT_EQ(goOnPicture != nullptr, pictured);
    EXPECT_EQ(cancelPicture != nullptr, pictured);
    if (pictured) {
      EXPECT_NE(goOnPicture, cancelPicture) << "each button has its own picture";
    }
    // The blank keeps the caption off the picture: with pictures the text is " " followed by text
    // 48, without them text 48 alone.
    EXPECT_EQ(seen.texts[0], (pictured ? " " : "") + pageText("en", 48));
    // Both styles are checked in every case, so a frame of 1 must also lack the border and a frame
    // of 2 the client edge.
    EXPECT_EQ((sideExStyle & WS_EX_CLIENTEDGE) != 0, c.frame == 1);
    EXPECT_EQ((sideStyle & WS_BORDER) != 0, c.frame == 2);
  }
}

// A page whose template cannot be had returns the system's failure value:
// the greeting then counts as accepted, the password page as cancelled.
TEST_F(Pages, PagesThatCannotBeShownReportTheSystemsFailure) {
  palisade::useResourceModule(GetModuleHandleW(nullptr));  // the test program has no templates
  state_.setup.pageStyles.greeting = 1;
  state_.setup.installationPassword = "x";
  // No Person is needed, since no page opens and nothing waits for a button.
  EXPECT_TRUE(palisade::showGreeting(state_));
  EXPECT_FALSE(palisade::showPasswordPage(state_));
  // The system reports a dialog it cannot create as 0 or -1, while a page that was shown ends with
  // a button's id, which is above 0.
  EXPECT_LE(palisade::showMustUninstallPage(state_), 0);
}

}  // namespace
