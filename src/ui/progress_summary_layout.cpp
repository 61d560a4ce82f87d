/*
 * Computes positions without touching a window: the progress page's corner from a position code,
 * and the summary's check boxes from the page style and the setup data. Both functions depend on
 * their arguments alone and return plain values. The summary dialog asks for its boxes twice, once
 * to lay them out and once to read the answers, and relies on the control and choice pairs being
 * the same for every style.
 */
#include "ui/progress_summary_layout.h"

#include "ui/dialog_ids.h"

namespace palisade {

namespace {

// The page's new start on one axis; `mode` is 1 (to the start), 2 (to the
// end), 3 (centred) or 0 (unchanged).
int placeOnAxis(int mode, int areaStart, int areaEnd, int pageStart, int pageEnd) {
  // The sums are taken in 64 bits so that adding and subtracting four int edges cannot overflow on
  // the way.
  int64_t offset = 0;
  switch (mode) {
    case 1: offset = int64_t{areaStart} - pageStart; break;
    case 2: offset = int64_t{areaEnd} - pageEnd; break;
    // An area from 0 to 1919 and a page from 100 to 499 give (0 + 1919 - 100 - 499) >> 1 = 660, so
    // the page starts at 760 and has 760 pixels free on either side.
    case 3: offset = (int64_t{areaStart} + areaEnd - pageStart - pageEnd) >> 1; break;
    default: break;
  }
  return static_cast<int>(pageStart + offset);
}

// Indices of the installation state's summary choices.
constexpr int kChoiceDocument = 0;
// The choice numbers do not follow the order of the boxes on the page, so each box carries its own
// index.
constexpr int kChoiceProgram = 1;
constexpr int kChoiceLog = 2;
constexpr int kChoiceSecondDocument = 3;

constexpr int kBoxWidth = 173;
constexpr int kBoxHeight = 9;
constexpr int kBoxSpacing = 14;

}  // namespace

ScreenPoint progressPagePosition(int32_t positionCode, const ScreenRect& area, const ScreenRect& page) {
  // Code 17 is 1 + 16: horizontal 1 puts the page at the left, vertical 2 at the bottom. Code 27
  // centres it on both axes. Bit 2 and the bits above 4 are ignored.
  const int horizontal = positionCode & 3;
  const int vertical = (positionCode >> 3) & 3;
  return {placeOnAxis(horizontal, area.left, area.right, page.left, page.right),
          placeOnAxis(vertical, area.top, area.bottom, page.top, page.bottom)};
}

std::array<SummaryBox, 4> summaryBoxes(PageStyle style, const SetupState& setup) {
  const SetupData& data = setup.setup;
  std::array<SummaryBox, 4> boxes = {{
      {IDC_SUMMARY_PROGRAM, TextCode::SummaryLaunchProgram, kChoiceProgram, !data.programToLaunch.empty(),
       setup.setupOption(SetupOption::LaunchProgramChecked), {}},
      {IDC_SUMMARY_DOCUMENT, TextCode::SummaryOpenDocument, kChoiceDocument, !data.documentToOpen.empty(),
       setup.setupOption(SetupOption::OpenDocumentChecked), {}},
      {IDC_SUMMARY_DOCUMENT2, TextCode::SummaryOpenSecondDocument, kChoiceSecondDocument, !data.secondDocumentToOpen.empty(),
       setup.setupOption(SetupOption::OpenSecondDocumentChecked), {}},
      {IDC_SUMMARY_LOG, TextCode::SummaryViewLog, kChoiceLog, setup.setupFlag(SetupFlag::SummaryOffersLog), false, {}},
  }};
  const bool banner = style == PageStyle::Banner;
  const int x = banner ? 20 : 102;
  int y = banner ? 78 : 52;
  for (SummaryBox& box : boxes) {
    // A hidden box takes no room: in the banner style, with the first document missing, the
    // program box is at 78 and the second document moves up to 92.
    if (!box.shown) {
      box.checked = false;
      continue;
    }
    box.dialogUnits = {x, y, x + kBoxWidth, y + kBoxHeight};
    y += kBoxSpacing;
  }
  return boxes;
}

}  // namespace palisade
