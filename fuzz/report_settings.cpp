// The crash report settings block over arbitrary bytes (the builder reads it
// from whatever runtime it is given): no fault, and what one executable
// yields is written back and read again unchanged.
#include <cstddef>
#include <cstdint>

#include "payload/report_settings.h"
#include "fuzz_input.h"

using namespace palisade;
using fuzzing::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzzing::inputText(data, size);
  ReportSettings decoded;
  decodeReportSettings(input, decoded);

  // The input as an executable, with and without a sound block behind it.
  String executable(input);
  const ReportSettingsBlock defaults = defaultReportSettingsBlock();
  executable.append(reinterpret_cast<const char*>(defaults.data()), defaults.size());
  ReportSettings settings;
  String error;
  if (readReportSettings(executable, settings, error)) {
    String written = executable;
    check(writeReportSettings(written, settings, error));
    ReportSettings again;
    check(readReportSettings(written, again, error) && again == settings);
  }
  readReportSettings(input, settings, error);
  return 0;
}
