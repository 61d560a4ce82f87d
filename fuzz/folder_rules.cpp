// The folder rules and the variable expansion over arbitrary texts of the
// setup data: no fault, no endless loop, and the rules keep their promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/folders.h"
#include "engine/variables.h"
#include "fuzz_input.h"

using namespace palisade;
using fuzzing::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(fuzzing::inputText(data, size));
  // The first line is the folder, the rest the base.
  std::string_view lines = input;
  const std::string path(fuzzing::nextField(lines, '\n'));
  const std::string base(lines);

  const String resolved = resolveFolderAgainst(path, base);
  check(resolved.size() <= path.size() + base.size() + 1);
  withoutX86Suffix(input);
  withoutFirstX86(input);
  trimRegistryFolder(input);
  for (int count = 0; count < 3; ++count) check(withoutLastComponents(input, count).size() <= input.size());
  webRootParent(input);
  const char boot = bootDriveLetter(input);
  check(boot >= 'A' && boot <= 'Z');
  firstDeviceFolder(input, base);
  driveWithColon(input);
  isRegistrySourcedFolder(input);
  check(fillTextArgument(path, base).size() <= path.size() + base.size());

  // Every variable stands for the same text without percent signs. Each
  // replacement uses up two percent signs of the input, which no value
  // brings back, so the result stays bounded.
  String value;
  for (char c : base.substr(0, 64))
    if (c != '%') value += c;
  String text = path;
  expandVariablesWith(
      text, [&](Variable) { return value; }, [](String&) { return true; });
  check(text.size() <= path.size() + (path.size() / 2) * value.size());
  return 0;
}
