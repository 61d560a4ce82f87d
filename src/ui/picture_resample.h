// Area-averaging resampling of 32-bit pixels (blue, green, red, alpha bytes),
// used for the button pictures.
#pragma once

#include <cstdint>
#include <vector>

namespace palisade {

// Each target pixel is the mean of the source pixels it covers, weighted by
// how much of each it covers, per channel (alpha included), rounded to the
// nearest value. `source` holds `sourceWidth` x `sourceHeight` pixels row by
// row; the result holds `targetWidth` x `targetHeight`. Empty when a size is
// not positive or the source is too short.
std::vector<uint32_t> resampleByAreaAverage(const std::vector<uint32_t>& source, int sourceWidth, int sourceHeight,
                                            int targetWidth, int targetHeight);

}  // namespace palisade
