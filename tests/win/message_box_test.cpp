// The hooks that dress the runtime's message boxes as they open: the button
// captions of the product's language and, with small icons on dialogs, the
// product's small icon; and the plain greeting's box, which gets the icon too.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "payload/setup_names.h"
#include "ui/message_box.h"
#include "ui/pages.h"
#include "win/support/page_driver.h"
#include "win/support/page_fixture.h"
#include "win/support/process.h"

using namespace palisade;
using namespace testsupport;

namespace {

class MessageBoxes : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    state_.setupFlags = maskOf(SetupFlag::SmallIconOnDialogs);
    state_.smallIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
  }
};

// What a person saw on a box before pressing `press`.
struct Seen {
  std::map<int, std::string> buttons;
  LRESULT smallIcon = 0;
};

Person pressAfterLooking(Seen& seen, const std::vector<int>& buttons, int press) {
  return Person([&seen, buttons, press] {
    HWND box = waitForMessageBox();
    if (!box) return;
    for (int id : buttons) seen.buttons[id] = controlText1252(box, id);
    seen.smallIcon = SendMessageW(box, WM_GETICON, ICON_SMALL, 0);
    pressButton(box, press);
  });
}

TEST_F(MessageBoxes, ButtonsCarryTheLanguagesCaptionsAndTheBoxTheSmallIcon) {
  struct Case {
    unsigned type;
    std::map<int, std::string> captions;
    int press;
  } cases[] = {
      {MB_YESNO, {{IDYES, pageText("en", 79)}, {IDNO, pageText("en", 80)}}, IDNO},
      {MB_RETRYCANCEL, {{IDRETRY, pageText("en", 100)}, {IDCANCEL, pageText("en", 49)}}, IDRETRY},
      {MB_YESNOCANCEL,
       {{IDYES, pageText("en", 79)}, {IDNO, pageText("en", 80)}, {IDCANCEL, pageText("en", 49)}},
       IDYES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    std::vector<int> ids;
    for (const auto& [id, caption] : c.captions) ids.push_back(id);
    // Twice: the hook is taken down after each box and set again for the next.
    for (int round = 0; round < 2; ++round) {
      Seen seen;
      Person person = pressAfterLooking(seen, ids, c.press);
      const int answer = messageBox(state_, "Go on?", nullptr, c.type);
      person.finish();
      EXPECT_EQ(answer, c.press);
      EXPECT_EQ(seen.buttons, c.captions);
      EXPECT_EQ(seen.smallIcon, reinterpret_cast<LRESULT>(state_.smallIcon));
      EXPECT_EQ(state_.messageBoxHook, nullptr) << "the hook outlived its box";
    }
  }
}

TEST_F(MessageBoxes, ThePlainGreetingGetsTheSmallIcon) {
  state_.setup.pageStyles.greeting = 0;
  for (int round = 0; round < 2; ++round) {
    Seen seen;
    Person person = pressAfterLooking(seen, {IDOK}, IDOK);
    EXPECT_TRUE(showGreeting(state_));
    person.finish();
    EXPECT_EQ(seen.smallIcon, reinterpret_cast<LRESULT>(state_.smallIcon));
  }
}

}  // namespace
