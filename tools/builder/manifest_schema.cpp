#include "builder/manifest_schema.h"

#include "builder/json_writer.h"
#include "lib/text.h"

namespace palisade::builder {

namespace {

// A TOML date-time or date, as it is written.
constexpr const char* kDateTimePattern =
    "^[0-9]{4}-[0-9]{2}-[0-9]{2}([Tt ][0-9]{2}:[0-9]{2}:[0-9]{2}(\\.[0-9]+)?([Zz]|[+-][0-9]{2}:[0-9]{2})?)?$";

std::string utf8Of(char16_t c) { return utf16ToUtf8(std::u16string(1, c)); }

// Texts that Windows-1252 can hold, without NUL: what the installer's texts
// may contain.
std::string windows1252Pattern() {
  std::string high;
  for (int byte = 0x80; byte <= 0x9F; ++byte) high += utf8Of(cp1252ToUtf16(std::string(1, static_cast<char>(byte)))[0]);
  return "^[" + utf8Of(0x01) + "-" + utf8Of(0x7F) + utf8Of(0xA0) + "-" + utf8Of(0xFF) + high + "]*$";
}

// "bit-0" to "bit-(count-1)", with one or two digits as the reader takes them.
std::string bitPattern(int64_t count) {
  std::string numbers;
  for (int64_t bit = 0; bit < count; ++bit) {
    if (!numbers.empty()) numbers += "|";
    numbers += (bit < 10 ? "0?" : "") + std::to_string(bit);
  }
  return "^bit-(" + numbers + ")$";
}

// Codes 0 to max of a string table, where max + 1 is a power of ten (leading
// zeros are read as written: "007" is code 7).
std::string codePattern(int64_t max) {
  return "^0*[0-9]{1," + std::to_string(std::to_string(max).size()) + "}$";
}

void names(JsonWriter& j, const NameTable& table) {
  j.key("enum").beginArray();
  for (const NameValue& entry : table.entries) j.text(entry.name);
  j.endArray();
}

void integerRange(JsonWriter& j, int64_t min, int64_t max) {
  j.beginObject().key("type").text("integer").key("minimum").integer(min).key("maximum").integer(max).endObject();
}

void stringWith(JsonWriter& j, const char* keyword, const std::string& value) {
  j.beginObject().key("type").text("string").key(keyword).text(value).endObject();
}

void dateTime(JsonWriter& j) { stringWith(j, "pattern", kDateTimePattern); }

void text(JsonWriter& j, bool required) {
  j.beginObject().key("type").text("string").key("pattern").text(windows1252Pattern());
  if (required) j.key("minLength").integer(1);
  j.endObject();
}

void path(JsonWriter& j) { j.beginObject().key("type").text("string").key("minLength").integer(1).endObject(); }

void table(JsonWriter& j, const TableSpec& spec, std::string_view description);

// The schema of one key's value, with its description.
void value(JsonWriter& j, const KeySpec& key) {
  switch (key.type) {
    case KeyType::Table:
      return table(j, *key.table, key.description);
    case KeyType::TableList:
      j.beginObject().key("description").text(key.description).key("type").text("array");
      if (key.max > 0) j.key("maxItems").integer(key.max);
      j.key("items");
      table(j, *key.table, key.description);
      j.endObject();
      return;
    default:
      break;
  }
  j.beginObject().key("description").text(key.description);
  switch (key.type) {
    case KeyType::Text:
      j.key("allOf").beginArray();
      text(j, key.required || key.min > 0);
      j.endArray();
      break;
    case KeyType::TextOrFile:
      j.key("anyOf").beginArray();
      text(j, false);
      table(j, kFileReferenceSpec, "a file that holds the text");
      j.endArray();
      break;
    case KeyType::Path:
      j.key("type").text("string").key("minLength").integer(1);
      break;
    case KeyType::PathList:
      j.key("type").text("array").key("maxItems").integer(key.max).key("items");
      path(j);
      break;
    case KeyType::Boolean:
      j.key("type").text("boolean");
      break;
    case KeyType::Integer:
      j.key("type").text("integer").key("minimum").integer(key.min).key("maximum").integer(key.max);
      break;
    case KeyType::Number:
      j.key("type").text("number");
      break;
    case KeyType::Named:
      j.key("anyOf").beginArray().beginObject();
      names(j, *key.names);
      j.endObject();
      integerRange(j, key.min, key.max);
      j.endArray();
      break;
    case KeyType::Bits:
      j.key("type").text("array").key("items").beginObject().key("anyOf").beginArray().beginObject();
      names(j, *key.names);
      j.endObject();
      stringWith(j, "pattern", bitPattern(key.max));
      j.endArray().endObject();
      break;
    case KeyType::Colour:
      j.key("anyOf").beginArray();
      stringWith(j, "pattern", "^#[0-9A-Fa-f]{6}$");
      integerRange(j, 0, 0xFFFFFFFFll);
      j.endArray();
      break;
    case KeyType::DateTime:
      j.key("type").text("string").key("pattern").text(kDateTimePattern);
      break;
    case KeyType::FileTime:
      j.key("anyOf").beginArray().beginObject().key("enum").beginArray().text("source").text("unset").endArray();
      j.endObject();
      dateTime(j);
      j.endArray();
      break;
    case KeyType::Patterns:
      j.key("type").text("array").key("items").beginObject().key("type").text("string").endObject();
      break;
    case KeyType::DeletionValue:
      j.key("anyOf").beginArray();
      j.beginObject().key("type").text("integer").endObject();
      text(j, false);
      j.endArray();
      break;
    case KeyType::StringTable:
      j.key("type").text("object").key("propertyNames");
      stringWith(j, "pattern", codePattern(key.max));
      j.key("additionalProperties");
      text(j, false);
      break;
    case KeyType::Table:
    case KeyType::TableList:
      break;
  }
  j.endObject();
}

void table(JsonWriter& j, const TableSpec& spec, std::string_view description) {
  j.beginObject();
  if (!description.empty()) j.key("description").text(description);
  j.key("type").text("object").key("properties").beginObject();
  for (const KeySpec& key : spec.keys) {
    j.key(key.name);
    value(j, key);
  }
  j.endObject();
  bool anyRequired = false;
  for (const KeySpec& key : spec.keys) anyRequired = anyRequired || key.required;
  if (anyRequired) {
    j.key("required").beginArray();
    for (const KeySpec& key : spec.keys) {
      if (key.required) j.text(key.name);
    }
    j.endArray();
  }
  j.key("additionalProperties").boolean(false).endObject();
}

std::string withMax(const std::string& what, int64_t max) {
  return max > 0 ? what + ", at most " + std::to_string(max) : what;
}

// The value column of the key reference.
std::string valueOf(const KeySpec& key) {
  switch (key.type) {
    case KeyType::Text: return "text";
    case KeyType::TextOrFile: return "text or `{ file = \"path\" }`";
    case KeyType::Path: return "path";
    case KeyType::PathList: return withMax("list of paths", key.max);
    case KeyType::Boolean: return "boolean";
    case KeyType::Integer: return "integer, " + std::to_string(key.min) + " to " + std::to_string(key.max);
    case KeyType::Number: return "number";
    case KeyType::Named: return "name or number";
    case KeyType::Bits: return "list of names";
    case KeyType::Colour: return "colour";
    case KeyType::DateTime: return "date-time";
    case KeyType::FileTime: return "`\"source\"`, `\"unset\"` or date-time";
    case KeyType::Patterns: return "list of patterns";
    case KeyType::DeletionValue: return "date-time, integer or text";
    case KeyType::StringTable: return "table of code = text";
    case KeyType::Table: return "table";
    case KeyType::TableList: return withMax("list of tables", key.max);
  }
  return "";
}

}  // namespace

std::vector<const TableSpec*> manifestTables() {
  std::vector<const TableSpec*> tables;
  for (const KeySpec& key : kManifestSpec.keys) {
    if (key.table) tables.push_back(key.table);
  }
  return tables;
}

std::string manifestSchema() {
  JsonWriter j;
  j.beginObject()
      .key("$schema")
      .text("http://json-schema.org/draft-07/schema#")
      .key("title")
      .text("Palisade Setup product manifest");
  j.key("description").text("The product manifest that palisade-build turns into an installer (see examples/README.md).");
  j.key("type").text("object").key("properties").beginObject();
  for (const KeySpec& key : kManifestSpec.keys) {
    j.key(key.name);
    value(j, key);
  }
  j.endObject().key("required").beginArray();
  for (const KeySpec& key : kManifestSpec.keys) {
    if (key.required) j.text(key.name);
  }
  j.endArray().key("additionalProperties").boolean(false).endObject();
  return j.take();
}

std::string keyReference(const TableSpec& table) {
  std::string out = "| key | value | meaning |\n|---|---|---|\n";
  for (const KeySpec& key : table.keys) {
    out += "| `" + std::string(key.name) + "` | " + valueOf(key) + " | " + (key.required ? "*required*; " : "") +
           std::string(key.description) + " |\n";
  }
  return out;
}

}  // namespace palisade::builder
