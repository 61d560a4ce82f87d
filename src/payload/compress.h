// The compressor for the payload codec's LZ format (see codec.h).
#pragma once

#include <string_view>

#include "lib/text.h"

namespace palisade {

// Returns the full compressed image of `data` (magic, decompressed length,
// token stream) that decompress() turns back into `data`.
//
// Levels (clamped to 1..9):
//   1     greedy parse, one hash probe per position (fastest)
//   2..3  greedy parse over short hash chains
//   4..6  lazy matching over hash chains (deeper chains at higher levels)
//   7..8  two-step lazy matching over long hash chains
//   9     optimal parse by bit price over hash-chain match candidates
String compress(std::string_view data, int level);

}  // namespace palisade
