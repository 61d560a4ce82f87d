/*
 * Turns TOML nodes into checked builder values and collects problems instead of stopping at the
 * first. parseToml runs the guard and then the parser; a TableReader then serves one table of the
 * result, one accessor call per key. An accessor first looks the key up in the key table, then
 * fetches the node, which records the key in known_, and then checks the value's type and content.
 * finish() compares known_ with both the key table and the document, so it has to come after the
 * last accessor call. Readers share one Diagnostics and hold references to it, to their table and
 * to their spec, so all three must outlive them.
 */
#include "builder/toml_reader.h"

#include <algorithm>
#include <chrono>

#include "builder/manifest_paths.h"
#include "builder/toml_errors.h"

namespace palisade::builder {

// ------------------------------------------------------------ diagnostics

void Diagnostics::error(const toml::source_region& where, std::string message) {
  ManifestError e;
  // A node's source path is the display name its document was parsed with, or the origin of a
  // command-line value. A node without a path falls back to the manifest's own name.
  e.file = where.path ? *where.path : displayName_;
  e.line = commandLineOrigins_.count(e.file) ? 0 : static_cast<int>(where.begin.line);
  e.message = std::move(message);
  errors_.push_back(std::move(e));
}

void Diagnostics::error(std::string message) {
  errors_.push_back(ManifestError{displayName_, 0, std::move(message)});
}

// The map is keyed by the node's address, so an entry holds only while that node stays where it
// was when its text was kept. The result points into the node or into the map and is not a copy.
const std::string* Diagnostics::textOf(const toml::node& node) const {
  if (const auto* text = node.as_string()) return &text->get();
  const auto found = commandLineTexts_.find(&node);
  return found == commandLineTexts_.end() ? nullptr : &found->second;
}

std::filesystem::path Diagnostics::resolve(std::string_view relative) const {
  std::filesystem::path path = pathFromUtf8(relative);
  if (path.is_absolute()) return path;
  return baseFolder_ / path;
}

// ---------------------------------------------------------------- helpers

bool parseToml(Diagnostics& diagnostics, std::string_view document, const std::string& displayName,
               toml::parse_result& result) {
  // The guard has to run before toml::parse, because the places it finds would take the parser
  // into undefined behaviour. The errors here are pushed directly, since there is no node yet to
  // take a source region from.
  if (const UnsafeCharacter unsafe = findUnsafeCharacter(document); unsafe.line) {
    diagnostics.errors().push_back(ManifestError{displayName, unsafe.line, unsafe.what});
    return false;
  }
  // The display name becomes the source path of the nodes, which is where Diagnostics::error later
  // gets the file from. With TOML_EXCEPTIONS at 0 a failure comes back in the result, so it must
  // be tested before it is used as a table.
  result = toml::parse(document, std::string_view(displayName));
  if (!result) {
    const toml::source_position at = result.error().source().begin;
    const int line = static_cast<int>(at.line);
    const int column = static_cast<int>(at.column);
    diagnostics.errors().push_back(ManifestError{
        displayName, line, plainSyntaxError(result.error().description(), document, line, column), column});
    return false;
  }
  return true;
}

DateTime toDateTime(const toml::date_time& value) {
  using namespace std::chrono;
  // Counts whole days since 1970-01-01 from the calendar date, to which the time of day is then
  // added. Fractions of a second are dropped.
  const sys_days day = sys_days{year{value.date.year} / month{value.date.month} / value.date.day};
  sys_seconds at = day + hours{value.time.hour} + minutes{value.time.minute} + seconds{value.time.second};
  // The offset says how far local time is ahead of UTC, so it is subtracted: 12:00 at +02:00 has
  // 120 minutes and becomes 10:00. Without an offset the written time is kept as it stands.
  if (value.offset) at -= minutes{value.offset->minutes};
  return dateTimeFromSeconds(at.time_since_epoch().count());
}

// Keeps the candidate with the smallest edit distance; on a tie the earlier one stays, because
// only a smaller distance replaces it. With no candidates the distance stays SIZE_MAX and the
// result is empty.
std::string closestName(std::string_view name, const std::vector<std::string>& candidates) {
  std::string best;
  size_t bestDistance = SIZE_MAX;
  for (const std::string& candidate : candidates) {
    // Levenshtein distance, one row at a time.
    std::vector<size_t> row(candidate.size() + 1);
    // The row for an empty prefix of the name: reaching the first j characters of the candidate
    // takes j insertions.
    for (size_t j = 0; j <= candidate.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= name.size(); ++i) {
      // The single row is overwritten from left to right, so the value up and to the left is saved
      // here before row[0] changes.
      size_t diagonal = row[0];
      row[0] = i;
      for (size_t j = 1; j <= candidate.size(); ++j) {
        const size_t above = row[j];
        const size_t cost = name[i - 1] == candidate[j - 1] ? 0 : 1;
        // On the right, row[j] is still the previous row's value (drop a character of the name),
        // while row[j - 1] is already this row's (insert one); diagonal + cost keeps or replaces
        // one. Swapped letters therefore cost 2: "nmae" is 2 away from "name".
        row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + cost});
        diagonal = above;
      }
    }
    if (row[candidate.size()] < bestDistance) {
      bestDistance = row[candidate.size()];
      best = candidate;
    }
  }
  // Names of up to 8 characters may differ by 2 edits, and longer ones by a third of their length:
  // 12 characters allow 4.
  const size_t allowed = std::max<size_t>(2, name.size() / 3);
  return bestDistance <= allowed ? best : std::string();
}

namespace {

std::vector<std::string> namesOf(const NameTable& table) {
  std::vector<std::string> names;
  for (const NameValue& entry : table.entries) names.emplace_back(entry.name);
  return names;
}

std::string outOfRange(int64_t min, int64_t max, int64_t given) {
  return "must be from " + std::to_string(min) + " to " + std::to_string(max) + ", not " + std::to_string(given);
}

const char* typeName(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::table: return "a table";
    case toml::node_type::array: return "a list";
    case toml::node_type::string: return "a text";
    case toml::node_type::integer: return "an integer";
    case toml::node_type::floating_point: return "a number";
    case toml::node_type::boolean: return "a boolean";
    case toml::node_type::date: return "a date";
    case toml::node_type::time: return "a time";
    case toml::node_type::date_time: return "a date-time";
    default: return "nothing";
  }
}

}  // namespace

// ----------------------------------------------------------- table reader

TableReader::TableReader(Diagnostics& diagnostics, const toml::table& table, std::string name,
                         const TableSpec& spec)
    : diagnostics_(diagnostics), table_(table), name_(std::move(name)), spec_(spec) {}

// An unlisted key is an error without a line, as the builder's code is at fault and not a place in
// the manifest.
const KeySpec* TableReader::spec(std::string_view key) {
  const KeySpec* found = findKey(spec_, key);
  if (!found) {
    diagnostics_.error("the builder reads the key '" + std::string(key) + "' of " + name_ +
                       ", which its key table lacks");
  }
  return found;
}

// An unlisted key has already been reported by spec(), so only a type mismatch is reported here.
// Accessors return on nullptr before they call node(), which leaves the key out of known_.
const KeySpec* TableReader::expect(std::string_view key, std::initializer_list<KeyType> types) {
  const KeySpec* found = spec(key);
  if (found && std::find(types.begin(), types.end(), found->type) == types.end()) {
    diagnostics_.error("the builder reads the key '" + std::string(key) + "' of " + name_ +
                       " with another type than its key table gives");
    return nullptr;
  }
  return found;
}

const toml::node* TableReader::node(std::string_view key) {
  spec(key);
  // Marked even when the table lacks the key: finish() needs to see that the builder reads it, and
  // offers it as a suggestion for misspelt keys.
  known_.emplace(key);
  return table_.get(key);
}

bool TableReader::has(std::string_view key) {
  spec(key);
  known_.emplace(key);
  return table_.contains(key);
}

void TableReader::missing(std::string_view key) {
  known_.emplace(key);
  diagnostics_.error(table_.source(), name_ + ": missing required key '" + std::string(key) + "'");
}

void TableReader::invalid(std::string_view key, const toml::node& at, const std::string& what) {
  diagnostics_.error(at.source(), name_ + " " + std::string(key) + ": " + what);
}

bool TableReader::convertText(std::string_view key, const toml::node& at, std::string_view utf8,
                              String& out) {
  // Converted into a local first, so that `out` keeps its value when either check fails.
  String converted;
  if (!utf8ToWindows1252(utf8, converted)) {
    invalid(key, at, windows1252Problem(utf8));
    return false;
  }
  if (converted.find('\0') != String::npos) {
    invalid(key, at, "the text holds a NUL character");
    return false;
  }
  out = std::move(converted);
  return true;
}

bool TableReader::text(std::string_view key, String& out) {
  const KeySpec* entry = expect(key, {KeyType::Text, KeyType::DeletionValue});
  if (!entry) return false;
  const bool required = entry->required;
  const toml::node* value = node(key);
  if (!value) {
    if (required) missing(key);
    return false;
  }
  // textOf() rather than as_string(), so that a bare command-line value such as 2 is accepted as
  // the text "2".
  const std::string* text = diagnostics_.textOf(*value);
  if (!text) {
    invalid(key, *value, std::string("expected a text, found ") + typeName(*value));
    return false;
  }
  if (!convertText(key, *value, *text, out)) return false;
  // For a text key, a min above 0 only means "not empty" and is no length: with min = 5 a text of
  // one character still passes. The test looks at the converted text, so it must follow
  // convertText().
  if ((required || entry->min > 0) && out.empty()) {
    invalid(key, *value, "must not be empty");
    return false;
  }
  return true;
}

bool TableReader::textOrFile(std::string_view key, String& out) {
  if (!expect(key, {KeyType::TextOrFile})) return false;
  const toml::node* value = node(key);
  if (!value) return false;
  if (const std::string* text = diagnostics_.textOf(*value)) return convertText(key, *value, *text, out);
  const toml::table* spec = value->as_table();
  if (!spec) {
    invalid(key, *value, std::string("expected a text or { file = \"path\" }, found ") + typeName(*value));
    return false;
  }
  // The inline table gets a reader of its own, named after this one plus the key, so its messages
  // show where the reference stands. It shares diagnostics_, so its errors count for the whole
  // manifest.
  TableReader inner(diagnostics_, *spec, name_ + " " + std::string(key), kFileReferenceSpec);
  String bytes;
  const bool ok = inner.fileBytes("file", bytes);
  // Called even when reading failed, so that a misspelt key in { fil = "x" } is reported too.
  inner.finish();
  if (!ok) return false;
  if (!textFileToWindows1252(bytes, out)) {
    invalid(key, *value, "the file's text: " + windows1252Problem(bytes, /*withLine=*/true));
    return false;
  }
  if (out.find('\0') != String::npos) {
    invalid(key, *value, "the file holds a NUL byte, which would cut the text short");
    return false;
  }
  return true;
}

bool TableReader::hostPath(std::string_view key, std::filesystem::path& out) {
  const KeySpec* entry = expect(key, {KeyType::Path});
  if (!entry) return false;
  const bool required = entry->required;
  const toml::node* value = node(key);
  if (!value) {
    if (required) missing(key);
    return false;
  }
  const std::string* text = diagnostics_.textOf(*value);
  if (!text || text->empty()) {
    invalid(key, *value, "expected a path");
    return false;
  }
  // An empty problem means the path is acceptable. The text is checked as written, before
  // resolve() puts the base folder in front of a relative path.
  if (const std::string problem = manifestPathProblem(*text, kBuilderPathSystem); !problem.empty()) {
    invalid(key, *value, problem);
    return false;
  }
  out = diagnostics_.resolve(*text);
  return true;
}

bool TableReader::hostPathList(std::string_view key, std::vector<std::filesystem::path>& out) {
  const KeySpec* entry = expect(key, {KeyType::PathList});
  if (!entry) return false;
  const toml::node* value = node(key);
  if (!value) return false;
  const auto* list = value->as_array();
  if (!list) {
    invalid(key, *value, std::string("expected a list of paths, found ") + typeName(*value));
    return false;
  }
  // For a path list, the key table's max is the number of entries allowed. A longer list is
  // refused before its elements are looked at.
  if (static_cast<int64_t>(list->size()) > entry->max) {
    invalid(key, *value, "at most " + std::to_string(entry->max) + " files, not " + std::to_string(list->size()));
    return false;
  }
  bool ok = true;
  std::vector<std::filesystem::path> result;
  for (const toml::node& element : *list) {
    // Elements must be real TOML strings; the kept command-line text is not consulted here. The
    // loop goes on after a bad element so that each one is reported at its own place.
    const auto* text = element.as_string();
    if (!text || text->get().empty()) {
      invalid(key, element, "expected a path");
      ok = false;
    } else if (const std::string problem = manifestPathProblem(text->get(), kBuilderPathSystem); !problem.empty()) {
      invalid(key, element, problem);
      ok = false;
    } else {
      result.push_back(diagnostics_.resolve(text->get()));
    }
  }
  // All or nothing: one bad element leaves `out` as it was, and success replaces its old content
  // instead of adding to it.
  if (ok) out = std::move(result);
  return ok;
}

bool TableReader::fileBytes(std::string_view key, String& out) {
  std::filesystem::path path;
  if (!hostPath(key, path)) return false;
  // hostPath() succeeded, so the key is present and this pointer is not null; the message below
  // relies on that.
  const toml::node* value = node(key);
  if (!readWholeFile(path, out)) {
    invalid(key, *value, "cannot read file '" + utf8Path(path) + "'");
    return false;
  }
  return true;
}

bool TableReader::boolean(std::string_view key, bool& out) {
  if (!expect(key, {KeyType::Boolean})) return false;
  const toml::node* value = node(key);
  if (!value) return false;
  const auto* flag = value->as_boolean();
  if (!flag) {
    invalid(key, *value, std::string("expected true or false, found ") + typeName(*value));
    return false;
  }
  out = flag->get();
  return true;
}

// An absent key returns false without a report, even if its entry is marked as required; text()
// and hostPath() are the accessors that look at that mark.
bool TableReader::integer(std::string_view key, int64_t& out) {
  const KeySpec* entry = expect(key, {KeyType::Integer});
  if (!entry) return false;
  const int64_t min = entry->min;
  const int64_t max = entry->max;
  const toml::node* value = node(key);
  if (!value) return false;
  const auto* number = value->as_integer();
  if (!number) {
    invalid(key, *value, std::string("expected an integer, found ") + typeName(*value));
    return false;
  }
  // Both bounds are allowed values. integerAs() casts the result without a further check, so the
  // key table's range has to fit the type it is used with.
  if (number->get() < min || number->get() > max) {
    invalid(key, *value, outOfRange(min, max, number->get()));
    return false;
  }
  out = number->get();
  return true;
}

bool TableReader::number(std::string_view key, double& out) {
  if (!expect(key, {KeyType::Number})) return false;
  const toml::node* value = node(key);
  if (!value) return false;
  if (const auto* real = value->as_floating_point()) {
    out = real->get();
    return true;
  }
  // TOML reads 2 as an integer and 2.0 as a float, so a whole number has to be taken here as well.
  if (const auto* whole = value->as_integer()) {
    out = static_cast<double>(whole->get());
    return true;
  }
  invalid(key, *value, std::string("expected a number, found ") + typeName(*value));
  return false;
}

std::optional<int64_t> TableReader::nameValue(std::string_view key, const toml::node& at,
                                              const NameTable& table, std::string_view name) {
  if (auto value = lookupName(table, name)) return value;
  std::string message = "unknown " + std::string(table.what) + " '" + std::string(name) + "'";
  const std::string suggestion = closestName(name, namesOf(table));
  // A close match is named alone; otherwise the full list is shown if it has at most 16 entries.
  // For larger tables the message ends after the unknown name.
  if (!suggestion.empty()) {
    message += " (did you mean '" + suggestion + "'?)";
  } else if (table.entries.size() <= 16) {
    message += " (one of: " + listNames(table) + ")";
  }
  invalid(key, at, message);
  return std::nullopt;
}

bool TableReader::named(std::string_view key, int64_t& out) {
  const KeySpec* entry = expect(key, {KeyType::Named});
  if (!entry) return false;
  const NameTable& table = *entry->names;
  const int64_t min = entry->min;
  const int64_t max = entry->max;
  const toml::node* value = node(key);
  if (!value) return false;
  if (const auto* number = value->as_integer()) {
    // The range limits numbers only. A name gives its table value directly, without a check
    // against min and max.
    if (number->get() < min || number->get() > max) {
      invalid(key, *value, outOfRange(min, max, number->get()));
      return false;
    }
    out = number->get();
    return true;
  }
  const auto* text = value->as_string();
  if (!text) {
    invalid(key, *value, std::string("expected a name or a number, found ") + typeName(*value));
    return false;
  }
  const auto found = nameValue(key, *value, table, text->get());
  if (!found) return false;
  out = *found;
  return true;
}

bool TableReader::bits(std::string_view key, uint64_t& out) {
  const KeySpec* entry = expect(key, {KeyType::Bits});
  if (!entry) return false;
  const NameTable& table = *entry->names;
  // For a bit list, max is the number of bits and not the highest one: with 32, "bit-31" is the
  // last that passes.
  const int bitCount = static_cast<int>(entry->max);
  const toml::node* value = node(key);
  if (!value) return false;
  const auto* list = value->as_array();
  if (!list) {
    invalid(key, *value, std::string("expected a list of names, found ") + typeName(*value));
    return false;
  }
  bool ok = true;
  uint64_t result = 0;
  for (const toml::node& element : *list) {
    const auto* text = element.as_string();
    if (!text) {
      invalid(key, element, std::string("expected a name, found ") + typeName(element));
      ok = false;
      continue;
    }
    const std::string& name = text->get();
    int bit = -1;
    // One or two digits after "bit-", so std::stoi can neither throw nor overflow. "bit-7" gives
    // 7; "bit-100" is too long and is looked up as a name instead.
    if (name.rfind("bit-", 0) == 0 && name.size() > 4 && name.size() <= 6 &&
        std::all_of(name.begin() + 4, name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      bit = std::stoi(name.substr(4));
      if (bit >= bitCount) {
        invalid(key, element, "'" + name + "' is beyond the " + std::to_string(bitCount) + " bits");
        ok = false;
        continue;
      }
    } else if (const auto found = nameValue(key, element, table, name)) {
      bit = static_cast<int>(*found);
    } else {
      ok = false;
      continue;
    }
    // The table's values are bit positions, not masks. The 64-bit 1 is needed for positions from
    // 31 up, and a position must stay below 64 for the shift to be defined.
    result |= uint64_t{1} << bit;
  }
  // Adds to the bits the caller already has: 0x1 with ["bit-3"] becomes 0x9. If an element was
  // bad, nothing is added.
  if (ok) out |= result;
  return ok;
}

bool TableReader::colour(std::string_view key, uint32_t& out) {
  if (!expect(key, {KeyType::Colour})) return false;
  const toml::node* value = node(key);
  if (!value) return false;
  // A number is taken as a finished COLORREF, so its bytes are not swapped as those of "#RRGGBB"
  // are.
  if (const auto* number = value->as_integer()) {
    if (number->get() < 0 || number->get() > 0xFFFFFFFFll) {
      invalid(key, *value, "a colour number must fit in 32 bits: " + outOfRange(0, 0xFFFFFFFFll, number->get()));
      return false;
    }
    out = static_cast<uint32_t>(number->get());
    return true;
  }
  const auto* text = value->as_string();
  // Anything but a text of seven characters starting with '#' leaves digits empty, so values of
  // other types end in the same message below.
  const std::string digits = text && text->get().size() == 7 && text->get()[0] == '#'
                                 ? text->get().substr(1)
                                 : std::string();
  // Checked before std::stoul, which would throw on text without hex digits and would accept a
  // sign, leading blanks or a "0x" prefix.
  const bool hex = digits.size() == 6 && std::all_of(digits.begin(), digits.end(), [](char c) {
                     return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
                   });
  if (!hex) {
    invalid(key, *value, "expected a colour \"#RRGGBB\" or a COLORREF number");
    return false;
  }
  // The digits give 0xRRGGBB; red and blue then change places while green stays. "#FF8000" is
  // 0xFF8000 and becomes 0x0080FF.
  const uint32_t rgb = static_cast<uint32_t>(std::stoul(digits, nullptr, 16));
  // COLORREF is 0x00BBGGRR.
  out = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
  return true;
}

bool TableReader::dateTime(std::string_view key, DateTime& out) {
  if (!expect(key, {KeyType::DateTime, KeyType::FileTime, KeyType::DeletionValue})) return false;
  const toml::node* value = node(key);
  if (!value) return false;
  if (const auto* stamp = value->as_date_time()) {
    out = toDateTime(stamp->get());
    return true;
  }
  // A date alone counts as midnight without an offset, so toDateTime() shifts nothing. A time
  // alone has no day and is refused below.
  if (const auto* date = value->as_date()) {
    out = toDateTime(toml::date_time{date->get(), toml::time{0, 0, 0, 0}});
    return true;
  }
  invalid(key, *value, std::string("expected a date-time such as 2024-05-01T12:00:00, found ") + typeName(*value));
  return false;
}

void TableReader::finish() {
  // Every key of the key table must be read, or the schema would offer a key
  // the builder ignores.
  if (diagnostics_.ok()) {
    // Skipped once any error stands, also one from another table, since the Diagnostics is shared:
    // an accessor that failed early may not have marked its key, which would then be blamed on the
    // builder.
    for (const KeySpec& key : spec_.keys) {
      if (!known_.count(key.name)) {
        diagnostics_.error("the key table lists the key '" + std::string(key.name) + "' of " + name_ +
                           ", which the builder does not read");
      }
    }
  }
  // Suggestions come from the keys asked for, including those absent from this document.
  std::vector<std::string> known(known_.begin(), known_.end());
  for (auto&& [key, value] : table_) {
    if (known_.count(key.str())) continue;
    const std::string name(key.str());
    const std::string suggestion = closestName(name, known);
    std::string message;
    // Only the top level names tables in brackets: with "product" known, [prodct] yields "unknown
    // table [prodct] (did you mean [product]?)".
    if (isRoot() && value.is_table()) {
      message = "unknown table [" + name + "]" + (suggestion.empty() ? "" : " (did you mean [" + suggestion + "]?)");
    } else if (isRoot() && value.is_array_of_tables()) {
      message = "unknown list of tables [[" + name + "]]" +
                (suggestion.empty() ? "" : " (did you mean [[" + suggestion + "]]?)");
    } else {
      message = (isRoot() ? "unknown key '" : name_ + ": unknown key '") + name + "'" +
                (suggestion.empty() ? "" : " (did you mean '" + suggestion + "'?)");
    }
    // Uses the key's own position, not its value's, as the key is what is wrong.
    diagnostics_.error(key.source(), message);
  }
}

}  // namespace palisade::builder
