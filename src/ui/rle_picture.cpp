/*
 * Turns a run-length coded bitmap of 4 or 8 bits per pixel into an uncompressed one with 8 bits
 * per pixel and 256 palette entries. expandRunLengthPicture checks the sizes, writes the new
 * header and palette and fills all rows with one index. paintCodes then reads the codes and drives
 * a RunPainter, which holds the current position and drops what falls outside the picture. Pixels
 * that no code paints keep the fill index, so codes that break off early still give a complete
 * picture.
 */
#include "ui/rle_picture.h"

#include <algorithm>
#include <cstring>

namespace palisade {

namespace {

constexpr uint32_t kRle8 = 1, kRle4 = 2;
constexpr size_t kHeaderSize = 40;
constexpr int kColours = 256;

void put32(String& bytes, size_t at, uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); }
void put16(String& bytes, size_t at, uint16_t value) { std::memcpy(bytes.data() + at, &value, 2); }

// Paints the codes into rows of one byte per pixel (row 0 the bottom row).
class RunPainter {
 public:
  RunPainter(uint8_t* rows, size_t rowBytes, int width, int height)
      : rows_(rows), rowBytes_(rowBytes), width_(width), height_(height) {}

  // A run that is too long is cut at the right edge and does not wrap: the column stays at the
  // width until a line end resets it.
  void pixel(uint8_t index) {
    if (y_ < height_ && x_ < width_) rows_[static_cast<size_t>(y_) * rowBytes_ + static_cast<size_t>(x_)] = index;
    if (x_ < width_) ++x_;
  }
  void lineEnd() {
    x_ = 0;
    if (y_ < height_) ++y_;
  }
  void jump(int dx, int dy) {
    // Stopping at the width and height keeps the position at most one past the last pixel, which
    // pixel() and done() rely on.
    x_ = std::min(x_ + dx, width_);
    y_ = std::min(y_ + dy, height_);
  }
  bool done() const { return y_ >= height_; }

 private:
  // Not owned: it points into the string being built, which must not be resized while painting.
  uint8_t* rows_;
  size_t rowBytes_;
  int width_, height_;
  int x_ = 0, y_ = 0;
};

// The codes: a count and a value paint a run; a zero is followed by 0 (line
// end), 1 (end of the picture), 2 and two offsets (a jump right and up), or
// a count of values given one by one, padded to an even number of bytes.
void paintCodes(const uint8_t* codes, size_t size, bool fourBits, RunPainter& painter) {
  size_t at = 0;
  auto valueOf = [&](uint8_t byte, size_t i) -> uint8_t {
    if (!fourBits) return byte;
    // Two pixels share a byte, the high half first. A run of 5 with the byte 0x3A paints 3, 10, 3,
    // 10, 3.
    return i % 2 == 0 ? static_cast<uint8_t>(byte >> 4) : static_cast<uint8_t>(byte & 0x0F);
  };
  while (at + 2 <= size && !painter.done()) {
    const uint8_t count = codes[at], value = codes[at + 1];
    at += 2;
    if (count > 0) {
      for (size_t i = 0; i < count; ++i) painter.pixel(valueOf(value, i));
      continue;
    }
    switch (value) {
      case 0: painter.lineEnd(); break;
      case 1: return;
      case 2:
        if (at + 2 > size) return;
        painter.jump(codes[at], codes[at + 1]);
        at += 2;
        break;
      default: {
        const size_t bytes = fourBits ? (value + 1u) / 2 : value;
        for (size_t i = 0; i < value; ++i) {
          const size_t byte = fourBits ? i / 2 : i;
          if (at + byte >= size) return;
          painter.pixel(valueOf(codes[at + byte], i));
        }
        at += bytes + bytes % 2;
        break;
      }
    }
  }
}

}  // namespace

bool isRunLengthPicture(const PictureInfo& info) {
  return info.compression == kRle8 || info.compression == kRle4;
}

std::optional<String> expandRunLengthPicture(const String& picture, const PictureInfo& info, uint8_t skippedIndex) {
  if (!isRunLengthPicture(info) || info.width <= 0 || info.height <= 0) return std::nullopt;
  // Multiplied in 64 bits so that large sizes cannot overflow, and checked before any memory is
  // reserved.
  if (static_cast<int64_t>(info.width) * info.height > kMaxExpandedPixels) return std::nullopt;
  if (info.bitsOffset > picture.size() || info.paletteOffset + 4u * info.colourCount > picture.size())
    return std::nullopt;
  // Bitmap rows are padded to a multiple of 4 bytes: a width of 5 takes 8 bytes.
  const size_t rowBytes = (static_cast<size_t>(info.width) + 3) / 4 * 4;
  const size_t bitsOffset = kHeaderSize + 4 * kColours;
  String expanded(bitsOffset + rowBytes * static_cast<size_t>(info.height), '\0');
  std::memcpy(expanded.data(), picture.data(), kHeaderSize);
  put32(expanded, 0, kHeaderSize);
  put32(expanded, 8, static_cast<uint32_t>(info.height));  // bottom-up
  put16(expanded, 14, 8);
  put32(expanded, 16, 0);                                  // uncompressed
  put32(expanded, 20, 0);                                  // the size follows from the rows
  put32(expanded, 32, kColours);
  put32(expanded, 36, 0);
  // With fewer than 256 colours the remaining palette entries stay zero, which is black.
  const int colours = std::min(info.colourCount, kColours);
  std::memcpy(expanded.data() + kHeaderSize, picture.data() + info.paletteOffset, 4u * static_cast<size_t>(colours));
  auto* rows = reinterpret_cast<uint8_t*>(expanded.data() + bitsOffset);
  std::memset(rows, skippedIndex, rowBytes * static_cast<size_t>(info.height));
  RunPainter painter(rows, rowBytes, info.width, info.height);
  paintCodes(reinterpret_cast<const uint8_t*>(picture.data()) + info.bitsOffset, picture.size() - info.bitsOffset,
             info.compression == kRle4, painter);
  return expanded;
}

}  // namespace palisade
