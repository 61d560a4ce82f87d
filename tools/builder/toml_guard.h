// The documents the manifest reader refuses before the TOML parser sees them.
//
// The parser's test whether a non-ASCII character is a blank runs into an
// unreachable branch for most such characters (Latin-1 letters among them).
// Outside quoted texts and comments it makes that test on every character it
// stands on; inside a text only after a backslash in a multi-line text, and
// on the first character after a line-ending backslash. A value that begins
// with a digit, '+' or '-' is read ahead, before its type is known, up to the
// next blank, line break, ',', ']', '}' or '#', quotes and all (and across
// the blank of a date followed by a time), testing each character on the
// way: so in 1"é" the text never opens. TOML allows a non-ASCII character in
// none of these places, so refusing them refuses no valid document.
//
// The parser also assumes things that a document can break: that an array's
// element never begins with '}'; that a table's header, after its brackets
// and blanks, begins with a key's character, a quote or ']'; that a date and
// 'T' are followed by a digit; and that the character after a date, a blank
// and a digit is not where a value ends. Its debug build stops on them, its
// optimized builds may do anything; they are refused too.
#pragma once

#include <string>
#include <string_view>

namespace palisade::builder {

// The first such place: its line (0 when the document has none) and what it is.
struct UnsafeCharacter {
  int line = 0;
  std::string what;
};
UnsafeCharacter findUnsafeCharacter(std::string_view document);

}  // namespace palisade::builder
