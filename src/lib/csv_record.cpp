/*
 * Writes comma-separated records and reads them back. Reading takes two steps: readCsvRecord cuts
 * one record out of a longer text, still encoded, and splitCsvRecord takes that record apart into
 * fields. Both follow quoting by switching a flag at double quotes, so they agree on which commas
 * and line ends belong to a field.
 */
#include "lib/csv_record.h"

namespace palisade {

namespace {

bool needsQuotes(std::string_view field) {
  if (field.empty()) return false;
  if (field.find_first_of(",\"\t\r\n;|") != std::string_view::npos) return true;
  return field.front() == ' ' || field.front() == '\'' || field.back() == ' ';
}

}  // namespace

String encodeCsvField(std::string_view field) {
  String doubled = replaceAll(field, "\"", "\"\"");
  // A field with a double quote always needs quoting, so the text returned here is the field
  // unchanged.
  if (!needsQuotes(field)) return doubled;
  return "\"" + doubled + "\"";
}

String csvRecord(const std::vector<String>& fields) {
  if (fields.size() == 1 && fields.front().empty()) return "\"\"\r\n";
  String out;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    out += encodeCsvField(fields[i]);
  }
  out += "\r\n";
  return out;
}

std::vector<String> splitCsvRecord(std::string_view record) {
  std::vector<String> fields(1);
  bool quoted = false;
  for (size_t i = 0; i < record.size(); ++i) {
    const char c = record[i];
    if (c == '"') {
      // Inside quotes a pair stands for one quote and leaves the quoting open: "a""b",c gives the
      // fields a"b and c.
      if (quoted && i + 1 < record.size() && record[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else {
        quoted = !quoted;
      }
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

size_t endOfLine(std::string_view text, size_t from) {
  size_t i = from;
  while (i < text.size() && text[i] != '\r' && text[i] != '\n') ++i;
  if (i >= text.size()) return text.size();
  const char first = text[i++];
  // CR LF and LF CR are one line end; CR CR and LF LF are two.
  if (i < text.size() && (text[i] == '\r' || text[i] == '\n') && text[i] != first) ++i;
  return i;
}

bool readCsvRecord(std::string_view text, size_t& position, String& record) {
  record.clear();
  while (position < text.size()) {
    // One record: lines are joined while a quote is still open.
    const size_t start = position;
    size_t contentEnd = start;
    bool quoted = false;
    size_t i = start;
    for (;;) {
      const size_t lineEnd = endOfLine(text, i);
      size_t content = lineEnd;
      while (content > i && (text[content - 1] == '\r' || text[content - 1] == '\n')) --content;
      // A doubled quote switches the flag twice and so leaves it as it was; no look-ahead is
      // needed here.
      for (size_t k = i; k < content; ++k)
        if (text[k] == '"') quoted = !quoted;
      // Only the last joined line loses its line end; those between joined lines lie inside the
      // range cut out below.
      contentEnd = content;
      i = lineEnd;
      if (!quoted || i >= text.size()) break;
    }
    // Moved before the blank test, so that skipping a blank line still advances.
    position = i;
    std::string_view found = text.substr(start, contentEnd - start);
    if (isBlankText(found)) continue;
    record.assign(found);
    return true;
  }
  position = text.size();
  return false;
}

}  // namespace palisade
