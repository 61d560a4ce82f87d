// What the key tables (manifest_keys.h) give to people and editors: the JSON
// Schema of the manifest (`palisade-build schema`) and the key reference of
// examples/README.md.
#pragma once

#include <string>
#include <vector>

#include "builder/manifest_keys.h"

namespace palisade::builder {

// The JSON Schema (draft-07) of a manifest as TOML becomes JSON: tables are
// objects, date-times are texts in their TOML form ("2024-05-01T12:00:00").
std::string manifestSchema();

// The key reference of one table, as a Markdown table: key, value, meaning.
std::string keyReference(const TableSpec& table);

// The manifest's tables (single ones and lists), in their order.
std::vector<const TableSpec*> manifestTables();

}  // namespace palisade::builder
