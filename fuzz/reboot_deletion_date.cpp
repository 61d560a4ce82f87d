// The date and size values of the conditional deletions (setup data and
// Uninstall.DAT text) over arbitrary bytes: no fault, and whatever is
// accepted is a real calendar date and time of day.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/deletion_condition.h"
#include "fuzz_input.h"

using namespace palisade;
using fuzzing::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(fuzzing::inputText(data, size));
  DeletionDate date;
  bool valid = parseDeletionDate(text, date);
  if (valid) {
    check(date.year >= 1 && date.year <= 9999);
    check(date.month >= 1 && date.month <= 12);
    check(date.day >= 1 && date.day <= 31);
    check(date.hour >= 0 && date.hour <= 23 && date.minute >= 0 && date.minute <= 59);
    check(date.second >= 0 && date.second <= 59);
    if (!date.hasTime) check(date.hour == 0 && date.minute == 0 && date.second == 0);
  }
  int64_t number = 0;
  parseDeletionSize(text, number);

  DeletionFileFacts file{static_cast<uint64_t>(size), {2021, 6, 15, 10, 30, 0}};
  for (int kind = -1; kind <= 7; ++kind) {
    DeletionTest result = testDeletionCondition(kind, text, file);
    check((result == DeletionTest::BadDate) == (isDateCondition(kind) && !valid));
  }
  return 0;
}
