// The progress page and the summary page, opened as the installer opens them
// (templates from the runtime's resources) and watched or driven by a person
// on another thread: their texts in each style, the progress page's place on
// the screen, its Cancel, the engine's status line and bar, and the summary's
// check boxes with the choices they leave in the state.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "payload/language_table.h"
#include "state/install_state.h"
#include "ui/background_window.h"
#include "ui/dialog_host.h"
#include "ui/dialog_ids.h"
#include "ui/messages.h"
#include "ui/pages.h"
#include "ui/progress.h"
#include "win/support/page_driver.h"
#include "win/support/page_fixture.h"
#include "win/support/process.h"

using namespace palisade;
using namespace testsupport;

namespace {

std::string text(int code) { return pageText("en", code); }

// The progress page's tests: the page asked for by the setup data, under no
// maximized background window unless a test makes one.
class ProgressPage : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    state_.setupFlags = maskOf(SetupFlag::ProgressPage);
    state_.setup.appearance.maximize = false;
  }
  void TearDown() override {
    closeProgressPage(state_);
    if (state_.backgroundWindow) DestroyWindow(static_cast<HWND>(state_.backgroundWindow));
    state_.backgroundWindow = nullptr;
    processMessages();
    PageTest::TearDown();
  }
};

// A person at the screen while the engine runs: `look` runs on the person's
// thread with the open progress page while this thread processes messages,
// as the engine does between its steps (serve). The page stays open for the
// test; once it is closed the person goes.
class Watcher {
 public:
  explicit Watcher(std::function<void(HWND)> look)
      : person_([this, look] {
          HWND page = waitForPage(IDC_PAGE_STATUS, 5000);
          found_ = page != nullptr;
          if (page) look(page);
          done_ = true;
          if (page) waitUntilGone(page, 30000);
        }) {}
  // Processes messages until the person has looked (at most 20 seconds).
  void serve() {
    const DWORD start = GetTickCount();
    while (!done_ && GetTickCount() - start < 20000) processMessagesFor(20);
  }
  bool found() const { return found_; }

 private:
  std::atomic<bool> done_{false};
  std::atomic<bool> found_{false};
  Person person_;
};

// The size of `page`'s client area in dialog units: names the template.
SIZE clientInDialogUnits(HWND page, int width, int height, SIZE& expected) {
  RECT units{0, 0, width, height};
  MapDialogRect(page, &units);
  expected = {units.right, units.bottom};
  RECT client{};
  GetClientRect(page, &client);
  return {client.right, client.bottom};
}

// ------------------------------------------------------------------ progress

TEST_F(ProgressPage, ShowsItsTextsInEachStyleInstallingAndUninstalling) {
  struct Case {
    const char* name;
    int style;
    bool uninstalling;
    int width, height;  // the template's size in dialog units
  };
  const Case cases[] = {
      {"plain", 0, false, 195, 73},  {"picture", 1, false, 280, 218},  {"banner", 2, false, 225, 99},
      {"banner-7", 7, false, 225, 99}, {"plain-uninstalling", 0, true, 195, 73},
      {"banner-uninstalling", 2, true, 225, 99},
  };
  HICON icon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_.setup.pageStyles.progress = c.style;
    state_.uninstallMode = c.uninstalling;
    state_.setupFlags = maskOf(SetupFlag::ProgressPage) | maskOf(SetupFlag::SmallIconOnDialogs);
    state_.smallIcon = icon;
    openProgressPage(state_);
    ASSERT_NE(state_.progressDialog, nullptr);
    ASSERT_NE(state_.progressBar, nullptr);
    EXPECT_EQ(state_.progressBar, GetDlgItem(static_cast<HWND>(state_.progressDialog), IDC_PAGE_PROGRESS));
    setProgress(state_, 35);  // for the picture

    std::map<int, std::string> texts;
    std::string caption;
    bool cancelEnabled = true;
    LRESULT smallIcon = 0;
    SIZE client{}, expected{};
    bool side = false, banner = false;
    Watcher watcher([&](HWND page) {
      caption = windowText1252(page);
      for (int id : {IDC_PAGE_PROMPT, IDC_PAGE_STATUS, IDC_PAGE_CANCEL, IDC_PAGE_HEADER, IDC_PAGE_TITLE})
        texts[id] = controlText1252(page, id);
      cancelEnabled = isEnabled(page, IDC_PAGE_CANCEL);
      smallIcon = SendMessageW(page, WM_GETICON, ICON_SMALL, 0);
      client = clientInDialogUnits(page, c.width, c.height, expected);
      side = hasControl(page, IDC_PAGE_SIDE_PICTURE);
      banner = hasControl(page, IDC_PAGE_BANNER);
      if (!c.uninstalling && c.style <= 2) savePagePicture(page, std::string("progress-page-") + c.name);
    });
    watcher.serve();
    ASSERT_TRUE(watcher.found()) << "no progress page appeared";

    const int title = c.uninstalling ? 55 : 54;
    const bool bannerStyle = c.style >= 2;
    EXPECT_EQ(caption, text(bannerStyle ? (c.uninstalling ? 55 : 65) : title));
    if (bannerStyle) {
      EXPECT_EQ(texts[IDC_PAGE_TITLE], text(title));
    }
    EXPECT_EQ(texts[IDC_PAGE_PROMPT], text(c.uninstalling ? 71 : 39));
    EXPECT_EQ(texts[IDC_PAGE_STATUS], "");
    EXPECT_EQ(texts[IDC_PAGE_CANCEL], text(49));
    EXPECT_EQ(cancelEnabled, !c.uninstalling) << "the uninstaller cannot be cancelled";
    EXPECT_EQ(smallIcon, reinterpret_cast<LRESULT>(icon));
    EXPECT_EQ(client.cx, expected.cx) << "not the template of this style";
    EXPECT_EQ(client.cy, expected.cy) << "not the template of this style";
    EXPECT_EQ(side, c.style == 1);
    EXPECT_EQ(banner, bannerStyle);
    closeProgressPage(state_);
    EXPECT_EQ(state_.progressDialog, nullptr);
    EXPECT_EQ(state_.progressBar, nullptr);
  }
}

TEST_F(ProgressPage, OpensOnlyWhenTheSetupDataAsksForIt) {
  state_.setupFlags = maskOf(SetupFlag::SmallIconOnDialogs);
  openProgressPage(state_);
  EXPECT_EQ(state_.progressDialog, nullptr);
  EXPECT_EQ(state_.progressBar, nullptr);
  // The engine's calls go on without a page.
  showStatus(state_, "nothing to show it on");
  setProgress(state_, 50);
  for (HWND window : topLevelWindows(GetCurrentProcessId()))
    EXPECT_FALSE(className(window) == L"#32770" && hasControl(window, IDC_PAGE_STATUS)) << "a progress page opened";
}

// The work area made a known rectangle for one test and restored after it.
class WorkArea {
 public:
  explicit WorkArea(RECT wanted) {
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &saved_, 0);
    SystemParametersInfoW(SPI_SETWORKAREA, 0, &wanted, 0);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &now_, 0);
  }
  ~WorkArea() { SystemParametersInfoW(SPI_SETWORKAREA, 0, &saved_, 0); }
  const RECT& now() const { return now_; }

 private:
  RECT saved_{}, now_{};
};

TEST_F(ProgressPage, IsPlacedByThePositionCodeInTheWorkAreaOrOnTheWholeScreen) {
  const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
  WorkArea workArea(RECT{100, 60, screenWidth - 100, screenHeight - 44});
  const RECT area = workArea.now();
  if (area.left != 100 || area.top != 60)
    std::printf("note: the work area could not be set; it stays (%ld,%ld)-(%ld,%ld)\n", area.left, area.top, area.right,
                area.bottom);
  const RECT screen{0, 0, screenWidth, screenHeight};

  // Where a page lands without a position code: its axis must stay there.
  state_.setup.progressPositionCode = 0;
  openProgressPage(state_);
  ASSERT_NE(state_.progressDialog, nullptr);
  RECT unplaced{};
  GetWindowRect(static_cast<HWND>(state_.progressDialog), &unplaced);
  closeProgressPage(state_);

  struct Case {
    const char* name;
    int32_t code;
    bool background;  // under a background window
    bool maximized;   // which is maximized
    // Expected left and top, from the page's size and the area.
    std::function<POINT(const RECT& area, int width, int height)> expected;
  };
  const auto left = [](const RECT& a, int, int) { return a.left; };
  const auto right = [](const RECT& a, int w, int) { return a.right - w; };
  const auto middleX = [](const RECT& a, int w, int) { return a.left + (a.right - a.left - w) / 2; };
  const auto top = [](const RECT& a, int, int) { return a.top; };
  const auto bottom = [](const RECT& a, int, int h) { return a.bottom - h; };
  const auto middleY = [](const RECT& a, int, int h) { return a.top + (a.bottom - a.top - h) / 2; };
  const Case cases[] = {
      {"top left", 1 | 8, false, false, [&](const RECT& a, int w, int h) { return POINT{left(a, w, h), top(a, w, h)}; }},
      {"bottom right", 2 | 16, false, false,
       [&](const RECT& a, int w, int h) { return POINT{right(a, w, h), bottom(a, w, h)}; }},
      {"centred", 3 | 24, false, false,
       [&](const RECT& a, int w, int h) { return POINT{middleX(a, w, h), middleY(a, w, h)}; }},
      {"top only", 8, false, false, [&](const RECT& a, int w, int h) { return POINT{unplaced.left, top(a, w, h)}; }},
      {"right, centred down", 2 | 24, true, false,
       [&](const RECT& a, int w, int h) { return POINT{right(a, w, h), middleY(a, w, h)}; }},
      {"bottom right of the screen", 2 | 16, true, true,
       [&](const RECT& a, int w, int h) { return POINT{right(a, w, h), bottom(a, w, h)}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.background) {
      state_.setup.appearance.maximize = c.maximized;
      createBackgroundWindow(state_, nullptr, nullptr, false);
      processMessagesFor(50);
    }
    state_.setup.progressPositionCode = c.code;
    openProgressPage(state_);
    HWND page = static_cast<HWND>(state_.progressDialog);
    ASSERT_NE(page, nullptr);
    RECT placed{};
    GetWindowRect(page, &placed);
    const int width = placed.right - placed.left, height = placed.bottom - placed.top;
    const POINT want = c.expected(c.maximized ? screen : area, width, height);
    EXPECT_EQ(placed.left, want.x);
    EXPECT_EQ(placed.top, want.y);
    EXPECT_EQ(GetWindow(page, GW_OWNER), static_cast<HWND>(state_.backgroundWindow));
    closeProgressPage(state_);
    if (state_.backgroundWindow) DestroyWindow(static_cast<HWND>(state_.backgroundWindow));
    state_.backgroundWindow = nullptr;
    processMessages();
  }
}

TEST_F(ProgressPage, CancelAnsweredNoKeepsThePageAndTheRun) {
  openProgressPage(state_);
  ASSERT_NE(state_.progressDialog, nullptr);
  HWND opened = static_cast<HWND>(state_.progressDialog);
  bool cancelEnabled = false, asked = false, pageStays = false, boxOwnedByPage = false;
  std::string question, caption;
  Watcher watcher([&](HWND page) {
    cancelEnabled = isEnabled(page, IDC_PAGE_CANCEL);
    pressButton(page, IDC_PAGE_CANCEL);
    HWND box = waitForMessageBox(5000);
    asked = box != nullptr;
    if (!box) return;
    question = messageBoxText(box);
    caption = windowText1252(box);
    boxOwnedByPage = GetWindow(box, GW_OWNER) == page;
    pressButton(box, IDNO);
    waitUntilGone(box, 5000);
    Sleep(200);
    pageStays = IsWindow(page) && IsWindowVisible(page);
  });
  watcher.serve();
  ASSERT_TRUE(watcher.found());
  EXPECT_TRUE(cancelEnabled);
  ASSERT_TRUE(asked) << "Cancel asked nothing";
  EXPECT_EQ(question, text(28));
  EXPECT_EQ(caption, text(20));
  EXPECT_TRUE(boxOwnedByPage);
  EXPECT_TRUE(pageStays);
  // The run goes on with its page: the engine still moves the bar.
  EXPECT_EQ(state_.progressDialog, opened);
  ASSERT_NE(state_.progressBar, nullptr);
  setProgress(state_, 70);
  EXPECT_EQ(SendMessageW(static_cast<HWND>(state_.progressBar), PBM_GETPOS, 0, 0), 70);
  closeProgressPage(state_);
  // The answer Yes ends the process through abortInstallation; that path is
  // for the tests that run the installer as a process.
}

TEST_F(ProgressPage, CancelIsDisabledWhenTheRunCannotBeCancelled) {
  struct Case {
    const char* name;
    bool notCancellable;
    bool uninstalling;
  };
  const Case cases[] = {{"not cancellable", true, false}, {"uninstalling", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_.setupFlags = maskOf(SetupFlag::ProgressPage);
    if (c.notCancellable) state_.setupFlags |= maskOf(SetupFlag::ProgressNotCancellable);
    state_.uninstallMode = c.uninstalling;
    openProgressPage(state_);
    ASSERT_NE(state_.progressDialog, nullptr);
    bool cancelEnabled = true, asked = false;
    Watcher watcher([&](HWND page) {
      cancelEnabled = isEnabled(page, IDC_PAGE_CANCEL);
      // A click that reaches the page anyway is ignored when the run cannot
      // be cancelled (the uninstaller only disables the button).
      if (c.notCancellable) {
        pressButton(page, IDC_PAGE_CANCEL);
        asked = waitForMessageBox(1500) != nullptr;
      }
    });
    watcher.serve();
    ASSERT_TRUE(watcher.found());
    EXPECT_FALSE(cancelEnabled);
    EXPECT_FALSE(asked) << "a click on the disabled Cancel asked the question";
    EXPECT_NE(state_.progressDialog, nullptr);
    closeProgressPage(state_);
  }
}

TEST_F(ProgressPage, EngineReachesTheStatusLineAndTheBarAndTheSessionCannotEnd) {
  state_.setup.pageStyles.progress = 2;
  openProgressPage(state_);
  ASSERT_NE(state_.progressDialog, nullptr);
  setStatus(state_, TextCode::StatusReadingArchive);
  const std::string first = controlText1252(static_cast<HWND>(state_.progressDialog), IDC_PAGE_STATUS);
  EXPECT_EQ(first, text(29));
  EXPECT_NE(state_.lastStatusTime, 0u);
  // A status in the installer's code page: "café" with the 1252 byte E9.
  showStatus(state_, "Copying caf\xe9.txt");
  setProgress(state_, 40);

  std::string status;
  LRESULT position = -1;
  LRESULT answered = 0;
  DWORD_PTR endSession = 1;
  Watcher watcher([&](HWND page) {
    status = controlText1252(page, IDC_PAGE_STATUS);
    position = SendMessageW(GetDlgItem(page, IDC_PAGE_PROGRESS), PBM_GETPOS, 0, 0);
    // Windows asks every top-level window before the session ends.
    answered = SendMessageTimeoutW(page, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000, &endSession);
  });
  watcher.serve();
  ASSERT_TRUE(watcher.found());
  EXPECT_EQ(status, "Copying caf\xe9.txt");
  EXPECT_EQ(position, 40);
  ASSERT_NE(answered, 0) << "the page did not answer";
  EXPECT_EQ(endSession, 0u) << "the page let the session end";

  // The orderly exit destroys the page without closeProgressPage: the bar is
  // forgotten with it, and the engine's calls find nothing to move.
  HWND page = static_cast<HWND>(state_.progressDialog);
  DestroyWindow(page);
  state_.progressDialog = nullptr;
  EXPECT_EQ(state_.progressBar, nullptr);
  setProgress(state_, 60);
  showStatus(state_, "after the page");
}

// The file stage reports thousands of files; whichever of them the pace lets
// through, the page ends on the last file's text and position, and a text the
// engine shows meanwhile is not overwritten by one that waited.
TEST_F(ProgressPage, FileReportsEndOnTheLastTextAndPosition) {
  openProgressPage(state_);
  ASSERT_NE(state_.progressDialog, nullptr);
  HWND page = static_cast<HWND>(state_.progressDialog);
  setStatus(state_, TextCode::ProgressTitle);
  constexpr int kFiles = 2000;
  for (int index = 0; index < kFiles; ++index) {
    setFileProgress(state_, 28 + index * 62 / kFiles);
    char path[64];
    std::snprintf(path, sizeof path, "C:\\Product\\file%04d.dat", index);
    showFileStatus(state_, path);
  }
  flushFileStatus(state_);
  EXPECT_EQ(controlText1252(page, IDC_PAGE_STATUS), "C:\\Product\\file1999.dat");
  EXPECT_EQ(SendMessageW(static_cast<HWND>(state_.progressBar), PBM_GETPOS, 0, 0), 28 + 1999 * 62 / kFiles);

  showFileStatus(state_, "C:\\Product\\waiting.dat");
  showStatus(state_, "the next stage");
  flushFileStatus(state_);
  EXPECT_EQ(controlText1252(page, IDC_PAGE_STATUS), "the next stage");

  // A new page starts with no position: the first report moves its bar.
  closeProgressPage(state_);
  openProgressPage(state_);
  ASSERT_NE(state_.progressBar, nullptr);
  setFileProgress(state_, 89);
  EXPECT_EQ(SendMessageW(static_cast<HWND>(state_.progressBar), PBM_GETPOS, 0, 0), 89);
}

// ------------------------------------------------------------------ summary

class SummaryPage : public PageTest {};

// What the person saw of one check box.
struct BoxSeen {
  bool visible = false;
  bool checked = false;
  std::string text;
  RECT rect{};
};

struct SummarySeen {
  bool found = false;
  std::string caption, prompt, goOn, title;
  std::map<int, BoxSeen> boxes;
  // Where the boxes would go, in pixels: the first position and the next
  // ones 14 dialog units lower.
  RECT slots[4]{};
};

constexpr int kBoxes[] = {IDC_SUMMARY_PROGRAM, IDC_SUMMARY_DOCUMENT, IDC_SUMMARY_DOCUMENT2, IDC_SUMMARY_LOG};

// Shows the summary page while a person reads it and then does `act`.
SummarySeen runSummary(InstallState& state, const std::function<void(HWND)>& act, const std::string& picture = "") {
  SummarySeen seen;
  const bool banner = state.setup.pageStyles.summary >= 2;
  Person person([&] {
    HWND page = waitForPage(IDC_SUMMARY_PROGRAM, 5000);
    if (!page) return;
    seen.found = true;
    seen.caption = windowText1252(page);
    seen.prompt = controlText1252(page, IDC_PAGE_PROMPT);
    seen.goOn = controlText1252(page, IDC_PAGE_GO_ON);
    seen.title = controlText1252(page, IDC_PAGE_TITLE);
    for (int id : kBoxes)
      seen.boxes[id] = {isVisible(page, id), isChecked(page, id), controlText1252(page, id), controlRect(page, id)};
    for (int i = 0; i < 4; ++i) {
      const int x = banner ? 20 : 102, y = (banner ? 78 : 52) + 14 * i;
      seen.slots[i] = RECT{x, y, x + 173, y + 9};
      MapDialogRect(page, &seen.slots[i]);
    }
    if (!picture.empty()) savePagePicture(page, picture);
    act(page);
  });
  showSummaryPage(state);
  person.finish();
  return seen;
}

void pressOk(HWND page) { pressButton(page, IDC_PAGE_GO_ON); }

void offerAll(InstallState& state) {
  state.setup.programToLaunch = "%InstallDir%\\app.exe";
  state.setup.documentToOpen = "%InstallDir%\\read.txt";
  state.setup.secondDocumentToOpen = "%InstallDir%\\news.txt";
  state.setupFlags |= maskOf(SetupFlag::SummaryOffersLog);
}

constexpr uint32_t kAllChecked = maskOf(SetupOption::LaunchProgramChecked) | maskOf(SetupOption::OpenDocumentChecked) |
                                 maskOf(SetupOption::OpenSecondDocumentChecked);

bool sameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(SummaryPage, LaysOutTheBoxesThatApplyInEachStyle) {
  struct Case {
    const char* name;
    int style;
    bool program, document, second, log;
    uint32_t options;
    std::vector<int> order;  // the shown boxes, top to bottom
    std::vector<int> ticked;
    const char* picture;     // the name of its picture
  };
  const Case cases[] = {
      {"banner, only the log", 2, false, false, false, true, kAllChecked, {IDC_SUMMARY_LOG}, {}, "banner"},
      {"picture, all four", 1, true, true, true, true, kAllChecked,
       {IDC_SUMMARY_PROGRAM, IDC_SUMMARY_DOCUMENT, IDC_SUMMARY_DOCUMENT2, IDC_SUMMARY_LOG},
       {IDC_SUMMARY_PROGRAM, IDC_SUMMARY_DOCUMENT, IDC_SUMMARY_DOCUMENT2}, "picture"},
      {"plain, program and second document", 0, true, false, true, false,
       maskOf(SetupOption::OpenDocumentChecked) | maskOf(SetupOption::OpenSecondDocumentChecked),
       {IDC_SUMMARY_PROGRAM, IDC_SUMMARY_DOCUMENT2}, {IDC_SUMMARY_DOCUMENT2}, "plain"},
  };
  const std::map<int, int> boxText = {{IDC_SUMMARY_PROGRAM, 84}, {IDC_SUMMARY_DOCUMENT, 83},
                                      {IDC_SUMMARY_DOCUMENT2, 87}, {IDC_SUMMARY_LOG, 85}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_ = testsupport::pageState();
    state_.setup.pageStyles.summary = c.style;
    state_.setupFlags = 0;
    state_.setupOptions = c.options;
    if (c.program) state_.setup.programToLaunch = "app.exe";
    if (c.document) state_.setup.documentToOpen = "read.txt";
    if (c.second) state_.setup.secondDocumentToOpen = "news.txt";
    if (c.log) state_.setupFlags |= maskOf(SetupFlag::SummaryOffersLog);
    const SummarySeen seen = runSummary(state_, pressOk, std::string("summary-page-") + c.picture);
    ASSERT_TRUE(seen.found) << "no summary page appeared";

    EXPECT_EQ(seen.caption, text(c.style == 2 ? 65 : 43));
    if (c.style == 2) {
      EXPECT_EQ(seen.title, text(43));
    }
    EXPECT_EQ(seen.prompt, text(42));
    EXPECT_EQ(seen.goOn, text(95));
    for (int id : kBoxes) {
      const BoxSeen& box = seen.boxes.at(id);
      const auto at = std::find(c.order.begin(), c.order.end(), id);
      const bool shown = at != c.order.end();
      const bool ticked = std::find(c.ticked.begin(), c.ticked.end(), id) != c.ticked.end();
      EXPECT_EQ(box.visible, shown) << "box " << id;
      EXPECT_EQ(box.checked, ticked) << "box " << id;
      if (!shown) continue;
      EXPECT_EQ(box.text, text(boxText.at(id))) << "box " << id;
      const RECT& slot = seen.slots[at - c.order.begin()];
      EXPECT_TRUE(sameRect(box.rect, slot))
          << "box " << id << " at (" << box.rect.left << "," << box.rect.top << ")-(" << box.rect.right << ","
          << box.rect.bottom << "), its place is (" << slot.left << "," << slot.top << ")-(" << slot.right << ","
          << slot.bottom << ")";
    }
  }
}

TEST_F(SummaryPage, OkRecordsTheTicksInTheirChoices) {
  // Each round leaves one box ticked; the state keeps the choices as
  // document, program, view log, second document.
  struct Case {
    int keep;
    int choice;
  };
  const Case cases[] = {{IDC_SUMMARY_DOCUMENT, 0}, {IDC_SUMMARY_PROGRAM, 1}, {IDC_SUMMARY_LOG, 2},
                        {IDC_SUMMARY_DOCUMENT2, 3}};
  offerAll(state_);
  state_.setupOptions = kAllChecked;
  state_.setup.pageStyles.summary = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE("keeping " + std::to_string(c.keep));
    for (int i = 0; i < 4; ++i) state_.summaryChoices[i] = i != c.choice;  // the opposite of the answer
    std::map<int, bool> before;
    const SummarySeen seen = runSummary(state_, [&](HWND page) {
      // A person clicks every box whose state is not the one wanted.
      for (int id : kBoxes)
        if (isChecked(page, id) != (id == c.keep)) SendMessageW(GetDlgItem(page, id), BM_CLICK, 0, 0);
      for (int id : kBoxes) before[id] = isChecked(page, id);
      pressOk(page);
    });
    ASSERT_TRUE(seen.found);
    for (int id : kBoxes) ASSERT_EQ(before[id], id == c.keep) << "the click on " << id << " did not take";
    for (int i = 0; i < 4; ++i) EXPECT_EQ(state_.summaryChoices[i], i == c.choice) << "choice " << i;
  }
}

TEST_F(SummaryPage, ClosingTheWindowClearsEveryChoice) {
  offerAll(state_);
  state_.setupOptions = kAllChecked;
  state_.setup.pageStyles.summary = 2;
  for (bool& choice : state_.summaryChoices) choice = true;
  bool ticked = false;
  const SummarySeen seen = runSummary(state_, [&](HWND page) {
    SendMessageW(GetDlgItem(page, IDC_SUMMARY_LOG), BM_CLICK, 0, 0);
    ticked = isChecked(page, IDC_SUMMARY_PROGRAM) && isChecked(page, IDC_SUMMARY_LOG);
    PostMessageW(page, WM_CLOSE, 0, 0);
  });
  ASSERT_TRUE(seen.found);
  EXPECT_TRUE(ticked) << "the boxes were not ticked when the page was closed";
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(state_.summaryChoices[i]) << "choice " << i;
}

TEST_F(SummaryPage, APageThatCannotBeShownCountsAsClosed) {
  offerAll(state_);
  state_.setupOptions = kAllChecked;
  for (bool& choice : state_.summaryChoices) choice = true;
  // The test program has no page templates of its own.
  useResourceModule(GetModuleHandleW(nullptr));
  showSummaryPage(state_);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(state_.summaryChoices[i]) << "choice " << i;
}

}  // namespace
