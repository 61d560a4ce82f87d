// Version texts: the normal form of the FileVersion text of a file's version
// resource, and the comparison of two version texts as numbers.
#pragma once

#include <string_view>

#include "lib/text.h"

namespace palisade {

// The normal form of a FileVersion text: commas become dots, blanks, tabs
// and line breaks are removed, letters are upper-cased and each
// dot-separated component is left-padded with zeros to 10 characters
// ("1, 2, 3, 4" gives "0000000001.0000000002.0000000003.0000000004").
String normalizeFileVersion(std::string_view text);

// Compares two version texts as numbers: each run of decimal digits is one
// component (a "." before the first number counts as a component 0), the
// last letter of the text is its suffix, every other character only
// separates. The first differing component decides; when one list of
// components ends first the longer one is greater; when both end together
// the suffixes decide (no letter counts as 0). Components of any length are
// compared by value. Negative, 0 or positive as `a` is lower than, equal to
// or greater than `b`: 1.10 > 1.9, 2.0.1 > 2.0, 1.2a > 1.2.
int compareVersions(std::string_view a, std::string_view b);

#ifdef _WIN32
// The FileVersion text of the file's version resource, from the string table
// of its first translation, in its normal form; empty when the file has no
// version resource or no such text.
String fileVersion(const String& path);
#endif

}  // namespace palisade
