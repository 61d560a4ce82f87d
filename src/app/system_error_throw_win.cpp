// The library's helper for a thread, mutex or once-call that the system
// refused. Its own version throws std::system_error, whose error categories
// and message strings would bring back the string and exception code that
// lib/library_failure_win.cpp keeps out of the runtime. Linked into the
// runtime's executables only: other programs built from the same library
// (the tests with the builder) use the error categories themselves.
#include <bits/functexcept.h>

#include "lib/library_failure.h"

namespace std {

void __throw_system_error(int code) { palisade::throwLibraryFailure("system error ", static_cast<size_t>(code)); }

}  // namespace std
