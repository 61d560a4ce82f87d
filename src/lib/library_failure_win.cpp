// The C++ library's helpers that throw its failures, defined here for the
// Windows builds. The library's own helpers throw std::length_error,
// std::out_of_range and the rest of their family, whose reference-counted
// message strings pull in a second string implementation and its exception
// classes (about 80 KB of every installer). These throw one small exception
// type with the library's own text instead: catch (...) and
// catch (const std::exception&) see them as before. bad_alloc and the other
// types without a text are thrown as they are.
#include <bits/functexcept.h>
#include <cxxabi.h>

#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <exception>
#include <new>
#include <typeinfo>

#include "lib/fatal.h"
#include "lib/library_failure.h"

namespace palisade {

namespace {

class LibraryFailure : public std::exception {
 public:
  explicit LibraryFailure(const char* text) { append(text, std::strlen(text)); }
  LibraryFailure(const char* text, size_t number) : LibraryFailure(text) { appendNumber(number); }
  const char* what() const noexcept override { return text_; }

  // The library's formatted texts use only %s, %zu and %%.
  LibraryFailure(const char* fmt, va_list args) {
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

 private:
  void appendNumber(size_t value) {
    char digits[24];
    size_t n = 0;
    do {
      digits[sizeof digits - ++n] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value);
    append(digits + sizeof digits - n, n);
  }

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

}  // namespace

void throwLibraryFailure(const char* text, size_t number) { throw LibraryFailure(text, number); }

void stopOnUncaughtException() {
  const char* what = "terminate";
  if (abi::__cxa_current_exception_type()) {
    try {
      throw;
    } catch (const std::exception& failure) {
      what = failure.what();
    } catch (...) {
    }
  }
  // The library calls this handler inside a catch-all that aborts: a
  // failure during the fatal stop's own exit ends the process as a second
  // fatal stop would, with its exit code.
  try {
    internalFatal(what, 0);
  } catch (...) {
    terminateNow(1);
  }
}

}  // namespace palisade

namespace std {

void __throw_bad_alloc() { throw bad_alloc(); }
void __throw_bad_array_new_length() { throw bad_array_new_length(); }
void __throw_bad_cast() { throw bad_cast(); }
void __throw_bad_typeid() { throw bad_typeid(); }
void __throw_bad_exception() { throw bad_exception(); }
void __throw_logic_error(const char* text) { throw palisade::LibraryFailure(text); }
void __throw_domain_error(const char* text) { throw palisade::LibraryFailure(text); }
void __throw_invalid_argument(const char* text) { throw palisade::LibraryFailure(text); }
void __throw_length_error(const char* text) { throw palisade::LibraryFailure(text); }
void __throw_out_of_range(const char* text) { throw palisade::LibraryFailure(text); }
void __throw_runtime_error(const char* text) { throw palisade::LibraryFailure(text); }
void __throw_range_error(const char* text) { throw palisade::LibraryFailure(text); }
void __throw_overflow_error(const char* text) { throw palisade::LibraryFailure(text); }
void __throw_underflow_error(const char* text) { throw palisade::LibraryFailure(text); }
void __throw_out_of_range_fmt(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  palisade::LibraryFailure failure(fmt, args);
  va_end(args);
  throw failure;
}

}  // namespace std
