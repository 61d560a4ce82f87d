// The walker of the system's pending rename list over arbitrary value data
// (the registry value is written by every program that defers a rename):
// no fault, pairs stay pairs, and the clean-up only ever removes pairs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unordered_set>

#include "reboot/pending_list.h"
#include "fuzz_input.h"

using namespace palisade;
using fuzzing::check;

namespace {

String toText(std::u16string_view path) {
  String out;
  utf16ToCp1252(path, out);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string value(size / 2, u'\0');
  for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));

  std::vector<std::u16string> strings = splitPendingList(value);
  check(strings.size() % 2 == 0);
  for (const auto& s : strings) check(s.find(u'\0') == std::u16string::npos);
  check(splitPendingList(joinPendingList(strings)) == strings);

  std::unordered_set<String> handled = {"c:\\a", "c:\\b.dll", ""};
  PendingCleanup cleanup = dropHandledOperations(value, handled, true, toText);
  if (!cleanup.changed) {
    check(cleanup.moveSources.empty());
    return 0;
  }
  std::vector<std::u16string> kept = splitPendingList(cleanup.data);
  check(kept.size() < strings.size());
  // What is kept is the original list with whole pairs left out, in order.
  size_t at = 0;
  for (size_t i = 0; i < kept.size(); i += 2) {
    while (at < strings.size() && (strings[at] != kept[i] || strings[at + 1] != kept[i + 1])) at += 2;
    check(at < strings.size());
    at += 2;
  }
  // A second pass finds nothing more to drop.
  check(!dropHandledOperations(cleanup.data, handled, false, toText).changed);
  return 0;
}
