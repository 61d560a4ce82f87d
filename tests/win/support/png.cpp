/*
 * Copies a window's pixels from the screen into a bitmap in memory and encodes them as a PNG
 * without a compression library. saveWindowPicture clips the window to the primary screen, copies
 * that area and hands the bits to writePicture, which can also be called directly with pixels from
 * elsewhere. There the rows become filtered PNG rows, storedZlib wraps them, and chunk frames each
 * part with its length and checksum. The whole file is built in memory before it is created on
 * disk.
 */
#include "win/support/png.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "lib/handle.h"

namespace testsupport {
namespace {

// A DC from GetDC goes back with ReleaseDC, while one from CreateCompatibleDC is destroyed with
// DeleteDC, so the two need separate kinds although both are an HDC.
struct ScreenDcKind {
  using Handle = HDC;
  static Handle empty() noexcept { return nullptr; }
  static bool held(Handle handle) noexcept { return handle != nullptr; }
  static void close(Handle handle) noexcept { ReleaseDC(nullptr, handle); }
};
struct MemoryDcKind {
  using Handle = HDC;
  static Handle empty() noexcept { return nullptr; }
  static bool held(Handle handle) noexcept { return handle != nullptr; }
  static void close(Handle handle) noexcept { DeleteDC(handle); }
};
struct BitmapKind {
  using Handle = HBITMAP;
  static Handle empty() noexcept { return nullptr; }
  static bool held(Handle handle) noexcept { return handle != nullptr; }
  static void close(Handle handle) noexcept { DeleteObject(handle); }
};

// Works bit by bit without a table: 0u - (crc & 1) is all ones when the low bit is set and zero
// otherwise, so the polynomial is applied without a branch.
std::uint32_t crc32(const std::uint8_t* bytes, std::size_t size, std::uint32_t crc = 0) {
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

void putBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
  putBigEndian(out, static_cast<std::uint32_t>(data.size()));
  // The checksum covers the type and the data but not the length, so its start is noted after the
  // length is written.
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  putBigEndian(out, crc32(out.data() + start, out.size() - start));
}

// A zlib stream of stored (uncompressed) blocks: larger files, no codec needed.
std::vector<std::uint8_t> storedZlib(const std::vector<std::uint8_t>& raw) {
  std::vector<std::uint8_t> out = {0x78, 0x01};
  std::size_t offset = 0;
  do {
    // A stored block's length field has 16 bits, so 70000 bytes become blocks of 65535 and 4465.
    // The second writes 71 11 and then the complement 8E EE (hex), low byte first. Empty input
    // still gets one final block of length 0, because the loop tests at its end.
    const std::size_t length = std::min<std::size_t>(65535, raw.size() - offset);
    const bool last = offset + length == raw.size();
    out.push_back(last ? 1 : 0);
    out.push_back(static_cast<std::uint8_t>(length));
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    out.push_back(static_cast<std::uint8_t>(~length));
    out.push_back(static_cast<std::uint8_t>(~length >> 8));
    out.insert(out.end(), raw.begin() + offset, raw.begin() + offset + length);
    offset += length;
  } while (offset < raw.size());
  // The Adler-32 checksum of the uncompressed bytes ends the stream. Reducing at each byte keeps
  // both sums below 65521, so b fits the upper 16 bits and a the lower.
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  putBigEndian(out, (b << 16) | a);
  return out;
}

}  // namespace

bool saveWindowPicture(HWND window, const std::wstring& path) {
  RECT rect{};
  if (!GetWindowRect(window, &rect)) return false;
  // Only what lies on the screen can be read (a maximized window reaches
  // past its edges, and reading there gives nothing at all).
  const RECT screenRect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (!IntersectRect(&rect, &rect, &screenRect)) return false;
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return false;

  BITMAPINFO info{};
  // The negative height puts the top row first, the order writePicture expects; at 32 bits a pixel
  // the rows have no padding.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  const palisade::Owned<ScreenDcKind> screen(GetDC(nullptr));
  const palisade::Owned<MemoryDcKind> memory(CreateCompatibleDC(screen.get()));
  void* bits = nullptr;
  const palisade::Owned<BitmapKind> section(CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!screen || !memory || !section) return false;
  const HGDIOBJ old = SelectObject(memory.get(), section.get());
  const bool copied = BitBlt(memory.get(), 0, 0, width, height, screen.get(), rect.left, rect.top, SRCCOPY) != FALSE;
  // The bitmap must leave the DC before it is deleted, and section, declared last, is destroyed
  // first.
  SelectObject(memory.get(), old);
  if (!copied) return false;
  // GDI may batch its calls, so the copy has to be finished before the bits are read directly.
  GdiFlush();

  return writePicture(path, bits, width, height);
}

bool writePicture(const std::wstring& path, const void* bits, int width, int height) {
  std::vector<std::uint8_t> raw;
  const auto* pixels = static_cast<const std::uint8_t*>(bits);
  // Each row takes one filter byte and three bytes a pixel: 2 x 2 pixels need 14 bytes.
  raw.reserve(static_cast<std::size_t>(height) * (1 + 3 * width));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = pixels + 4 * (static_cast<std::size_t>(y) * width + x);
      raw.insert(raw.end(), {p[2], p[1], p[0]});
    }
  }

  std::vector<std::uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  putBigEndian(header, static_cast<std::uint32_t>(width));
  putBigEndian(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
  chunk(file, "IHDR", header);
  chunk(file, "IDAT", storedZlib(raw));
  chunk(file, "IEND", {});
  const palisade::OwnedHandle out(
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!out) return false;
  DWORD written = 0;
  return WriteFile(out.get(), file.data(), static_cast<DWORD>(file.size()), &written, nullptr) && written == file.size();
}

}  // namespace testsupport
