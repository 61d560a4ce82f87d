// A server's answer over arbitrary bytes, arriving in arbitrary pieces: no
// fault, no endless wait, and every bound holds (header lines, body size,
// the time of the whole answer). The first byte picks a HEAD request, small
// limits and the size of the pieces; the rest is what the server sends.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_input.h"
#include "lib/http_response.h"

using namespace palisade;
using fuzzing::check;

namespace {

// Pieces of `pieceSize` bytes, each after 700 ms on a clock of its own; then
// the connection closes.
class PieceSource : public HttpByteSource {
 public:
  PieceSource(std::string_view bytes, size_t pieceSize) : bytes_(bytes), pieceSize_(pieceSize) {}
  int receive(char* buffer, size_t capacity, uint32_t waitMs) override {
    ++receives;
    if (bytes_.empty()) return 0;
    if (waitMs < 700) {
      clock += waitMs;
      return kTimedOut;
    }
    clock += 700;
    const size_t take = std::min({capacity, pieceSize_, bytes_.size()});
    std::copy_n(bytes_.data(), take, buffer);
    bytes_.remove_prefix(take);
    return static_cast<int>(take);
  }
  uint64_t nowMs() override { return clock; }

  uint64_t clock = 0;
  size_t receives = 0;

 private:
  std::string_view bytes_;
  size_t pieceSize_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t control = data[0];
  const std::string_view answer = fuzzing::inputText(data + 1, size - 1);
  const bool head = control & 1;
  HttpLimits limits;
  if (control & 2) {
    limits.maxLineBytes = 16;
    limits.maxHeaderLines = 2;
    limits.maxBodyBytes = 8;
  }
  const size_t pieceSize = 1u << ((control >> 2) & 15);
  const uint64_t deadline = 30000;

  PieceSource source(answer, pieceSize);
  HttpResponse response;
  const int result = readHttpResponse(source, head, limits, {}, response, deadline);

  check(result == response.status || result == HttpResult::NotConnected || result == HttpResult::Cancelled);
  check(response.status >= 0);
  check(response.headers.size() <= limits.maxHeaderLines);
  for (const auto& [name, value] : response.headers) check(name.size() + value.size() <= limits.maxLineBytes);
  check(response.body.size() <= answer.size());
  if (result == response.status) check(response.body.size() <= limits.maxBodyBytes);
  if (head) check(response.body.empty());
  check(source.clock <= deadline);
  check(source.receives <= answer.size() + 64);
  return 0;
}
