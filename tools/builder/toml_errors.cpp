/*
 * Turns a syntax error of the TOML parser into advice on what to write instead. plainSyntaxError()
 * recognises errors by fragments of the parser's English description, tested one after another
 * with the first match winning, so narrow tests must stand before broad ones. The helpers recover
 * details from the document or the description, such as the word at the error position, and return
 * an empty text when they find nothing.
 */
#include "builder/toml_errors.h"

#include <algorithm>
#include <cctype>

namespace palisade::builder {

namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The word the parser stopped at: from the column to the next blank or
// separator.
std::string tokenAt(std::string_view document, int line, int column) {
  // Counts line feeds to reach the start of the line; a document with too few lines gives an empty
  // word.
  size_t at = 0;
  for (int l = 1; l < line && at < document.size(); ++l) {
    const size_t end = document.find('\n', at);
    if (end == std::string_view::npos) return {};
    at = end + 1;
  }
  for (int c = 1; c < column && at < document.size() && document[at] != '\n'; ++c) {
    // Columns count characters, so the bytes that continue a UTF-8 character (10xxxxxx) are
    // stepped over together with its first byte. In "é = x", column 2 is therefore byte offset 2,
    // not 1.
    ++at;
    while (at < document.size() && (static_cast<unsigned char>(document[at]) & 0xC0) == 0x80) ++at;
  }
  size_t end = at;
  while (end < document.size() && std::string_view(" \t\r\n,]}#").find(document[end]) == std::string_view::npos) ++end;
  return std::string(document.substr(at, std::min<size_t>(end - at, 40)));
}

// The value written after the first '=' of `line`, for errors that the
// parser reports after the value's end.
std::string valueOnLine(std::string_view document, int line) {
  size_t at = 0;
  for (int l = 1; l < line && at < document.size(); ++l) {
    const size_t end = document.find('\n', at);
    if (end == std::string_view::npos) return {};
    at = end + 1;
  }
  // The last line may lack a line feed: find() then gives npos, and min() turns that into the
  // document's size.
  const size_t lineEnd = std::min(document.find('\n', at), document.size());
  const size_t equals = document.find('=', at);
  // The search for '=' does not stop at the line's end, so a hit at or after lineEnd belongs to a
  // later line.
  if (equals == std::string_view::npos || equals >= lineEnd) return {};
  size_t start = equals + 1;
  while (start < lineEnd && (document[start] == ' ' || document[start] == '\t')) ++start;
  // The value ends at a blank, a separator or a comment: "port = 12ab # x" gives "12ab".
  size_t end = start;
  while (end < lineEnd && std::string_view(" \t\r,]}#").find(document[end]) == std::string_view::npos) ++end;
  return std::string(document.substr(start, std::min<size_t>(end - start, 40)));
}

// The name in quotes at the end of "cannot redefine existing integer 'a'".
std::string quotedName(std::string_view description) {
  // Searching backwards takes the last pair of quotes, even when words such as "as table" follow
  // it. A quote at position 0 has no partner, and close - 1 would wrap around.
  const size_t close = description.rfind('\'');
  if (close == std::string_view::npos || close == 0) return {};
  const size_t open = description.rfind('\'', close - 1);
  if (open == std::string_view::npos) return {};
  return std::string(description.substr(open + 1, close - open - 1));
}

}  // namespace

std::string plainSyntaxError(std::string_view description, std::string_view document, int line, int column) {
  std::string_view what = description;
  constexpr std::string_view kPrefix = "Error while parsing ";
  // rfind() with position 0 can match only at the start, which makes it a starts-with test. The
  // checks below use it in the same way.
  if (what.rfind(kPrefix, 0) == 0) what.remove_prefix(kPrefix.size());
  const std::string token = tokenAt(document, line, column);

  if (contains(what, "could not determine value type")) {
    if (token.rfind("=", 0) == 0) return "'=' where a value should be: write key = value, with one '='";
    // isalpha() is undefined for negative values, which a plain char can have for non-ASCII bytes,
    // hence the cast.
    if (!token.empty() && std::isalpha(static_cast<unsigned char>(token[0]))) {
      return "'" + token + "' is not a value: put a text in double quotes (\"" + token +
             "\"); true, false and numbers are written as they are";
    }
    return "'" + token + "' is not a value: a text goes in double quotes, a list in [ ], a number, true or false "
           "as it is";
  }
  if (contains(what, "key-value pair: expected value")) {
    return "a key has no value after '=': write one, such as \"text\", 1, true or [\"a\", \"b\"]";
  }
  // Has to come before the next test, whose fragment is also part of "cannot redefine existing
  // array".
  if (contains(what, "redefine existing array") && contains(what, "as table")) {
    const std::string name = quotedName(what);
    return "'" + name + "' is a list of tables: write [[" + name + "]] for every entry, not [" + name + "]";
  }
  if (contains(what, "cannot redefine existing")) {
    return "'" + quotedName(what) + "' is given twice: a key, or a [table], may appear only once (keep one)";
  }
  if (what.rfind("string", 0) == 0 && contains(what, "end-of-file")) {
    return "a text in \"\"\" is not closed before the end of the file: end it with \"\"\"";
  }
  if ((what.rfind("string", 0) == 0 || what.rfind("literal string", 0) == 0) && contains(what, "control characters")) {
    // A literal string is TOML's single-quoted text, so the advice shows the kind of quote that
    // the text was opened with.
    const char quote = what.rfind("literal", 0) == 0 ? '\'' : '"';
    return std::string("a text is not closed on its line: end it with ") + quote +
           " (a text over several lines is written in " + std::string(3, quote) + ")";
  }
  if (contains(what, "unknown escape sequence")) {
    return "'" + quotedName(what) + "' is not an escape in a text: write a backslash as \\\\, or put the text in "
           "single quotes ('C:\\Folder'), where a backslash is itself";
  }
  if (what.rfind("unicode scalar", 0) == 0) return "\\u takes four hexadecimal digits (\\U eight), such as \\u00E9";
  if (what.rfind("table header", 0) == 0 && contains(what, "expected ']'")) {
    return "a table header is not closed: write it as [name] (or [[name]] for a list entry) on one line";
  }
  if (contains(what, "blank bare keys")) return "a table header needs a name: [name]";
  // The double comma is singled out first, because the test after it takes anything else that
  // begins with "array" for an unclosed list.
  if (what.rfind("array", 0) == 0 && contains(what, "saw comma")) {
    return "two commas in a row in a list: remove one, or put a value between them";
  }
  if (what.rfind("array", 0) == 0) return "a list is not closed: end it with ']' (items are separated by commas)";
  if (what.rfind("inline table", 0) == 0 && contains(what, "dangling comma")) {
    return "a comma before '}': an inline table takes no comma after its last key";
  }
  if (what.rfind("inline table", 0) == 0) {
    return "an inline table is not closed: write { key = value, ... } on one line, ending with '}'";
  }
  if (contains(what, "expected a comment or whitespace")) {
    return "'" + token + "' follows the value: write one key = value per line, and a text with blanks in double "
           "quotes";
  }
  if (contains(what, "expected '='")) {
    return "a key must be followed by '=' and a value; a key with blanks or other characters than letters, digits, "
           "'-' and '_' goes in double quotes";
  }
  if (what.rfind("root table", 0) == 0) {
    return "'" + token + "' cannot start a line: write key = value, [table] or [[list]]";
  }
  if (what.rfind("key:", 0) == 0) return "a key is missing: every part of a dotted key or a [table] needs a name";
  if (contains(what, "not representable in 64 bits")) {
    return "the number is too large: integers go up to 9223372036854775807";
  }
  if (what.rfind("date", 0) == 0 || what.rfind("time", 0) == 0) {
    return "not a valid date or time (such as 2024-05-01 or 2024-05-01T12:00:00): " +
           std::string(what.substr(what.find(':') == std::string_view::npos ? 0 : what.find(':') + 2));
  }
  // Uses the value after '=' rather than `token`, since the reported position can lie behind the
  // value, where `token` would be a different word or empty.
  if (what.rfind("boolean", 0) == 0) {
    return "'" + valueOnLine(document, line) + "' is not a value: write true or false, or a text in double quotes";
  }
  // These fragments are broad, so the test stays near the end: "cannot redefine existing integer
  // 'a'" would match here too if it were not caught above.
  if (contains(what, "integer") || contains(what, "floating-point")) {
    return "'" + valueOnLine(document, line) +
           "' is not a number: write digits (1024, 0x1F, 2.5), or a text in double quotes";
  }
  return "the TOML is not valid here (" + std::string(what) + ")";
}

}  // namespace palisade::builder
