// Comma-separated records: the library's record format for the registry
// script, the programs to close and the conditional deletions.
//
// A record is one line of fields separated by commas. A field that holds a
// comma, a double quote, a tab, CR, LF, a semicolon or a vertical bar, or that
// begins with a space or an apostrophe, or ends with a space, is written in
// double quotes, with each double quote inside it doubled. Because a quoted
// field may hold a line end, a record can span several lines of a text.
#pragma once

#include <string_view>
#include <vector>

#include "lib/text.h"

namespace palisade {

// One field as a record holds it (quoted only when it must be).
String encodeCsvField(std::string_view field);

// The fields, encoded, separated by commas and followed by CR LF. A record of
// exactly one empty field is written as two double quotes, so that it does
// not read as a blank line.
String csvRecord(const std::vector<String>& fields);

// The fields of one record, quotes removed and doubled quotes undone. A comma
// or line end between double quotes belongs to its field; a double quote
// opens or closes quoting wherever it stands, and two of them inside quotes
// stand for one. An unterminated quote runs to the end of the record. An
// empty record is one empty field.
std::vector<String> splitCsvRecord(std::string_view record);

// The position just past the line that starts at `from`, its line end
// included. A line ends in CR LF, LF CR, a lone CR or a lone LF; the last line
// of a text may have no line end. `from` at or past the end gives text.size().
size_t endOfLine(std::string_view text, size_t from);

// Reads the next record of `text` from `position` into `record` (without its
// final line end) and moves `position` past it. Line ends inside double quotes
// belong to the record; blank lines (nothing but spaces and tabs) are skipped.
// False, with `position` at the end, when no record is left.
bool readCsvRecord(std::string_view text, size_t& position, String& record);

}  // namespace palisade
