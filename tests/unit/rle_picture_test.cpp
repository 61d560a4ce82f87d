// Run-length encoded pictures written out pixel by pixel: every kind of
// code, and codes that run past a row, past the picture or past their bytes.
#include "ui/rle_picture.h"

#include <gtest/gtest.h>

#include <cstring>

#include "unit/picture_fixture.h"

namespace palisade {
namespace {

using testsupport::runLengthPicture;

// No case below paints index 9, so an S in an expected picture can only be a pixel that no code
// reached. A fill of 0 would look the same as the 0 painted by the 0x30 run.
constexpr uint8_t S = 9;  // the index of skipped pixels

// The pixels of an expanded picture, top row first, as palette indices.
std::vector<uint8_t> pixelsOf(const String& expanded, int width, int height) {
  std::vector<uint8_t> pixels;
  // Rows are padded to a multiple of four bytes: a width of 5 gives (5 + 3) / 4 * 4 = 8.
  const size_t rowBytes = (static_cast<size_t>(width) + 3) / 4 * 4;
  for (int y = 0; y < height; ++y) {
    // Pixels follow a 40-byte header and 256 four-byte colours, bottom row first. For 5 x 2 the
    // bottom row starts at 1064 and the top row at 1072.
    const size_t row = 40 + 256 * 4 + static_cast<size_t>(height - 1 - y) * rowBytes;
    for (int x = 0; x < width; ++x) pixels.push_back(static_cast<uint8_t>(expanded[row + x]));
  }
  return pixels;
}

// Codes paint from the bottom row upwards, so the first codes of a case fill the second half of
// its expected pixels. In the first case 3,1 and 2,2 give 1 1 1 2 2 at the bottom, 0,0 moves up a
// row, 5,4 fills the top and 0,1 ends the picture.
TEST(RunLengthPicture, CodesPaintTheirPixels) {
  struct Case {
    const char* name;
    int bits;
    std::vector<uint8_t> codes;
    std::vector<uint8_t> pixels;  // 5 x 2, top row first
  };
  // After a 0, a count of three or more copies that many values, padded to an even number of
  // bytes; 0,2 is a jump. In "a jump right and up" 1,1 leaves the position at x = 1, the offsets
  // 2,1 move it to x = 3 one row higher, and 1,3 paints there.
  const Case cases[] = {
      {"runs and a line end", 8, {3, 1, 2, 2, 0, 0, 5, 4, 0, 1}, {4, 4, 4, 4, 4, 1, 1, 1, 2, 2}},
      {"odd values one by one, padded", 8, {0, 3, 7, 8, 6, 0, 2, 5, 0, 1}, {S, S, S, S, S, 7, 8, 6, 5, 5}},
      {"even values one by one", 8, {0, 4, 7, 8, 6, 5, 1, 3, 0, 1}, {S, S, S, S, S, 7, 8, 6, 5, 3}},
      {"a jump right and up", 8, {1, 1, 0, 2, 2, 1, 1, 3, 0, 1}, {S, S, S, 3, S, 1, S, S, S, S}},
      {"a run past the row's end is cut", 8, {7, 1, 0, 0, 1, 2}, {2, S, S, S, S, 1, 1, 1, 1, 1}},
      {"values past the row's end are cut", 8, {2, 1, 0, 4, 3, 4, 5, 6, 1, 7}, {S, S, S, S, S, 1, 1, 3, 4, 5}},
      {"the end of the picture leaves the rest", 8, {2, 1, 0, 1, 3, 2}, {S, S, S, S, S, 1, 1, S, S, S}},
      {"codes that run out", 8, {3, 1, 0}, {S, S, S, S, S, 1, 1, 1, S, S}},
      {"values that run out", 8, {0, 4, 1, 2}, {S, S, S, S, S, 1, 2, S, S, S}},
      {"a jump without its offsets", 8, {1, 1, 0, 2, 1}, {S, S, S, S, S, 1, S, S, S, S}},
      {"a jump past the picture", 8, {0, 2, 200, 200, 1, 1}, {S, S, S, S, S, S, S, S, S, S}},
      {"more lines than the picture", 8, {0, 0, 0, 0, 0, 0, 1, 1}, {S, S, S, S, S, S, S, S, S, S}},
      {"four-bit runs alternate their halves", 4, {5, 0x12, 0, 0, 2, 0x30}, {3, 0, S, S, S, 1, 2, 1, 2, 1}},
      {"four-bit values one by one", 4, {0, 3, 0x34, 0x50, 0, 0, 0, 5, 0x12, 0x34, 0x50, 0, 0, 1},
       {1, 2, 3, 4, 5, 3, 4, 5, S, S}},
      {"four-bit values, odd byte count padded", 4, {0, 6, 0x12, 0x34, 0x56, 0, 1, 7, 0, 1},
       {S, S, S, S, S, 1, 2, 3, 4, 5}},
  };
  // Three colours are enough although the codes paint indices up to 8: the expansion keeps each
  // index as it stands and does not match it against the palette.
  const std::vector<uint32_t> palette = {0x0000FF, 0x00FF00, 0xFF0000};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const String picture = runLengthPicture(5, 2, c.bits, palette, c.codes);
    const auto info = readPictureInfo(picture);
    ASSERT_TRUE(info);
    const auto expanded = expandRunLengthPicture(picture, *info, S);
    ASSERT_TRUE(expanded);
    EXPECT_EQ(pixelsOf(*expanded, 5, 2), c.pixels);
  }
}

TEST(RunLengthPicture, ExpandedIsAnUncompressedPictureWithTheSameColours) {
  const String picture = runLengthPicture(5, 3, 4, {0x0000FF, 0x00FF00, 0xFF0000}, {5, 0x12, 0, 1});
  const auto expanded = expandRunLengthPicture(picture, *readPictureInfo(picture), 0);
  ASSERT_TRUE(expanded);
  const auto info = readPictureInfo(*expanded);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->width, 5);
  EXPECT_EQ(info->height, 3);
  EXPECT_FALSE(info->topDown);
  EXPECT_EQ(info->bitsPerPixel, 8);
  EXPECT_EQ(info->compression, 0u);
  EXPECT_EQ(info->colourCount, 256);
  // 40 + 1024 + 3 rows of 8 bytes = 1088, although the source held four-bit pixels.
  EXPECT_EQ(expanded->size(), 40 + 256 * 4 + 3 * 8u);
  EXPECT_EQ(expanded->substr(40, 12), picture.substr(40, 12));
  EXPECT_EQ(expanded->substr(52, 256 * 4 - 12), String(256 * 4 - 12, '\0')) << "the other colours are black";
  // The mask of a transparent colour can be made from it.
  const auto mask = transparencyMask(*expanded, *info, 2);
  ASSERT_TRUE(mask);
  // The leftmost pixel is the highest bit, and a set bit marks the transparent index 2: 0 1 0 1 0
  // with zero padding is 0x50.
  EXPECT_EQ(uint8_t((*mask)[0]), 0x50);  // the bottom row: 1 2 1 2 1
}

TEST(RunLengthPicture, OnlyRunLengthPicturesOfASaneSize) {
  const String plain = testsupport::palettePicture(2, 2, 8, {0, 0xFFFFFF}, {0, 1, 1, 0});
  EXPECT_FALSE(expandRunLengthPicture(plain, *readPictureInfo(plain), 0));
  // A few bytes that describe a picture of 2^30 pixels.
  const String huge = runLengthPicture(1 << 15, 1 << 15, 8, {0, 0xFFFFFF}, {0, 1});
  const auto info = readPictureInfo(huge);
  // The description alone is accepted, so the size limit belongs to the expansion.
  ASSERT_TRUE(info);
  EXPECT_FALSE(expandRunLengthPicture(huge, *info, 0));
  // 2^24 pixels still expand. The only code ends the picture, so the output size comes from the
  // header and not from the amount of data.
  const String largest = runLengthPicture(1 << 12, 1 << 12, 8, {0, 0xFFFFFF}, {0, 1});
  EXPECT_TRUE(expandRunLengthPicture(largest, *readPictureInfo(largest), 0));
}

TEST(RunLengthPicture, TopDownRunLengthPicturesAreRefused) {
  // Compressed rows are stored bottom-up only; the system draws no other.
  String picture = runLengthPicture(5, 2, 8, {0, 0xFFFFFF}, {5, 1, 0, 1});
  const int32_t topDown = -2;
  // The height is the four-byte field at offset 8. A negative one means top-down rows, and -2
  // keeps the same two rows.
  std::memcpy(picture.data() + 8, &topDown, 4);
  EXPECT_FALSE(readPictureInfo(picture));
}

}  // namespace
}  // namespace palisade
