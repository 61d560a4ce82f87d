// Device-independent pictures made in the tests: a BITMAPINFOHEADER, its
// colour table and the rows, without a file header.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "lib/text.h"

namespace testsupport {

// A picture of `bits` (1, 4 or 8) bits per pixel whose pixel at (x, y), y
// counted from the top, has palette index indices[y * width + x]. `palette`
// holds COLORREF values. Rows are stored bottom-up unless `topDown`.
inline palisade::String palettePicture(int width, int height, int bits, const std::vector<uint32_t>& palette,
                                       const std::vector<uint8_t>& indices, bool topDown = false) {
  const size_t rowBytes = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
  palisade::String picture(40 + palette.size() * 4 + rowBytes * height, '\0');
  auto put32 = [&](size_t at, uint32_t value) { std::memcpy(picture.data() + at, &value, 4); };
  auto put16 = [&](size_t at, uint16_t value) { std::memcpy(picture.data() + at, &value, 2); };
  put32(0, 40);
  put32(4, static_cast<uint32_t>(width));
  put32(8, static_cast<uint32_t>(topDown ? -height : height));
  put16(12, 1);
  put16(14, static_cast<uint16_t>(bits));
  put32(32, static_cast<uint32_t>(palette.size()));
  for (size_t i = 0; i < palette.size(); ++i) {
    const uint32_t c = palette[i];  // COLORREF 0x00BBGGRR -> RGBQUAD blue, green, red
    picture[40 + i * 4] = static_cast<char>((c >> 16) & 0xFF);
    picture[40 + i * 4 + 1] = static_cast<char>((c >> 8) & 0xFF);
    picture[40 + i * 4 + 2] = static_cast<char>(c & 0xFF);
  }
  const size_t bitsOffset = 40 + palette.size() * 4;
  for (int y = 0; y < height; ++y) {
    const int storedRow = topDown ? y : height - 1 - y;
    auto* row = reinterpret_cast<uint8_t*>(picture.data() + bitsOffset + storedRow * rowBytes);
    for (int x = 0; x < width; ++x) {
      const size_t bit = static_cast<size_t>(x) * bits;
      row[bit / 8] |= static_cast<uint8_t>(indices[y * width + x] << (8 - bits - bit % 8));
    }
  }
  return picture;
}

// A picture of `width` x `height` pixels whose rows are the run-length codes
// `codes` (RLE8 for 8 bits per pixel, RLE4 for 4), stored bottom-up as such
// pictures are.
inline palisade::String runLengthPicture(int width, int height, int bits, const std::vector<uint32_t>& palette,
                                         const std::vector<uint8_t>& codes) {
  palisade::String picture = palettePicture(width, 1, bits, palette, std::vector<uint8_t>(width, 0));
  picture.resize(40 + palette.size() * 4);
  auto put32 = [&](size_t at, uint32_t value) { std::memcpy(picture.data() + at, &value, 4); };
  put32(8, static_cast<uint32_t>(height));
  put32(16, bits == 8 ? 1u : 2u);
  put32(20, static_cast<uint32_t>(codes.size()));
  picture.append(reinterpret_cast<const char*>(codes.data()), codes.size());
  return picture;
}

}  // namespace testsupport
