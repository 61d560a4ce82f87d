// The background window on the real Win32: its class, caption, style and
// rectangle, and its painting read back pixel by pixel from a memory DIB
// section that WM_ERASEBKGND paints into.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "state/install_state.h"
#include "ui/background_window.h"
#include "unit/picture_fixture.h"
#include "win/support/png.h"

namespace palisade {
namespace {

constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kWhite = 0xFFFFFF;

// A 32-bit top-down DIB section with a memory DC, read as COLORREF values.
// Under Wine's WoW64 mode a 32-bit process gets no memory DC
// (CreateCompatibleDC(nullptr) returns null), so nothing can be painted into
// one there; the x86_64 run paints.
bool noMemoryDc() {
  HDC dc = CreateCompatibleDC(nullptr);
  if (dc == nullptr) return true;
  DeleteDC(dc);
  return false;
}
#define SKIP_WITHOUT_MEMORY_DC() \
  if (noMemoryDc()) GTEST_SKIP() << "this process cannot create a memory DC (32-bit under Wine's WoW64 mode)"

class Canvas {
 public:
  Canvas(int width, int height) : width_(width), height_(height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    dc_ = CreateCompatibleDC(nullptr);
    previous_ = SelectObject(dc_, bitmap_);
    pixels_ = static_cast<const uint32_t*>(bits);
  }
  ~Canvas() {
    SelectObject(dc_, previous_);
    DeleteDC(dc_);
    DeleteObject(bitmap_);
  }
  bool ready() const { return bitmap_ && dc_ && pixels_; }
  HDC dc() const { return dc_; }
  int width() const { return width_; }
  int height() const { return height_; }
  const uint32_t* bits() const { return pixels_; }
  // 0x00BBGGRR, as the appearance writes colours.
  uint32_t at(int x, int y) const {
    GdiFlush();
    const uint32_t bgra = pixels_[y * width_ + x];
    return ((bgra & 0xFF) << 16) | (bgra & 0xFF00) | ((bgra >> 16) & 0xFF);
  }
  // Fills the canvas with a colour no test paints, to see what is left alone.
  void clear(uint32_t colour) {
    const RECT all{0, 0, width_, height_};
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc_, &all, brush);
    DeleteObject(brush);
  }

 private:
  int width_, height_;
  HBITMAP bitmap_ = nullptr;
  HDC dc_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  const uint32_t* pixels_ = nullptr;
};

int channel(uint32_t colour, int index) { return (colour >> (8 * index)) & 0xFF; }

void processMessagesFor(DWORD milliseconds) {
  const DWORD start = GetTickCount();
  do {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    Sleep(10);
  } while (GetTickCount() - start < milliseconds);
}

// Counts the gradient fills and hands them to the system's.
int gradientCalls = 0;
BOOL WINAPI countingGradientFill(HDC dc, PTRIVERTEX vertices, ULONG count, PVOID mesh, ULONG meshCount, ULONG mode) {
  ++gradientCalls;
  return GradientFill(dc, vertices, count, mesh, meshCount, mode);
}
BOOL WINAPI failingGradientFill(HDC, PTRIVERTEX, ULONG, PVOID, ULONG, ULONG) {
  ++gradientCalls;
  return FALSE;
}

class BackgroundWindow : public testing::Test {
 protected:
  void SetUp() override {
    Appearance& look = state.setup.appearance;
    look.maximize = false;
    look.taskbarText = "Product Setup \xE9";
    look.topColour = kRed;
    look.bottomColour = kBlue;
    look.mono = false;
    gradientCalls = 0;
    replaceGradientFill(countingGradientFill);
  }
  void TearDown() override {
    if (state.backgroundWindow) DestroyWindow(static_cast<HWND>(state.backgroundWindow));
    replaceGradientFill(nullptr);
  }

  HWND create(bool minimized = false) {
    HWND window = createBackgroundWindow(state, nullptr, nullptr, minimized);
    processMessagesFor(50);
    return window;
  }

  // A window whose client area is `width` x `height`.
  HWND createSized(int width, int height) {
    HWND window = create();
    SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    processMessagesFor(20);
    return window;
  }

  std::unique_ptr<Canvas> paint(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    auto canvas = std::make_unique<Canvas>(client.right, client.bottom);
    EXPECT_TRUE(canvas->ready());
    canvas->clear(0x123456);
    EXPECT_EQ(SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas->dc()), 0), 1);
    return canvas;
  }

  InstallState state;
};

TEST_F(BackgroundWindow, ClassCaptionStyleAndWorkArea) {
  HWND window = create();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(state.backgroundWindow, window);

  char className[64] = {};
  GetClassNameA(window, className, sizeof(className));
  EXPECT_STREQ(className, "Palisade Window Class");
  EXPECT_EQ(GetClassLongPtrW(window, GCL_STYLE), static_cast<ULONG_PTR>(CS_VREDRAW | CS_HREDRAW));
  EXPECT_EQ(GetClassLongPtrW(window, GCLP_HBRBACKGROUND), 0u);
  EXPECT_EQ(GetClassLongPtrW(window, GCLP_HCURSOR), 0u);
  EXPECT_EQ(GetClassLongPtrW(window, GCLP_HICON), 0u);

  // The caption is the taskbar text, converted from Windows-1252.
  EXPECT_TRUE(IsWindowUnicode(window));
  wchar_t caption[64] = {};
  GetWindowTextW(window, caption, 64);
  EXPECT_STREQ(caption, L"Product Setup \u00e9");

  const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  EXPECT_EQ(style & ~static_cast<LONG_PTR>(WS_VISIBLE | WS_CLIPSIBLINGS), static_cast<LONG_PTR>(WS_POPUP));
  EXPECT_TRUE(style & WS_VISIBLE);
  EXPECT_EQ(GetWindowLongPtrW(window, GWL_EXSTYLE) & ~static_cast<LONG_PTR>(WS_EX_WINDOWEDGE), 0);
  EXPECT_FALSE(IsZoomed(window));
  EXPECT_FALSE(IsIconic(window));

  // The work area, one pixel wider and higher (its edges are inclusive).
  RECT area, rect;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0));
  ASSERT_TRUE(GetWindowRect(window, &rect));
  EXPECT_EQ(rect.left, area.left);
  EXPECT_EQ(rect.top, area.top);
  EXPECT_EQ(rect.right, area.right + 1);
  EXPECT_EQ(rect.bottom, area.bottom + 1);
}

TEST_F(BackgroundWindow, MaximizedCoversTheScreen) {
  state.setup.appearance.maximize = true;
  HWND window = create();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(IsZoomed(window));
  RECT rect;
  ASSERT_TRUE(GetWindowRect(window, &rect));
  // Without a window manager, Wine keeps a maximized popup at full size only
  // when its X11 driver does not hand windows to a manager.
  const char* note = "a 2 x 2 window: does the Wine prefix set HKCU\\Software\\Wine\\X11 Driver Managed = N?";
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.top, 0);
  EXPECT_EQ(rect.right, GetSystemMetrics(SM_CXSCREEN)) << note;
  EXPECT_EQ(rect.bottom, GetSystemMetrics(SM_CYSCREEN)) << note;
}

TEST_F(BackgroundWindow, StartsAndStaysMinimized) {
  HWND window = create(true);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(IsIconic(window));
  EXPECT_TRUE(GetWindowLongPtrW(window, GWL_STYLE) & WS_MINIMIZE);
  processMessagesFor(200);
  EXPECT_TRUE(IsIconic(window));
}

TEST_F(BackgroundWindow, GradientRunsFromTheTopColourToTheBottomColour) {
  SKIP_WITHOUT_MEMORY_DC();
  state.setup.appearance.topColour = 0x00FF20;  // red 0x20, green 0xFF, blue 0
  state.setup.appearance.bottomColour = 0xC08000;
  HWND window = create();
  ASSERT_NE(window, nullptr);
  gradientCalls = 0;
  const auto canvas = paint(window);
  EXPECT_EQ(gradientCalls, 1);
  const int last = canvas->height() - 1;
  for (int x : {0, canvas->width() / 2, canvas->width() - 1}) {
    SCOPED_TRACE(testing::Message() << "column " << x);
    EXPECT_EQ(canvas->at(x, 0), 0x00FF20u);
    // The gradient reaches the bottom colour in the last row, to within the
    // rounding of one step.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(channel(canvas->at(x, last), c), channel(0xC08000, c), 1) << c;
    for (int y = 1; y <= last; ++y) {
      const uint32_t above = canvas->at(x, y - 1), here = canvas->at(x, y);
      ASSERT_LE(channel(here, 0), channel(above, 0)) << "row " << y;  // red falls
      ASSERT_LE(channel(here, 1), channel(above, 1)) << "row " << y;  // green falls
      ASSERT_GE(channel(here, 2), channel(above, 2)) << "row " << y;  // blue rises
    }
  }
}

TEST_F(BackgroundWindow, BandsWhenTheGradientFillFails) {
  SKIP_WITHOUT_MEMORY_DC();
  replaceGradientFill(failingGradientFill);
  state.setup.appearance.topColour = 0x20A0F0;
  state.setup.appearance.bottomColour = 0x603010;
  HWND window = create();
  ASSERT_NE(window, nullptr);
  gradientCalls = 0;
  const auto canvas = paint(window);
  EXPECT_EQ(gradientCalls, 1);
  const auto bands =
      gradientBands({0, 0, canvas->width() - 1, canvas->height() - 1}, 0x20A0F0, 0x603010);
  ASSERT_GT(bands.size(), 1u);
  EXPECT_EQ(bands.back().colour, 0x603010u);
  for (const GradientBand& band : bands)
    for (int y = band.top; y <= band.bottom; ++y)
      for (int x : {0, canvas->width() - 1})
        ASSERT_EQ(canvas->at(x, y), band.colour) << "row " << y << " column " << x;
}

TEST_F(BackgroundWindow, MonoFillsOneColourWithoutAGradient) {
  SKIP_WITHOUT_MEMORY_DC();
  state.setup.appearance.topColour = 0x336699;
  state.setup.appearance.bottomColour = 0x336699;
  state.setup.appearance.mono = true;
  HWND window = createSized(300, 200);
  ASSERT_NE(window, nullptr);
  gradientCalls = 0;
  const auto canvas = paint(window);
  EXPECT_EQ(gradientCalls, 0);
  ASSERT_EQ(canvas->width(), 300);
  for (int y = 0; y < canvas->height(); ++y)
    for (int x = 0; x < canvas->width(); ++x) ASSERT_EQ(canvas->at(x, y), 0x336699u) << x << "," << y;
}

// A 100 x 50 picture in red with a blue top-left pixel: where it lands, which
// way up, and how often.
class BackgroundPicture : public BackgroundWindow {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_MEMORY_DC();
    BackgroundWindow::SetUp();
    Appearance& look = state.setup.appearance;
    look.mono = true;
    look.topColour = look.bottomColour = kGreen;
    std::vector<uint8_t> pixels(100 * 50, 0);
    pixels[0] = 1;
    look.backgroundPicture = testsupport::palettePicture(100, 50, 8, {kRed, kBlue, kWhite}, pixels);
    look.pictureSize = 50;
  }

  // The picture covers `r` (inclusive), with its blue corner `scale` pixels
  // wide at the top left, and the background shows just outside.
  void expectPictureAt(const Canvas& canvas, const PaintRect& r, int scale) {
    EXPECT_EQ(canvas.at(r.left, r.top), kBlue);
    EXPECT_EQ(canvas.at(r.left + scale - 1, r.top + scale - 1), kBlue);
    EXPECT_EQ(canvas.at(r.left + scale, r.top + scale), kRed);
    EXPECT_EQ(canvas.at(r.right, r.top), kRed);
    EXPECT_EQ(canvas.at(r.left, r.bottom), kRed);
    EXPECT_EQ(canvas.at(r.right, r.bottom), kRed);
    EXPECT_EQ(canvas.at(r.left - 1, r.top), kGreen);
    EXPECT_EQ(canvas.at(r.left, r.top - 1), kGreen);
    EXPECT_EQ(canvas.at(r.right + 1, r.bottom), kGreen);
    EXPECT_EQ(canvas.at(r.right, r.bottom + 1), kGreen);
  }
};

TEST_F(BackgroundPicture, WholeMultipleIsCentredInTheTarget) {
  // 1000 x 800 at 50 %: a target of 500 x 400; five times the picture fits.
  state.setup.appearance.stretchMode = 2;
  HWND window = createSized(1000, 800);
  ASSERT_NE(window, nullptr);
  const auto canvas = paint(window);
  ASSERT_EQ(canvas->width(), 1000);
  ASSERT_EQ(canvas->height(), 800);
  expectPictureAt(*canvas, {248, 273, 747, 522}, 5);
}

TEST_F(BackgroundPicture, StretchAndFit) {
  struct Case {
    int mode;
    PaintRect target;
  };
  for (const Case& c : {Case{0, {249, 199, 748, 598}}, Case{1, {249, 273, 748, 522}}}) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode);
    state.setup.appearance.stretchMode = c.mode;
    HWND window = createSized(1000, 800);
    ASSERT_NE(window, nullptr);
    const auto canvas = paint(window);
    EXPECT_EQ(canvas->at(c.target.left, c.target.top), kBlue);
    EXPECT_EQ(canvas->at(c.target.right, c.target.bottom), kRed);
    EXPECT_EQ(canvas->at(c.target.left - 1, c.target.top), kGreen);
    EXPECT_EQ(canvas->at(c.target.left, c.target.top - 1), kGreen);
    EXPECT_EQ(canvas->at(c.target.right + 1, c.target.bottom), kGreen);
    EXPECT_EQ(canvas->at(c.target.right, c.target.bottom + 1), kGreen);
    DestroyWindow(window);
    state.backgroundWindow = nullptr;
  }
}

TEST_F(BackgroundPicture, TilesCoverTheClientArea) {
  state.setup.appearance.stretchMode = 3;
  HWND window = createSized(1000, 800);
  ASSERT_NE(window, nullptr);
  const auto canvas = paint(window);
  // 10 x 16 tiles at natural size, each with its blue corner.
  for (int column = 0; column < 10; ++column)
    for (int row = 0; row < 16; ++row) {
      const int x = column * 100, y = row * 50;
      ASSERT_EQ(canvas->at(x, y), kBlue) << "tile " << column << "," << row;
      ASSERT_EQ(canvas->at(x + 1, y), kRed) << "tile " << column << "," << row;
      ASSERT_EQ(canvas->at(x + 99, y + 49), kRed) << "tile " << column << "," << row;
    }
}

TEST_F(BackgroundPicture, TransparentIndexShowsTheBackground) {
  // Left half transparent (index 2), right half red; stretched over the
  // whole client area.
  Appearance& look = state.setup.appearance;
  std::vector<uint8_t> pixels(100 * 50, 0);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 50; ++x) pixels[y * 100 + x] = 2;
  look.backgroundPicture = testsupport::palettePicture(100, 50, 8, {kRed, kBlue, kWhite}, pixels);
  look.transparentIndex = 2;
  look.pictureSize = 100;
  look.stretchMode = 0;
  HWND window = createSized(1000, 800);
  ASSERT_NE(window, nullptr);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(testing::Message() << "paint " << pass + 1);
    const auto canvas = paint(window);
    for (int y : {0, 400, 799}) {
      EXPECT_EQ(canvas->at(0, y), kGreen);
      EXPECT_EQ(canvas->at(499, y), kGreen);
      EXPECT_EQ(canvas->at(500, y), kRed);
      EXPECT_EQ(canvas->at(999, y), kRed);
    }
  }
  // The transparent palette entry was blackened for good.
  EXPECT_EQ(look.backgroundPicture.substr(40 + 2 * 4, 3), String(3, '\0'));
}

// Compressed rows (RLE8 and RLE4) with a transparent index: in the lower 40
// rows the left half is transparent and the right half red; the top 10 rows
// are never painted (the codes end before them), so the background shows
// there as well. Stretched over the whole client area, 10 x 16 pixels each.
TEST_F(BackgroundPicture, TransparentIndexOfCompressedRowsShowsTheBackground) {
  for (int bits : {8, 4}) {
    SCOPED_TRACE(testing::Message() << "RLE" << bits);
    std::vector<uint8_t> codes;
    for (int row = 0; row < 40; ++row) {
      const std::vector<uint8_t> line = bits == 8 ? std::vector<uint8_t>{50, 2, 50, 0, 0, 0}
                                                  : std::vector<uint8_t>{50, 0x22, 50, 0x00, 0, 0};
      codes.insert(codes.end(), line.begin(), line.end());
    }
    codes.insert(codes.end(), {0, 1});
    Appearance& look = state.setup.appearance;
    look.backgroundPicture = testsupport::runLengthPicture(100, 50, bits, {kRed, kBlue, kWhite}, codes);
    look.transparentIndex = 2;
    look.pictureSize = 100;
    look.stretchMode = 0;
    HWND window = createSized(1000, 800);
    ASSERT_NE(window, nullptr);
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(testing::Message() << "paint " << pass + 1);
      const auto canvas = paint(window);
      for (int x : {0, 499, 500, 999}) EXPECT_EQ(canvas->at(x, 0), kGreen) << x << " in the rows never painted";
      EXPECT_EQ(canvas->at(999, 159), kGreen);
      for (int y : {160, 400, 799}) {
        EXPECT_EQ(canvas->at(0, y), kGreen) << y;
        EXPECT_EQ(canvas->at(499, y), kGreen) << y;
        EXPECT_EQ(canvas->at(500, y), kRed) << y;
        EXPECT_EQ(canvas->at(999, y), kRed) << y;
      }
    }
    // The transparent palette entry of the stored picture was blackened too.
    EXPECT_EQ(look.backgroundPicture.substr(40 + 2 * 4, 3), String(3, '\0'));
    DestroyWindow(window);
    state.backgroundWindow = nullptr;
  }
}

// The title on a 1000 pixel wide client area, fitted with the window's own
// code and measured on a screen-compatible DC.
class BackgroundTitle : public testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_MEMORY_DC();
    dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
  }
  void TearDown() override { DeleteDC(dc); }
  HDC dc = nullptr;
  const RECT client{0, 0, 1000, 800};
};

TEST_F(BackgroundTitle, InstalledFaceOrArial) {
  EXPECT_TRUE(isFaceInstalled("DejaVu Sans"));
  EXPECT_TRUE(isFaceInstalled("DEJAVU SANS"));
  EXPECT_FALSE(isFaceInstalled("Palisade Missing Face"));
  EXPECT_EQ(fitBackgroundText(dc, "Setup", 26, "Palisade Missing Face, DejaVu Sans", 1, client).face, "DejaVu Sans");
  EXPECT_EQ(fitBackgroundText(dc, "Setup", 26, "Palisade Missing Face", 1, client).face, "Arial");
  EXPECT_EQ(fitBackgroundText(dc, "Setup", 26, "", 1, client).face, "Arial");
}

TEST_F(BackgroundTitle, TooWideTitleShrinksUntilItFits) {
  const String font = "DejaVu Sans";
  const FittedText shortTitle = fitBackgroundText(dc, "Product", 26, font, 1, client);
  EXPECT_EQ(shortTitle.points, 26);
  EXPECT_GT(shortTitle.width, 0);

  const String title = "Palisade Setup installs a product with a rather long name today";
  const RECT wide{0, 0, 100000, 800};
  const FittedText natural = fitBackgroundText(dc, title, 26, font, 1, wide);
  ASSERT_EQ(natural.points, 26);
  ASSERT_GE(natural.width + 5 + 1, 1000) << "the title must be too wide at 26 points";

  const FittedText fitted = fitBackgroundText(dc, title, 26, font, 1, client);
  EXPECT_LT(fitted.points, 26);
  EXPECT_GT(fitted.points, 6);
  EXPECT_LT(fitted.width + 5 + 1, 1000);
  // One point more did not fit: the loop steps one point at a time.
  const FittedText larger = fitBackgroundText(dc, title, fitted.points + 1, font, 1, wide);
  EXPECT_GE(larger.width + 5 + 1, 1000);

  // Two lines: the widest line counts, the heights add up.
  const FittedText twoLines = fitBackgroundText(dc, "Product\r\nProduct", 26, font, 1, client);
  EXPECT_EQ(twoLines.width, shortTitle.width);
  EXPECT_EQ(twoLines.height, 2 * shortTitle.height);

  // Far too wide: drawn at 6 points even though it overflows.
  const FittedText overflowing = fitBackgroundText(dc, String(400, 'W'), 26, font, 1, client);
  EXPECT_EQ(overflowing.points, 6);
  EXPECT_GE(overflowing.width, 1000);
}

// The texts land where their positions say: the title (here the language
// title, the display title being blank) at the top left, the copyright line
// at the bottom right. Fonts render differently everywhere, so only the
// quarters that hold pixels of each text's colour are compared. The screen
// is saved as a picture for people to look at.
TEST_F(BackgroundWindow, TextsArePaintedWhereTheirPositionsSay) {
  SKIP_WITHOUT_MEMORY_DC();
  constexpr uint32_t kTitle = 0x00FFFF, kCopyright = 0xFF00FF;
  Appearance& look = state.setup.appearance;
  look.topColour = 0x803000;
  look.bottomColour = 0x100000;
  look.displayTitle = " \r\n";
  look.languageTitle = "Palisade Demo Product 2.0";
  look.titleColour = kTitle;
  look.titlePosition = 1;
  look.titleFont = "Palisade Missing Face, DejaVu Sans";
  look.copyrightPosition = 6;
  look.copyrightColour = kCopyright;
  look.copyrightText = "Copyright (c) 2026 Palisade";
  look.copyrightFont = "DejaVu Sans";
  std::vector<uint8_t> pixels(64 * 64, 0);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) pixels[y * 64 + x] = ((x / 8 + y / 8) % 2) ? 1 : 2;
  look.backgroundPicture = testsupport::palettePicture(64, 64, 8, {0, 0x40C0FF, 0xFFFFFF}, pixels);
  look.transparentIndex = 2;
  look.pictureSize = 30;
  look.stretchMode = 1;
  HWND window = create();
  ASSERT_NE(window, nullptr);
  InvalidateRect(window, nullptr, TRUE);
  UpdateWindow(window);
  processMessagesFor(400);

  RECT rect;
  ASSERT_TRUE(GetWindowRect(window, &rect));
  Canvas canvas(rect.right - rect.left, rect.bottom - rect.top);
  ASSERT_TRUE(canvas.ready());
  HDC windowDc = GetDC(window);
  ASSERT_TRUE(BitBlt(canvas.dc(), 0, 0, canvas.width(), canvas.height(), windowDc, 0, 0, SRCCOPY));
  ReleaseDC(window, windowDc);
  GdiFlush();
  testsupport::writePicture(L"background_window.png", canvas.bits(), canvas.width(), canvas.height());

  // Pixels of each colour per quarter: top left, top right, bottom left, bottom right.
  int title[4] = {}, copyright[4] = {};
  const int halfWidth = canvas.width() / 2, halfHeight = canvas.height() / 2;
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x) {
      const int quarter = (y >= halfHeight ? 2 : 0) + (x >= halfWidth ? 1 : 0);
      const uint32_t colour = canvas.at(x, y);
      if (colour == kTitle) ++title[quarter];
      if (colour == kCopyright) ++copyright[quarter];
    }
  EXPECT_GT(title[0], 0);
  EXPECT_EQ(title[1] + title[2] + title[3], 0);
  EXPECT_GT(copyright[3], 0);
  EXPECT_EQ(copyright[0] + copyright[1] + copyright[2], 0);
}

}  // namespace
}  // namespace palisade
