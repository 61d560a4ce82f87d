// The manifest's tables and keys: every key the reader accepts, with its
// type, its names or range and a one-line description. The reader takes its
// ranges and names from here and refuses a key that is not listed; the JSON
// Schema (`palisade-build schema`) and the key reference of
// examples/README.md are made from the same lists, so none of them can
// drift from what the builder checks.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "builder/names.h"

namespace palisade::builder {

enum class KeyType {
  Text,           // a text, converted to Windows-1252; `min` 1: not empty
  TextOrFile,     // a text or { file = "path" } (read as a text file)
  Path,           // a path of an input file, relative to the manifest
  PathList,       // a list of such paths; `max` is the most entries
  Boolean,
  Integer,        // from `min` to `max`
  Number,         // an integer or a decimal
  Named,          // a name of `names`, or a number from `min` to `max`
  Bits,           // a list of names of `names` or "bit-N"; `max` is the bit count
  Colour,         // "#RRGGBB" or a COLORREF number
  DateTime,       // a TOML date-time or date
  FileTime,       // "source", "unset" or a date-time
  Patterns,       // a list of exclusion patterns
  DeletionValue,  // a date-time, an integer or a text
  StringTable,    // a table of code = "text", codes from `min` to `max`
  Table,          // the sub-table `table`
  TableList,      // a list of tables `table`; `max` is the most entries
};

struct TableSpec;

struct KeySpec {
  std::string_view name;
  KeyType type;
  std::string_view description;  // one line, Markdown as in the README
  bool required = false;
  const NameTable* names = nullptr;
  int64_t min = 0;
  int64_t max = 0;
  const TableSpec* table = nullptr;
};

struct TableSpec {
  std::string_view name;  // as the reader names it in messages: "[setup]", "[[files]]"
  std::span<const KeySpec> keys;
};

// The manifest's top level: its keys are the tables and lists of tables.
extern const TableSpec kManifestSpec;
// { file = "path" }: a batch or registry script given as a file.
extern const TableSpec kFileReferenceSpec;

// The key `name` of `table`; nullptr when it has none.
const KeySpec* findKey(const TableSpec& table, std::string_view name);

}  // namespace palisade::builder
