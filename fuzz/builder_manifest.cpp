// The builder's manifest reader over arbitrary TOML text and settings. A manifest that
// reads without a problem must give setup data that the stream writer takes
// as it is: every bound the installer checks is caught while reading.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "builder/manifest.h"
#include "payload/setup_stream.h"
#include "fuzz_input.h"

using namespace palisade;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(fuzzing::inputText(data, size));
  // The manifest, then command-line settings, each after a NUL.
  const std::string_view text = fuzzing::nextField(input, '\0');
  std::vector<std::string> settings;
  while (!input.empty()) settings.emplace_back(fuzzing::nextField(input, '\0'));
  builder::Manifest manifest;
  std::vector<builder::ManifestError> errors;
  // Relative input paths resolve into a folder that does not exist.
  const bool read =
      builder::readManifestText(text, "fuzz.toml", "/nonexistent-palisade-fuzz", manifest, errors, settings);
  if (read != errors.empty()) std::abort();
  for (const builder::ManifestError& error : errors) {
    if (error.message.empty() || error.file.empty()) std::abort();
  }
  if (read) {
    String stream;
    String reason;
    if (!writeSetupData(manifest.setup, stream, reason)) std::abort();
  }
  return 0;
}
