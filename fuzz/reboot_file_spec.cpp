// The file-specification parser and the absolute-path rule over arbitrary
// text (the paths of the conditional deletions): no fault, and every search
// it yields is absolute.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/file_spec.h"
#include "lib/path.h"
#include "fuzz_input.h"

using namespace palisade;
using fuzzing::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(fuzzing::inputText(data, size));
  for (std::string_view base : {"C:\\Program Files\\App", "\\\\server\\share\\dir", "D:\\", "", "rel"}) {
    String absolute = makeAbsolutePath(text, base);
    check(isAbsolutePath(absolute) || !isAbsolutePath(base));
    for (const FileSearch& search : parseFileSpecification(text, base, nullptr)) {
      check(isAbsolutePath(search.pattern));
      check(search.pattern.find_first_of("\r\n") == String::npos);
    }
  }
  return 0;
}
