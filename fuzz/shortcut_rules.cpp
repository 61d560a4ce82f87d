// The shortcut rules over arbitrary texts and bitmaps of the setup data: no
// fault, and the bitmap file never points past its own end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/shortcut_rules.h"
#include "fuzz_input.h"

using namespace palisade;
using fuzzing::check;

namespace {

uint32_t read32(const String& s, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(s[at + i])) << (8 * i);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(fuzzing::inputText(data, size));

  const String file = bitmapFileImage(input);
  check(file.size() == input.size() + 14);
  check(read32(file, 2) == file.size());
  check(read32(file, 10) >= 14 && read32(file, 10) <= file.size());

  String target = "t";
  String arguments(input);
  if (takeTargetFromArguments(target, arguments)) check(arguments.size() + target.size() + 2 <= input.size());

  const String folder = linkWorkingFolder(entryWorkingFolder(input));
  check(folder.find('"') == String::npos);
  check(withLinkSuffix(input).size() >= input.size());

  std::vector<String> texts;
  for (char c : input) texts.push_back(c == 'x' ? String() : String(1, c));
  check(documentCopyNames(texts, "readme").size() == texts.size());
  return 0;
}
