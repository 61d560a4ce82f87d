// The folder pages' rules over arbitrary texts: message templates of the
// language table filled with typed arguments, the destination checks, the
// start-menu name rule and the browser's relative answers. No fault, and
// the rules keep their promises.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "ui/folder_page_rules.h"

using namespace palisade;
using fuzzing::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = fuzzing::inputText(data, size);
  // A byte of drive facts, then the template (or folder), then the argument
  // (or root).
  const uint8_t factsByte = size ? data[0] : 0;
  if (size) input.remove_prefix(1);
  const std::string first(fuzzing::nextField(input, '\n'));
  const std::string second(input);

  // Each conversion takes at most one argument, each argument once.
  const String filled = fillMessage(first, {second, 'X', second});
  check(filled.size() <= first.size() + 2 * second.size() + 1);
  check(fillMessage(first, {}).size() <= first.size());

  const String trimmed = trimFolderText(first);
  check(trimmed.size() <= first.size());
  check(relativeToRoot(first, second).size() <= first.size());
  const bool allowed = isStartMenuNameAllowed(first);
  check(!allowed || first.find_first_of("/\"<>|*?:;") == std::string::npos);

  DriveFacts facts;
  facts.exists = factsByte & 1;
  facts.typeBits = (factsByte >> 1) & 0x3F;
  facts.volumeRead = factsByte & 0x80;
  facts.freeBytes = (factsByte & 0x40) ? -1 : int64_t{factsByte} << 12;
  DestinationRules rules;
  rules.noNetwork = factsByte & 2;
  rules.noRemovable = factsByte & 4;
  rules.programFiles = second;
  const DestinationCheck verdict = checkDestination(trimmed, rules, facts, int64_t{1} << 20);
  check(verdict != DestinationCheck::Empty || trimmed.empty());
  check(verdict != DestinationCheck::Root || trimmed.size() <= 3);
  return 0;
}
