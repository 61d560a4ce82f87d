// Writes a picture as a PNG file, for people to look at (never for asserts).
#pragma once

#include <windows.h>

#include <string>

namespace testsupport {

// Saves what the screen shows of `window` (it must be visible and on top) as
// a PNG file; false when it cannot.
bool saveWindowPicture(HWND window, const std::wstring& path);

// Writes `width` x `height` pixels of 32 bits (blue, green, red, unused; rows
// from the top) as a PNG file.
bool writePicture(const std::wstring& path, const void* pixels, int width, int height);

}  // namespace testsupport
