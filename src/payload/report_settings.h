// Where a crash report goes and who it names: the product's report settings.
// They live in the runtime executable itself, in one fixed block of its data
// that the builder fills in its copy of the runtime. So the uninstaller (the
// executable without its payload) keeps them, and the payload's format is
// the same whether a product sets them or not.
//
// The block: a 16-byte mark, a format byte (1) at offset 16, zeros up to
// offset 32, then one slot per setting in the order of ReportSettings, each a
// text closed by a zero byte within its slot.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lib/text.h"

namespace palisade {

struct ReportSettings {
  String endpoint;     // the maker's form-mail script; empty: nothing is sent
  String sender;       // the form's "from" field; empty: the report cannot be sent
  String extraHeader;  // the first line of the form's "headers" field
  String maker;        // named in the crash dialog's explanation
  String edition;      // on the report's product line

  bool operator==(const ReportSettings&) const = default;
};

// What a runtime that nobody configured carries.
inline constexpr std::string_view kDefaultReportEndpoint = "";
inline constexpr std::string_view kDefaultReportSender = "";
inline constexpr std::string_view kDefaultReportExtraHeader = "X-Brackwell-Internal: 2";
inline constexpr std::string_view kDefaultReportMaker = "Brackwell";
inline constexpr std::string_view kDefaultReportEdition = "Standard";

ReportSettings defaultReportSettings();

inline constexpr size_t kReportSettingsBlockSize = 1024;
inline constexpr size_t kReportSettingsHeaderSize = 32;
inline constexpr uint8_t kReportSettingsFormat = 1;
// Slot sizes, in the order of the fields; each holds at most one byte less.
inline constexpr std::array<size_t, 5> kReportSettingsSlots = {384, 192, 192, 128, 96};

using ReportSettingsBlock = std::array<uint8_t, kReportSettingsBlockSize>;

namespace detail {
// The mark, stored with every byte inverted so that the code that looks for
// the block never holds a second copy of it.
inline constexpr std::array<uint8_t, 16> kInvertedMark = {
    0xAF, 0x9E, 0x93, 0x96, 0x8C, 0x9E, 0x9B, 0x9A, 0xDF, 0xAD, 0x9A, 0x8F, 0x90, 0x8D, 0x8B, 0xC5};

constexpr void putSlot(ReportSettingsBlock& block, size_t& at, size_t slot, std::string_view text) {
  for (size_t i = 0; i < text.size() && i + 1 < slot; ++i) block[at + i] = static_cast<uint8_t>(text[i]);
  at += slot;
}
}  // namespace detail

// The block holding the default settings, as the runtime is compiled with it.
constexpr ReportSettingsBlock defaultReportSettingsBlock() {
  ReportSettingsBlock block{};
  for (size_t i = 0; i < detail::kInvertedMark.size(); ++i) block[i] = static_cast<uint8_t>(~detail::kInvertedMark[i]);
  block[16] = kReportSettingsFormat;
  size_t at = kReportSettingsHeaderSize;
  detail::putSlot(block, at, kReportSettingsSlots[0], kDefaultReportEndpoint);
  detail::putSlot(block, at, kReportSettingsSlots[1], kDefaultReportSender);
  detail::putSlot(block, at, kReportSettingsSlots[2], kDefaultReportExtraHeader);
  detail::putSlot(block, at, kReportSettingsSlots[3], kDefaultReportMaker);
  detail::putSlot(block, at, kReportSettingsSlots[4], kDefaultReportEdition);
  return block;
}

// Reads the settings from a block's bytes (at least kReportSettingsBlockSize
// of them). False, with `out` untouched, when the mark, the format or a slot
// is not sound.
bool decodeReportSettings(std::string_view block, ReportSettings& out);

// The block for `settings`. False with `error` when a text does not fit its
// slot or holds a zero byte.
bool encodeReportSettings(const ReportSettings& settings, String& block, String& error);

// Finds the one block in an executable's bytes: its offset, or -1 with
// `error` when there is none or more than one.
int64_t findReportSettingsBlock(std::string_view executable, String& error);

// Reads the block of an executable. False with `error` when it has none or
// the block is not sound.
bool readReportSettings(std::string_view executable, ReportSettings& out, String& error);

// Writes `settings` into the block of `executable`. False with `error` when
// the executable has no block or a setting does not fit.
bool writeReportSettings(String& executable, const ReportSettings& settings, String& error);

}  // namespace palisade
