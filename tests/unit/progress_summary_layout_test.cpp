#include <gtest/gtest.h>

#include <vector>

#include "ui/progress_summary_layout.h"

namespace palisade {
namespace {

TEST(ProgressPagePlacement, PositionCodeMovesEachAxisOnItsOwn) {
  // A work area of 1280 x 960 below a 40-pixel bar, edges inclusive; the
  // page, 300 x 150, was created at (100, 200).
  const ScreenRect area{0, 40, 1279, 999};
  const ScreenRect page{100, 200, 399, 349};
  struct Case {
    int32_t code;
    ScreenPoint expected;
  };
  const Case cases[] = {
      {0, {100, 200}},    // nothing asked: where it was made
      {1, {0, 200}},      // left edge on the area's left edge, height untouched
      {2, {980, 200}},    // right edge on the area's right edge
      {3, {490, 200}},    // centred across: (0 + 1279 - 100 - 399) >> 1 = 390 further
      {8, {100, 40}},     // top, across untouched
      {16, {100, 850}},   // bottom
      {24, {100, 445}},   // centred down: (40 + 999 - 200 - 349) >> 1 = 245 further
      {1 | 8, {0, 40}},
      {2 | 16, {980, 850}},
      {3 | 24, {490, 445}},
      {2 | 24, {980, 445}},
      // Other bits mean nothing to the placement.
      {4, {100, 200}},
      {32 | 64 | 128, {100, 200}},
      {static_cast<int32_t>(0xFFFFFF00u) | 1 | 16, {0, 850}},
  };
  for (const Case& c : cases) EXPECT_EQ(progressPagePosition(c.code, area, page), c.expected) << "code " << c.code;
}

TEST(ProgressPagePlacement, CentringShiftsHalvesTowardTheTopLeft) {
  // An odd distance halves downwards, also when it is negative: -51, not -50.
  const ScreenRect page{0, 0, 100, 100};
  EXPECT_EQ(progressPagePosition(3 | 24, ScreenRect{-1, -1, 0, 0}, page), (ScreenPoint{-51, -51}));
  EXPECT_EQ(progressPagePosition(3 | 24, ScreenRect{0, 0, 101, 101}, page), (ScreenPoint{0, 0}));
  EXPECT_EQ(progressPagePosition(3 | 24, ScreenRect{0, 0, 103, 1}, page), (ScreenPoint{1, -50}));
  // A page larger than the area hangs over both of its edges alike.
  EXPECT_EQ(progressPagePosition(3, ScreenRect{0, 0, 799, 599}, ScreenRect{10, 10, 1009, 109}), (ScreenPoint{-100, 10}));
  // Extreme edges do not overflow on the way.
  EXPECT_EQ(progressPagePosition(3, ScreenRect{2000000000, 0, 2100000000, 0}, ScreenRect{2000000000, 0, 2100000000, 0}).x,
            2000000000);
}

// What the page shows, in layout order: identifier and top edge in dialog
// units of each shown box, and the identifiers of the hidden ones.
struct Shown {
  int id;
  int top;
  bool checked;
};

SetupState summarySetup(bool program, bool document, bool second, bool log, uint32_t options) {
  SetupState setup;
  if (program) setup.setup.programToLaunch = "%InstallDir%\\app.exe";
  if (document) setup.setup.documentToOpen = "%InstallDir%\\read.txt";
  if (second) setup.setup.secondDocumentToOpen = "%InstallDir%\\news.txt";
  if (log) setup.setupFlags = maskOf(SetupFlag::SummaryOffersLog);
  setup.setupOptions = options;
  return setup;
}

TEST(SummaryPageLayout, ShownBoxesStackFromTheFirstPositionInTheirOrder) {
  const uint32_t allChecked = maskOf(SetupOption::LaunchProgramChecked) | maskOf(SetupOption::OpenDocumentChecked) |
                              maskOf(SetupOption::OpenSecondDocumentChecked);
  struct Case {
    const char* name;
    PageStyle style;
    SetupState setup;
    int left;
    std::vector<Shown> shown;
  };
  const Case cases[] = {
      {"log only, banner", PageStyle::Banner, summarySetup(false, false, false, true, allChecked), 20, {{1027, 78, false}}},
      {"log only, picture", PageStyle::Picture, summarySetup(false, false, false, true, 0), 102, {{1027, 52, false}}},
      {"log only, plain", PageStyle::Plain, summarySetup(false, false, false, true, 0), 102, {{1027, 52, false}}},
      {"all four, picture, all options",
       PageStyle::Picture,
       summarySetup(true, true, true, true, allChecked),
       102,
       {{1025, 52, true}, {1023, 66, true}, {1029, 80, true}, {1027, 94, false}}},
      {"all four, banner, no options",
       PageStyle::Banner,
       summarySetup(true, true, true, true, 0),
       20,
       {{1025, 78, false}, {1023, 92, false}, {1029, 106, false}, {1027, 120, false}}},
      {"program and second document, only the document option",
       PageStyle::Plain,
       summarySetup(true, false, true, false, maskOf(SetupOption::OpenDocumentChecked)),
       102,
       {{1025, 52, false}, {1029, 66, false}}},
      {"document only, its option", PageStyle::Banner,
       summarySetup(false, true, false, false, maskOf(SetupOption::OpenDocumentChecked)), 20, {{1023, 78, true}}},
      {"nothing to offer", PageStyle::Picture, summarySetup(false, false, false, false, allChecked), 102, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto boxes = summaryBoxes(c.style, c.setup);
    std::vector<Shown> seen;
    for (const SummaryBox& box : boxes) {
      if (!box.shown) {
        EXPECT_FALSE(box.checked) << "a hidden box " << box.id << " is cleared";
        continue;
      }
      seen.push_back({box.id, box.dialogUnits.top, box.checked});
      EXPECT_EQ(box.dialogUnits.left, c.left) << box.id;
      EXPECT_EQ(box.dialogUnits.right - box.dialogUnits.left, 173) << box.id;
      EXPECT_EQ(box.dialogUnits.bottom - box.dialogUnits.top, 9) << box.id;
    }
    ASSERT_EQ(seen.size(), c.shown.size());
    for (size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].id, c.shown[i].id) << "position " << i;
      EXPECT_EQ(seen[i].top, c.shown[i].top) << "box " << seen[i].id;
      EXPECT_EQ(seen[i].checked, c.shown[i].checked) << "box " << seen[i].id;
    }
  }
}

TEST(SummaryPageLayout, EachBoxHasItsTextAndItsChoice) {
  // The installation state keeps the choices as document, program, view log,
  // second document.
  const auto boxes = summaryBoxes(PageStyle::Picture, summarySetup(true, true, true, true, 0));
  struct Expected {
    int id;
    TextCode text;
    int choice;
  };
  const Expected expected[] = {{1025, TextCode::SummaryLaunchProgram, 1},
                               {1023, TextCode::SummaryOpenDocument, 0},
                               {1029, TextCode::SummaryOpenSecondDocument, 3},
                               {1027, TextCode::SummaryViewLog, 2}};
  for (size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_EQ(boxes[i].id, expected[i].id);
    EXPECT_EQ(codeNumber(boxes[i].text), codeNumber(expected[i].text)) << boxes[i].id;
    EXPECT_EQ(boxes[i].choice, expected[i].choice) << boxes[i].id;
  }
  EXPECT_EQ(codeNumber(TextCode::SummaryLaunchProgram), 84);
  EXPECT_EQ(codeNumber(TextCode::SummaryOpenDocument), 83);
  EXPECT_EQ(codeNumber(TextCode::SummaryOpenSecondDocument), 87);
  EXPECT_EQ(codeNumber(TextCode::SummaryViewLog), 85);
}

}  // namespace
}  // namespace palisade
