/*
 * Decides which entry, if any, applies to a window, working on plain data only. decidingProgram
 * asks windowMatchesProgram about the entries of the current pass in list order, so an earlier
 * entry wins over a later one.
 */
#include "ui/programs_to_close.h"

namespace palisade {

bool windowMatchesProgram(const ProgramToClose& entry, const std::optional<String>& className,
                          const String& title) {
  if (entry.windowClass.empty() && entry.windowTitle.empty()) return false;
  if (!entry.windowClass.empty() && className && *className != entry.windowClass) return false;
  if (!entry.windowTitle.empty()) {
    if (entry.windowTitle[0] == '*') {
      // The star is dropped before the search: "*Note" fits "My Notes", and "*" alone fits every
      // title.
      if (title.find(std::string_view(entry.windowTitle).substr(1)) == String::npos) return false;
    } else if (title != entry.windowTitle) {
      return false;
    }
  }
  return true;
}

std::optional<size_t> decidingProgram(const std::vector<ProgramToClose>& programs, uint8_t passMask,
                                      const WindowFacts& window) {
  if (window.ownProcess) return std::nullopt;
  for (size_t i = 0; i < programs.size(); ++i) {
    const ProgramToClose& entry = programs[i];
    if ((entry.phases & passMask) == 0) continue;
    if (!windowMatchesProgram(entry, window.className, window.title)) continue;
    return i;
  }
  return std::nullopt;
}

}  // namespace palisade
