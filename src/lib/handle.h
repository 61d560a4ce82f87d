// Owned Win32 handles: one owner closes a handle exactly once, when it goes
// out of scope or is reset, on every path out of a function. Owners move and
// never copy. Windows only.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <utility>

namespace palisade {

// `Kind` names the handle type (`Handle`), its empty value (`empty()`), the
// test for a handle that is held (`held(h)`) and the call that closes it
// (`close(h)`).
template <class Kind>
class Owned {
 public:
  using Handle = typename Kind::Handle;

  Owned() noexcept = default;
  explicit Owned(Handle handle) noexcept : handle_(handle) {}
  ~Owned() { reset(); }

  Owned(Owned&& other) noexcept : handle_(other.release()) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;

  Handle get() const noexcept { return handle_; }
  explicit operator bool() const noexcept { return Kind::held(handle_); }

  // Closes the handle held (if any) and takes `handle` instead.
  void reset(Handle handle = Kind::empty()) noexcept {
    const Handle old = std::exchange(handle_, handle);
    if (Kind::held(old)) Kind::close(old);
  }
  // Gives the handle up without closing it.
  [[nodiscard]] Handle release() noexcept { return std::exchange(handle_, Kind::empty()); }
  // For the calls that hand a new handle out through a pointer: the handle
  // held so far is closed first.
  Handle* out() noexcept {
    reset();
    return &handle_;
  }

 private:
  Handle handle_ = Kind::empty();
};

namespace handle_kind {

// Files, events, mutexes, processes, threads, tokens. Creation calls answer
// a failure with either nullptr or INVALID_HANDLE_VALUE; neither is held.
struct Kernel {
  using Handle = HANDLE;
  static Handle empty() noexcept { return nullptr; }
  static bool held(Handle handle) noexcept { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
  static void close(Handle handle) noexcept { CloseHandle(handle); }
};

// A search of FindFirstFile.
struct Find {
  using Handle = HANDLE;
  static Handle empty() noexcept { return INVALID_HANDLE_VALUE; }
  static bool held(Handle handle) noexcept { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
  static void close(Handle handle) noexcept { FindClose(handle); }
};

// An opened or created registry key (never one of the predefined roots).
struct Key {
  using Handle = HKEY;
  static Handle empty() noexcept { return nullptr; }
  static bool held(Handle handle) noexcept { return handle != nullptr; }
  static void close(Handle handle) noexcept { RegCloseKey(handle); }
};

// A library loaded by LoadLibrary.
struct Module {
  using Handle = HMODULE;
  static Handle empty() noexcept { return nullptr; }
  static bool held(Handle handle) noexcept { return handle != nullptr; }
  static void close(Handle handle) noexcept { FreeLibrary(handle); }
};

// A view of a file mapping (MapViewOfFile).
struct View {
  using Handle = void*;
  static Handle empty() noexcept { return nullptr; }
  static bool held(Handle handle) noexcept { return handle != nullptr; }
  static void close(Handle handle) noexcept { UnmapViewOfFile(handle); }
};

// A SID of AllocateAndInitializeSid.
struct AllocatedSid {
  using Handle = PSID;
  static Handle empty() noexcept { return nullptr; }
  static bool held(Handle handle) noexcept { return handle != nullptr; }
  static void close(Handle handle) noexcept { FreeSid(handle); }
};

// Memory that a call allocated with LocalAlloc for its caller
// (FormatMessage's buffer, ConvertSidToStringSid's text).
template <class T>
struct Local {
  using Handle = T*;
  static Handle empty() noexcept { return nullptr; }
  static bool held(Handle handle) noexcept { return handle != nullptr; }
  static void close(Handle handle) noexcept { LocalFree(handle); }
};

// A COM interface pointer: the reference is released.
template <class Interface>
struct Com {
  using Handle = Interface*;
  static Handle empty() noexcept { return nullptr; }
  static bool held(Handle handle) noexcept { return handle != nullptr; }
  static void close(Handle handle) noexcept { handle->Release(); }
};

// A brush, font or other object of the graphics functions. It is deleted
// only after it has been selected out of every device context.
template <class T>
struct Gdi {
  using Handle = T;
  static Handle empty() noexcept { return nullptr; }
  static bool held(Handle handle) noexcept { return handle != nullptr; }
  static void close(Handle handle) noexcept { DeleteObject(handle); }
};

}  // namespace handle_kind

using OwnedHandle = Owned<handle_kind::Kernel>;
using OwnedFind = Owned<handle_kind::Find>;
using OwnedKey = Owned<handle_kind::Key>;
using OwnedView = Owned<handle_kind::View>;
using OwnedModule = Owned<handle_kind::Module>;
using OwnedSid = Owned<handle_kind::AllocatedSid>;
template <class T>
using OwnedLocal = Owned<handle_kind::Local<T>>;
template <class Interface>
using OwnedCom = Owned<handle_kind::Com<Interface>>;
using OwnedBrush = Owned<handle_kind::Gdi<HBRUSH>>;
using OwnedFont = Owned<handle_kind::Gdi<HFONT>>;

// The process and thread handles that a process creation hands out.
struct OwnedProcess {
  OwnedHandle process;
  OwnedHandle thread;
  OwnedProcess() = default;
  explicit OwnedProcess(const PROCESS_INFORMATION& info) : process(info.hProcess), thread(info.hThread) {}
};

}  // namespace palisade
#endif
