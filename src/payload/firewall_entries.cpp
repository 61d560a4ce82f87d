/*
 * Turns text with one entry per line into FirewallEntry records. parseFirewallEntries cuts the
 * text into lines and passes each to parseFirewallLine, which wants exactly four fields split by
 * semicolons: target, name, protocols, keep. A bad line ends the parse, and entries appended
 * before it stay in the caller's vector.
 */
#include "payload/firewall_entries.h"

namespace palisade {

namespace {

// A decimal field: leading blanks skipped, digits up to the first other
// character; no digits reads as 0.
int decimalField(std::string_view text) {
  size_t i = text.find_first_not_of(" \t");
  if (i == std::string_view::npos) return 0;
  bool negative = false;
  if (text[i] == '-' || text[i] == '+') negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Clamping after every digit keeps value from overflowing however long the field is:
    // "99999999999" gives 2147483647.
    if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
  }
  return static_cast<int>(negative ? -value : value);
}

}  // namespace

int FirewallEntry::port() const { return decimalField(target); }

bool parseFirewallLine(std::string_view line, FirewallEntry& entry) {
  std::string_view fields[4];
  size_t count = 0;
  size_t start = 0;
  for (;;) {
    const size_t semicolon = line.find(';', start);
    const std::string_view field =
        line.substr(start, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - start);
    // Tested before the store, so a fifth field cannot write past the array.
    if (count == 4) return false;
    fields[count++] = field;
    if (semicolon == std::string_view::npos) break;
    start = semicolon + 1;
  }
  if (count != 4) return false;
  // Reached only with four fields, so a rejected line leaves the caller's entry unchanged.
  entry = FirewallEntry();
  entry.target = String(fields[0]);
  // "8080" counts as a port, "80x" does not, though port() would read 80 from it.
  entry.isPort = !fields[0].empty() && fields[0].find_first_not_of("0123456789") == std::string_view::npos;
  entry.name = String(fields[1]);
  entry.protocols = decimalField(fields[2]);
  entry.keep = String(fields[3]);
  entry.line = String(line);
  return true;
}

bool parseFirewallEntries(std::string_view text, std::vector<FirewallEntry>& entries) {
  size_t position = 0;
  while (position < text.size()) {
    size_t end = text.find_first_of("\r\n", position);
    const std::string_view line = text.substr(position, end == std::string_view::npos ? std::string_view::npos
                                                                                       : end - position);
    if (end == std::string_view::npos) {
      end = text.size();
    } else {
      // CR LF and LF CR are one line end; CR CR or LF LF are two.
      const char first = text[end++];
      if (end < text.size() && (text[end] == '\r' || text[end] == '\n') && text[end] != first) ++end;
    }
    FirewallEntry entry;
    // A blank line has one field and fails here; a final line end adds no line.
    if (!parseFirewallLine(line, entry)) return false;
    entries.push_back(std::move(entry));
    position = end;
  }
  return true;
}

}  // namespace palisade
