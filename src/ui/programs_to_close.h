// Programs to close: windows of running programs that must be gone before the
// installer (or the uninstaller) changes their files.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "lib/text.h"
#include "payload/setup_data.h"

namespace palisade {

struct InstallState;

// Pass bits of an entry and of a closing pass.
constexpr uint8_t kCloseInInstaller = 1;          // the installer's pass
constexpr uint8_t kCloseInUninstallerFirst = 2;   // the uninstaller's first pass
constexpr uint8_t kCloseInUninstallerSecond = 4;  // the uninstaller's second pass

// What the matching knows of one top-level window. `className` is empty when
// the class name could not be read.
struct WindowFacts {
  std::optional<String> className;
  String title;
  bool ownProcess = false;
};

// True when the window fits the entry: a non-empty class must equal the
// class name exactly (a class name that cannot be read passes), a non-empty
// title must equal the window text exactly or, when it begins with "*",
// appear in it; both comparisons are case-sensitive. An entry with neither a
// class nor a title matches nothing.
bool windowMatchesProgram(const ProgramToClose& entry, const std::optional<String>& className,
                          const String& title);

// The entry that decides what happens to a window in the pass `passMask`:
// the first one that shares a pass bit with it and matches the window, unless
// the window is the installer's own. Empty when none does.
std::optional<size_t> decidingProgram(const std::vector<ProgramToClose>& programs, uint8_t passMask,
                                      const WindowFacts& window);

#ifdef _WIN32
// One closing pass over every top-level window: action 0 posts WM_CLOSE,
// action 1 WM_QUIT, action 2 asks Retry/Cancel until the window is gone
// (Cancel stops the installation).
void closePrograms(InstallState& state, uint8_t passMask);
#endif

}  // namespace palisade
