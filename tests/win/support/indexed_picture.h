// The side picture and the banner as the tests read them for themselves:
// 8-bit bitmaps with run-length encoded rows, expanded here by the format's
// own rules (independently of GDI), and what a drawing of one stretched over
// a control must show.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct IndexedPicture {
  int width = 0, height = 0;
  std::vector<RGBQUAD> colours;
  std::vector<int> pixels;  // top row first; indexes into `colours`

  // The colour of pixel (x, y) as blue, green, red, 0 (a 32-bit DIB's layout).
  uint32_t colourAt(int x, int y) const;
};

// Reads a packed 8-bit run-length encoded bitmap (BITMAPINFOHEADER, colour
// table, codes). Empty `problem` on success; otherwise what is wrong: another
// format, a code running past the data or past a row's end, an index outside
// the colour table, no end-of-bitmap code where the data ends, or a pixel
// that no code sets.
IndexedPicture readRle8Picture(const void* bytes, size_t size, std::string& problem);

// The bytes of bitmap resource `number` of `module`, or an empty range.
std::pair<const void*, DWORD> bitmapResource(HMODULE module, int number);

// Pixels (32 bits, top row first) of a drawing of `width` x `height`.
struct Drawing {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

// A memory device context drawing into 32-bit pixels (top row first), all
// of them `ground` (blue, green, red, 0) to begin with. Under Wine's WoW64
// mode a 32-bit program cannot make one (CreateCompatibleDC fails).
class DrawingSurface {
 public:
  DrawingSurface(int width, int height, uint32_t ground);
  ~DrawingSurface();
  DrawingSurface(const DrawingSurface&) = delete;
  DrawingSurface& operator=(const DrawingSurface&) = delete;
  bool ready() const { return bits_ != nullptr; }
  HDC dc() const { return dc_; }
  // What has been drawn so far.
  Drawing drawing() const;

 private:
  int width_, height_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  uint32_t* bits_ = nullptr;
};

// What the screen shows of the client area of `window` (of any process);
// empty when it cannot be read.
Drawing screenDrawing(HWND window);

// Compares a drawing of `picture` stretched over the whole drawing with the
// picture at every drawn pixel whose source area, and one source pixel
// around it, is a single colour: whatever filter the stretch uses, such a
// pixel shows that colour (give or take 2 per channel). Returns a
// description of the first mismatches, empty when none; `compared` counts
// the pixels compared and `colours` the distinct colours among them.
std::string compareStretched(const IndexedPicture& picture, const Drawing& drawing, int& compared, int& colours);

}  // namespace testsupport
