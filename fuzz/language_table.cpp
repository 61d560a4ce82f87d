// The language table reader and the lookup with its name substitution over
// arbitrary bytes: the first three texts are the names, the rest the table.
#include <cstddef>
#include <cstdint>

#include "payload/language_table.h"
#include "payload/memory_stream.h"
#include "payload/setup_state.h"
#include "fuzz_input.h"

using namespace palisade;

namespace {

// Every CR is followed by LF and every LF follows a CR.
bool lineEndsNormal(const String& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return false;
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryStream names(String(fuzzing::inputText(data, size)));
  SetupState state;
  names.readText(state.productName);
  names.readText(state.setup.productDescription);
  names.readText(state.windowsFolder);

  MemoryStream stream(names.buffer().substr(names.position()));
  if (readLanguageTable(stream, state.setup.languages) != 0) return 0;
  for (const auto& entry : state.setup.languages.strings)
    for (const String& text : entry)
      if (!lineEndsNormal(text)) __builtin_trap();

  const int count = static_cast<int>(state.setup.languages.strings.size());
  for (int code : {0, 1, count - 1, count}) {
    languageString(state, textCodeFromNumber(code));
    languageString(state, textCodeFromNumber(code));  // again over the substituted text
  }
  return 0;
}
