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
#include <cstddef>
#include <cstring>

#include "lib/fatal.h"

namespace {

// The library's text, with its formatted parts: the library's formats use
// only %s, %zu and %%.
class FailureText {
 public:
  explicit FailureText(const char* text) { append(text, std::strlen(text)); }

  FailureText(const char* fmt, va_list args) {
    for (const char* p = fmt; *p; ++p) {
      if (p[0] != '%') {
        append(p, 1);
      } else if (p[1] == 's') {
        const char* text = va_arg(args, const char*);
        append(text, std::strlen(text));
        ++p;
      } else if (p[1] == 'z' && p[2] == 'u') {
        appendNumber(va_arg(args, size_t));
        p += 2;
      } else if (p[1] == '%') {
        append("%", 1);
        ++p;
      } else {
        append(p, 1);
      }
    }
  }

  void appendNumber(size_t value) {
    char digits[24];
    size_t n = 0;
    do {
      digits[sizeof digits - ++n] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value);
    append(digits + sizeof digits - n, n);
  }

  [[noreturn]] void stop() const { palisade::internalFatal(text_, 0); }

 private:
  void append(const char* text, size_t length) {
    const size_t room = sizeof text_ - 1 - length_;
    if (length > room) length = room;
    std::memcpy(text_ + length_, text, length);
    length_ += length;
    text_[length_] = '\0';
  }

  char text_[256] = {};
  size_t length_ = 0;
};

[[noreturn]] void stopWith(const char* text) { FailureText(text).stop(); }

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
void __throw_out_of_range_fmt(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  FailureText text(fmt, args);
  va_end(args);
  text.stop();
}
void __throw_system_error(int code) {
  FailureText text("system error ");
  text.appendNumber(static_cast<size_t>(code));
  text.stop();
}

}  // namespace std
