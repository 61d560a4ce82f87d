// The background window: the borderless backdrop behind every page, painted
// with the appearance of the installation state (gradient, picture, title,
// copyright line). It has no controls and takes no input; it only paints.
#pragma once

#include "state/install_state.h"
#include "ui/background_layout.h"

#ifdef _WIN32
#include <windows.h>

namespace palisade {

inline constexpr const char* kBackgroundWindowClass = "Palisade Window Class";

// Creates, shows and activates the window for `state`'s appearance and keeps
// its handle in state.backgroundWindow. `instance` null: the process's own.
// A window that cannot be made at all ends the run with the fatal stop.
HWND createBackgroundWindow(InstallState& state, HINSTANCE instance, HWND parent, bool startMinimized);

// Repaints the window with its background erased (after the title changed).
void invalidateBackgroundWindow(const InstallState& state);

// True when a face of this name is installed; answers are kept per name for
// the process.
bool isFaceInstalled(const String& face);

// A text of the window fitted to its client area: the face and point size it
// is drawn at and its measured size at that point size.
struct FittedText {
  String face;
  double points = 0;
  int width = 0;
  int height = 0;
};

// Fits `text` as the window fits its title (`sizeInPoints` the starting
// size, `fontList` the faces) for a client area of `client` (as reported by
// the system) on `dc`.
FittedText fitBackgroundText(HDC dc, const String& text, double sizeInPoints, const String& fontList, int shadow,
                             const RECT& client);

// The gradient fill in use; a test puts one that fails in its place to see
// the band fallback. Null restores the system's (looked up in msimg32.dll).
using GradientFillFunction = BOOL(WINAPI*)(HDC, PTRIVERTEX, ULONG, PVOID, ULONG, ULONG);
void replaceGradientFill(GradientFillFunction function);

}  // namespace palisade
#endif
