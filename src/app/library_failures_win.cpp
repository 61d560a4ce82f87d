// The C++ library's helpers that report its failures (a string or container
// asked to grow past its limit, a position past the end, a refused thread
// primitive), defined for the runtime's executables. The runtime is built
// without exception support: such a failure is a fault of the program, so it
// stops the run where it happens with the internal fatal stop, which names
// the library's own text. The library's own helpers would throw exception
// classes with reference-counted texts (a second string implementation) and
// bring in the unwinder. Programs with exception support built from the same
// library (the tests with the builder) use the library's own helpers.
#include <bits/functexcept.h>

#include <cstdarg>

#include "lib/fatal.h"
#include "lib/text.h"

namespace {

[[noreturn]] void stopWith(const char* text) { palisade::internalFatal(text, 0); }

}  // namespace

namespace std {

void __throw_bad_alloc() { stopWith("std::bad_alloc"); }
void __throw_bad_array_new_length() { stopWith("std::bad_array_new_length"); }
void __throw_bad_cast() { stopWith("std::bad_cast"); }
void __throw_bad_typeid() { stopWith("std::bad_typeid"); }
void __throw_bad_exception() { stopWith("std::bad_exception"); }
void __throw_bad_function_call() { stopWith("bad_function_call"); }
void __throw_logic_error(const char* text) { stopWith(text); }
void __throw_domain_error(const char* text) { stopWith(text); }
void __throw_invalid_argument(const char* text) { stopWith(text); }
void __throw_length_error(const char* text) { stopWith(text); }
void __throw_out_of_range(const char* text) { stopWith(text); }
void __throw_runtime_error(const char* text) { stopWith(text); }
void __throw_range_error(const char* text) { stopWith(text); }
void __throw_overflow_error(const char* text) { stopWith(text); }
void __throw_underflow_error(const char* text) { stopWith(text); }
// The library's formats use only %s, %zu and %%.
void __throw_out_of_range_fmt(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const palisade::String text = palisade::formatV(fmt, args);
  va_end(args);
  stopWith(text.c_str());
}
void __throw_system_error(int code) { stopWith(palisade::format("system error %d", code).c_str()); }

}  // namespace std
