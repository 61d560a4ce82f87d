// Product and file versions: reading a version text into numbers and
// comparing two versions.
#pragma once

#include <string_view>

namespace palisade {

// Compares two version texts: each run of decimal digits is one number (a
// "." before any number counts as a 0), the last letter is the suffix, any
// other character only separates. Numbers are compared from the left; when
// one list ends first, the longer is greater; when both end together, the
// suffixes decide (no letter counts as 0). Negative, zero or positive as
// `a` is lower than, equal to or greater than `b`.
int compareVersions(std::string_view a, std::string_view b);

}  // namespace palisade
