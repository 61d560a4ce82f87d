#include <windows.h>

#include <vector>

#include "engine/process_launcher.h"
#include "lib/folders.h"
#include "lib/handle.h"
#include "lib/path.h"
#include "ui/messages.h"

namespace palisade {

static_assert(LaunchSystem::CreateNewConsole == CREATE_NEW_CONSOLE);
static_assert(LaunchSystem::IdlePriorityClass == IDLE_PRIORITY_CLASS);
static_assert(LaunchSystem::HighPriorityClass == HIGH_PRIORITY_CLASS);
static_assert(LaunchSystem::ShowHide == SW_HIDE);
static_assert(LaunchSystem::ShowNormal == SW_SHOWNORMAL);
static_assert(LaunchSystem::ShowMinimized == SW_SHOWMINIMIZED);
static_assert(LaunchSystem::ShowMaximized == SW_SHOWMAXIMIZED);

namespace {

// How often a waiting launcher looks at the window messages.
constexpr DWORD kPumpInterval = 75;

void showStartFailure(const String& commandLine) {
  // The error is saved first and restored at the end, because the conversion and the message box
  // may change it and the caller reads it after the failed start.
  const DWORD error = GetLastError();
  const std::u16string text = ansiToWide("Unable to create process:\r\n" + commandLine);
  MessageBoxW(nullptr, wideChars(text), L"Error", MB_OK | MB_ICONERROR);
  SetLastError(error);
}

uint32_t launch(const String& commandLine, uint32_t flags, const String& workingFolder, const String& program) {
  if (commandLine.empty()) return kLaunchNotStarted;
  const LaunchSettings settings = launchSettings(flags);

  String folder = workingFolder;
  if (folder.empty() && (flags & LaunchFlag::ProgramFolder)) {
    folder = programFolderOf(commandLine);
    if (!folder.empty() && !folderExists(folder)) folder.clear();
    SetLastError(0);
  }
  std::u16string wideFolder;
  if (!folder.empty()) wideFolder = toWidePath(folder);

  // CreateProcessW may write into the command line, so it gets its own copy.
  const std::u16string wideCommand = ansiToWide(commandLine);
  std::vector<wchar_t> command(wideCommand.begin(), wideCommand.end());
  command.push_back(L'\0');
  const std::u16string wideProgram = program.empty() ? std::u16string() : toWidePath(program);

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = settings.showCommand;
  PROCESS_INFORMATION created{};
  if (!CreateProcessW(wideProgram.empty() ? nullptr : wideChars(wideProgram), command.data(), nullptr, nullptr,
                      settings.inheritHandles ? TRUE : FALSE, settings.creationFlags, nullptr,
                      wideFolder.empty() ? nullptr : wideChars(wideFolder), &startup, &created)) {
    if (flags & LaunchFlag::ErrorBox) showStartFailure(commandLine);
    return kLaunchNotStarted;
  }
  const OwnedProcess process(created);

  uint32_t result = kLaunchNoExitCode;
  if (settings.wait) {
    if (settings.pumpMessages) {
      while (WaitForSingleObject(process.process.get(), kPumpInterval) == WAIT_TIMEOUT) processMessages();
    } else {
      WaitForSingleObject(process.process.get(), INFINITE);
    }
    DWORD exitCode = 0;
    if (GetExitCodeProcess(process.process.get(), &exitCode)) result = exitCode;
  }
  return result;
}

}  // namespace

uint32_t launchProcess(const String& commandLine, uint32_t flags, const String& workingFolder,
                       const String& program) {
  SetLastError(0);
  return launch(commandLine, flags, workingFolder, program);
}

}  // namespace palisade
