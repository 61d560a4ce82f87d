// The builder's inspector over arbitrary files: it must never read outside
// the file, and a file it calls sound must be one the installer accepts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "builder/inspect.h"
#include "fuzz_input.h"
#include "installer_limits.h"

using namespace palisade;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view file(fuzzing::inputText(data, size));
  if (!fuzzing::fitsTheFuzzer(file)) return 0;
  const builder::Inspection inspection = builder::inspectInstaller(file);
  const std::string report = builder::formatInspection(inspection);
  if (report.empty()) std::abort();
  if (inspection.ok() && (inspection.code != 0 || !inspection.isInstaller || !inspection.setupRead)) std::abort();
  if (inspection.code != 0 && report.find("CORRUPT") == std::string::npos) std::abort();
  return 0;
}
