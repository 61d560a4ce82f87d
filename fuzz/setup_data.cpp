// readSetupData over arbitrary decoded bytes. The key is taken from the
// input itself so that the reading goes on past the checksum. Whatever reads
// without a code must also write and read again without one.
#include <cstddef>
#include <cstdint>

#include "payload/codec.h"
#include "payload/setup_state.h"
#include "payload/setup_stream.h"
#include "fuzz_input.h"

using namespace palisade;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  String bytes(fuzzing::inputText(data, size));
  SetupReadHooks hooks;
  hooks.key = checksum(bytes);
  hooks.system.platformId = kPlatformNt;
  hooks.system.major = 10;
  hooks.disableWow64Redirection = [] { return true; };

  SetupState state;
  state.windowsFolder = "C:\\Windows";
  MemoryStream stream(bytes);
  if (readSetupData(stream, state, hooks) != 0) return 0;

  String again, error;
  if (!writeSetupData(state.setup, again, error)) __builtin_trap();
  SetupState second;
  second.windowsFolder = state.windowsFolder;
  hooks.key = checksum(again);
  MemoryStream secondStream(again);
  if (readSetupData(secondStream, second, hooks) != 0) __builtin_trap();
  return 0;
}
