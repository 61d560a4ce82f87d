// The registry path syntaxes and the multi-string layout over arbitrary
// bytes (paths come from the setup data and Uninstall.DAT, multi-strings
// from the registry): no fault, and what a parse returns is part of the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lib/registry_path.h"
#include "fuzz_input.h"

using namespace palisade;
using fuzzing::check;

namespace {
bool endsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(fuzzing::inputText(data, size));

  RegistryRoot root;
  String subkey;
  if (parseRegistryPathA(input, root, subkey)) {
    check(endsWith(input, subkey));
    check(input.size() - subkey.size() >= 3);  // at least "\HK?" was taken
  }

  RegistryKeyPath parsed;
  if (parseRegistryPathB(input, parsed)) {
    check(parsed.name.find('\\') == String::npos);
    check(endsWith(input, parsed.name));
    check(parsed.parent.size() + parsed.name.size() <= input.size());
  }

  String before, after;
  splitAtLastBackslash(input, before, after);
  check(after.find('\\') == String::npos);
  check(before.size() + after.size() + (before.size() + after.size() < input.size() ? 1 : 0) == input.size());

  for (bool wide : {false, true}) {
    for (bool unquote : {false, true}) {
      const std::vector<String> items = splitMultiString(input, wide, unquote);
      size_t total = 0;
      for (const String& item : items) {
        // A quoted empty item is an item; only unquoting makes it empty.
        check(unquote || !item.empty());
        total += item.size();
      }
      check(total <= input.size());
      // Items without zeros come back from their own layout.
      if (!unquote) {
        const std::vector<String> again = splitMultiString(joinMultiString(items, wide, false), wide, false);
        check(again == items);
      }
    }
  }
  return 0;
}
