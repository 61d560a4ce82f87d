#include "ui/background_layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "lib/version_compare.h"

namespace palisade {

namespace {

// Copied with memcpy since the offset need not be aligned; the caller must make sure that the
// bytes exist.
uint32_t readU32(const String& bytes, size_t at) {
  uint32_t value;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

uint16_t readU16(const String& bytes, size_t at) {
  uint16_t value;
  std::memcpy(&value, bytes.data() + at, 2);
  return value;
}

int channel(uint32_t colour, int shift) { return static_cast<int>((colour >> shift) & 0xFF); }

// The picture proportions kept inside `target`: full width with the height
// centred, or full height with the width centred.
PaintRect fitInto(const PaintRect& target, int pictureWidth, int pictureHeight) {
  const int64_t tw = target.width(), th = target.height();
  // Cross-multiplied in 64 bits to compare proportions without division: for a 400 by 200 picture
  // in 800 by 600, 240000 > 160000, so the width is filled and the height becomes 200 * 800 / 400
  // = 400.
  if (th * pictureWidth > tw * pictureHeight) {
    const int h = static_cast<int>(pictureHeight * tw / pictureWidth);
    const PaintRect centred = centreIn(target, static_cast<int>(tw), h);
    return {target.left, centred.top, target.right, centred.bottom};
  }
  const int w = static_cast<int>(pictureWidth * th / pictureHeight);
  const PaintRect centred = centreIn(target, w, static_cast<int>(th));
  return {centred.left, target.top, centred.right, target.bottom};
}

// A share of a length in percent, rounded to the nearest pixel (halves away
// from zero).
int percentOf(int length, int percent) {
  return static_cast<int>(std::llround(static_cast<double>(length) * percent / 100.0));
}

}  // namespace

const String& shownTitle(const Appearance& look) {
  return isBlankText(look.displayTitle) ? look.languageTitle : look.displayTitle;
}

// Moves each 8-bit channel into the high byte of a 16-bit value, so 0xFF becomes 0xFF00.
VertexColour vertexColour(uint32_t colour) {
  return {static_cast<uint16_t>(channel(colour, 0) << 8), static_cast<uint16_t>(channel(colour, 8) << 8),
          static_cast<uint16_t>(channel(colour, 16) << 8)};
}

std::vector<GradientBand> gradientBands(const PaintRect& area, uint32_t topColour, uint32_t bottomColour) {
  std::vector<GradientBand> bands;
  const int height = area.height();
  if (height <= 0) return bands;
  // Bands are 1 to 3 pixels high: a height of 480 gives 480 / 224 = 2 and so 240 bands. The last
  // band is cut short when the height does not divide evenly.
  const int bandHeight = std::clamp(height / 224, 1, 3);
  const int count = (height + bandHeight - 1) / bandHeight;
  int current[3], quotient[3], remainder[3], carried[3] = {0, 0, 0};
  // From 255 to 0 in 240 bands the step is 1 with remainder 15, which adds one more unit every 16
  // bands; 240 + 15 = 255, so the last band has exactly the bottom colour.
  for (int c = 0; c < 3; ++c) {
    current[c] = channel(topColour, 8 * c);
    const int difference = current[c] - channel(bottomColour, 8 * c);
    quotient[c] = difference / count;
    remainder[c] = difference % count;
  }
  bands.reserve(static_cast<size_t>(count));
  for (int y = area.top; y <= area.bottom; y += bandHeight) {
    for (int c = 0; c < 3; ++c) {
      // The remainders add up band by band; a whole unit of them joins the step.
      carried[c] += remainder[c];
      // Division truncates towards zero, so quotient, remainder and carry share the sign of the
      // difference, and rising channels work like falling ones. The step comes before the push, so
      // even the first band may differ from the top colour.
      current[c] -= quotient[c] + carried[c] / count;
      carried[c] %= count;
    }
    const uint32_t colour = static_cast<uint32_t>(current[0]) | static_cast<uint32_t>(current[1]) << 8 |
                            static_cast<uint32_t>(current[2]) << 16;
    bands.push_back({y, std::min(y + bandHeight - 1, area.bottom), colour});
  }
  return bands;
}

std::optional<PictureInfo> readPictureInfo(const String& picture) {
  constexpr size_t kHeaderSize = 40;
  constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3;
  constexpr int kMaxSide = 1 << 15;
  if (picture.size() < kHeaderSize) return std::nullopt;
  const uint32_t headerSize = readU32(picture, 0);
  if (headerSize < kHeaderSize || headerSize > picture.size()) return std::nullopt;
  PictureInfo info;
  info.width = static_cast<int32_t>(readU32(picture, 4));
  const int32_t height = static_cast<int32_t>(readU32(picture, 8));
  info.bitsPerPixel = readU16(picture, 14);
  info.compression = readU32(picture, 16);
  const uint32_t coloursUsed = readU32(picture, 32);
  if (info.width <= 0 || info.width > kMaxSide || height == 0 || height < -kMaxSide || height > kMaxSide)
    return std::nullopt;
  info.topDown = height < 0;
  info.height = info.topDown ? -height : height;
  switch (info.bitsPerPixel) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return std::nullopt;
  }
  const bool rle = info.compression == kRle8 || info.compression == kRle4;
  // Compressed rows are stored bottom-up only.
  if (rle && info.topDown) return std::nullopt;
  if (info.compression == kRle8 && info.bitsPerPixel != 8) return std::nullopt;
  if (info.compression == kRle4 && info.bitsPerPixel != 4) return std::nullopt;
  if (info.compression == kBitFields && info.bitsPerPixel != 16 && info.bitsPerPixel != 32) return std::nullopt;
  if (info.compression != kRgb && !rle && info.compression != kBitFields) return std::nullopt;
  if (coloursUsed > 256) return std::nullopt;
  info.colourCount = coloursUsed != 0 ? static_cast<int>(coloursUsed)
                     : info.bitsPerPixel <= 8 ? 1 << info.bitsPerPixel
                                              : 0;
  info.paletteOffset = headerSize;
  // The three colour masks follow a plain header directly.
  const size_t masks = info.compression == kBitFields && headerSize == kHeaderSize ? 12 : 0;
  info.bitsOffset = headerSize + masks + static_cast<size_t>(info.colourCount) * 4;
  info.rowBytes = (static_cast<size_t>(info.width) * info.bitsPerPixel + 31) / 32 * 4;
  if (info.bitsOffset > picture.size()) return std::nullopt;
  const size_t rowsSize = rle ? 1 : info.rowBytes * static_cast<size_t>(info.height);
  if (rowsSize > picture.size() - info.bitsOffset) return std::nullopt;
  return info;
}

PaintRect centreIn(const PaintRect& area, int w, int h) {
  PaintRect r;
  r.left = (area.left + area.right - w) / 2;
  r.top = (area.top + area.bottom - h) / 2;
  r.right = r.left + w - 1;
  r.bottom = r.top + h - 1;
  return r;
}

std::optional<PicturePlacement> placePicture(const PaintRect& client, int pictureWidth, int pictureHeight,
                                             int pictureSize, int stretchMode) {
  if (pictureWidth <= 0 || pictureHeight <= 0 || pictureSize <= 0) return std::nullopt;
  PicturePlacement placement;
  if (stretchMode == 3) {
    placement.tiled = true;
    // Rounded up so that the tiles cover the client area: 800 pixels with tiles of 300 take 3
    // columns. The percentage in `pictureSize` has no effect on tiles.
    placement.columns = (client.width() + pictureWidth - 1) / pictureWidth;
    placement.rows = (client.height() + pictureHeight - 1) / pictureHeight;
    return placement;
  }
  const PaintRect target =
      centreIn(client, percentOf(client.width(), pictureSize), percentOf(client.height(), pictureSize));
  switch (stretchMode) {
    case 1:
      placement.target = fitInto(target, pictureWidth, pictureHeight);
      break;
    case 2: {
      // Enlarges by whole numbers only: 300 by 200 in 800 by 600 gives min(2, 3) = 2, so 600 by
      // 400. A picture larger than the target gives 0 and is shrunk in proportion instead.
      const int times = std::min(target.width() / pictureWidth, target.height() / pictureHeight);
      if (times <= 0)
        placement.target = fitInto(target, pictureWidth, pictureHeight);
      else
        placement.target = centreIn(target, pictureWidth * times, pictureHeight * times);
      break;
    }
    default:
      placement.target = target;
      break;
  }
  return placement;
}

// Sets one mask bit per pixel of the transparent index, keeping the picture's row order. `info`
// must come from readPictureInfo for this same picture, since rows are read without bounds checks.
// An index the depth cannot hold, such as 200 at 4 bits, gives a mask with no bit set.
std::optional<String> transparencyMask(const String& picture, const PictureInfo& info, int transparentIndex) {
  if (transparentIndex < 0 || transparentIndex > 255 || info.bitsPerPixel > 8 || info.compression != 0)
    return std::nullopt;
  const size_t maskRow = (static_cast<size_t>(info.width) + 31) / 32 * 4;
  String mask(maskRow * static_cast<size_t>(info.height), '\0');
  const int bits = info.bitsPerPixel;
  const unsigned valueMask = (1u << bits) - 1;
  for (int row = 0; row < info.height; ++row) {
    const auto* source = reinterpret_cast<const uint8_t*>(picture.data() + info.bitsOffset + row * info.rowBytes);
    auto* target = reinterpret_cast<uint8_t*>(mask.data() + row * maskRow);
    for (int x = 0; x < info.width; ++x) {
      // Pixels are packed from the high bits of each byte.
      const size_t bit = static_cast<size_t>(x) * bits;
      // At 4 bits, x = 3 gives bit 12: byte 1, shifted by 8 - 4 - 4 = 0, its low half.
      const unsigned index = (source[bit / 8] >> (8 - bits - bit % 8)) & valueMask;
      if (index == static_cast<unsigned>(transparentIndex)) target[x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
    }
  }
  return mask;
}

std::vector<String> fontFaceNames(const String& list) {
  std::vector<String> names;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    if (end == String::npos) end = list.size();
    const size_t first = list.find_first_not_of(" \t", start);
    if (first != String::npos && first < end) {
      const size_t last = list.find_last_not_of(" \t", end - 1);
      names.push_back(list.substr(first, last - first + 1));
    }
    start = end + 1;
  }
  return names;
}

String faceLookupName(const String& face) {
  // Windows holds at most 31 characters of a face name in LOGFONT, besides the terminator.
  String name;
  for (char c : face.substr(0, 31)) name.push_back(toLowerAscii(c));
  return name;
}

String chooseFace(const String& list, FunctionRef<bool(const String& face)> installed) {
  for (const String& face : fontFaceNames(list))
    if (installed(face)) return face;
  // Returned without asking `installed`, so the caller gets a name even when no listed face is
  // present.
  return "Arial";
}

std::vector<String> textLines(const String& text) {
  std::vector<String> lines;
  size_t start = 0;
  // A final line end adds no empty line: "a\n\nb\n" gives "a", "" and "b".
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    const size_t next = end == String::npos ? text.size() : end + 1;
    if (end == String::npos) end = text.size();
    size_t last = end;
    while (last > start && (text[last - 1] == '\r' || text[last - 1] == '\n')) --last;
    lines.push_back(text.substr(start, last - start));
    start = next;
  }
  return lines;
}

// Shrinks by whole points until text, margin and shadow end left of `rightEdge` or the size is 6
// or less, so 6.5 can end at 5.5. At that point the text may still be too wide.
double fitPoints(double points, int margin, int shadow, int rightEdge, FunctionRef<int(double points)> widthAt) {
  while (points > 6 && widthAt(points) + margin + shadow >= rightEdge) points -= 1;
  return points;
}

int fontPixelHeight(double points, int pixelsPerInch) { return static_cast<int>(pixelsPerInch * points / 72); }

TextMargins textMargins(int clientWidth, int clientHeight) { return {clientWidth / 200, clientHeight / 400}; }

TextPlacement placeText(const std::vector<int>& lineWidths, int textHeight, int position, int shadow,
                        const TextMargins& margins, int clientRight, int clientBottom) {
  TextPlacement placement;
  // Margin and shadow come off both sides. With a right edge of 799, margin 4 and shadow 2, 787
  // remain; a 300-pixel line is centred at 4 + (487 >> 1) = 247 and right-aligned at 4 + 487 =
  // 491.
  const int available = clientRight - 2 * (margins.horizontal + shadow);
  for (int width : lineWidths) {
    int offset = 0;
    if (position == 2 || position == 5) offset = (available - width) >> 1;
    else if (position == 3 || position == 6) offset = available - width;
    placement.x.push_back(margins.horizontal + offset);
  }
  // Positions 4 to 6 stand at the bottom, and every other value falls back to the top margin.
  placement.y = position >= 4 && position <= 6 ? clientBottom - textHeight - margins.vertical - shadow
                                               : margins.vertical;
  return placement;
}

}  // namespace palisade
