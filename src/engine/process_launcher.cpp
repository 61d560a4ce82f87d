/*
 * Translates launch flags into process settings and finds the program's folder in a command line,
 * without calling the system. Where flags contradict each other, the order of the tests decides
 * which one wins.
 */
#include "engine/process_launcher.h"

namespace palisade {

LaunchSettings launchSettings(uint32_t flags) {
  LaunchSettings settings;
  if (flags & LaunchFlag::NewConsole) settings.creationFlags |= LaunchSystem::CreateNewConsole;
  if (flags & LaunchFlag::HighPriority)
    settings.creationFlags |= LaunchSystem::HighPriorityClass;
  else if (flags & LaunchFlag::IdlePriority)
    settings.creationFlags |= LaunchSystem::IdlePriorityClass;

  if (flags & LaunchFlag::Maximized)
    settings.showCommand = LaunchSystem::ShowMaximized;
  else if (flags & LaunchFlag::Minimized)
    settings.showCommand = LaunchSystem::ShowMinimized;
  else if (flags & LaunchFlag::Hidden)
    settings.showCommand = LaunchSystem::ShowHide;
  else
    settings.showCommand = LaunchSystem::ShowNormal;

  settings.inheritHandles = (flags & LaunchFlag::InheritHandles) != 0;
  settings.wait = (flags & LaunchFlag::Wait) != 0;
  // Pumping only has a meaning during a wait, so the flag is dropped when Wait is not set.
  settings.pumpMessages = settings.wait && (flags & LaunchFlag::PumpMessages) != 0;
  return settings;
}

String programFolderOf(std::string_view commandLine) {
  const size_t slash = commandLine.rfind('\\');
  if (slash == std::string_view::npos) return String();
  std::string_view folder = commandLine.substr(0, slash);
  if (!folder.empty() && folder.front() == '"') folder.remove_prefix(1);
  String result(folder);
  // For "C:\run.exe" in quotes, the text before the backslash is C: once the quote is gone, and it
  // is returned as C:\.
  if (result.size() == 2 && result[1] == ':') result += '\\';
  return result;
}

}  // namespace palisade
