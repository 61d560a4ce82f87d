#include "builder/manifest_settings.h"

#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>

#include "builder/toml_errors.h"


namespace palisade::builder {

namespace {

// These are the characters TOML allows in a bare key. Plain ranges do not depend on the locale, as
// isalnum would.
bool isBareKeyCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The parts of a dotted key: bare parts, or parts in double quotes (without
// escapes) for keys that need other characters. Empty with a problem.
std::vector<std::string> splitKey(std::string_view key, std::string& problem) {
  std::vector<std::string> parts;
  if (key.empty()) {
    problem = "the key is empty";
    return {};
  }
  // At the top of each round `at` is the start of a part. The key a."b.c".d gives a, b.c and d,
  // since a dot inside quotes does not split.
  size_t at = 0;
  while (true) {
    std::string part;
    if (at < key.size() && key[at] == '"') {
      const size_t end = key.find('"', at + 1);
      if (end == std::string_view::npos) {
        problem = "a quoted part of the key has no closing '\"'";
        return {};
      }
      part = std::string(key.substr(at + 1, end - at - 1));
      at = end + 1;
    } else {
      size_t end = key.find('.', at);
      if (end == std::string_view::npos) end = key.size();
      part = std::string(key.substr(at, end - at));
      if (part.empty()) {
        problem = "the key has an empty part (a dot at an end, or two dots)";
        return {};
      }
      for (char c : part) {
        if (!isBareKeyCharacter(c)) {
          problem = std::string("the key holds '") + c + "'; put a part with such characters in double quotes";
          return {};
        }
      }
      at = end;
    }
    parts.push_back(std::move(part));
    if (at == key.size()) return parts;
    // Only a quoted part can get here with another character: a bare part ends at a dot or at the
    // end of the key.
    if (key[at] != '.') {
      problem = "expected a '.' after the quoted part of the key";
      return {};
    }
    // Without this test the key a. would go round again with nothing left to read.
    if (++at == key.size()) {
      problem = "the key has an empty part (a dot at an end, or two dots)";
      return {};
    }
  }
}

// The whole part must be a number, so 2x gives nothing. Zero and negative numbers pass; the caller
// checks the range.
std::optional<int64_t> indexOf(std::string_view part) {
  int64_t index = 0;
  const auto [end, problem] = std::from_chars(part.data(), part.data() + part.size(), index);
  if (problem != std::errc() || end != part.data() + part.size()) return std::nullopt;
  return index;
}

// A TOML basic string holding `text` as it is.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Parses "v = <value>" with `origin` as the source of its nodes. False when
// it is not exactly one TOML value.
bool parseValue(std::string_view value, const std::string& origin, toml::parse_result& out,
                std::string& problem) {
  const std::string document = "v = " + std::string(value) + "\n";
  if (UnsafeCharacter unsafe = findUnsafeCharacter(document); unsafe.line) {
    problem = std::move(unsafe.what);
    return false;
  }
  out = toml::parse(document, std::string_view(origin));
  if (!out) {
    const toml::source_position at = out.error().source().begin;
    problem = plainSyntaxError(out.error().description(), document, static_cast<int>(at.line),
                               static_cast<int>(at.column));
    return false;
  }
  if (out.table().size() != 1 || !out.table().contains("v")) {
    problem = "it holds more than one value";
    return false;
  }
  return true;
}

// A table whose source is the setting, so that problems found in it (such
// as a missing required key) name the setting.
toml::table tableFrom(const std::string& origin) {
  toml::parse_result parsed = toml::parse("t = {}\n", std::string_view(origin));
  return std::move(*parsed.table().get("t")->as_table());
}

class Setting {
 public:
  Setting(Diagnostics& diagnostics, std::string_view setting)
      : diagnostics_(diagnostics), origin_(settingOrigin(setting)) {
    diagnostics_.addCommandLineOrigin(origin_);
    // Keys have no text position of their own, so they get this region, whose path names the
    // setting.
    region_.path = std::make_shared<const std::string>(origin_);
    region_.begin = region_.end = toml::source_position{1, 1};
  }

  void apply(toml::table& root, std::string_view setting) {
    // The first '=' ends the key, so the value may hold more of them.
    const size_t equals = setting.find('=');
    if (equals == std::string_view::npos) {
      return fail("expected KEY=VALUE, such as product.version=1.2.3");
    }
    std::string problem;
    const std::vector<std::string> parts = splitKey(setting.substr(0, equals), problem);
    if (parts.empty()) return fail(problem);
    toml::parse_result value;
    bool bare = false;
    if (!readValue(setting.substr(equals + 1), value, bare)) return;

    toml::table* table = &root;
    std::string path;
    // Walks all parts but the last. With one table in `files`, files.2.name=x takes files as the
    // list, uses up 2 as the entry number, appends a second table and stops with name left to set.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      const std::string& part = parts[i];
      path += (path.empty() ? "" : ".") + part;
      toml::node* next = table->get(part);
      if (!next) {
        // Only the manifest's top level has lists of tables.
        if (table == &root && indexOf(parts[i + 1])) {
          table->insert_or_assign(toml::key(part, region_), toml::array{});
        } else {
          table->insert_or_assign(toml::key(part, region_), tableFrom(origin_));
        }
        next = table->get(part);
      }
      if (toml::array* list = next->as_array()) {
        const std::optional<int64_t> index = indexOf(parts[++i]);
        const auto count = static_cast<int64_t>(list->size());
        // Entry numbers start at 1, and count + 1 asks for a new entry. A gap is refused: with one
        // table, 3 is out of range.
        if (!index || *index < 1 || *index > count + 1) {
          return fail("'" + path + "' is a list of " + std::to_string(count) + " table" + (count == 1 ? "" : "s") +
                      ": give an entry number from 1 to " + std::to_string(count + 1) + " after '" + path + ".'");
        }
        path += "." + parts[i];
        // Checked before the push, so that files.2=x does not leave an empty table in the list.
        if (i + 1 == parts.size()) return fail("name a key of the entry '" + path + "'");
        if (*index == count + 1) list->push_back(tableFrom(origin_));
        next = list->get(static_cast<size_t>(*index - 1));
      }
      table = next->as_table();
      if (!table) return fail("'" + path + "' is not a table");
    }
    toml::node& node = *value.table().get("v");
    // visit hands over the value with its concrete type, so it can be moved into the table. A
    // value already under this key is replaced.
    node.visit([&](auto& concrete) { table->insert_or_assign(toml::key(parts.back(), region_), std::move(concrete)); });
    toml::node* set = table->get(parts.back());
    // Parsing loses the spelling: 1.10 becomes the number 1.1. The raw text is kept for the node
    // now in the table, which is why it is fetched again after the insert.
    if (bare && !set->is_string() && !set->is_array() && !set->is_table()) {
      diagnostics_.keepCommandLineText(set, std::string(setting.substr(equals + 1)));
    }
  }

 private:
  // A TOML value; a value that is not TOML and does not look like it was
  // meant to be (a quote, a list, an inline table) is a text.
  bool readValue(std::string_view text, toml::parse_result& out, bool& bare) {
    // The first character decides how a failed parse is treated: hello is retried as a text, while
    // [1, 2 without its bracket is an error.
    bare = text.empty() || std::string_view("\"'[{").find(text.front()) == std::string_view::npos;
    std::string problem;
    if (parseValue(text, origin_, out, problem)) return true;
    if (!bare) {
      fail("the value is not a TOML value: " + problem);
      return false;
    }
    if (!parseValue(quoted(text), origin_, out, problem)) {
      fail("the value is not valid UTF-8");
      return false;
    }
    return true;
  }

  void fail(const std::string& message) { diagnostics_.errors().push_back(ManifestError{origin_, 0, message}); }

  Diagnostics& diagnostics_;
  std::string origin_;
  toml::source_region region_;
};

}  // namespace

// Without '=', find returns npos and the whole setting is used. For product.version=1.2.3 the
// result is --set product.version.
std::string settingOrigin(std::string_view setting) {
  return "--set " + std::string(setting.substr(0, setting.find('=')));
}

void applySettings(Diagnostics& diagnostics, toml::table& root, const std::vector<std::string>& settings) {
  for (const std::string& setting : settings) Setting(diagnostics, setting).apply(root, setting);
}

}  // namespace palisade::builder
