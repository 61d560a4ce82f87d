// What the fuzz targets share: the input as text, its cutting into fields,
// and the check that ends the run so that the fuzzer keeps the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace fuzzing {

// A broken promise: the run ends as a crash.
inline void check(bool condition) {
  if (!condition) std::abort();
}

inline std::string_view inputText(const uint8_t* data, size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

// The text before the first `separator`; `input` keeps what follows it (all
// of the input is taken when there is no separator).
inline std::string_view nextField(std::string_view& input, char separator) {
  const size_t at = input.find(separator);
  const std::string_view field = input.substr(0, at);
  input.remove_prefix(at == std::string_view::npos ? input.size() : at + 1);
  return field;
}

}  // namespace fuzzing
