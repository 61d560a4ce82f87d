/*
 * Checks how a window is matched against a list of programs to close, with plain values in place
 * of real windows. One table feeds single entries to the class and title matcher. A second runs a
 * whole list through the search that combines this matching with the pass being made and the
 * window's ownership, and expects the index of the deciding entry or nullopt. The tests share only
 * the entry builder below, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "ui/programs_to_close.h"

namespace palisade {
namespace {

// Defaults make an entry for the installer pass with mode 0, so the matching table needs to give
// just a class and a title. The display name is the same for every entry, which is why the tests
// tell entries apart by index.
ProgramToClose program(const char* windowClass, const char* title, uint8_t phases = kCloseInInstaller,
                       uint8_t mode = 0) {
  ProgramToClose entry;
  entry.windowClass = windowClass;
  entry.windowTitle = title;
  entry.displayName = "Program";
  entry.closeMode = mode;
  entry.phases = phases;
  return entry;
}

TEST(ProgramsToClose, MatchingByClassAndTitle) {
  struct Case {
    const char* entryClass;
    const char* entryTitle;
    // nullopt stands for a class name that could not be read, which is a different case from a
    // name that was read and is empty.
    std::optional<String> windowClass;
    const char* windowTitle;
    bool matches;
  };
  const Case cases[] = {
      // Title with "*": found anywhere, case matters.
      {"", "*Notepad", String("Edit"), "Untitled - Notepad", true},
      {"", "*Notepad", String("Edit"), "Notepad", true},
      {"", "*Notepad", String("Edit"), "Notepad++ editor", true},
      {"", "*Notepad", String("Edit"), "untitled - notepad", false},
      {"", "*Notepad", String("Edit"), "Note pad", false},
      {"", "*", String("Edit"), "anything", true},
      {"", "*", String("Edit"), "", true},
      // Title without "*": exact, case matters.
      {"", "Notepad", String("Edit"), "Notepad", true},
      {"", "Notepad", String("Edit"), "Untitled - Notepad", false},
      {"", "Notepad", String("Edit"), "notepad", false},
      {"", "Notepad", String("Edit"), "Notepad ", false},
      // Class only: every window of that class, exact and case-sensitive.
      {"Notepad", "", String("Notepad"), "whatever", true},
      {"Notepad", "", String("Notepad"), "", true},
      {"Notepad", "", String("notepad"), "whatever", false},
      {"Notepad", "", String("NotepadX"), "whatever", false},
      {"Notepad", "", String("Note"), "whatever", false},
      // A class name that cannot be read passes the class test.
      {"Notepad", "", std::nullopt, "whatever", true},
      {"Notepad", "Exact", std::nullopt, "Other", false},
      // Both: both must fit.
      {"Notepad", "*Doc", String("Notepad"), "My Doc - Notepad", true},
      {"Notepad", "*Doc", String("Other"), "My Doc - Notepad", false},
      {"Notepad", "*Doc", String("Notepad"), "My doc - Notepad", false},
      // Neither: nothing, not even an empty window.
      {"", "", String("Notepad"), "Notepad", false},
      {"", "", String(""), "", false},
      {"", "", std::nullopt, "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(windowMatchesProgram(program(c.entryClass, c.entryTitle), c.windowClass, c.windowTitle), c.matches)
        << "class \"" << c.entryClass << "\" title \"" << c.entryTitle << "\" against class \""
        << c.windowClass.value_or("<unreadable>") << "\" title \"" << c.windowTitle << '"';
  }
}

TEST(ProgramsToClose, FirstEntryOfThePassDecides) {
  // Expected results are positions in this list, so inserting or reordering entries shifts them.
  // The close modes differ but play no part in which entry is chosen.
  std::vector<ProgramToClose> list = {
      program("Viewer", "", kCloseInUninstallerFirst, 1),                           // uninstalling only
      program("", "*Report", kCloseInInstaller | kCloseInUninstallerSecond, 2),     // both
      program("Viewer", "", kCloseInInstaller, 0),
      program("", "*Report", kCloseInInstaller, 0),                                 // never reached for Report
      program("Other", "", 0, 0),                                                   // no pass at all
  };
  struct Case {
    uint8_t pass;
    const char* windowClass;
    const char* title;
    bool own;
    // Index 0 is a valid answer, so "no entry" has to be nullopt rather than 0.
    std::optional<size_t> decided;
  };
  // A pass matches an entry when the two share a bit; they need not be equal. In the last case the
  // pass has two bits and entry 0 just one of them, yet entry 0 decides ahead of entry 2. A pass
  // of 0 shares no bit with any entry.
  const Case cases[] = {
      {kCloseInInstaller, "Viewer", "Picture", false, 2},            // entry 0 is for the uninstaller only
      {kCloseInUninstallerFirst, "Viewer", "Picture", false, 0},
      {kCloseInUninstallerSecond, "Viewer", "Picture", false, std::nullopt},
      {kCloseInInstaller, "Viewer", "Annual Report", false, 1},      // entry 1 comes before 2 and 3
      {kCloseInUninstallerSecond, "Editor", "Annual Report", false, 1},
      {kCloseInUninstallerFirst, "Editor", "Annual Report", false, std::nullopt},
      {kCloseInInstaller, "Viewer", "Annual Report", true, std::nullopt},  // the installer's own window
      {kCloseInInstaller, "Other", "x", false, std::nullopt},
      {0, "Viewer", "Annual Report", false, std::nullopt},
      {kCloseInInstaller | kCloseInUninstallerFirst, "Viewer", "Picture", false, 0},
  };
  for (const Case& c : cases) {
    WindowFacts facts{String(c.windowClass), c.title, c.own};
    EXPECT_EQ(decidingProgram(list, c.pass, facts), c.decided)
        << "pass " << int(c.pass) << " class " << c.windowClass << " title " << c.title << " own " << c.own;
  }
}

TEST(ProgramsToClose, AnEmptyListDecidesNothing) {
  // The window is readable and not the installer's own, and the pass is not 0, so the empty list
  // alone accounts for the nullopt.
  EXPECT_EQ(decidingProgram({}, 7, WindowFacts{String("Viewer"), "Report", false}), std::nullopt);
}

}  // namespace
}  // namespace palisade
