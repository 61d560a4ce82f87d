#include <gtest/gtest.h>

#include <vector>

#include "ui/picture_resample.h"

namespace palisade {
namespace {

// One pixel with the same value in blue, green and red and its own alpha.
uint32_t grey(uint32_t value, uint32_t alpha) { return alpha << 24 | value << 16 | value << 8 | value; }

TEST(PictureResample, TwoByTwoToOneAveragesEveryChannelAndAlpha) {
  // Channels differ so that a mix-up of bytes shows.
  std::vector<uint32_t> source = {0x10203040, 0x30405060, 0x50607080, 0x708090A0};
  EXPECT_EQ(resampleByAreaAverage(source, 2, 2, 1, 1), std::vector<uint32_t>{0x40506070});
  // Rounding to the nearest value: (0 + 0 + 0 + 3) / 4 = 0.75 -> 1.
  EXPECT_EQ(resampleByAreaAverage({0, 0, 0, grey(3, 3)}, 2, 2, 1, 1), std::vector<uint32_t>{grey(1, 1)});
}

TEST(PictureResample, ThreeByThreeToTwoWeighsThePartlyCoveredPixels) {
  // Each target pixel covers 1.5 x 1.5 source pixels: its corner source pixel
  // fully, the middle row and column half, the centre a quarter.
  std::vector<uint32_t> source = {
      grey(0, 255),   grey(90, 255),  grey(180, 0),
      grey(90, 255),  grey(180, 255), grey(200, 0),
      grey(180, 255), grey(200, 255), grey(250, 0),
  };
  std::vector<uint32_t> target = resampleByAreaAverage(source, 3, 3, 2, 2);
  ASSERT_EQ(target.size(), 4u);
  // Top left: (0*1 + 90*.5 + 90*.5 + 180*.25) / 2.25 = 60, alpha 255.
  EXPECT_EQ(target[0], grey(60, 255));
  // Top right: (180*1 + 90*.5 + 200*.5 + 180*.25) / 2.25 = 164.44 -> 164;
  // alpha (0*1.5 + 255*.75) / 2.25 = 85.
  EXPECT_EQ(target[1], grey(164, 85));
  // Bottom left: (180*1 + 90*.5 + 200*.5 + 180*.25) / 2.25 -> 164, alpha 255.
  EXPECT_EQ(target[2], grey(164, 255));
  // Bottom right: (250*1 + 200*.5 + 200*.5 + 180*.25) / 2.25 = 220;
  // alpha (255*.75) / 2.25 = 85.
  EXPECT_EQ(target[3], grey(220, 85));
}

TEST(PictureResample, SameSizeKeepsThePixelsAndBadSizesGiveNothing) {
  std::vector<uint32_t> source = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(resampleByAreaAverage(source, 3, 2, 3, 2), source);
  EXPECT_TRUE(resampleByAreaAverage(source, 3, 2, 0, 2).empty());
  EXPECT_TRUE(resampleByAreaAverage(source, 3, 3, 2, 2).empty());  // source too short
}

TEST(PictureResample, EnlargingRepeatsEachPixel) {
  std::vector<uint32_t> source = {grey(10, 20), grey(200, 100)};
  EXPECT_EQ(resampleByAreaAverage(source, 2, 1, 4, 1),
            (std::vector<uint32_t>{grey(10, 20), grey(10, 20), grey(200, 100), grey(200, 100)}));
}

}  // namespace
}  // namespace palisade
