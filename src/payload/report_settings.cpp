/*
 * Converts the report settings to and from their fixed block and finds or replaces that block
 * inside an executable's bytes. Reading goes from the search through the decoder; writing goes
 * from the search through the encoder to an overwrite in place. Both directions walk the same
 * field order and slot sizes, so what one writes the other can read.
 */
#include "payload/report_settings.h"

#include <algorithm>

namespace palisade {

namespace {

// Built at run time because a plain copy among the program's constants would count as a second hit
// in findReportSettingsBlock() and make it fail.
String mark() {
  String text;
  for (uint8_t inverted : detail::kInvertedMark) text += static_cast<char>(static_cast<uint8_t>(~inverted));
  return text;
}

// The order here must match kReportSettingsSlots and kFieldNames, since the loops use one index
// for all three. The pointers are valid only as long as `s` is.
std::array<String*, 5> fieldsOf(ReportSettings& s) {
  return {&s.endpoint, &s.sender, &s.extraHeader, &s.maker, &s.edition};
}
std::array<const String*, 5> fieldsOf(const ReportSettings& s) {
  return {&s.endpoint, &s.sender, &s.extraHeader, &s.maker, &s.edition};
}
constexpr std::array<const char*, 5> kFieldNames = {"endpoint", "sender", "extra header", "maker", "edition"};

}  // namespace

ReportSettings defaultReportSettings() {
  ReportSettings s;
  s.endpoint = String(kDefaultReportEndpoint);
  s.sender = String(kDefaultReportSender);
  s.extraHeader = String(kDefaultReportExtraHeader);
  s.maker = String(kDefaultReportMaker);
  s.edition = String(kDefaultReportEdition);
  return s;
}

bool decodeReportSettings(std::string_view block, ReportSettings& out) {
  if (block.size() < kReportSettingsBlockSize) return false;
  if (block.substr(0, 16) != mark() || static_cast<uint8_t>(block[16]) != kReportSettingsFormat) return false;
  ReportSettings read;
  // The slots start at offsets 32, 416, 608, 800 and 928 and end at 1024, so the size check above
  // covers every read.
  size_t at = kReportSettingsHeaderSize;
  auto fields = fieldsOf(read);
  for (size_t i = 0; i < fields.size(); ++i) {
    const std::string_view slot = block.substr(at, kReportSettingsSlots[i]);
    const size_t end = slot.find('\0');
    if (end == std::string_view::npos) return false;
    *fields[i] = String(slot.substr(0, end));
    at += kReportSettingsSlots[i];
  }
  out = std::move(read);
  return true;
}

bool encodeReportSettings(const ReportSettings& settings, String& block, String& error) {
  // The zero fill also supplies each text's closing byte. On failure `block` is left partly
  // filled.
  block.assign(kReportSettingsBlockSize, '\0');
  const String m = mark();
  std::copy(m.begin(), m.end(), block.begin());
  block[16] = static_cast<char>(kReportSettingsFormat);
  size_t at = kReportSettingsHeaderSize;
  const auto fields = fieldsOf(settings);
  for (size_t i = 0; i < fields.size(); ++i) {
    const String& text = *fields[i];
    if (text.find('\0') != String::npos) {
      error = format("the crash report's %s holds a zero byte", kFieldNames[i]);
      return false;
    }
    // A length equal to the slot is refused too, to keep the closing zero: the 96-byte edition
    // slot takes 95 bytes.
    if (text.size() >= kReportSettingsSlots[i]) {
      error = format("the crash report's %s is %zu bytes long; at most %zu fit", kFieldNames[i], text.size(),
                     kReportSettingsSlots[i] - 1);
      return false;
    }
    std::copy(text.begin(), text.end(), block.begin() + static_cast<ptrdiff_t>(at));
    at += kReportSettingsSlots[i];
  }
  return true;
}

int64_t findReportSettingsBlock(std::string_view executable, String& error) {
  const String m = mark();
  const size_t first = executable.find(m);
  if (first == std::string_view::npos || executable.size() - first < kReportSettingsBlockSize) {
    error = "it holds no crash report settings (a runtime of an older build?)";
    return -1;
  }
  if (executable.find(m, first + 1) != std::string_view::npos) {
    error = "it holds the crash report settings more than once";
    return -1;
  }
  return static_cast<int64_t>(first);
}

bool readReportSettings(std::string_view executable, ReportSettings& out, String& error) {
  const int64_t at = findReportSettingsBlock(executable, error);
  if (at < 0) return false;
  // The view runs to the end of the executable; the decoder looks only at its first 1024 bytes.
  if (!decodeReportSettings(executable.substr(static_cast<size_t>(at)), out)) {
    error = "its crash report settings are damaged";
    return false;
  }
  return true;
}

bool writeReportSettings(String& executable, const ReportSettings& settings, String& error) {
  const int64_t at = findReportSettingsBlock(executable, error);
  if (at < 0) return false;
  String block;
  // Encoding comes before the replacement, so a setting that does not fit leaves `executable`
  // unchanged. The replacement has equal length, so nothing after it moves.
  if (!encodeReportSettings(settings, block, error)) return false;
  executable.replace(static_cast<size_t>(at), block.size(), block);
  return true;
}

}  // namespace palisade
