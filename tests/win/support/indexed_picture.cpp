/*
 * Expands run-length encoded 8-bit bitmaps into colour indexes and checks drawings of them pixel
 * by pixel. readRle8Picture turns resource bytes into an IndexedPicture and rejects an incomplete
 * one; DrawingSurface and screenDrawing supply what was drawn as a Drawing, and compareStretched
 * brings the two together. Both sides store the top row first and hold blue in the lowest byte of
 * a colour, so they compare without conversion.
 */
#include "win/support/indexed_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

namespace testsupport {

// Red 0x12, green 0x34 and blue 0x56 give 0x123456. The caller must keep x and y inside the
// picture and ask only for pixels that hold a valid index.
uint32_t IndexedPicture::colourAt(int x, int y) const {
  const RGBQUAD& c = colours[static_cast<size_t>(pixels[static_cast<size_t>(y) * width + x])];
  return static_cast<uint32_t>(c.rgbBlue) | static_cast<uint32_t>(c.rgbGreen) << 8 |
         static_cast<uint32_t>(c.rgbRed) << 16;
}

IndexedPicture readRle8Picture(const void* bytes, size_t size, std::string& problem) {
  problem.clear();
  BITMAPINFOHEADER header{};
  if (bytes == nullptr || size < sizeof header) {
    problem = "shorter than a bitmap header";
    return {};
  }
  std::memcpy(&header, bytes, sizeof header);
  if (header.biSize != sizeof header || header.biBitCount != 8 || header.biCompression != BI_RLE8 ||
      header.biWidth <= 0 || header.biHeight <= 0) {
    problem = "not a bottom-up 8-bit run-length encoded bitmap: " + std::to_string(header.biBitCount) +
              " bits, compression " + std::to_string(header.biCompression) + ", height " +
              std::to_string(header.biHeight);
    return {};
  }
  // A biClrUsed of 0 stands for the full 256 entries; the codes then start at 40 + 256 * 4 = 1064.
  const size_t colours = header.biClrUsed != 0 ? header.biClrUsed : 256;
  const size_t offset = header.biSize + colours * sizeof(RGBQUAD);
  // The order of the tests matters: the table size is bounded before offset is relied on, and
  // offset > size is ruled out before size - offset, which would otherwise wrap to a huge number
  // and let any image size pass.
  if (colours > 256 || offset > size || header.biSizeImage > size - offset) {
    problem = "the colour table or the image size passes the end of the resource";
    return {};
  }
  IndexedPicture picture;
  picture.width = header.biWidth;
  picture.height = header.biHeight;
  picture.colours.resize(colours);
  std::memcpy(picture.colours.data(), static_cast<const BYTE*>(bytes) + header.biSize, colours * sizeof(RGBQUAD));
  // -1 marks a pixel that no code has reached; indexes from the codes are bytes, so they cannot be
  // mistaken for it.
  picture.pixels.assign(static_cast<size_t>(picture.width) * picture.height, -1);

  const BYTE* codes = static_cast<const BYTE*>(bytes) + offset;
  const size_t length = header.biSizeImage;
  size_t i = 0;
  int x = 0, y = 0;  // y counts rows from the bottom
  // Sets the pixel at the cursor and steps right. It does not wrap into the next row: only an
  // end-of-row code or a move changes y. With a height of 10, y = 0 is stored as row 9, the last
  // one.
  auto put = [&](int index) {
    if (x >= picture.width || y >= picture.height) {
      problem = "a code passes the end of row " + std::to_string(y) + " from the bottom";
      return false;
    }
    if (static_cast<size_t>(index) >= colours) {
      problem = "index " + std::to_string(index) + " outside the colour table";
      return false;
    }
    picture.pixels[static_cast<size_t>(picture.height - 1 - y) * picture.width + x++] = index;
    return true;
  };
  for (bool ended = false; !ended;) {
    if (i + 2 > length) {
      problem = "the codes end without an end-of-bitmap code";
      return {};
    }
    const BYTE count = codes[i], value = codes[i + 1];
    i += 2;
    if (count != 0) {
      for (int k = 0; k < count; ++k)
        if (!put(value)) return {};
      continue;
    }
    switch (value) {
      case 0:  // end of row
        x = 0;
        ++y;
        break;
      case 1: ended = true; break;
      case 2:  // move right and up
        if (i + 2 > length) {
          problem = "a move passes the end of the codes";
          return {};
        }
        // Both steps are unsigned, so the cursor cannot go back to what it jumps over. Skipped
        // pixels stay -1 and fail the check at the end; a position outside the picture is caught
        // by the next put.
        x += codes[i];
        y += codes[i + 1];
        i += 2;
        break;
      default:  // `value` indexes as they are, padded to an even length
        if (i + value > length) {
          problem = "a stretch of indexes passes the end of the codes";
          return {};
        }
        for (int k = 0; k < value; ++k)
          if (!put(codes[i + k])) return {};
        // Three indexes advance i by 3 + 1 = 4. The test above covers only the indexes, so a
        // missing padding byte leaves i one past length, and the test at the top of the loop then
        // reports the missing end code.
        i += value + (value & 1);
    }
  }
  if (i != length) {
    problem = std::to_string(length - i) + " bytes after the end-of-bitmap code";
    return {};
  }
  const auto unset = std::find(picture.pixels.begin(), picture.pixels.end(), -1);
  if (unset != picture.pixels.end()) {
    const size_t at = static_cast<size_t>(unset - picture.pixels.begin());
    problem = "pixel (" + std::to_string(at % picture.width) + ", " + std::to_string(at / picture.width) +
              ") is set by no code";
    return {};
  }
  return picture;
}

std::pair<const void*, DWORD> bitmapResource(HMODULE module, int number) {
  // A bitmap resource has no file header, so its bytes begin with the BITMAPINFOHEADER that
  // readRle8Picture expects. They belong to the module: the caller frees nothing and must not use
  // them after the module is unloaded.
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(number), reinterpret_cast<LPCWSTR>(RT_BITMAP));
  if (found == nullptr) return {nullptr, 0};
  HGLOBAL loaded = LoadResource(module, found);
  return {loaded != nullptr ? LockResource(loaded) : nullptr, SizeofResource(module, found)};
}

DrawingSurface::DrawingSurface(int width, int height, uint32_t ground) : width_(width), height_(height) {
  if (width <= 0 || height <= 0) return;
  BITMAPINFO info{};
  // The negative height asks for a top-down bitmap, which makes row y start at bits_ + y * width.
  // At 32 bits a pixel, rows need no padding.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  dc_ = CreateCompatibleDC(nullptr);
  bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (dc_ == nullptr || bitmap_ == nullptr || bits == nullptr) return;
  previous_ = SelectObject(dc_, bitmap_);
  bits_ = static_cast<uint32_t*>(bits);
  std::fill(bits_, bits_ + static_cast<size_t>(width) * height, ground);
}

DrawingSurface::~DrawingSurface() {
  // GDI does not delete a bitmap that is still selected into a device context, so the previous one
  // goes back first.
  if (previous_ != nullptr) SelectObject(dc_, previous_);
  if (bitmap_ != nullptr) DeleteObject(bitmap_);
  if (dc_ != nullptr) DeleteDC(dc_);
}

Drawing DrawingSurface::drawing() const {
  Drawing drawing;
  if (bits_ == nullptr) return drawing;
  // GDI may hold drawing calls back in a batch; they must be finished before the pixels are read
  // straight from memory.
  GdiFlush();
  drawing.width = width_;
  drawing.height = height_;
  drawing.pixels.assign(bits_, bits_ + static_cast<size_t>(width_) * height_);
  return drawing;
}

Drawing screenDrawing(HWND window) {
  RECT client{};
  POINT origin{0, 0};
  if (!GetClientRect(window, &client) || !ClientToScreen(window, &origin)) return {};
  // The left and top of a client rectangle are 0, so right and bottom are its size. An empty
  // client area leaves the surface not ready, and the result is an empty Drawing.
  DrawingSurface surface(client.right, client.bottom, 0xFF00FF);
  HDC screen = GetDC(nullptr);
  const bool copied = surface.ready() && screen != nullptr &&
                      BitBlt(surface.dc(), 0, 0, client.right, client.bottom, screen, origin.x, origin.y, SRCCOPY);
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return copied ? surface.drawing() : Drawing{};
}

std::string compareStretched(const IndexedPicture& picture, const Drawing& drawing, int& compared, int& colours) {
  compared = 0;
  colours = 0;
  if (picture.width <= 0 || drawing.width <= 0 || drawing.height <= 0) return "nothing to compare";
  const double scaleX = static_cast<double>(picture.width) / drawing.width;
  const double scaleY = static_cast<double>(picture.height) / drawing.height;
  std::set<uint32_t> seen;
  std::string mismatches;
  int wrong = 0;
  for (int ty = 0; ty < drawing.height; ++ty) {
    // The source rows under drawn row ty, with one more on either side, cut off at the picture's
    // edges. At scaleY = 2, row 3 covers source rows 6 and 7: top is 6 - 1 = 5 and bottom 8 + 1 =
    // 9, which is exclusive, so rows 5 to 8 are examined.
    const int top = std::max(0, static_cast<int>(std::floor(ty * scaleY)) - 1);
    const int bottom = std::min(picture.height, static_cast<int>(std::ceil((ty + 1) * scaleY)) + 1);
    for (int tx = 0; tx < drawing.width; ++tx) {
      const int left = std::max(0, static_cast<int>(std::floor(tx * scaleX)) - 1);
      const int right = std::min(picture.width, static_cast<int>(std::ceil((tx + 1) * scaleX)) + 1);
      const int index = picture.pixels[static_cast<size_t>(top) * picture.width + left];
      bool flat = true;
      for (int y = top; y < bottom && flat; ++y)
        for (int x = left; x < right && flat; ++x)
          flat = picture.pixels[static_cast<size_t>(y) * picture.width + x] == index;
      // A pixel near a colour edge depends on the stretch filter, so it counts neither as compared
      // nor as wrong. An empty result therefore means little unless the caller also looks at
      // `compared`.
      if (!flat) continue;
      const uint32_t expected = picture.colourAt(left, top);
      const uint32_t drawn = drawing.pixels[static_cast<size_t>(ty) * drawing.width + tx] & 0xFFFFFF;
      ++compared;
      seen.insert(expected);
      bool close = true;
      for (int shift = 0; shift < 24; shift += 8)
        close = close && std::abs(static_cast<int>((expected >> shift) & 0xFF) - static_cast<int>((drawn >> shift) & 0xFF)) <= 2;
      if (close) continue;
      if (++wrong <= 5) {
        char line[96];
        std::snprintf(line, sizeof line, "(%d, %d) shows %06X where the picture has %06X\n", tx, ty,
                      static_cast<unsigned>(drawn), static_cast<unsigned>(expected));
        mismatches += line;
      }
    }
  }
  colours = static_cast<int>(seen.size());
  if (wrong > 0) mismatches += std::to_string(wrong) + " of " + std::to_string(compared) + " pixels differ";
  return mismatches;
}

}  // namespace testsupport
