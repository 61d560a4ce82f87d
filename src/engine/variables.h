// Variables: names between two percent signs in the texts of the setup data
// that stand for folders of the target machine and facts of the
// installation. Texts are expanded just before they are used.
#pragma once

#include <functional>
#include <string_view>

#include "lib/text.h"

namespace palisade {

struct InstallState;

// The variables, in the order in which they are substituted.
enum class Variable : int {
  AppDataAllDir, AppDataDir, Bits, BootDrive, CommonDir, DesktopAllDir, DesktopDir, DeviceDir,
  DocumentAllDir, DocumentDir, FavoritesAllDir, FavoritesDir, FontDir, Inetpub, InstallDir, InstallDrive,
  InstallerDir, InstallerDrive, InstallerFilename, InstallerFilepath, MediaDir, OldVersion, ProductName,
  ProgramsDir, SharedDir, SMProgramsAllDir, SMProgramsDir, StartMenuAllDir, StartMenuDir, StartupAllDir,
  StartupDir, SystemDir, Temp, UninstallDir, Version, WinDir,
};
constexpr int kVariableCount = 36;

// The name with its percent signs, for example "%InstallDir%".
const char* variableName(Variable variable);

// Replaces every occurrence of `name` in `text`, without regard to case, by
// `value`, left to right; the inserted value is not searched again.
void replaceAllIgnoreCase(String& text, std::string_view name, std::string_view value);

// The expansion with its sources given: each row of the table, in order,
// is replaced by `value(row)` (asked only when the text holds the name, and
// asked again on every call); then `environment` expands what is left. The
// result is that of `environment`; when it fails the text keeps the form of
// the first step.
using VariableSource = std::function<String(Variable)>;
using EnvironmentExpansion = std::function<bool(String& text)>;
bool expandVariablesWith(String& text, FunctionRef<String(Variable)> value, FunctionRef<bool(String& text)> environment);

#ifdef _WIN32
// Rewrites `text` in place with the values of this machine and of `state`;
// returns whether the environment step succeeded (callers may ignore it).
// Never fails for lack of a value: an empty value replaces the name by nothing.
bool expandVariables(const InstallState& state, String& text);
// The value of one variable now.
String variableValue(const InstallState& state, Variable variable);
// The Windows environment references (%PATH%, %SystemRoot%, ...) expanded
// through the system into a buffer of 31,999 characters; false (text
// unchanged) when the system cannot.
bool expandEnvironment(String& text);
#endif

}  // namespace palisade
