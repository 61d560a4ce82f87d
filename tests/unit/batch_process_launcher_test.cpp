#include <gtest/gtest.h>

#include "engine/process_launcher.h"

namespace palisade {
namespace {

using namespace LaunchFlag;
namespace S = LaunchSystem;

TEST(ProcessLauncher, SettingsOfTheFlags) {
  struct Case {
    uint32_t flags;
    uint32_t creation;
    uint16_t show;
    bool inherit, wait, pump;
  };
  const Case cases[] = {
      {0, 0, S::ShowNormal, false, false, false},
      {Wait, 0, S::ShowNormal, false, true, false},
      {Wait | PumpMessages, 0, S::ShowNormal, false, true, true},
      {Wait | PumpMessages | Hidden, 0, S::ShowHide, false, true, true},  // a hidden batch: 0x111
      // Pumping belongs to waiting: nothing to pump when nobody waits.
      {PumpMessages, 0, S::ShowNormal, false, false, false},
      {NewConsole | Hidden, S::CreateNewConsole, S::ShowHide, false, false, false},
      {IdlePriority, S::IdlePriorityClass, S::ShowNormal, false, false, false},
      {HighPriority, S::HighPriorityClass, S::ShowNormal, false, false, false},
      {IdlePriority | HighPriority, S::HighPriorityClass, S::ShowNormal, false, false, false},
      {Minimized, 0, S::ShowMinimized, false, false, false},
      {Minimized | Hidden, 0, S::ShowMinimized, false, false, false},
      {Maximized | Minimized | Hidden, 0, S::ShowMaximized, false, false, false},
      {Maximized | Hidden, 0, S::ShowMaximized, false, false, false},
      {InheritHandles, 0, S::ShowNormal, true, false, false},
      // Flags that act elsewhere change none of the process settings.
      {ErrorBox | ProgramFolder, 0, S::ShowNormal, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags);
    const LaunchSettings s = launchSettings(c.flags);
    EXPECT_EQ(s.creationFlags, c.creation);
    EXPECT_EQ(s.showCommand, c.show);
    EXPECT_EQ(s.inheritHandles, c.inherit);
    EXPECT_EQ(s.wait, c.wait);
    EXPECT_EQ(s.pumpMessages, c.pump);
  }
}

TEST(ProcessLauncher, ProgramFolderOfACommandLine) {
  struct Case {
    const char* commandLine;
    const char* folder;
  };
  const Case cases[] = {
      {"\"C:\\Program Files\\App\\app.exe\" /x", "C:\\Program Files\\App"},
      {"C:\\Apps\\tool.exe", "C:\\Apps"},
      {"C:\\tool.exe -q", "C:\\"},
      {"\"C:\\tool.exe\"", "C:\\"},
      {"notepad.exe readme.txt", ""},
      {"", ""},
      // Up to the last backslash, wherever it is: a folder in the arguments
      // gives a path that the caller then finds does not exist.
      {"\"C:\\App\\app.exe\" D:\\data\\file.txt", "C:\\App\\app.exe\" D:\\data"},
      {"\\\\server\\share\\app.exe", "\\\\server\\share"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commandLine);
    EXPECT_EQ(programFolderOf(c.commandLine), c.folder);
  }
}

}  // namespace
}  // namespace palisade
