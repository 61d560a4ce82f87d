// The runtime's 32-bit pictures (the button pictures) are stored packed: a
// bitmap file compressed as one zstd frame, a tenth of its size, unpacked
// when a picture is first needed.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace palisade {

// The largest side of a packed picture, in pixels.
constexpr int kPackedPictureMaxSide = 4096;

// The pixels of the bitmap file `file` (32 bits each, top row first): a
// "BM" file with an information header of at least 40 bytes, one plane, 32
// bits per pixel, uncompressed, whose rows lie inside the file. False for
// anything else.
bool readPictureFile(std::string_view file, std::vector<uint32_t>& pixels, int& width, int& height);

// The same for a packed picture: the zstd frame is unpacked first.
bool unpackPicture(std::string_view packed, std::vector<uint32_t>& pixels, int& width, int& height);

}  // namespace palisade
