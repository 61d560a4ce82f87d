// The parts of the manifest reader, one per group of tables.
#pragma once

#include <vector>

#include "builder/manifest.h"
#include "builder/toml_reader.h"

namespace palisade::builder {

// How a file's time is chosen when its entry does not say.
struct FileTimeDefault {
  enum class Mode { Source, Unset, Fixed } mode = Mode::Source;
  DateTime fixed;
};

// `key` as "source", "unset" or a date-time; false when absent or invalid.
bool readFileTime(TableReader& table, std::string_view key, FileTimeDefault& out);

// [[languages]] into the language table (the built-in English texts fill
// every code a language leaves out).
void readLanguages(TableReader& root, LanguageTable& languages);
// [[shortcuts]], [[associations]], [[uninstall-values]], [[registry]],
// [[close-programs]], [[deletions]], [[firewall]].
void readLists(TableReader& root, SetupData& setup);
// [[files]].
void readFiles(TableReader& root, const FileTimeDefault& fileTime, std::vector<ManifestFile>& files);

// Calls `read` with a reader for each table of the array of tables `key`,
// named "[[key]] #n" in messages. Its most entries, when it has a limit, come
// from the key table.
template <typename Read>
void eachTable(TableReader& root, std::string_view key, Read read) {
  const KeySpec* spec = root.spec(key);
  const toml::node* value = root.node(key);
  if (!spec || !spec->table) return;
  if (!value) return;
  const toml::array* list = value->as_array();
  if (!list) {
    root.invalid(key, *value, "expected a list of tables [[" + std::string(key) + "]]");
    return;
  }
  int index = 0;
  for (const toml::node& element : *list) {
    ++index;
    const toml::table* table = element.as_table();
    if (!table) {
      root.invalid(key, element, "expected a table");
      continue;
    }
    TableReader reader(root.diagnostics(), *table, "[[" + std::string(key) + "]] #" + std::to_string(index),
                       *spec->table);
    read(reader);
    reader.finish();
  }
  if (spec->max > 0 && static_cast<int64_t>(list->size()) > spec->max) {
    root.invalid(key, *value, "at most " + std::to_string(spec->max) + " entries, not " + std::to_string(list->size()));
  }
}

}  // namespace palisade::builder
