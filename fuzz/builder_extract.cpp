// Extraction's plan over arbitrary installers, and its name check over
// arbitrary names: no planned path may leave the extraction folder, and no
// two planned files may be one file on Windows.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "builder/exclusions.h"
#include "builder/extract.h"
#include "fuzz_input.h"
#include "installer_limits.h"
#include "lib/text.h"

using namespace palisade;

namespace {

// A relative path of names, none of them empty, "." or "..", no drive.
bool staysInside(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.find(':') != std::string_view::npos) return false;
  if (path.find('\\') != std::string_view::npos) return false;
  size_t start = 0;
  while (true) {
    const size_t end = path.find('/', start);
    const std::string_view part = path.substr(start, end == std::string_view::npos ? path.npos : end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(fuzzing::inputText(data, size));

  // The input as one record name.
  if (builder::unsafeArchiveName(input).empty()) {
    String name(input);
    for (char& c : name) {
      if (c == '\\') c = '/';
    }
    fuzzing::check(staysInside(utf16ToUtf8(cp1252ToUtf16(name))));
  }

  // The input as an installer.
  if (!fuzzing::fitsTheFuzzer(input)) return 0;
  const builder::ExtractionPlan plan = builder::planExtraction(input);
  fuzzing::check(plan.error.empty() || plan.files.empty());
  std::set<std::u16string> seen;
  for (const builder::ExtractedFile& file : plan.files) {
    fuzzing::check(staysInside(file.path));
    std::u16string key;
    fuzzing::check(utf8ToUtf16(file.path, key));
    for (char16_t& c : key) c = builder::upperCaseForNames(c);
    fuzzing::check(seen.insert(key).second);
  }
  return 0;
}
