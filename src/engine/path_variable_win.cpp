/*
 * Applies a PATH change to the running system: it reads the current text, lets the portable
 * functions decide, and writes only when they report a change. The registry branch converts
 * between UTF-16 text and the byte strings that the registry class carries. The autoexec branch
 * reads the whole file, closes it and opens it again for writing, and its failures come back as
 * text for the user.
 */
#include <windows.h>

#include "engine/path_variable.h"
#include "engine/stages.h"
#include "lib/file.h"
#include "lib/os_version.h"
#include "lib/path.h"
#include "lib/registry.h"
#include "state/install_state.h"

namespace palisade {

namespace {

constexpr const char* kEnvironmentKey = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

String bytesOf(std::u16string_view text) {
  // Each UTF-16 unit takes two bytes, hence the doubled size; the value's name is passed in this
  // form as well.
  return String(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

std::u16string textOf(const String& bytes) {
  // Halving the size drops an odd last byte, so the loop never reads past the end. Units are put
  // together low byte first: 0x50 0x00 gives P.
  std::u16string text(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
  // A value stored with more than one terminator ends at the first.
  if (const size_t zero = text.find(u'\0'); zero != std::u16string::npos) text.resize(zero);
  return text;
}

void changeRegistryPath(const String& folder, bool add) {
  RegistryKey key;
  if (!key.open(RegistryRoot::LocalMachine, kEnvironmentKey, RegistryOpen::OpenOnly, RegistryRights::ReadWrite))
    return;
  const String name = bytesOf(u"Path");
  const std::u16string value = textOf(key.readText(name, String(), RegistryRead::Wide));
  std::u16string changed;
  if (changedPathValue(value, toWidePath(folder), add, changed))
    key.writeText(name, bytesOf(changed), RegistryWrite::Wide | RegistryWrite::Expandable);
}

// Windows 95/98/Me: the PATH line of the boot drive's autoexec.bat.
String changeAutoexec(const String& folder, bool add) {
  // Drive C is assumed unless the Setup key names a boot directory, of which only the first
  // character is used.
  char drive = 'C';
  RegistryKey setup;
  if (setup.open(RegistryRoot::LocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion\\Setup",
                 RegistryOpen::OpenOnly, RegistryRights::Read)) {
    const String bootDir = setup.readText("BootDir");
    if (!bootDir.empty()) drive = bootDir[0];
  }
  const String file = String(1, drive) + ":\\autoexec.bat";
  File autoexec;
  if (autoexec.open(file, OpenFlag::OpenOrCreate) != 0) return autoexecFailureReport(file, folder, add);
  // A negative size is taken as 0. An empty file skips the read, since there is nothing to fetch.
  String text(static_cast<size_t>(std::max<int64_t>(autoexec.size(), 0)), '\0');
  if (!text.empty() && !autoexec.read(text.data(), static_cast<int64_t>(text.size())))
    return autoexecFailureReport(file, folder, add);
  // The file is closed before it is opened a second time below with truncation.
  autoexec.close();

  char shortFolder[MAX_PATH] = {};
  // GetShortPathNameA returns 0 on failure and the needed size when the buffer is too small. In
  // both cases the line is built from the folder as given.
  const DWORD length = GetShortPathNameA(folder.c_str(), shortFolder, MAX_PATH);
  const String line = autoexecPathLine(length > 0 && length < MAX_PATH ? String(shortFolder, length) : folder);
  String changed;
  // Returning here keeps an unchanged file from being truncated and rewritten.
  if (!changedAutoexec(text, line, add, changed)) return String();
  if (autoexec.open(file, OpenFlag::CreateOrTruncate) != 0 ||
      !autoexec.write(changed.data(), static_cast<int64_t>(changed.size())))
    return autoexecFailureReport(file, folder, add);
  return String();
}

}  // namespace

String changePath(const String& folder, bool add) {
  const SystemVersion& system = systemVersion();
  if (system.platformId == kPlatformWindows9x && system.major == 4) return changeAutoexec(folder, add);
  changeRegistryPath(folder, add);
  return String();
}

void changePathVariable(InstallState& state) { state.failureSummary += changePath(state.installationFolder, true); }

}  // namespace palisade
