/*
 * Pins the arithmetic behind the setup background: title choice, colour gradient, picture
 * placement, bitmap header and mask, font choice and text position. The functions under test get
 * plain values, and font measuring and lookup come in as callbacks, so no window or font is
 * needed. Rectangles are inclusive: right and bottom name the last pixel, which is why a 1000
 * pixel wide client ends at 999. The tests share no state, and the three channel helpers at the
 * top serve only the gradient checks.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "ui/background_layout.h"
#include "unit/picture_fixture.h"

namespace palisade {
namespace {

// Colours are packed as 0x00BBGGRR, with red in the lowest byte, so 0x0000C8 is red 200. The
// helpers return a signed int because the gradient test subtracts channels and needs negative
// differences.
int red(uint32_t colour) { return colour & 0xFF; }
int green(uint32_t colour) { return (colour >> 8) & 0xFF; }
int blue(uint32_t colour) { return (colour >> 16) & 0xFF; }

// A title of nothing but blanks, tabs or line ends counts as missing. Any other title is shown
// exactly as given, with its outer spaces, so the blank test must not trim the value it returns.
TEST(BackgroundLayout, ShownTitleFallsBackToTheLanguageTitle) {
  Appearance look;
  look.languageTitle = "Language title";
  for (const char* blank : {"", " ", " \t\r\n"}) {
    look.displayTitle = blank;
    EXPECT_EQ(shownTitle(look), "Language title") << '"' << blank << '"';
  }
  look.displayTitle = " Product ";
  EXPECT_EQ(shownTitle(look), " Product ");
}

// Each 8-bit channel becomes the high byte of a 16-bit one, so red 0x11 turns into 0x1100. The
// topmost byte of the packed colour has no effect, as the 0xFFFFFFFF case shows.
TEST(BackgroundLayout, VertexColourShiftsEachChannelIntoTheHighByte) {
  EXPECT_EQ(vertexColour(0x00332211), (VertexColour{0x1100, 0x2200, 0x3300}));
  EXPECT_EQ(vertexColour(0xFFFFFFFF), (VertexColour{0xFF00, 0xFF00, 0xFF00}));
}

TEST(BackgroundLayout, GradientBandsCarryTheRemainder) {
  // Three rows, red 10 to 0: steps 3, 3 and 4 (the remainder joins the last).
  const auto bands = gradientBands({0, 0, 99, 2}, 10, 0);
  ASSERT_EQ(bands.size(), 3u);
  // The first band is already one step away from the top colour: 10 - 3 = 7. The next is 7 - 3 =
  // 4, and the last lands on 0 by taking 4.
  EXPECT_EQ(bands[0], (GradientBand{0, 0, 7}));
  EXPECT_EQ(bands[1], (GradientBand{1, 1, 4}));
  EXPECT_EQ(bands[2], (GradientBand{2, 2, 0}));
}

TEST(BackgroundLayout, GradientBandsCoverTheAreaAndEndOnTheBottomColour) {
  struct Case {
    PaintRect area;
    uint32_t top, bottom;
    int bandHeight;
    size_t count;
  };
  const Case cases[] = {
      {{0, 0, 9, 9}, 0x0000C8, 0x000064, 1, 10},          // short: one row per band
      {{0, 0, 1279, 1023}, 0x804020, 0x000000, 3, 342},   // 1024 / 224 = 4, at most 3
      {{0, 0, 1279, 699}, 0x000000, 0xFFFFFF, 3, 234},    // rising channels, a last band of one row
      {{5, 10, 50, 457}, 0x123456, 0xFEDCBA, 2, 224},     // 448 rows from row 10
      {{0, 0, 0, 0}, 0xFFFFFF, 0x000000, 1, 1},           // one row takes the bottom colour
      {{0, 0, 9, 299}, 0x0A0B0C, 0x0A0B0C, 1, 300},       // equal colours: no step
  };
  // The expected counts are rows divided by band height, rounded up. With 1024 rows and a height
  // of 3 that is 341 full bands and one of a single row, 342 in all.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rows " << c.area.top << "-" << c.area.bottom << " from " << std::hex << c.top
                                    << " to " << c.bottom);
    const auto bands = gradientBands(c.area, c.top, c.bottom);
    ASSERT_EQ(bands.size(), c.count);
    EXPECT_EQ(bands.front().top, c.area.top);
    EXPECT_EQ(bands.back().bottom, c.area.bottom);
    EXPECT_EQ(bands.back().colour, c.bottom);
    // Starting from the top colour makes the first band subject to the step check as well.
    uint32_t previous = c.top;
    for (size_t i = 0; i < bands.size(); ++i) {
      if (i > 0) {
        // Inclusive rows mean that neighbours differ by one: no row is painted twice and none is
        // skipped.
        EXPECT_EQ(bands[i].top, bands[i - 1].bottom + 1);
      }
      // The last band is left out because it may be shorter, like row 1023 in the 1024 row case.
      if (i + 1 < bands.size()) {
        EXPECT_EQ(bands[i].bottom - bands[i].top + 1, c.bandHeight);
      }
      // Each channel moves towards the bottom colour by even steps (they
      // differ by at most one between bands).
      for (auto part : {red, green, blue}) {
        const int difference = part(c.top) - part(c.bottom);
        const int step = part(previous) - part(bands[i].colour);
        // Integer division drops the remainder, hence the tolerance of one. From 0 to 0xFF over
        // 234 bands the even step is -255 / 234 = -1, and some bands must take -2 to arrive.
        const int even = difference / static_cast<int>(c.count);
        EXPECT_LE(std::abs(step - even), 1) << "band " << i;
        // The tolerance alone would accept a step backwards wherever the even step is 0, so the
        // direction is checked separately.
        EXPECT_TRUE(difference == 0 ? step == 0 : (difference > 0 ? step >= 0 : step <= 0)) << "band " << i;
      }
      previous = bands[i].colour;
    }
  }
  // A bottom one above the top is an area without rows. It stays out of the table because front()
  // and back() need at least one band.
  EXPECT_TRUE(gradientBands({0, 0, 9, -1}, 0, 0xFFFFFF).empty());
}

// The size is a percentage of the client area, and the mode decides how the picture fills that
// target. In the fit cases the limiting axis keeps the target's edges and the other is centred:
// 600 x 100 in 500 x 400 becomes 500 x 83, with its top at (199 + 598 - 83) / 2 = 357. Whole
// multiples are centred on both axes, so a 500 wide result starts at (249 + 748 - 500) / 2 = 248,
// one pixel left of the target.
TEST(BackgroundLayout, PicturePlacement) {
  const PaintRect client{0, 0, 999, 799};  // 1000 x 800
  struct Case {
    const char* what;
    PaintRect client;
    int width, height, size, mode;
    PaintRect target;
  };
  const Case cases[] = {
      // Target 500 x 400 centred at (249, 199); five times the picture fits.
      {"whole multiple", client, 100, 50, 50, 2, {248, 273, 747, 522}},
      {"whole multiple at natural size", client, 300, 300, 50, 2, {348, 248, 647, 547}},
      {"whole multiple too small: fitted", client, 600, 100, 50, 2, {249, 357, 748, 439}},
      {"stretch", client, 100, 50, 50, 0, {249, 199, 748, 598}},
      {"unknown mode stretches", client, 100, 50, 50, 9, {249, 199, 748, 598}},
      {"fit, wide picture", client, 100, 50, 50, 1, {249, 273, 748, 522}},
      {"fit, tall picture", client, 50, 100, 50, 1, {398, 199, 597, 598}},
      {"full size", client, 100, 50, 100, 0, {0, 0, 999, 799}},
      // 500.5 x 400.5 round away from zero to 501 x 401.
      {"halves round up", {0, 0, 1000, 800}, 10, 10, 50, 0, {249, 199, 749, 599}},
      {"offset client", {10, 20, 109, 119}, 10, 10, 50, 0, {34, 44, 83, 93}},
  };
  for (const Case& c : cases) {
    const auto placement = placePicture(c.client, c.width, c.height, c.size, c.mode);
    ASSERT_TRUE(placement) << c.what;
    EXPECT_FALSE(placement->tiled) << c.what;
    EXPECT_EQ(placement->target, c.target) << c.what << ": got " << placement->target.left << ","
                                           << placement->target.top << "-" << placement->target.right << ","
                                           << placement->target.bottom;
  }
}

// Tile counts are the client size divided by the picture size, rounded up: 1000 / 300 gives 4
// columns and 800 / 300 gives 3 rows. A size of 1 or 50 percent yields the same tiles, so the
// percentage does not scale them.
TEST(BackgroundLayout, TilesCoverTheClientAreaWhateverThePictureSize) {
  struct Case {
    int width, height, size, columns, rows;
  };
  for (const Case& c : {Case{100, 50, 50, 10, 16}, Case{100, 50, 1, 10, 16}, Case{300, 300, 100, 4, 3},
                        Case{2000, 2000, 10, 1, 1}}) {
    const auto placement = placePicture({0, 0, 999, 799}, c.width, c.height, c.size, 3);
    ASSERT_TRUE(placement);
    EXPECT_TRUE(placement->tiled);
    EXPECT_EQ(placement->columns, c.columns) << c.width << "x" << c.height;
    EXPECT_EQ(placement->rows, c.rows) << c.width << "x" << c.height;
  }
}

// A size of 0 suppresses the picture even in mode 3, where other sizes make no difference to the
// tiles.
TEST(BackgroundLayout, NoPictureWithoutWidthOrSize) {
  EXPECT_FALSE(placePicture({0, 0, 999, 799}, 100, 50, 0, 2));
  EXPECT_FALSE(placePicture({0, 0, 999, 799}, 100, 50, 0, 3));
  EXPECT_FALSE(placePicture({0, 0, 999, 799}, 0, 50, 50, 2));
  EXPECT_FALSE(placePicture({0, 0, 999, 799}, 100, 0, 50, 2));
}

// The results follow (left + right - width) / 2, truncated towards zero: (0 + 9 - 4) / 2 = 2, and
// for a width of 20 it is -11 / 2 = -5. Rounding down would give -6 and shift oversized pictures
// by a pixel.
TEST(BackgroundLayout, CentringUsesIntegerHalves) {
  EXPECT_EQ(centreIn({0, 0, 9, 9}, 4, 3), (PaintRect{2, 3, 5, 5}));
  EXPECT_EQ(centreIn({0, 0, 9, 9}, 20, 10), (PaintRect{-5, 0, 14, 9}));
}

TEST(BackgroundLayout, PictureInfo) {
  using testsupport::palettePicture;
  const String picture = palettePicture(3, 2, 8, {0, 0xFFFFFF}, {0, 1, 0, 1, 0, 1});
  auto info = readPictureInfo(picture);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->width, 3);
  EXPECT_EQ(info->height, 2);
  EXPECT_FALSE(info->topDown);
  EXPECT_EQ(info->colourCount, 2);
  // The pixel rows start after a 40 byte header and two colour entries of 4 bytes each.
  EXPECT_EQ(info->bitsOffset, 48u);
  // Rows are padded to a multiple of 4 bytes, so three 8-bit pixels take 4.
  EXPECT_EQ(info->rowBytes, 4u);

  info = readPictureInfo(palettePicture(3, 2, 4, {0, 0xFFFFFF}, {0, 1, 0, 1, 0, 1}, true));
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->topDown);
  // A bitmap marks top-down rows with a negative height, and the reader reports the positive value
  // plus the flag.
  EXPECT_EQ(info->height, 2);

  // A colour table of 0 entries means all of them for 8 bits.
  String full = palettePicture(1, 1, 8, std::vector<uint32_t>(256, 0), {0});
  // Offset 32 holds the number of colours used. Only the count is cleared; the 256 entries stay in
  // the data.
  std::memset(full.data() + 32, 0, 4);
  info = readPictureInfo(full);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->colourCount, 256);

  // Damaged pictures are not drawn.
  EXPECT_FALSE(readPictureInfo(""));
  EXPECT_FALSE(readPictureInfo(picture.substr(0, picture.size() - 1)));  // rows cut short
  String bad = picture;
  bad[14] = 7;  // 7 bits per pixel
  EXPECT_FALSE(readPictureInfo(bad));
  bad = picture;
  std::memset(bad.data() + 4, 0, 4);  // no width
  EXPECT_FALSE(readPictureInfo(bad));
  bad = picture;
  bad[0] = 100;  // a header longer than the picture
  EXPECT_FALSE(readPictureInfo(bad));
  bad = picture;
  bad[16] = 4;  // JPEG rows
  EXPECT_FALSE(readPictureInfo(bad));
}

// The mask has one bit per pixel, leftmost pixel in the highest bit, set where the pixel has the
// transparent index. For index 1 the top row 1, 0, 1 gives 101 and so 0xA0, and the bottom row 2,
// 1, 1 gives 011 and so 0x60. Bottom-up pictures store the bottom row first, which swaps the two.
TEST(BackgroundLayout, TransparencyMaskMarksTheTransparentIndex) {
  using testsupport::palettePicture;
  const std::vector<uint8_t> pixels = {1, 0, 1, 2, 1, 1};  // top row, then bottom row
  struct Case {
    int bits;
    bool topDown;
  };
  for (const Case& c : {Case{8, false}, Case{4, false}, Case{4, true}, Case{8, true}}) {
    const String picture = palettePicture(3, 2, c.bits, {0, 0xFF, 0xFF00}, pixels, c.topDown);
    const auto info = readPictureInfo(picture);
    ASSERT_TRUE(info);
    const auto mask = transparencyMask(picture, *info, 1);
    ASSERT_TRUE(mask) << c.bits;
    ASSERT_EQ(mask->size(), 8u);  // two rows of four bytes
    // The mask keeps the picture's row order.
    const uint8_t top = 0xA0, bottom = 0x60;
    EXPECT_EQ(uint8_t((*mask)[0]), c.topDown ? top : bottom) << c.bits;
    EXPECT_EQ(uint8_t((*mask)[4]), c.topDown ? bottom : top) << c.bits;
  }
  // One bit per pixel, wider than a byte.
  const std::vector<uint8_t> bits = {1, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  const String mono = palettePicture(10, 1, 1, {0, 0xFFFFFF}, bits);
  const auto mask = transparencyMask(mono, *readPictureInfo(mono), 0);
  ASSERT_TRUE(mask);
  // Index 0 is transparent here: the first byte covers 1 and seven zeros, giving 01111111, and the
  // second covers 0 and 1, giving 10 followed by padding.
  EXPECT_EQ(uint8_t((*mask)[0]), 0x7F);
  EXPECT_EQ(uint8_t((*mask)[1]), 0x80);

  const String picture = palettePicture(3, 2, 8, {0, 0xFF, 0xFF00}, pixels);
  // An index that no 8-bit pixel can hold gives no mask at all, not an empty one.
  EXPECT_FALSE(transparencyMask(picture, *readPictureInfo(picture), -1));
  EXPECT_FALSE(transparencyMask(picture, *readPictureInfo(picture), 256));
}

TEST(BackgroundLayout, FontListParsingAndFaceChoice) {
  EXPECT_EQ(fontFaceNames(" Cambria Bold Italic ,\tTimes New Roman,, "),
            (std::vector<String>{"Cambria Bold Italic", "Times New Roman"}));
  EXPECT_TRUE(fontFaceNames("").empty());
  EXPECT_TRUE(fontFaceNames(" , ").empty());
  EXPECT_EQ(fontFaceNames("One"), (std::vector<String>{"One"}));

  EXPECT_EQ(faceLookupName("DejaVu Sans"), "dejavu sans");
  // Windows face names hold at most 31 characters and a terminator, so longer names are cut before
  // they are compared.
  EXPECT_EQ(faceLookupName(String(40, 'X')), String(31, 'x'));

  std::vector<String> asked;
  auto installed = [&](const String& face) {
    asked.push_back(face);
    return face == "DejaVu Sans";
  };
  EXPECT_EQ(chooseFace("Missing Face, DejaVu Sans, Other", installed), "DejaVu Sans");
  // Names are tried in list order and the search ends at the first hit, so "Other" is never asked
  // for.
  EXPECT_EQ(asked, (std::vector<String>{"Missing Face", "DejaVu Sans"}));
  EXPECT_EQ(chooseFace("Missing Face, Another", installed), "Arial");
  EXPECT_EQ(chooseFace("", installed), "Arial");
}

// A final line end adds no empty line, while two line feeds in a row keep the empty line between
// them. The extra carriage return in "One\r\r\nTwo" is dropped with the line end.
TEST(BackgroundLayout, TextLinesDropTheirLineEnds) {
  struct Case {
    const char* text;
    std::vector<String> lines;
  };
  const Case cases[] = {
      {"Title", {"Title"}},
      {"One\r\nTwo", {"One", "Two"}},
      {"One\r\nTwo\r\n", {"One", "Two"}},
      {"One\n\nTwo", {"One", "", "Two"}},
      {"One\r\r\nTwo", {"One", "Two"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(textLines(c.text), c.lines) << c.text;
}

TEST(BackgroundLayout, FittingShrinksOnePointAtATime) {
  std::vector<double> measured;
  auto tenPerPoint = [&](double points) {
    measured.push_back(points);
    return static_cast<int>(points * 10);
  };
  // 10 x p + 5 + 1 must stay below 200: 19 points.
  EXPECT_EQ(fitPoints(26, 5, 1, 200, tenPerPoint), 19);
  EXPECT_EQ(measured, (std::vector<double>{26, 25, 24, 23, 22, 21, 20, 19}));
  // Exactly reaching the edge does not fit.
  measured.clear();
  EXPECT_EQ(fitPoints(26, 0, 0, 250, tenPerPoint), 24);
  // Never fitting: stops at 6 points, which is not measured.
  measured.clear();
  EXPECT_EQ(fitPoints(10, 0, 0, 10, tenPerPoint), 6);
  EXPECT_EQ(measured, (std::vector<double>{10, 9, 8, 7}));
  // Fractional sizes step by whole points; 6 or less is never measured.
  measured.clear();
  EXPECT_DOUBLE_EQ(fitPoints(7.5, 0, 0, 10, tenPerPoint), 5.5);
  EXPECT_EQ(measured, (std::vector<double>{7.5, 6.5}));
  measured.clear();
  // A size already at or below 6 comes back unchanged, even though 52 would not fit into 1.
  EXPECT_DOUBLE_EQ(fitPoints(5.2, 0, 0, 1, tenPerPoint), 5.2);
  EXPECT_TRUE(measured.empty());

  // Points become pixels by points x dpi / 72 with the fraction dropped: 26 x 96 / 72 = 34.67
  // gives 34.
  EXPECT_EQ(fontPixelHeight(26, 96), 34);
  EXPECT_EQ(fontPixelHeight(26, 120), 43);
  EXPECT_EQ(fontPixelHeight(16 * 0.5, 96), 10);
}

TEST(BackgroundLayout, TextPlacementPerPosition) {
  EXPECT_EQ(textMargins(1000, 800).horizontal, 5);
  EXPECT_EQ(textMargins(1000, 800).vertical, 2);
  // The numbers match one pixel of margin per 200 of width, so a narrow window has none.
  EXPECT_EQ(textMargins(199, 399).horizontal, 0);

  const TextMargins margins{5, 2};
  // Available width 1000 - 2 x (5 + 2) = 986.
  struct Case {
    int position;
    std::vector<int> x;
    int y;
  };
  const Case cases[] = {
      {1, {5, 5}, 2},          {2, {448, 473}, 2},      {3, {891, 941}, 2},
      {4, {5, 5}, 736},        {5, {448, 473}, 736},    {6, {891, 941}, 736},
      {7, {5, 5}, 2},
  };
  for (const Case& c : cases) {
    // A centred line starts at 5 + (986 - 100) / 2 = 448 and a right-aligned one at 5 + 986 - 100
    // = 891. At the bottom, y is 800 - 60 - 2 - 2 = 736. Position 7 lands at the top left like
    // position 1.
    const TextPlacement placement = placeText({100, 50}, 60, c.position, 2, margins, 1000, 800);
    EXPECT_EQ(placement.x, c.x) << "position " << c.position;
    EXPECT_EQ(placement.y, c.y) << "position " << c.position;
  }
  // A line wider than the room starts left of the margin when centred.
  EXPECT_EQ(placeText({1001}, 10, 5, 2, margins, 1000, 800).x, std::vector<int>{-3});
}

}  // namespace
}  // namespace palisade
