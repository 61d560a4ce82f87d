/*
 * Reads input files and turns their paths, texts and times into the forms the builder works with.
 * Texts go from UTF-8 through UTF-16 to Windows-1252, and a text that fails can be given to
 * windows1252Problem() for the reason.
 */
#include "builder/input_files.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "builder/host_system.h"

namespace palisade::builder {

std::filesystem::path pathFromUtf8(std::string_view utf8) {
  // The char8_t string makes the path constructor read the bytes as UTF-8 on every system.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8Path(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string genericUtf8Path(const std::filesystem::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

bool readWholeFile(const std::filesystem::path& path, String& bytes) {
  std::error_code ec;
  // Keeps out folders and devices, which some systems let a stream open.
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool utf8ToWindows1252(std::string_view utf8, String& out) {
  std::u16string wide;
  if (!utf8ToUtf16(utf8, wide)) return false;
  return utf16ToCp1252(wide, out);
}

std::string windows1252Problem(std::string_view utf8, bool withLine) {
  std::u16string wide;
  if (!utf8ToUtf16(utf8, wide)) return "the text is not valid UTF-8";
  int line = 1;
  for (size_t i = 0; i < wide.size(); ++i) {
    if (wide[i] == u'\n') ++line;
    // A character beyond U+FFFF takes two units; both go into one view so that it is tested and
    // shown whole.
    const bool pair = wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < wide.size();
    const std::u16string_view character(wide.data() + i, pair ? 2 : 1);
    String converted;
    if (utf16ToCp1252(character, converted)) continue;
    // For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    const uint32_t code = pair ? 0x10000 + ((uint32_t{wide[i]} - 0xD800) << 10) + (uint32_t{wide[i + 1]} - 0xDC00)
                               : uint32_t{wide[i]};
    char number[16];
    std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(code));
    std::string problem = "Windows-1252 cannot hold the character '" + utf16ToUtf8(character) + "' (" + number + ")";
    if (withLine) problem += " on line " + std::to_string(line);
    return problem;
  }
  return {};
}

bool textFileToWindows1252(const String& bytes, String& out) {
  std::u16string wide;
  if (!utf8ToUtf16(bytes, wide)) {
    // A lone byte E9 is malformed UTF-8 and stays as it is, while C3 A9 is valid and becomes E9.
    // So false comes only from valid UTF-8 with a character that does not convert.
    out = bytes;  // not UTF-8: the bytes already are Windows-1252
    return true;
  }
  if (!wide.empty() && wide.front() == u'\xFEFF') wide.erase(0, 1);
  return utf16ToCp1252(wide, out);
}

DateTime dateTimeFromSeconds(int64_t secondsSinceEpoch) {
  using namespace std::chrono;
  const sys_seconds at{seconds{secondsSinceEpoch}};
  // floor keeps the time of day from going negative: -1 gives 1969-12-31 23:59:59.
  const sys_days day = floor<days>(at);
  const year_month_day ymd{day};
  const hh_mm_ss<seconds> time{at - day};
  DateTime out;
  out.year = static_cast<int>(ymd.year());
  out.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  out.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  out.hour = static_cast<int>(time.hours().count());
  out.minute = static_cast<int>(time.minutes().count());
  out.second = static_cast<int>(time.seconds().count());
  return out;
}

DateTime fileModificationTime(const std::filesystem::path& path) {
  int64_t seconds = 0;
  return fileWriteSeconds(path, seconds) ? dateTimeFromSeconds(seconds) : DateTime{};
}

}  // namespace palisade::builder
