// The report settings block of this executable. The builder finds it by its
// mark and writes the product's settings over the defaults.
#include "crash/crash_handler.h"

namespace palisade {

namespace {

struct alignas(16) SettingsBlock {
  uint8_t bytes[kReportSettingsBlockSize];
};

constexpr SettingsBlock makeBlock() {
  SettingsBlock block{};
  const ReportSettingsBlock defaults = defaultReportSettingsBlock();
  for (size_t i = 0; i < defaults.size(); ++i) block.bytes[i] = defaults[i];
  return block;
}

// Not const: the compiler must read what the file holds, never the defaults
// it compiled in.
__attribute__((used)) SettingsBlock gBlock = makeBlock();

}  // namespace

ReportSettings executableReportSettings() {
  const uint8_t* bytes = gBlock.bytes;
  __asm__ volatile("" : "+r"(bytes) : : "memory");
  ReportSettings settings = defaultReportSettings();
  decodeReportSettings(std::string_view(reinterpret_cast<const char*>(bytes), kReportSettingsBlockSize), settings);
  return settings;
}

}  // namespace palisade
