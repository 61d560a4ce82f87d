// 32-bit processes on 64-bit Windows (WOW64): the process state and the
// file-system redirection switch.
#pragma once

namespace palisade {

#ifdef _WIN32
// IsWow64Process of the current process; false when the function is missing.
bool isWow64();

// Switch the file-system redirection of a WOW64 process off and back on.
// `old` is the state that the caller keeps until it reverts. False when the
// functions are missing or the system refuses.
bool disableWow64Redirection(void** old);
bool revertWow64Redirection(void* old);

// The one place where the width of the installer process matters.
//
// The release installer is a 32-bit process: on 64-bit Windows it runs under
// WOW64, and a 64-bit product needs exactly that (the wizard refuses such a
// product otherwise), plus the redirection switch above. The x86_64 build
// is never a WOW64 process, yet it can only be running on a 64-bit Windows,
// and it sees the native file system without any redirection to switch off.
// Callers ask these questions instead of calling isWow64() themselves:
//
// Whether a product marked 64-bit can be installed by this process.
bool runsOn64BitWindows();
// Switches redirection off for a 64-bit product (a 64-bit process has
// nothing to switch and succeeds), and back on at the end of the run.
bool disableRedirectionFor64BitProduct(void** old);
bool revertRedirectionFor64BitProduct(void* old);
#endif

}  // namespace palisade
