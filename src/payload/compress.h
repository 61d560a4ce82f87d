// The compressor for the payload codec's LZ format (see codec.h).
#pragma once

#include <string_view>

#include "lib/text.h"

namespace palisade {

// Returns the full compressed image of `data` (magic, decompressed length,
// token stream) that decompress() turns back into `data`.
//
// Levels (clamped to 1..9). Every level finds matches as far back as its
// window; no level emits a back reference that overlaps its own output.
//   1     greedy parse, one hash probe per position: fastest
//   2     greedy parse over short hash chains
//   3..5  lazy evaluation (one position ahead) over hash chains of 8 to 32
//   6     two-step lazy evaluation over hash chains of 64
//   7..8  optimal parse by bit price over binary-tree match candidates
//   9     the same with deeper search, longer matches and a 16 MiB window:
//         smallest output, slowest (about 130 MiB of tables for inputs of
//         16 MiB or more; tables are sized down to smaller inputs)
// Inputs longer than 2^31 - 1 bytes cannot be described by the image's
// length field: the result is then empty (and does not decompress).
String compress(std::string_view data, int level);

}  // namespace palisade
