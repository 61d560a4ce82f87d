// The zstd method's encoder, apart from the decoder so that the runtime,
// which only decodes, never links the library's encoder.
#include <memory>

#include <zstd.h>

#include "payload/zstd_codec.h"

namespace palisade {

String zstdCompress(std::string_view data, int level) {
  std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> context(ZSTD_createCCtx(), ZSTD_freeCCtx);
  if (!context) return String();
  ZSTD_CCtx* cctx = context.get();
  if (ZSTD_isError(ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, zstdLevel(level))) ||
      ZSTD_isError(ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1)) ||
      ZSTD_isError(ZSTD_CCtx_setParameter(cctx, ZSTD_c_contentSizeFlag, 1)))
    return String();
  String out(ZSTD_compressBound(data.size()), '\0');
  // The one-shot call states the length in the frame, and the library sizes
  // the window (and its tables) down to the data.
  const size_t written = ZSTD_compress2(cctx, out.data(), out.size(), data.data(), data.size());
  if (ZSTD_isError(written)) return String();
  out.resize(written);
  return out;
}

}  // namespace palisade
