// The runtime's one copy of std::string's members. In C++20 the library
// declares none of them as instantiated elsewhere, so every object file of
// the runtime would carry its own copies of those the compiler does not
// inline. Included first in every file of the runtime (CMakeLists.txt);
// lib/string_instance_win.cpp instantiates them once.
#pragma once

#include <string>

extern template class std::basic_string<char>;
