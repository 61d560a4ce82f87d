// The runtime's packed pictures: a bitmap file in a zstd frame, read back as
// pixels top row first, and every bitmap the reader must not take refused.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "payload/zstd_codec.h"
#include "payload_fixture.h"
#include "ui/packed_picture.h"

namespace palisade {
namespace {

using namespace palisade::testing;

// A bitmap file of `width` x `height` (negative: top-down) 32-bit pixels,
// pixel (x, y) of the picture's top row first being x + 256 * y.
String bitmapFile(int width, int height) {
  const int rows = height < 0 ? -height : height;
  String file = "BM";
  appendWord(file, uint32_t(54 + 4 * width * rows));
  appendWord(file, 0);
  appendWord(file, 54);
  appendWord(file, 40);
  appendWord(file, uint32_t(width));
  appendWord(file, uint32_t(height));
  appendWord(file, 1 | (32 << 16));  // planes, bits per pixel
  for (int i = 0; i < 6; ++i) appendWord(file, 0);
  for (int r = 0; r < rows; ++r) {
    const int y = height > 0 ? rows - 1 - r : r;  // bottom-up unless the height is negative
    for (int x = 0; x < width; ++x) appendWord(file, uint32_t(x + 256 * y));
  }
  return file;
}

TEST(PackedPicture, ReadsBothRowOrdersTopRowFirst) {
  for (int height : {3, -3}) {
    SCOPED_TRACE(height);
    std::vector<uint32_t> pixels;
    int width = 0, rows = 0;
    ASSERT_TRUE(unpackPicture(zstdCompress(bitmapFile(2, height), 5), pixels, width, rows));
    EXPECT_EQ(width, 2);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(pixels, (std::vector<uint32_t>{0, 1, 256, 257, 512, 513}));
  }
}

TEST(PackedPicture, RefusesWhatIsNotAWhole32BitPicture) {
  struct Case {
    const char* name;
    std::function<void(String&)> change;
  } cases[] = {
      {"not BM", [](String& f) { f[1] = 'A'; }},
      {"cut inside the last row", [](String& f) { f.pop_back(); }},
      {"cut inside the header", [](String& f) { f.resize(50); }},
      {"24 bits", [](String& f) { setField(f, 28, 24, 2); }},
      {"two planes", [](String& f) { setField(f, 26, 2, 2); }},
      {"run-length encoded", [](String& f) { setField(f, 30, 1); }},
      {"width 0", [](String& f) { setField(f, 18, 0); }},
      {"width negative", [](String& f) { setField(f, 18, uint32_t(-2)); }},
      {"height 0", [](String& f) { setField(f, 22, 0); }},
      {"wider than the largest side", [](String& f) { setField(f, 18, kPackedPictureMaxSide + 1); }},
      {"height of -2^31", [](String& f) { setField(f, 22, 0x80000000u); }},
      {"pixels before the headers end", [](String& f) { setField(f, 10, 40); }},
      {"pixels beyond the file", [](String& f) { setField(f, 10, 0xFFFFFFF0u); }},
      {"header size below 40", [](String& f) { setField(f, 14, 12); }},
  };
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  ASSERT_TRUE(readPictureFile(bitmapFile(2, 3), pixels, width, height));
  for (const Case& c : cases) {
    String file = bitmapFile(2, 3);
    c.change(file);
    EXPECT_FALSE(readPictureFile(file, pixels, width, height)) << c.name;
    EXPECT_FALSE(unpackPicture(zstdCompress(file, 1), pixels, width, height)) << c.name;
  }
  EXPECT_FALSE(unpackPicture(bitmapFile(2, 3), pixels, width, height)) << "not packed";
}

// The pictures the runtime carries read as 64 x 64 pictures once packed as
// the build packs them.
TEST(PackedPicture, TheButtonPicturesReadPacked) {
  for (const char* name : {"button_go_on.bmp", "button_cancel.bmp", "button_browse.bmp"}) {
    SCOPED_TRACE(name);
    std::ifstream in(std::string(PALISADE_SOURCE_DIR) + "/src/resources/" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const String packed = zstdCompress(bytes.str(), 9);
    EXPECT_LT(packed.size(), bytes.str().size() / 5);
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(unpackPicture(packed, pixels, width, height));
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 64);
    EXPECT_EQ(pixels[0] >> 24, 0u) << "the corner shows through";
  }
}

}  // namespace
}  // namespace palisade
