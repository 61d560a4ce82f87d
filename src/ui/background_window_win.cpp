#include <windows.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

#include "lib/fatal.h"
#include "lib/handle.h"
#include "lib/system_error.h"
#include "lib/system_functions_win.h"
#include "lib/version_compare.h"
#include "ui/background_window.h"
#include "ui/rle_picture.h"

namespace palisade {

namespace {

// Points for a size factor of 1; the appearance's factor multiplies them, so a title size of 2
// starts fitting at 52 points.
constexpr double kTitlePoints = 26;
constexpr double kCopyrightPoints = 16;

// What a window keeps beside the state: the picture's transparency mask,
// built on its first transparent drawing, and for a picture with compressed
// rows, those rows written out, which the mask is made from and which are
// drawn over it.
struct WindowData {
  InstallState* state = nullptr;
  bool maskBuilt = false;
  std::optional<String> mask;
  std::optional<String> expanded;
};

GradientFillFunction gradientFillOverride = nullptr;

// The override is looked at on each call, so it can be set or cleared at any time; the system's
// function is looked up once per process. A null result sends paintGradient to the bands.
GradientFillFunction gradientFill() {
  if (gradientFillOverride) return gradientFillOverride;
  static const GradientFillFunction system = systemFunction<GradientFillFunction>("msimg32.dll", "GradientFill");
  return system;
}

void fillSolid(HDC dc, int left, int top, int right, int bottom, uint32_t colour) {
  // PaintRect edges are inclusive but FillRect leaves out the right and bottom edge, hence the
  // added 1: a band of rows 0 to 2 becomes top 0, bottom 3.
  const RECT rect{left, top, right + 1, bottom + 1};
  const OwnedBrush brush(CreateSolidBrush(colour));
  if (brush) FillRect(dc, &rect, brush.get());
}

void paintGradient(HDC dc, const PaintRect& area, const Appearance& look) {
  if (GradientFillFunction fill = gradientFill()) {
    const VertexColour top = vertexColour(look.topColour), bottom = vertexColour(look.bottomColour);
    TRIVERTEX vertices[2] = {{area.left, area.top, top.red, top.green, top.blue, 0},
                             {area.right + 1, area.bottom + 1, bottom.red, bottom.green, bottom.blue, 0}};
    // Indices into the vertex array: upper left corner 0, lower right corner 1. In the vertical
    // mode the colour runs from the first vertex down to the second.
    GRADIENT_RECT rectangle{0, 1};
    if (fill(dc, vertices, 2, &rectangle, 1, GRADIENT_FILL_RECT_V)) return;
  }
  // Reached when there is no gradient function or when its call reports failure; the bands cover
  // the same area, so a partial fill is painted over.
  for (const GradientBand& band : gradientBands(area, look.topColour, look.bottomColour))
    fillSolid(dc, area.left, band.top, area.right, band.bottom, band.colour);
}

// The header of a one-bit mask picture: black for 0, white for 1.
struct MaskHeader {
  BITMAPINFOHEADER header;
  // BITMAPINFO declares room for one colour only, and a one-bit picture needs two, directly behind
  // the header.
  RGBQUAD colours[2];
};

void paintPicture(HDC dc, const PaintRect& client, WindowData& data) {
  Appearance& look = data.state->setup.appearance;
  const std::optional<PictureInfo> info = readPictureInfo(look.backgroundPicture);
  if (!info) return;
  const std::optional<PicturePlacement> placement =
      placePicture(client, info->width, info->height, look.pictureSize, look.stretchMode);
  if (!placement) return;
  const int oldMode = SetStretchBltMode(dc, COLORONCOLOR);
  auto draw = [&](const PaintRect& to, const void* bits, const BITMAPINFO* header, DWORD operation) {
    StretchDIBits(dc, to.left, to.top, to.width(), to.height(), 0, 0, info->width, info->height, bits, header,
                  DIB_RGB_COLORS, operation);
  };
  const auto* header = reinterpret_cast<const BITMAPINFO*>(look.backgroundPicture.data());
  const char* bits = look.backgroundPicture.data() + info->bitsOffset;
  if (placement->tiled) {
    for (int column = 0; column < placement->columns; ++column)
      for (int row = 0; row < placement->rows; ++row) {
        const int x = client.left + column * info->width, y = client.top + row * info->height;
        draw({x, y, x + info->width - 1, y + info->height - 1}, bits, header, SRCCOPY);
      }
  } else if (look.transparentIndex < 0) {
    draw(placement->target, bits, header, SRCCOPY);
  } else {
    if (!data.maskBuilt) {
      data.maskBuilt = true;
      // Compressed rows are written out for the mask. The pixels their codes
      // skip have no colour of their own: in a transparent picture they take
      // the transparent index and show the background.
      if (isRunLengthPicture(*info) && look.transparentIndex >= 0 && look.transparentIndex <= 255)
        data.expanded =
            expandRunLengthPicture(look.backgroundPicture, *info, static_cast<uint8_t>(look.transparentIndex));
      const std::optional<PictureInfo> maskSource = data.expanded ? readPictureInfo(*data.expanded) : info;
      if (maskSource)
        data.mask = transparencyMask(data.expanded ? *data.expanded : look.backgroundPicture, *maskSource,
                                     look.transparentIndex);
    }
    if (!data.mask) {
      draw(placement->target, bits, header, SRCCOPY);
    } else {
      MaskHeader mask{};
      mask.header.biSize = sizeof(BITMAPINFOHEADER);
      mask.header.biWidth = info->width;
      mask.header.biHeight = info->topDown ? -info->height : info->height;
      mask.header.biPlanes = 1;
      mask.header.biBitCount = 1;
      mask.header.biCompression = BI_RGB;
      mask.header.biClrUsed = 2;
      mask.colours[1] = {255, 255, 255, 0};
      draw(placement->target, data.mask->data(), reinterpret_cast<const BITMAPINFO*>(&mask), SRCAND);
      // The transparent colour becomes black for good, so that painting the
      // picture over the mask leaves the background there.
      if (look.transparentIndex < info->colourCount)
        std::memset(look.backgroundPicture.data() + info->paletteOffset + 4 * look.transparentIndex, 0, 3);
      if (data.expanded) {
        const std::optional<PictureInfo> expanded = readPictureInfo(*data.expanded);
        std::memset(data.expanded->data() + expanded->paletteOffset + 4 * look.transparentIndex, 0, 3);
        draw(placement->target, data.expanded->data() + expanded->bitsOffset,
             reinterpret_cast<const BITMAPINFO*>(data.expanded->data()), SRCPAINT);
      } else {
        draw(placement->target, bits, header, SRCPAINT);
      }
    }
  }
  if (oldMode) SetStretchBltMode(dc, oldMode);
}

void paintBackground(HWND window, HDC dc, WindowData& data) {
  RECT reported;
  if (!GetClientRect(window, &reported)) return;
  // Turns the system's exclusive edges into inclusive ones: a client area 800 wide gives right =
  // 799.
  const PaintRect client{reported.left, reported.top, reported.right - 1, reported.bottom - 1};
  const Appearance& look = data.state->setup.appearance;
  if (look.mono)
    fillSolid(dc, client.left, client.top, client.right, client.bottom, look.topColour);
  else
    paintGradient(dc, client, look);
  paintPicture(dc, client, data);
}

// A font of the face at a size in points, as the window draws its texts.
OwnedFont createTextFont(HDC dc, const String& face, double points) {
  return OwnedFont(CreateFontA(fontPixelHeight(points, GetDeviceCaps(dc, LOGPIXELSY)), 0, 0, 0, FW_HEAVY, FALSE, FALSE, FALSE,
                     DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH,
                     face.c_str()));
}

// The lines of a text in the form the system measures and draws. Every
// Windows-1252 text has a UTF-16 form, so the wide functions serve them all.
using TextLines = std::vector<std::u16string>;

// Keeps the order and number of the lines; the widths, the x positions and the drawing loop all
// rely on the same index.
TextLines splitText(const String& text) {
  TextLines lines;
  for (const String& line : textLines(text)) lines.push_back(cp1252ToUtf16(line));
  return lines;
}

SIZE lineExtent(HDC dc, const std::u16string& line) {
  // Stays 0 x 0 if the measuring call fails, so such a line adds nothing to the totals.
  SIZE size{0, 0};
  GetTextExtentPoint32W(dc, reinterpret_cast<const wchar_t*>(line.c_str()), static_cast<int>(line.size()), &size);
  return size;
}

struct Measured {
  std::vector<int> widths;
  int width = 0;
  int height = 0;
};

// Measures with whatever font is selected in the DC. The width is that of the widest line and the
// height is the sum: lines of 300 and 120 pixels, each 40 high, give 300 x 80.
Measured measure(HDC dc, const TextLines& text) {
  // Clears any justification spacing set in the DC, which would otherwise count towards the
  // widths.
  SetTextJustification(dc, 0, 0);
  Measured result;
  for (const std::u16string& line : text) {
    const SIZE size = lineExtent(dc, line);
    result.widths.push_back(size.cx);
    result.width = std::max(result.width, static_cast<int>(size.cx));
    result.height += size.cy;
  }
  return result;
}

// A font fitted to the client area and selected into the DC; the caller
// restores `previous` and deletes `font`.
struct Fitted {
  OwnedFont font;
  HGDIOBJ previous = nullptr;
  String face;
  double points = 0;
  Measured size;
};

// Chooses the face, then lets fitPoints try sizes; each trial selects a real font in the DC and
// measures the text with it. On return the font is still selected, so the caller must call release
// before the DC goes back. An empty font in the result means that none could be created.
Fitted fitText(HDC dc, const TextLines& text, double points, const String& fontList, int shadow,
               const RECT& client) {
  Fitted fitted;
  fitted.face = chooseFace(fontList, isFaceInstalled);
  const TextMargins margins = textMargins(client.right - client.left, client.bottom - client.top);
  double selected = -1;
  auto use = [&](double size) {
    // Spares creating the same font again when the size asked for is the one already selected.
    if (fitted.font && selected == size) return;
    OwnedFont font = createTextFont(dc, fitted.face, size);
    if (!font) return;
    // The new font is selected before the one it replaces is deleted.
    HGDIOBJ previous = SelectObject(dc, font.get());
    // Only the first selection returns the DC's own font; later ones return a trial font that is
    // about to be deleted.
    if (!fitted.font) fitted.previous = previous;
    fitted.font = std::move(font);
    selected = size;
  };
  fitted.points = fitPoints(points, margins.horizontal, shadow, client.right, [&](double size) {
    use(size);
    return measure(dc, text).width;
  });
  // Needed because fitPoints takes sizes of 6 points or less without measuring, so no font of that
  // size has been selected yet. Otherwise this usually finds the font in place.
  use(fitted.points);
  fitted.size = measure(dc, text);
  return fitted;
}

// The DC's earlier font goes back first, since a font must not be deleted while it is selected.
void release(HDC dc, Fitted& fitted) {
  if (!fitted.font) return;
  SelectObject(dc, fitted.previous);
  fitted.font.reset();
}

void drawLines(HDC dc, const TextLines& text, const TextPlacement& placement, int dx, int dy, int advance) {
  for (size_t i = 0; i < text.size(); ++i) {
    // Line i lies i advances below the first: with y = 10 and an advance of 35, the third line
    // starts at 80. The placement must hold one x per line.
    const int x = placement.x[i] + dx, y = placement.y + static_cast<int>(i) * advance + dy;
    TextOutW(dc, x, y, reinterpret_cast<const wchar_t*>(text[i].c_str()), static_cast<int>(text[i].size()));
  }
}

struct TextStyle {
  double points;
  uint32_t colour;
  int position;
  int shadow;
  // Points into the appearance, so a style must not outlive it.
  const String* fontList;
  bool shadowPass;  // the appearance has a title shadow at all
};

void paintText(HDC dc, const RECT& client, const String& text, const TextStyle& style) {
  // Position 0 hides the text, as does a blank one.
  if (isBlankText(text) || style.position == 0) return;
  const TextLines lines = splitText(text);
  Fitted fitted = fitText(dc, lines, style.points, *style.fontList, style.shadow, client);
  if (!fitted.font) return;
  const TextMargins margins = textMargins(client.right - client.left, client.bottom - client.top);
  const TextPlacement placement = placeText(fitted.size.widths, fitted.size.height, style.position, style.shadow,
                                            margins, client.right, client.bottom);
  const int advance = fontPixelHeight(fitted.points, GetDeviceCaps(dc, LOGPIXELSY));
  // Without this the character cells would be filled with the background colour and cover the
  // picture.
  SetBkMode(dc, TRANSPARENT);
  if (style.shadowPass) {
    SetTextColor(dc, RGB(0, 0, 0));
    // The black copy is drawn first, shifted right and down by the shadow, so that the coloured
    // text lies on top of it.
    drawLines(dc, lines, placement, style.shadow, style.shadow, advance);
  }
  SetTextColor(dc, style.colour);
  drawLines(dc, lines, placement, 0, 0, advance);
  release(dc, fitted);
}

void paintTexts(HWND window, HDC dc, const WindowData& data) {
  RECT client;
  if (!GetClientRect(window, &client)) return;
  const Appearance& look = data.state->setup.appearance;
  const bool shadowPass = look.titleShadow != 0;
  paintText(dc, client, shownTitle(look),
            {look.titleSize * kTitlePoints, look.titleColour, look.titlePosition, look.titleShadow, &look.titleFont,
             shadowPass});
  paintText(dc, client, look.copyrightText,
            {look.copyrightSize * kCopyrightPoints, look.copyrightColour, look.copyrightPosition, 0,
             &look.copyrightFont, shadowPass});
}

// One procedure serves both window classes, so the default handling must follow the kind of window
// for texts to be read in the right form.
LRESULT defaultProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return IsWindowUnicode(window) ? DefWindowProcW(window, message, wParam, lParam)
                                 : DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    // Valid for wide windows too: the two forms of the structure differ only in the type of their
    // string pointers, so lpCreateParams lies at the same place.
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  // Still null for messages that arrive before WM_NCCREATE; painting cases then fall through to
  // the default handling.
  auto* data = reinterpret_cast<WindowData*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  switch (message) {
    case WM_ERASEBKGND:
      if (!data) break;
      paintBackground(window, reinterpret_cast<HDC>(wParam), *data);
      // Non-zero tells the system that the background is erased.
      return 1;
    case WM_PAINT: {
      if (!data) break;
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      if (dc) paintTexts(window, dc, *data);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_NCDESTROY:
      // Cleared before the record is deleted, so a later message finds null instead of a dangling
      // pointer.
      SetWindowLongPtrA(window, GWLP_USERDATA, 0);
      delete data;
      break;
  }
  return defaultProcedure(window, message, wParam, lParam);
}

bool registerWideClass(HINSTANCE instance) {
  static bool registered = false;
  if (registered) return true;
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  // A change of size redraws the whole client area, as the gradient, picture and text positions
  // all depend on it.
  windowClass.style = CS_VREDRAW | CS_HREDRAW;
  windowClass.lpfnWndProc = windowProcedure;
  windowClass.hInstance = instance;
  const std::u16string name = cp1252ToUtf16(kBackgroundWindowClass);
  windowClass.lpszClassName = reinterpret_cast<const wchar_t*>(name.c_str());
  registered = RegisterClassExW(&windowClass) != 0;
  return registered;
}

bool registerAnsiClass(HINSTANCE instance) {
  static bool registered = false;
  if (registered) return true;
  WNDCLASSA windowClass{};
  windowClass.style = CS_VREDRAW | CS_HREDRAW;
  windowClass.lpfnWndProc = windowProcedure;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = kBackgroundWindowClass;
  // The wide form of the same class serves as well when it was registered
  // before its window failed.
  registered = RegisterClassA(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  return registered;
}

// One reported font is enough: the face is installed.
int CALLBACK faceFound(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  // Zero ends the enumeration after the first match.
  return 0;
}

[[noreturn]] void windowFailed() {
  // Read before anything else, because any later system call could replace the error code.
  const DWORD error = GetLastError();
  fatalStop("Failed to create the installer's window.  Please reboot your machine and try again.\r\n\r\nError code %d: %s",
            static_cast<int>(error), systemErrorText(error).c_str());
}

}  // namespace

HWND createBackgroundWindow(InstallState& state, HINSTANCE instance, HWND parent, bool startMinimized) {
  Appearance& look = state.setup.appearance;
  if (!instance) instance = GetModuleHandleA(nullptr);
  RECT area{};
  if (!look.maximize && !SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0)) look.maximize = true;
  if (look.maximize) area = {0, 0, 1, 1};
  const int width = area.right - area.left + 1, height = area.bottom - area.top + 1;
  const DWORD style = startMinimized ? WS_POPUP | WS_MINIMIZE : WS_POPUP;

  auto* data = new WindowData{&state, false, std::nullopt, std::nullopt};
  HWND window = nullptr;
  // Every Windows-1252 text has a UTF-16 form, so the wide path is the one
  // taken unless the system refuses it.
  if (registerWideClass(instance)) {
    const std::u16string name = cp1252ToUtf16(kBackgroundWindowClass);
    const std::u16string caption = cp1252ToUtf16(look.taskbarText);
    window = CreateWindowExW(0, reinterpret_cast<const wchar_t*>(name.c_str()),
                             reinterpret_cast<const wchar_t*>(caption.c_str()), style, area.left, area.top, width,
                             height, parent, nullptr, instance, data);
  }
  if (!window) {
    if (!registerAnsiClass(instance)) windowFailed();
    window = CreateWindowExA(0, kBackgroundWindowClass, look.taskbarText.c_str(), style, area.left, area.top, width,
                             height, parent, nullptr, instance, data);
    if (!window) windowFailed();
  }
  state.backgroundWindow = window;

  ShowWindow(window, SW_HIDE);
  ShowWindow(window, look.maximize ? SW_MAXIMIZE : SW_SHOW);
  if (startMinimized) ShowWindow(window, SW_MINIMIZE);
  SetForegroundWindow(window);
  SetActiveWindow(window);
  InvalidateRect(window, nullptr, TRUE);
  return window;
}

// Erasing is essential: texts are drawn with a transparent background, so the old title would
// otherwise show through the new one. Does nothing while no window is recorded.
void invalidateBackgroundWindow(const InstallState& state) {
  if (state.backgroundWindow) InvalidateRect(static_cast<HWND>(state.backgroundWindow), nullptr, TRUE);
}

bool isFaceInstalled(const String& face) {
  // Negative answers are kept too, so a font installed while the process runs is not noticed once
  // its name has been asked for.
  static std::map<String, bool> answers;
  const String name = faceLookupName(face);
  if (auto found = answers.find(name); found != answers.end()) return found->second;
  LOGFONTA font{};
  font.lfCharSet = DEFAULT_CHARSET;
  // The lookup name has at most 31 characters, so with its terminator it fits the 32 of
  // lfFaceName.
  std::memcpy(font.lfFaceName, name.c_str(), name.size() + 1);
  bool installed = false;
  HDC dc = GetDC(nullptr);
  if (dc) {
    EnumFontFamiliesExA(dc, &font, faceFound, reinterpret_cast<LPARAM>(&installed), 0);
    ReleaseDC(nullptr, dc);
  }
  answers[name] = installed;
  return installed;
}

// Runs the same fitting as the painting does, then gives the DC its former font back; the measured
// values are copied out first.
FittedText fitBackgroundText(HDC dc, const String& text, double sizeInPoints, const String& fontList, int shadow,
                             const RECT& client) {
  const TextLines lines = splitText(text);
  Fitted fitted = fitText(dc, lines, sizeInPoints, fontList, shadow, client);
  FittedText result{fitted.face, fitted.points, fitted.size.width, fitted.size.height};
  release(dc, fitted);
  return result;
}

void replaceGradientFill(GradientFillFunction function) { gradientFillOverride = function; }

}  // namespace palisade
