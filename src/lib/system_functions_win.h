// Windows functions that newer systems added are looked up by name at run
// time, so that one executable runs on old systems too. A missing library or
// function gives nullptr and the caller answers "no".
#pragma once

#include <windows.h>

namespace palisade {

// The library is taken when it is already loaded, else loaded (and kept).
inline FARPROC systemProcedure(const char* library, const char* name) {
  HMODULE module = GetModuleHandleA(library);
  if (!module) module = LoadLibraryA(library);
  return module ? GetProcAddress(module, name) : nullptr;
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
