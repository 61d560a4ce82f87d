// Decimal texts of floating-point numbers, as the registry keeps the
// appearance sizes: the shortest text that reads back as the same number.
// Written here with exact arithmetic (lib/exact_decimal) instead of
// std::to_chars, whose tables would add about 230 KB to the executable, or
// the C library's conversions (about 40 KB).
#pragma once

#include <string_view>

#include "lib/text.h"

namespace palisade {

// The text std::to_chars(first, last, value) writes: the fewest significant
// digits that read back as `value`, fixed ("1.5", "1200000") unless the
// scientific form ("1e+22", "1.5e-07") is shorter; "inf", "nan", "-0".
String decimalText(double value);

// Reads a number at the start of `text` as std::from_chars does: an optional
// '-', digits with an optional point and exponent, or "inf"/"infinity"/"nan";
// no '+', no blanks, no hexadecimal. False when `text` does not start with one.
bool readDecimal(std::string_view text, double& value);

}  // namespace palisade
