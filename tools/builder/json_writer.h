// A JSON document written as it is made, for `palisade-build schema` and
// `inspect --json`. Texts given to it are UTF-8; every character JSON
// requires is escaped. The output is indented two spaces per level, one
// member or element a line, so that it diffs well.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace palisade::builder {

class JsonWriter {
 public:
  // Members of an object: the key, then exactly one value.
  JsonWriter& key(std::string_view name);

  JsonWriter& beginObject();
  JsonWriter& endObject();
  JsonWriter& beginArray();
  JsonWriter& endArray();
  JsonWriter& text(std::string_view utf8);
  JsonWriter& integer(int64_t value);
  JsonWriter& number(double value);
  JsonWriter& boolean(bool value);
  JsonWriter& null();

  // The document, ending in a line break; every object and array closed.
  std::string take();

 private:
  void beforeValue();
  JsonWriter& close(char bracket);
  void newLine();

  std::string out_;
  // For each open object or array: whether it holds a value yet.
  std::vector<bool> filled_;
  bool afterKey_ = false;
};

// `utf8` as a JSON string, quotes included. A byte that is not part of valid
// UTF-8 is written as U+FFFD.
std::string jsonString(std::string_view utf8);

}  // namespace palisade::builder
