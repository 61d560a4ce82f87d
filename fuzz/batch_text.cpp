// The batch text rules over arbitrary batch texts of the setup data and the
// command line: no fault, and what they promise holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/batch_text.h"
#include "fuzz_input.h"

using namespace palisade;
using fuzzing::check;

namespace {

// Every CR is followed by LF and every LF preceded by CR.
bool onlyCrLf(const String& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) return false;
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = fuzzing::inputText(data, size);
  const std::string_view text = fuzzing::nextField(input, '\0');
  const std::string_view additions = input;

  const String combined = batchWithAdditions(text, additions);
  check(combined.size() >= text.size() + additions.size());
  const String withoutPause = withoutPauseLines(combined);
  check(onlyCrLf(withoutPause));
  check(withoutPauseLines(withoutPause) == withoutPause);

  const String file = batchFileText(text, [](Variable) { return String("v"); }, withoutPause);
  check(file.rfind("@echo off\r\n", 0) == 0);
  const size_t lastSet = file.rfind("SET \"OldVersion=v\"\r\n");
  check(lastSet != String::npos);
  check(onlyCrLf(file.substr(lastSet)));
  check(file.size() >= 2 && file.compare(file.size() - 2, 2, "\r\n") == 0);

  const String entry = capturedOutputEntry("Batch", input);
  check(entry.empty() == isBlankText(input));
  return 0;
}
