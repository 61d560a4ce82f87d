// The check of a manifest's text against the English text of its code, over
// arbitrary pairs of texts (cut at the first NUL): no fault; a text always
// stands in for itself unless a '%' in it begins no conversion; and a text
// that stands has exactly the English text's conversions.
#include <cstddef>
#include <cstdint>
#include <string>

#include "builder/text_check.h"
#include "fuzz_input.h"

using namespace palisade::builder;
using fuzzing::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = fuzzing::inputText(data, size);
  const std::string_view english = fuzzing::nextField(input, '\0');
  const std::string_view text = input;
  const auto own = printfConversions(english);
  check(textMismatch(english, english).has_value() == !own.has_value());
  textPlaceholders(text);
  if (!textMismatch(english, text)) {
    const auto conversions = printfConversions(text);
    check(conversions.has_value());
    if (own) check(*conversions == *own);
  }
  return 0;
}
