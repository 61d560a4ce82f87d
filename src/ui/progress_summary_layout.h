// Where the progress page goes on the screen and how the summary page lays
// out its check boxes: decisions that need no window. Portable; the page
// dialogs (ui/progress_page_win.cpp) act on them.
#pragma once

#include <array>
#include <cstdint>

#include "payload/setup_names.h"
#include "payload/setup_state.h"
#include "ui/page_rules.h"

namespace palisade {

// A rectangle with every edge given the same way (both inclusive or both as
// the system reports them; the placement only compares edges).
struct ScreenRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const ScreenRect&) const = default;
};

struct ScreenPoint {
  int x = 0;
  int y = 0;
  bool operator==(const ScreenPoint&) const = default;
};

// The progress page's new top-left corner by the position code of the setup
// data, inside `area`. Bits 0-1: 1 left edge on the area's left edge, 2 right
// edge on its right edge, 3 centred, 0 unchanged. Bits 3-4: 8 top, 16
// bottom, 24 centred, 0 unchanged. Centring moves the page by
// (area start + area end - page start - page end) / 2, an arithmetic shift,
// so an odd remainder moves it toward the top left.
ScreenPoint progressPagePosition(int32_t positionCode, const ScreenRect& area, const ScreenRect& page);

// One check box of the summary page.
struct SummaryBox {
  int id = 0;                // control identifier
  TextCode text{};           // its caption
  int choice = 0;            // index into the installation state's summary choices
  bool shown = false;        // its condition holds; a box not shown is also cleared
  bool checked = false;      // initial state
  ScreenRect dialogUnits{};  // where it goes (shown boxes only), in dialog units
};

// The summary's check boxes in their layout order: launch the program,
// open the document, open the second document, view the log. Each is shown
// only when there is something for it to do; the shown ones are stacked 14
// dialog units apart from the first position, which lies at (20, 78) in the
// banner style and at (102, 52) otherwise, each 173 x 9 units.
std::array<SummaryBox, 4> summaryBoxes(PageStyle style, const SetupState& setup);

}  // namespace palisade
