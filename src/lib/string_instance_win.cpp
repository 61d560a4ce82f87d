// See lib/string_instance.h.
#include "lib/string_instance.h"

template class std::basic_string<char>;
