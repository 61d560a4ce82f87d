// The builder's inspector over arbitrary files: it must never read outside
// the file, and a file it calls sound must be one the installer accepts;
// its JSON report says the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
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
  // The JSON report: its texts escaped (no control byte but the line breaks
  // between members) and the same corruption code.
  const std::string json = builder::inspectionJson(inspection, "fuzz.exe", file.size());
  if (json.rfind("{\n  \"format\": 1,\n", 0) != 0) std::abort();
  for (const char c : json) {
    if (static_cast<unsigned char>(c) < 0x20 && c != '\n') std::abort();
  }
  const std::string code = inspection.code ? std::to_string(inspection.code) : "null";
  if (json.find("\n  \"corruption_code\": " + code + ",\n") == std::string::npos) std::abort();
  return 0;
}
