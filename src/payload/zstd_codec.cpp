/*
 * Recognises zstd blocks and decodes them in two steps: the frame header is checked before the
 * buffer grows, then the decoder must produce exactly the length the header stated.
 */
#include "payload/zstd_codec.h"

#include <algorithm>
#include <memory>

#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_getFrameHeader
#include <zstd.h>

#include "payload/words.h"

namespace palisade {

bool isZstdImage(std::string_view image) {
  // The size test comes first because load32 reads four bytes unconditionally.
  return image.size() >= 4 && load32(reinterpret_cast<const uint8_t*>(image.data())) == kZstdMagic;
}

int zstdLevel(int level) {
  static constexpr int kLevels[] = {1, 3, 5, 7, 9, 12, 16, 19, 22};
  // Level 6 takes index 5 and gives 12; level 0 is clamped to 1 and gives 1.
  return kLevels[std::clamp(level, 1, 9) - 1];
}

int64_t zstdDecompressInto(std::string_view image, String& buffer, int64_t maxLength) {
  if (!isZstdImage(image)) return -1;
  ZSTD_frameHeader header;
  // A positive result means the header is cut short, so anything but 0 is refused.
  if (ZSTD_getFrameHeader(&header, image.data(), image.size()) != 0) return -1;
  // The library verifies a checksum only when the frame carries one, so the flag is required here.
  if (header.frameType != ZSTD_frame || header.dictID != 0 || !header.checksumFlag) return -1;
  if (header.frameContentSize == ZSTD_CONTENTSIZE_UNKNOWN ||
      header.frameContentSize > static_cast<unsigned long long>(maxLength))
    return -1;
  // One frame, and nothing after it.
  const size_t frameBytes = ZSTD_findFrameCompressedSize(image.data(), image.size());
  if (ZSTD_isError(frameBytes) || frameBytes != image.size()) return -1;
  const size_t length = static_cast<size_t>(header.frameContentSize);
  // A reused buffer may stay longer than this block, so only the returned length tells where the
  // data ends.
  if (buffer.size() < length) buffer.resize(length);
  std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> context(ZSTD_createDCtx(), ZSTD_freeDCtx);
  if (!context) return -1;
  const size_t decoded = ZSTD_decompressDCtx(context.get(), buffer.data(), length, image.data(), image.size());
  if (ZSTD_isError(decoded) || decoded != length) return -1;
  return static_cast<int64_t>(length);
}

}  // namespace palisade
