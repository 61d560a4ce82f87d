// The builder's side of the setup-data block. It lives apart from the
// reader so that the runtime, which only decodes the block, does not carry
// the compressor.
#include "payload/codec.h"
#include "payload/compress.h"
#include "payload/setup_stream.h"

namespace palisade {

String encodeSetupBlock(std::string_view decoded, int level, uint32_t& key) {
  key = checksum(decoded.data(), static_cast<int64_t>(decoded.size()));
  String block = compress(decoded, level);
  mask(block, key);
  return block;
}

}  // namespace palisade
