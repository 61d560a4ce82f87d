// The background window's geometry and colours, worked out without a window:
// the gradient's bands, where the picture goes, the picture's transparency
// mask, which face a font list names, how the texts are fitted and placed.
// The Windows side (background_window_win.cpp) gathers the sizes and draws.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "lib/text.h"
#include "payload/setup_data.h"

namespace palisade {

// A rectangle with inclusive right and bottom edges, as the window paints it.
struct PaintRect {
  int left = 0;
  int top = 0;
  int right = -1;
  int bottom = -1;

  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
  bool operator==(const PaintRect&) const = default;
};

// The title the window shows: the display title unless it is blank, else the
// title of the chosen language.
const String& shownTitle(const Appearance& look);

// ---- Gradient ----

// The 16-bit vertex channels of a colour for a gradient fill (each 8-bit
// channel shifted into the high byte): red, green, blue.
struct VertexColour {
  uint16_t red = 0;
  uint16_t green = 0;
  uint16_t blue = 0;
  bool operator==(const VertexColour&) const = default;
};
VertexColour vertexColour(uint32_t colour);

// One band of the gradient drawn without a gradient fill: rows `top` to
// `bottom` (inclusive) in `colour` (COLORREF).
struct GradientBand {
  int top = 0;
  int bottom = 0;
  uint32_t colour = 0;
  bool operator==(const GradientBand&) const = default;
};

// The bands that take a vertical gradient from `topColour` to `bottomColour`
// over the rows of `area`: 1 to 3 rows each, the colour stepping towards the
// bottom colour before every band so that the last band has it exactly.
std::vector<GradientBand> gradientBands(const PaintRect& area, uint32_t topColour, uint32_t bottomColour);

// ---- Picture ----

// What the window needs to know of a device-independent bitmap: its header
// fields and where its colour table and rows lie in the bytes.
struct PictureInfo {
  int width = 0;
  int height = 0;         // positive; rows are stored bottom-up unless topDown
  bool topDown = false;
  int bitsPerPixel = 0;
  uint32_t compression = 0;
  int colourCount = 0;    // entries of the colour table
  size_t paletteOffset = 0;
  size_t bitsOffset = 0;
  size_t rowBytes = 0;    // bytes per stored row (a multiple of 4)
};

// Reads the header of a picture (a BITMAPINFOHEADER, its colour table, the
// rows). Nothing when the bytes cannot be a picture the window can draw.
std::optional<PictureInfo> readPictureInfo(const String& picture);

// Where the picture goes in the client area `client`. Tiles (stretch mode 3)
// repeat the picture at its own size from the top-left corner; every other
// mode draws it once into `target`.
struct PicturePlacement {
  bool tiled = false;
  PaintRect target;  // a single drawing
  int columns = 0;   // tiles
  int rows = 0;
  bool operator==(const PicturePlacement&) const = default;
};

// Centres a w x h area in `area`.
PaintRect centreIn(const PaintRect& area, int w, int h);

// The placement of a picture of `pictureWidth` x `pictureHeight` pixels, with
// the picture size (percent of the client area) and the stretch mode.
// Nothing when no picture is drawn (no width, or a size of 0).
std::optional<PicturePlacement> placePicture(const PaintRect& client, int pictureWidth, int pictureHeight,
                                             int pictureSize, int stretchMode);

// A one-bit mask of the picture's size, rows in the picture's own order and
// each row padded to 4 bytes: 1 where the pixel's palette index is
// `transparentIndex`. Nothing for pictures of more than 8 bits per pixel,
// which have no transparency, or with compressed rows (their mask is made
// from their pixels written out: rle_picture.h).
std::optional<String> transparencyMask(const String& picture, const PictureInfo& info, int transparentIndex);

// ---- Texts ----

// The faces of a comma-separated font list, blanks around each name removed;
// empty names are dropped.
std::vector<String> fontFaceNames(const String& list);

// The name under which a face's installation is looked up and cached:
// lower-cased, at most 31 characters.
String faceLookupName(const String& face);

// The first face of the list that `installed` accepts, else "Arial".
String chooseFace(const String& list, FunctionRef<bool(const String& face)> installed);

// The lines of a text as they are drawn: split at line feeds, with the
// carriage returns and line feeds at each line's end removed. A text that
// ends with a line end has no empty line after it.
std::vector<String> textLines(const String& text);

// The point size a text is drawn at: from `points`, one point smaller at a
// time while the text is measured (`widthAt` gives its width in pixels at a
// size) and its width + margin + shadow reaches `rightEdge`; a size of 6
// points or less is taken without measuring.
double fitPoints(double points, int margin, int shadow, int rightEdge, FunctionRef<int(double points)> widthAt);

// Font height in pixels for a size in points at `pixelsPerInch`.
int fontPixelHeight(double points, int pixelsPerInch);

// The margins of the texts: horizontal client width / 200, vertical client
// height / 400.
struct TextMargins {
  int horizontal = 0;
  int vertical = 0;
};
TextMargins textMargins(int clientWidth, int clientHeight);

// Where each line of a text starts: x of every line and y of the first line.
struct TextPlacement {
  std::vector<int> x;
  int y = 0;
};

// `position` 1 to 3 top left, centre, right; 4 to 6 bottom left, centre,
// right (positions above 6 are at the top, left-aligned). `clientRight` and
// `clientBottom` are the client rectangle's edges.
TextPlacement placeText(const std::vector<int>& lineWidths, int textHeight, int position, int shadow,
                        const TextMargins& margins, int clientRight, int clientBottom);

}  // namespace palisade
