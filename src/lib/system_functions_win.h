// Windows functions that newer systems added are looked up by name at run
// time, so that one executable runs on old systems too. A missing library or
// function gives nullptr and the caller answers "no".
//
// Every library the runtime loads for itself comes from the system folder:
// the installer is started from a download folder, where anyone may have
// left a DLL under a system library's name, and it runs with administrator
// rights. Only the system's known libraries (which the system always maps
// from its own folder) are imported statically; see src/app/main_win.cpp.
#pragma once

#include <windows.h>

namespace palisade {

// Restricts the search for every library loaded from now on, by anyone in
// the process, to the system folder: the program's own folder and the
// current folder are left out. Where the system lacks the search flags, the
// current folder at least is left out. Called before anything else runs.
void restrictLibrarySearch();

// A library of the system by its file name, from the system folder only,
// with a reference of its own (as LoadLibrary). A full path is loaded as
// given.
HMODULE loadSystemLibrary(const char* name);

// The library is taken when it is already loaded, else loaded from the
// system folder (and kept).
inline FARPROC systemProcedure(const char* library, const char* name) {
  HMODULE module = GetModuleHandleA(library);
  if (!module) module = loadSystemLibrary(library);
  return module ? GetProcAddress(module, name) : nullptr;
}

// Sets `function` to the procedure `name` of a loaded library; whether the
// library has it.
template <typename Fn>
bool takeProcedure(HMODULE module, const char* name, Fn& function) {
  function = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  return function != nullptr;
}

template <typename Fn>
Fn systemFunction(const char* library, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(systemProcedure(library, name)));
}

using GetProductInfoFn = BOOL(WINAPI*)(DWORD, DWORD, DWORD, DWORD, PDWORD);
using GetNativeSystemInfoFn = void(WINAPI*)(LPSYSTEM_INFO);
using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
using Wow64DisableFn = BOOL(WINAPI*)(PVOID*);
using Wow64RevertFn = BOOL(WINAPI*)(PVOID);
using SetSuspendStateFn = BOOLEAN(WINAPI*)(BOOLEAN, BOOLEAN, BOOLEAN);
using SHGetSpecialFolderPathAFn = BOOL(WINAPI*)(HWND, LPSTR, int, BOOL);

}  // namespace palisade
