#include "ui/packed_picture.h"

#include <cstring>

#include "lib/text.h"
#include "payload/words.h"
#include "payload/zstd_codec.h"

namespace palisade {

namespace {

int32_t int32At(std::string_view bytes, size_t at) {
  return static_cast<int32_t>(load32(reinterpret_cast<const uint8_t*>(bytes.data()) + at));
}
int int16At(std::string_view bytes, size_t at) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data()) + at;
  return p[0] | (p[1] << 8);
}

// The file header (14 bytes), then the information header.
constexpr size_t kFileHeader = 14;
constexpr size_t kInfoHeader = 40;
constexpr int32_t kUncompressed = 0;  // BI_RGB

}  // namespace

bool readPictureFile(std::string_view file, std::vector<uint32_t>& pixels, int& width, int& height) {
  if (file.size() < kFileHeader + kInfoHeader || file[0] != 'B' || file[1] != 'M') return false;
  const int64_t bitsAt = static_cast<uint32_t>(int32At(file, 10));
  const int64_t infoSize = static_cast<uint32_t>(int32At(file, kFileHeader));
  const int32_t w = int32At(file, kFileHeader + 4);
  const int32_t h = int32At(file, kFileHeader + 8);
  if (infoSize < static_cast<int64_t>(kInfoHeader) || int16At(file, kFileHeader + 12) != 1 ||
      int16At(file, kFileHeader + 14) != 32 || int32At(file, kFileHeader + 16) != kUncompressed)
    return false;
  if (w < 1 || w > kPackedPictureMaxSide || h == 0 || h < -kPackedPictureMaxSide || h > kPackedPictureMaxSide)
    return false;
  const int rows = h < 0 ? -h : h;
  const int64_t rowBytes = int64_t{w} * 4;
  if (bitsAt < static_cast<int64_t>(kFileHeader) + infoSize ||
      bitsAt + rowBytes * rows > static_cast<int64_t>(file.size()))
    return false;
  width = w;
  height = rows;
  pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(rows));
  for (int y = 0; y < rows; ++y) {
    const int64_t row = h > 0 ? rows - 1 - y : y;  // a positive height is bottom-up
    std::memcpy(&pixels[static_cast<size_t>(y) * static_cast<size_t>(w)],
                file.data() + bitsAt + row * rowBytes, static_cast<size_t>(rowBytes));
  }
  return true;
}

bool unpackPicture(std::string_view packed, std::vector<uint32_t>& pixels, int& width, int& height) {
  String file;
  constexpr int64_t kMaxFile = 4 * int64_t{kPackedPictureMaxSide} * kPackedPictureMaxSide + 4096;
  const int64_t length = zstdDecompressInto(packed, file, kMaxFile);
  if (length < 0) return false;
  return readPictureFile(std::string_view(file.data(), static_cast<size_t>(length)), pixels, width, height);
}

}  // namespace palisade
