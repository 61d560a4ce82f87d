// printf's rules, written out here: format() and every other printf-style
// text of the program go through this one engine, so the texts are the same
// on every build and the C library's formatting code (with its
// floating-point conversion, about 40 KB) stays out of the runtime.
//
// Conversions: d i u o x X c s f F e E g G and %%, with the flags - + space
// # 0, a width and a precision (digits or *), and the length modifiers hh h l
// ll z j t L; %p as "0x" and hex digits. %n takes its argument and writes
// nothing: a format from outside must never write to memory. An unknown
// conversion is copied as it stands.
#pragma once

#include <cstdarg>

#include "lib/text.h"

namespace palisade {

void appendPrintf(String& out, const char* fmt, va_list args);

}  // namespace palisade
