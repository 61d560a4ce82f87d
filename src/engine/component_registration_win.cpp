// Component registration: the COM servers, type libraries and driver
// packages after the file stage; the fonts, installer packages, applets and
// the binding right after their file was written.
#include <windows.h>
#include <imagehlp.h>

#include "engine/components.h"
#include "engine/file_install.h"
#include "engine/folder_rights.h"
#include "engine/packages.h"
#include "engine/stages.h"
#include "lib/fault_guard.h"
#include "lib/handle.h"
#include "lib/os_version.h"
#include "lib/path.h"
#include "lib/registry.h"
#include "lib/system_error.h"
#include "payload/archive.h"

namespace palisade {

namespace {

void registerComServer(InstallState& state, const String& path) {
  state.stageLog.appendf("Registering COM File \"%s\"...", path.c_str());
  if (refusesCodeFrom(state, path)) {
    state.stageLog.append("REFUSED: every user may change the files of its folder\r\n");
    return;
  }
  bool crashed = false;
  if (state.setupFlag(SetupFlag::Product64Bit)) {
    // The system's 64-bit regsvr32 loads a 64-bit server, which this
    // process may not be able to load itself.
    const uint32_t code = runRegsvr32(path, false, crashed);
    if (!crashed) {
      if (code == 0)
        state.stageLog.append("OK\r\n");
      else
        state.stageLog.appendf("FAILED, code %d\r\n", static_cast<int>(code));
      return;
    }
  } else {
    const SelfRegistrationResult result = callSelfRegistration(path, "DllRegisterServer");
    switch (result.outcome) {
      case SelfRegistration::Done:
        state.stageLog.append("OK\r\n");
        return;
      case SelfRegistration::LoadFailed:
        state.stageLog.append("LoadLibrary() Failed\r\n");
        return;
      case SelfRegistration::NoExport:
        state.stageLog.append("GetProcAddress(\"DllRegisterServer\") Failed\r\n");
        return;
      case SelfRegistration::Refused:
        // A server that refuses its registration has not been registered:
        // logged as a failure with its answer, and the run goes on.
        state.stageLog.appendf("FAILED, code 0x%08X\r\n", static_cast<unsigned>(result.code));
        return;
      case SelfRegistration::Crashed:
        break;
    }
  }
  state.stageLog.append("CRASHED!\r\n");
  state.failureSummary += "Crashed while registering COM file " + fileNameOf(path) + "\r\n";
}

void registerTypeLibraryFile(InstallState& state, const String& path) {
  state.stageLog.appendf("Registering Type Library \"%s\"...", path.c_str());
  bool crashed = false;
  const int32_t answer = registerTypeLibrary(path, crashed);
  if (crashed) {
    state.stageLog.append("CRASHED!\r\n");
    state.failureSummary += "Crashed while registering TLB file " + fileNameOf(path) + "\r\n";
  } else if (SUCCEEDED(answer)) {
    state.stageLog.append("OK\r\n");
  } else {
    state.stageLog.append("FAILED\r\n" + systemErrorText(static_cast<uint32_t>(answer)) + "\r\n");
  }
}

int addFontResource(const String& path) {
  return withPath(
      path, [](const char* ansi) { return AddFontResourceA(ansi); },
      [](const wchar_t* wide) { return AddFontResourceW(wide); });
}

// The font's entry in the system's font list, its resource in the running
// system and its line in the product's font list.
void registerFont(InstallState& state, const FileRecord& record) {
  RegistryKey key;
  if (key.open(RegistryRoot::LocalMachine, systemFontsKey(), 0, RegistryRights::ReadWrite))
    key.writeText(record.text, record.name);
  // A bare file name is looked up in the fonts folder.
  addFontResource(record.name);
  if (!(record.fileFlags & FileFlag::Permanent)) state.fontList += "\"" + record.text + "\" \"" + record.name + "\" ";
  state.fontsChanged = true;
}

constexpr const char* kAppletsKey = "\\HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Control Panel\\Cpls";

// UTF-16 code units as the bytes that the registry layer's wide calls take.
String wideBytes(const std::u16string& text) {
  String bytes;
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

// A control-panel applet: a value of the Cpls key (only when the key
// exists) with the applet's path, and a line for the uninstaller.
void registerApplet(InstallState& state, const FileRecord& record, const String& path) {
  const String name = record.text.empty() ? fileNameOf(path) : record.text;
  state.stageLog.append("Registering control panel applet \"" + name + "\"...");
  RegistryKey key;
  const bool written = key.openPath(kAppletsKey, RegistryOpen::OpenOnly, RegistryRights::ReadWrite) &&
                       key.writeText(wideBytes(ansiToWide(name)), wideBytes(toWidePath(path)), RegistryWrite::Wide);
  if (!written) {
    state.stageLog.append("FAILED!\r\n" + lastErrorText() + "\r\n\r\n");
    return;
  }
  state.stageLog.append("OK\r\n");
  state.uninstall.registryValueLines += String(kAppletsKey) + "\\" + name + "\r\n";
}

// Binds an executable to its imports and gives it back the times it had.
void bindExecutable(InstallState& state, const String& path) {
  const std::u16string wide = toWidePath(path);
  FILETIME times[3] = {};
  bool timesRead = false;
  {
    OwnedHandle file(CreateFileW(wideChars(wide), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr));
    timesRead = file && GetFileTime(file.get(), &times[0], &times[1], &times[2]);
  }
  const DWORD flags = isNtFamily() ? 0 : BIND_NO_BOUND_IMPORTS;
  BOOL bound = FALSE;
  const String ansi = wideToAnsi(wide);
  if (!runGuarded([&] { bound = BindImageEx(flags, ansi.c_str(), nullptr, nullptr, nullptr); })) bound = FALSE;
  const DWORD error = GetLastError();
  if (bound && timesRead) {
    OwnedHandle file(CreateFileW(wideChars(wide), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr));
    if (file) SetFileTime(file.get(), &times[0], &times[1], &times[2]);
  }
  state.stageLog.append("Binding " + path + " : ");
  if (bound)
    state.stageLog.append("OK\r\n");
  else
    state.stageLog.append("FAILED\r\n" + systemErrorText(error) + "\r\n");
}

}  // namespace

void registerComponents(InstallState& state) {
  for (const String& path : state.comServers) registerComServer(state, path);
  for (const String& path : state.typeLibraries) registerTypeLibraryFile(state, path);
  installDriverPackages(state);
}

void registerWrittenFile(InstallState& state, const FileRecord& record, const String& path) {
  switch (record.kind) {
    case FileKind::Font:
      registerFont(state, record);
      break;
    case FileKind::Package:
      installPackage(state, record, path);
      break;
    case FileKind::Applet:
      registerApplet(state, record, path);
      break;
    default:
      break;
  }
  if (state.setupFlag(SetupFlag::BindExecutables) && hasExeExtension(path)) bindExecutable(state, path);
}

void announceFontChange(InstallState& state) {
  if (state.fontsChanged) PostMessageA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
}

}  // namespace palisade
