// Typed, checked access to the tables of a TOML document, for the manifest
// reader only. Every problem becomes a ManifestError with the file and line
// of the value (or of its table when the value is missing); reading goes on
// so that one run reports every problem.
#pragma once

#define TOML_EXCEPTIONS 0
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "builder/input_files.h"
#include "builder/manifest.h"
#include "builder/manifest_keys.h"
#include "builder/names.h"
#include "builder/toml_guard.h"
#include "lib/text.h"
#include "payload/setup_data.h"

namespace palisade::builder {

class Diagnostics {
 public:
  Diagnostics(std::string displayName, std::filesystem::path baseFolder)
      : displayName_(std::move(displayName)), baseFolder_(std::move(baseFolder)) {}

  void error(const toml::source_region& where, std::string message);
  // A problem of the manifest as a whole (no line).
  void error(std::string message);

  const std::filesystem::path& baseFolder() const { return baseFolder_; }
  const std::string& displayName() const { return displayName_; }
  // A path of the manifest, as shown in messages and as opened.
  std::filesystem::path resolve(std::string_view relative) const;

  bool ok() const { return errors_.empty(); }
  std::vector<ManifestError>& errors() { return errors_; }

  // Values given on the command line (--set) carry their origin as the
  // source path of their nodes; problems with them have no line.
  void addCommandLineOrigin(const std::string& origin) { commandLineOrigins_.insert(origin); }
  // A bare command-line value keeps the text as written, so that a key that
  // wants a text takes "--set product.version=2" as "2", not as a number.
  void keepCommandLineText(const toml::node* node, std::string text) { commandLineTexts_[node] = std::move(text); }
  // The text of a node: its string, or the text written on the command line
  // for a bare value there; nullptr for anything else.
  const std::string* textOf(const toml::node& node) const;

 private:
  std::string displayName_;
  std::filesystem::path baseFolder_;
  std::vector<ManifestError> errors_;
  std::set<std::string, std::less<>> commandLineOrigins_;
  std::map<const toml::node*, std::string> commandLineTexts_;
};

// Parses a TOML document; problems (including the places findUnsafeCharacter
// finds) become errors of `diagnostics` in the file `displayName`. False when
// it does not parse.
bool parseToml(Diagnostics& diagnostics, std::string_view document, const std::string& displayName,
               toml::parse_result& result);

// A date-time value from a TOML date-time or date (UTC when an offset is given).
DateTime toDateTime(const toml::date_time& value);

// The name of the reader of the manifest's top level.
inline constexpr std::string_view kManifestRootName = "manifest";

// One table of the manifest, read against its key table (manifest_keys.h):
// ranges, names and whether a key is required come from there. Each accessor
// marks its key as known; finish() reports the keys nobody asked for. An
// absent key leaves `out` unchanged and returns false; a key of the wrong
// type or value is reported and also returns false. Asking for a key that
// the key table does not list (or lists with another type) is a fault of
// the builder, reported as an error so that no manifest passes with it.
class TableReader {
 public:
  TableReader(Diagnostics& diagnostics, const toml::table& table, std::string name, const TableSpec& spec);

  const toml::table& table() const { return table_; }
  const std::string& name() const { return name_; }
  Diagnostics& diagnostics() { return diagnostics_; }
  // The key table's entry of `key` (reported when it has none).
  const KeySpec* spec(std::string_view key);

  // The raw node (marked as known); nullptr when absent.
  const toml::node* node(std::string_view key);
  bool has(std::string_view key);
  // Reports a missing required key at the table's line.
  void missing(std::string_view key);
  // Reports a problem with `key` at its value's line.
  void invalid(std::string_view key, const toml::node& at, const std::string& what);

  bool text(std::string_view key, String& out);
  // A text given inline or as { file = "path" } (read as a text file).
  bool textOrFile(std::string_view key, String& out);
  // A path of the builder's machine, relative to the manifest (kept in
  // UTF-8, not converted like the installer's texts).
  bool hostPath(std::string_view key, std::filesystem::path& out);
  bool hostPathList(std::string_view key, std::vector<std::filesystem::path>& out);
  // The bytes of the file named by the key's value.
  bool fileBytes(std::string_view key, String& out);
  bool boolean(std::string_view key, bool& out);
  bool integer(std::string_view key, int64_t& out);
  bool number(std::string_view key, double& out);
  // A name of the key's table or a number in its range.
  bool named(std::string_view key, int64_t& out);
  // A list of names of the key's bit table (or "bit-N"), OR-ed into `out`.
  bool bits(std::string_view key, uint64_t& out);
  // "#RRGGBB" or a COLORREF number.
  bool colour(std::string_view key, uint32_t& out);
  bool dateTime(std::string_view key, DateTime& out);

  template <typename T>
  bool integerAs(std::string_view key, T& out) {
    int64_t value = 0;
    if (!integer(key, value)) return false;
    out = static_cast<T>(value);
    return true;
  }
  template <typename T>
  bool namedAs(std::string_view key, T& out) {
    int64_t value = 0;
    if (!named(key, value)) return false;
    out = static_cast<T>(value);
    return true;
  }

  // Reports every key that no accessor asked for; at the top level of the
  // manifest a table or a list of tables is named as such.
  void finish();

 private:
  bool isRoot() const { return name_ == kManifestRootName; }
  // The key's entry when it is listed with one of `types`; nullptr (and a
  // reported fault) otherwise.
  const KeySpec* expect(std::string_view key, std::initializer_list<KeyType> types);
  bool convertText(std::string_view key, const toml::node& at, std::string_view utf8, String& out);
  std::optional<int64_t> nameValue(std::string_view key, const toml::node& at,
                                   const NameTable& table, std::string_view name);

  Diagnostics& diagnostics_;
  const toml::table& table_;
  std::string name_;
  const TableSpec& spec_;
  std::set<std::string, std::less<>> known_;
};

// "did you mean" help for a misspelt name: the closest entry of `candidates`
// within a small edit distance, or empty.
std::string closestName(std::string_view name, const std::vector<std::string>& candidates);

}  // namespace palisade::builder
