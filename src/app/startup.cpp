/*
 * Extracts the program's own name from a raw command line, as text only, without checking that
 * such a file exists.
 */
#include "app/startup.h"

#include "app/command_line.h"

namespace palisade {

String ownFileNameFromCommandLine(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && (text[start] == ' ' || text[start] == '\r' || text[start] == '\n' ||
                                 text[start] == '\t'))
    ++start;
  text.remove_prefix(start);
  if (text.empty()) return String();
  String name;
  if (text.front() == '"') {
    name = quotedSection(text);
  } else {
    size_t blank = text.find(' ');
    name = String(text.substr(0, blank));
  }
  size_t slash = name.find_last_of("\\/");
  // Searching behind the last slash keeps folder dots out: C:\a.b\setup becomes C:\a.b\setup.EXE.
  size_t dot = name.find('.', slash == String::npos ? 0 : slash + 1);
  if (!name.empty() && dot == String::npos) name += ".EXE";
  return name;
}

}  // namespace palisade
