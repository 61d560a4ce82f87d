/*
 * Turns the text of the registry script into records, and the data field of a value record into
 * the bytes to be written, without touching the registry itself. readRegistryScript splits the
 * script and keeps each data field raw; the caller later hands that field and its type code to
 * registryValueData. Type codes and 32-bit data go through the same digit reader. No function here
 * reports an error: malformed numbers, hex lists and records end in fixed fallback results that
 * the caller can act on.
 */
#include "engine/registry_script.h"

#include "lib/csv_record.h"
#include "lib/registry_path.h"
#include "payload/setup_names.h"

namespace palisade {

namespace {

String trimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return String();
  const size_t last = text.find_last_not_of(" \t");
  return String(text.substr(first, last - first + 1));
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits from `from`, wrapping modulo 2^64 (only the low bits are kept).
uint64_t readDigits(std::string_view text, size_t from) {
  uint64_t value = 0;
  for (size_t i = from; i < text.size() && isDigit(text[i]); ++i) value = value * 10 + uint64_t(text[i] - '0');
  return value;
}

// An optional sign and decimal digits, modulo 2^64.
uint64_t readSignedDigits(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  // The comparison also steps past the sign, so "+" is consumed as well and the digits then start
  // at index 1.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const uint64_t magnitude = readDigits(text, i);
  // Unsigned subtraction wraps to two's complement: "-1" gives 2^64 - 1, whose low 32 bits are
  // 0xFFFFFFFF.
  return negative ? uint64_t(0) - magnitude : magnitude;
}

String littleEndian(uint64_t value, int bytes) {
  String out(size_t(bytes), '\0');
  // The lowest byte goes first: 258 in 4 bytes becomes 02 01 00 00.
  for (int i = 0; i < bytes; ++i) out[size_t(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// Pairs of hexadecimal digits after the spaces are removed; false when the
// text is not such a list.
bool hexBytes(std::string_view field, String& bytes) {
  String digits;
  for (char c : field)
    if (c != ' ') digits += c;
  // An even count keeps digits[i + 1] in range below. An empty field passes and yields no bytes.
  if (digits.size() % 2 != 0) return false;
  bytes.clear();
  for (size_t i = 0; i < digits.size(); i += 2) {
    const int high = hexDigit(digits[i]);
    const int low = hexDigit(digits[i + 1]);
    // Earlier pairs may already be in `bytes` at this point, so a caller must not use it after
    // false.
    if (high < 0 || low < 0) return false;
    bytes += static_cast<char>(high * 16 + low);
  }
  return true;
}

}  // namespace

bool isAllUsersPath(std::string_view path, String& rest) {
  if (path.substr(0, kAllUsersPrefix.size()) != kAllUsersPrefix) return false;
  rest.assign(path.substr(kAllUsersPrefix.size()));
  return true;
}

uint32_t productRegistryRights(uint64_t setupFlags) {
  return RegistryRights::ReadWrite | (hasFlag(setupFlags, SetupFlag::Product64Bit) ? RegistryRights::View64 : 0);
}

String productRegistryKey(std::string_view name) { return "Software\\" + String(name); }

std::vector<RegistryScriptRecord> readRegistryScript(std::string_view script) {
  std::vector<RegistryScriptRecord> records;
  size_t position = 0;
  String text;
  while (readCsvRecord(script, position, text)) {
    RegistryScriptRecord record;
    std::vector<String> fields = splitCsvRecord(text);
    // Moved only after the split, which needs the text whole.
    record.text = std::move(text);
    // A count other than 1 or 6 leaves the default kind, Illegal, with nothing but the text filled
    // in.
    if (fields.size() == 1) {
      record.kind = RegistryScriptRecord::Kind::Key;
      record.keyPath = trimBlanks(fields[0]);
    } else if (fields.size() == 6) {
      record.kind = RegistryScriptRecord::Kind::Value;
      record.keyPath = std::move(fields[0]);
      record.valueName = std::move(fields[1]);
      record.type = registryTypeCode(fields[2]);
      record.data = std::move(fields[3]);
      record.install = fields[4] == "1";
      record.uninstall = fields[5] == "1";
    }
    records.push_back(std::move(record));
  }
  return records;
}

// Cutting to 32 bits wraps large input: "4294967297" gives 1.
uint32_t leadingNumber32(std::string_view text) { return static_cast<uint32_t>(readSignedDigits(text)); }

uint32_t registryTypeCode(std::string_view field) { return leadingNumber32(field); }

String registryValueData(uint32_t type, std::string_view field, const TextExpansion& expand) {
  switch (type) {
    case RegistryType::Text: {
      String text(field);
      // The default argument is an empty function, and calling that would throw.
      if (expand) expand(text);
      return text;
    }
    case RegistryType::Binary: {
      String bytes;
      return hexBytes(field, bytes) ? bytes : String(field);
    }
    case RegistryType::Number:
      return littleEndian(readSignedDigits(field), 4);
    case RegistryType::Number64:
      // No sign is accepted here: "-5" stops at the first character and gives eight zero bytes,
      // where type 4 gives FB FF FF FF.
      return littleEndian(readDigits(field, 0), 8);
    default:
      return String(field);
  }
}

}  // namespace palisade
