#include "payload/language_table.h"

#include "payload/corrupt.h"
#include "payload/memory_stream.h"
#include "payload/setup_state.h"

namespace palisade {

namespace {

bool isUtf8Form(std::string_view text) { return !text.empty() && text[0] == '|'; }

// A name in UTF-8, whether it is kept in Windows-1252 or in the "|" form.
String nameAsUtf8(std::string_view name) {
  if (isUtf8Form(name)) return String(name.substr(1));
  return utf16ToUtf8(cp1252ToUtf16(name));
}

// A "|"-form name that Windows-1252 cannot hold can only go into a UTF-8 text.
bool needsUtf8(std::string_view name) {
  if (!isUtf8Form(name)) return false;
  std::u16string wide;
  String narrow;
  return !utf8ToUtf16(name.substr(1), wide) || !utf16ToCp1252(wide, narrow);
}

String nameAsCp1252(std::string_view name) {
  if (!isUtf8Form(name)) return String(name);
  std::u16string wide;
  utf8ToUtf16(name.substr(1), wide);
  String narrow;
  utf16ToCp1252(wide, narrow);
  return narrow;
}

// Replaces every `placeholder` (any case) from `from` on; the inserted text
// is not searched again.
void replaceIgnoreCase(String& text, std::string_view placeholder, std::string_view value, size_t from) {
  size_t pos = findIgnoreCase(text, placeholder, from);
  while (pos != String::npos) {
    text.replace(pos, placeholder.size(), value);
    pos = findIgnoreCase(text, placeholder, pos + value.size());
  }
}

}  // namespace

void normaliseLineEnds(String& text) {
  if (text.find_first_of("\r\n") == String::npos) return;
  String out;
  out.reserve(text.size() + text.size() / 8 + 2);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') {
      out.push_back(c);
      continue;
    }
    // CR LF stays, LF CR becomes CR LF: either pair is one line end.
    const char partner = c == '\r' ? '\n' : '\r';
    if (i + 1 < text.size() && text[i + 1] == partner) ++i;
    out.append("\r\n");
  }
  text = std::move(out);
}

int readLanguageTable(MemoryStream& stream, LanguageTable& table) {
  table = LanguageTable();
  const int languageCount = stream.readU8();
  const int32_t stringCount = stream.readI32();
  if (languageCount < 1 || languageCount > kMaxLanguages) return Corrupt::LanguageCount;
  if (stringCount < 1 || stringCount > kMaxLanguageStrings) return Corrupt::StringCount;

  table.languages.resize(static_cast<size_t>(languageCount));
  for (int i = 0; i < languageCount; ++i) {
    stream.readText(table.languages[i]);
    if (table.languages[i] == "English") table.languageIndex = i;
  }

  table.strings.resize(static_cast<size_t>(stringCount));
  for (auto& entry : table.strings) {
    // Past the end every text reads empty, and an entry without a text for a
    // language already answers empty; so the reading stops there rather than
    // fill up to two million empty strings (the end mark fails next).
    if (stream.atEnd()) break;
    entry.resize(static_cast<size_t>(languageCount));
    for (String& text : entry) {
      stream.readText(text);
      normaliseLineEnds(text);
    }
  }
  return 0;
}

bool writeLanguageTable(MemoryStreamWriter& out, const LanguageTable& table, String& error) {
  const size_t languageCount = table.languages.size();
  if (languageCount < 1 || languageCount > static_cast<size_t>(kMaxLanguages)) {
    error = format("the language table has %zu languages; it must have 1 to %d", languageCount,
                   kMaxLanguages);
    return false;
  }
  if (table.strings.empty() || table.strings.size() > static_cast<size_t>(kMaxLanguageStrings)) {
    error = format("the language table has %zu strings; it must have 1 to %d", table.strings.size(),
                   kMaxLanguageStrings);
    return false;
  }
  out.writeU8(static_cast<uint8_t>(languageCount));
  out.writeI32(static_cast<int32_t>(table.strings.size()));
  for (const String& name : table.languages) {
    if (!out.writeText(name)) {
      error = "a language name holds a 0 byte";
      return false;
    }
  }
  for (size_t code = 0; code < table.strings.size(); ++code) {
    const auto& entry = table.strings[code];
    if (entry.size() > languageCount) {
      error = format("language string %zu has %zu texts for %zu languages", code, entry.size(),
                     languageCount);
      return false;
    }
    for (size_t language = 0; language < languageCount; ++language) {
      if (!out.writeText(language < entry.size() ? std::string_view(entry[language]) : "")) {
        error = format("language string %zu of language \"%s\" holds a 0 byte", code,
                       table.languages[language].c_str());
        return false;
      }
    }
  }
  return true;
}

void substituteNames(String& text, std::string_view productName, std::string_view productDescription,
                     std::string_view windowsFolder) {
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"<product>", productName}, {"<description>", productDescription}, {"<os>", windowsFolder}};
  for (const auto& [placeholder, name] : rows) {
    const size_t first = findIgnoreCase(text, placeholder);
    if (first == String::npos) continue;
    // A name that only UTF-8 can hold turns the whole text into the "|" form.
    if (!isUtf8Form(text) && needsUtf8(name)) text = "|" + nameAsUtf8(text);
    const bool utf8 = isUtf8Form(text);
    replaceIgnoreCase(text, placeholder, utf8 ? nameAsUtf8(name) : nameAsCp1252(name), utf8 ? 1 : 0);
  }
}

void substituteNames(const SetupState& state, String& text) {
  substituteNames(text, state.productName, state.setup.productDescription, state.windowsFolder);
}

String languageString(SetupState& state, TextCode code) {
  LanguageTable& table = state.setup.languages;
  const int number = codeNumber(code);
  if (number < 0 || static_cast<size_t>(number) >= table.strings.size()) return String();
  auto& entry = table.strings[static_cast<size_t>(number)];
  const int index = table.languageIndex;
  if (index < 0 || static_cast<size_t>(index) >= entry.size()) return String();
  String& text = entry[static_cast<size_t>(index)];
  substituteNames(state, text);
  return text;
}

}  // namespace palisade
