// The archive's entropy-coded method: each compressed block is one zstd
// frame (the reference library's format) that carries its decoded length and
// a checksum of its decoded bytes. A block is decoded whole into one buffer,
// so decoding needs no window memory beyond the decoded block itself
// (a block is at most kMaxBlockSize); the encoder's window grows with the
// level, up to the whole block at level 9.
#pragma once

#include <cstdint>
#include <string_view>

#include "lib/text.h"

namespace palisade {

// How the builder compresses the archive's blocks. The installer tells the
// methods apart by the first word of each compressed block, so a runtime of
// this build reads both; the setup data is always compressed with the LZ
// method.
enum class ArchiveMethod {
  Lz,    // the payload codec's LZ format (codec.h): the default
  Zstd,  // a zstd frame per block
};

// The builder's block size for the zstd method unless the manifest sets one:
// the installer holds about two decoded blocks at a time.
constexpr int64_t kZstdBlockSize = int64_t{16} << 20;

// First word of a zstd frame.
constexpr uint32_t kZstdMagic = 0xFD2FB528;

// Whether `image` starts with the zstd frame magic.
bool isZstdImage(std::string_view image);

// The zstd level that the builder's `level` (clamped to 1..9) stands for:
// 1, 3, 5, 7, 9, 12, 16, 19, 22.
int zstdLevel(int level);

// One zstd frame of `data`, with its decoded length and content checksum,
// compressed at `zstdLevel(level)` (the library's parameters for that level
// and the data's length; its window is no larger than the data). At level 9
// the encoder takes about 260 MiB for a 16 MiB block.
// Empty when the library fails (it does not for inputs a block can hold).
// (zstd_encoder.cpp: the runtime links only the decoder.)
String zstdCompress(std::string_view data, int level);

// Decodes the single zstd frame `image` into the front of `buffer` and
// returns the decoded length, or -1 when the image is not one whole valid
// frame that states its decoded length (at most `maxLength`), whose content
// checksum matches, with no bytes after it. The buffer grows like
// decompressInto()'s (codec.h) and is never shrunk.
int64_t zstdDecompressInto(std::string_view image, String& buffer, int64_t maxLength);

}  // namespace palisade
