/*
 * Replaces names between percent signs in a text with values the caller supplies. The expansion
 * runs in two steps: the rows of the name table in order, then an environment function on the
 * result. A value brought in by the first step can therefore hold names that the second one
 * expands.
 */
#include "engine/variables.h"

namespace palisade {

namespace {
// Indexed by the numeric value of Variable, so each name must stand at the same position here as
// in the enum.
const char* const kVariableNames[kVariableCount] = {
    "%AppDataAllDir%",   "%AppDataDir%",      "%Bits%",           "%BootDrive%",         "%CommonDir%",
    "%DesktopAllDir%",   "%DesktopDir%",      "%DeviceDir%",      "%DocumentAllDir%",    "%DocumentDir%",
    "%FavoritesAllDir%", "%FavoritesDir%",    "%FontDir%",        "%Inetpub%",           "%InstallDir%",
    "%InstallDrive%",    "%InstallerDir%",    "%InstallerDrive%", "%InstallerFilename%", "%InstallerFilepath%",
    "%MediaDir%",        "%OldVersion%",      "%ProductName%",    "%ProgramsDir%",       "%SharedDir%",
    "%SMProgramsAllDir%", "%SMProgramsDir%",  "%StartMenuAllDir%", "%StartMenuDir%",     "%StartupAllDir%",
    "%StartupDir%",      "%SystemDir%",       "%Temp%",           "%UninstallDir%",      "%Version%",
    "%WinDir%",
};
}  // namespace

const char* variableName(Variable variable) {
  const int index = static_cast<int>(variable);
  return index >= 0 && index < kVariableCount ? kVariableNames[index] : "";
}

void replaceAllIgnoreCase(String& text, std::string_view name, std::string_view value) {
  if (name.empty()) return;
  size_t hit = findIgnoreCase(text, name, 0);
  if (hit == String::npos) return;
  String out;
  size_t from = 0;
  while (hit != String::npos) {
    out.append(text, from, hit - from);
    out.append(value);
    // The search resumes in the unchanged source text, so a value that holds its own name cannot
    // loop.
    from = hit + name.size();
    hit = findIgnoreCase(text, name, from);
  }
  out.append(text, from, String::npos);
  text = std::move(out);
}

bool expandVariablesWith(String& text, FunctionRef<String(Variable)> value, FunctionRef<bool(String& text)> environment) {
  // One pass in table order: a product name holding %Version% is filled in by the later row, while
  // %InstallDir% inside it comes too late and is left for the environment step.
  for (int row = 0; row < kVariableCount; ++row) {
    const Variable variable = static_cast<Variable>(row);
    const char* name = kVariableNames[row];
    if (findIgnoreCase(text, name) == String::npos) continue;
    replaceAllIgnoreCase(text, name, value(variable));
  }
  String expanded = text;
  if (!environment(expanded)) return false;
  text = std::move(expanded);
  return true;
}

}  // namespace palisade
