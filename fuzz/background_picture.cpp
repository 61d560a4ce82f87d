// Background pictures over arbitrary bytes (they come from the setup data and
// from a file in the uninstall-data folder): a picture that is accepted has
// its rows inside the bytes, its transparency mask reads only those rows,
// compressed rows written out make a whole uncompressed picture, and its
// placement stays inside sane bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_input.h"
#include "ui/background_layout.h"
#include "ui/rle_picture.h"

using namespace palisade;
using fuzzing::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const String picture(fuzzing::inputText(data, size));
  const auto info = readPictureInfo(picture);
  if (!info) return 0;
  check(info->width > 0 && info->height > 0);
  check(info->bitsOffset <= picture.size());
  if (info->compression == 0)
    check(info->rowBytes * static_cast<size_t>(info->height) <= picture.size() - info->bitsOffset);
  const int index = size > 0 ? data[size - 1] : 0;
  if (const auto mask = transparencyMask(picture, *info, index))
    check(mask->size() == (static_cast<size_t>(info->width) + 31) / 32 * 4 * static_cast<size_t>(info->height));
  // Compressed rows written out: an uncompressed picture of the same size
  // whose mask can be made, whatever the codes say.
  if (const auto expanded = expandRunLengthPicture(picture, *info, static_cast<uint8_t>(index))) {
    const auto written = readPictureInfo(*expanded);
    check(written.has_value());
    check(written->width == info->width && written->height == info->height && written->compression == 0);
    check(written->bitsPerPixel == 8 && written->colourCount == 256);
    check(written->bitsOffset + written->rowBytes * static_cast<size_t>(written->height) == expanded->size());
    check(transparencyMask(*expanded, *written, index).has_value());
  } else {
    check(!isRunLengthPicture(*info) ||
          static_cast<int64_t>(info->width) * info->height > kMaxExpandedPixels);
  }
  const PaintRect client{0, 0, 1279, 1023};
  for (int mode = 0; mode <= 3; ++mode) {
    const auto placement = placePicture(client, info->width, info->height, 1 + index % 100, mode);
    check(placement.has_value());
    if (placement->tiled) check(placement->columns >= 1 && placement->rows >= 1);
    else check(placement->target.width() >= 0 && placement->target.height() >= 0);
  }
  return 0;
}
