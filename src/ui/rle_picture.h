// Pictures whose rows are run-length encoded (8 or 4 bits per pixel), written
// out pixel by pixel, so that a transparent colour can be found in them.
#pragma once

#include <cstdint>
#include <optional>

#include "lib/text.h"
#include "ui/background_layout.h"

namespace palisade {

// True for pictures with RLE8 or RLE4 rows.
bool isRunLengthPicture(const PictureInfo& info);

// The largest picture (in pixels) that is written out: a few bytes of codes
// can describe a picture of 2^30 pixels.
constexpr int64_t kMaxExpandedPixels = int64_t(1) << 24;

// An uncompressed picture of 8 bits per pixel with the pixels of the
// run-length encoded `picture`: the same width, height and colours (the
// colour table filled up to 256 entries with black), rows bottom-up. Pixels
// that the codes do not paint (those skipped by a line end, a jump or the
// end of the picture, and those after the codes run out) get the palette
// index `skippedIndex`; runs that reach past a row's end are cut there.
// Nothing when the picture is not run-length encoded or is larger than
// kMaxExpandedPixels.
std::optional<String> expandRunLengthPicture(const String& picture, const PictureInfo& info, uint8_t skippedIndex);

}  // namespace palisade
