#include "lib/system_functions_win.h"

#include "lib/path.h"

namespace palisade {

namespace {

using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);

// The system folder with a backslash and `name` appended; empty when the
// system does not say where its folder is.
std::u16string inSystemFolder(std::u16string_view name) {
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::u16string();
  std::u16string path(reinterpret_cast<const char16_t*>(folder), length);
  path += u'\\';
  path += name;
  return path;
}

bool hasFolder(const char* name) {
  for (const char* at = name; *at; ++at)
    if (*at == '\\' || *at == '/' || *at == ':') return true;
  return false;
}

}  // namespace

// This runs before the C runtime has started: system calls only.
void restrictLibrarySearch() {
  // SetDefaultDllDirectories came with Windows 8 and an update for Windows 7.
  const auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
  if (setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
  SetDllDirectoryW(L"");
}

HMODULE loadSystemLibrary(const char* name) {
  if (hasFolder(name)) return LoadLibraryA(name);
  if (HMODULE module = LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) return module;
  // Systems without the search flags refuse it as a parameter: the full
  // path, whose own dependencies are then looked for beside it first.
  if (GetLastError() != ERROR_INVALID_PARAMETER) return nullptr;
  const std::u16string path = inSystemFolder(ansiToWide(name));
  if (path.empty()) return nullptr;
  return LoadLibraryExW(wideChars(path), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace palisade
