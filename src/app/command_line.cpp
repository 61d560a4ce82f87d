/*
 * Cuts the raw command line into atoms and matches each, ignoring case, against the known switches
 * to fill a CommandLine. nextAtom leaves the quotes in place, so parseCommandLine strips them to
 * suit each switch. The first atom it refuses ends the parse with a text for usageMessage, and
 * switches read before it stay set in the output.
 */
#include "app/command_line.h"

namespace palisade {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Removes one enclosing pair of double quotes, only when the value both
// begins and ends with one.
String unquote(std::string_view value) {
  // A lone quote is both first and last character; the size test returns it unchanged.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    return String(value.substr(1, value.size() - 2));
  return String(value);
}

// Value of /r and /b: one trailing quote dropped, backquotes become quotes.
String quotedArgument(std::string_view value) {
  // The caller has cut off the opening quote together with the switch, so only the closing one is
  // left here.
  if (!value.empty() && value.back() == '"') value.remove_suffix(1);
  String out(value);
  for (char& c : out)
    if (c == '`') c = '"';
  return out;
}

// Atoms after the 19th are left unread, without an error.
constexpr int kMaxAtoms = 19;

}  // namespace

String nextAtom(const char*& cursor, const char* end) {
  while (cursor < end && isBlank(*cursor)) ++cursor;
  String atom;
  while (cursor < end) {
    char c = *cursor;
    if (c == '"') {
      ++cursor;
      String section;
      while (cursor < end) {
        if (*cursor == '"') {
          // A doubled quote does not close the section: "a""b" gives a"b.
          if (cursor + 1 < end && cursor[1] == '"') {
            section.push_back('"');
            cursor += 2;
            continue;
          }
          ++cursor;  // the closing quote
          break;
        }
        section.push_back(*cursor++);
      }
      // The quotes go back around the section and the atom continues, so /d:"C:\My App" stays one
      // atom despite its space.
      atom.push_back('"');
      atom += section;
      atom.push_back('"');
      continue;
    }
    ++cursor;
    if (isBlank(c)) break;
    atom.push_back(c);
  }
  return atom;
}

String quotedSection(std::string_view text) {
  const char* cursor = text.data();
  String atom = nextAtom(cursor, text.data() + text.size());
  // nextAtom keeps the enclosing quotes of the section.
  if (atom.size() >= 2 && atom.front() == '"') {
    size_t close = atom.size() - 1;
    return atom.substr(1, close - 1);
  }
  return atom;
}

bool parseCommandLine(std::string_view raw, CommandLine& out, String& usageText) {
  const char* cursor = raw.data();
  const char* end = raw.data() + raw.size();
  for (int count = 0; count < kMaxAtoms && cursor < end; ++count) {
    String atom = nextAtom(cursor, end);
    // Only white space was left. An empty quoted section would still give its two quotes.
    if (atom.empty()) break;
    // A switch quoted as a whole, such as "/a", is refused too, because its atom begins with the
    // quote.
    if (atom[0] != '/' && atom[0] != '-') {
      usageText = "Unexpected command line parameter:\n" + atom;
      return false;
    }
    atom.erase(0, 1);
    // A view into atom, so atom must not change while rest is in use.
    std::string_view rest = atom;
    if (equalsIgnoreCase(rest, "A")) {
      out.automaticMode = true;
    } else if (startsWithIgnoreCase(rest, "D:")) {
      out.installationFolder = unquote(rest.substr(2));
    } else if (startsWithIgnoreCase(rest, "N:")) {
      out.productName = unquote(rest.substr(2));
    } else if (startsWithIgnoreCase(rest, "U")) {
      // Any atom that begins with U selects uninstall mode; only a colon
      // after it introduces the product name.
      out.uninstallMode = true;
      // /uninstall sets the mode alone; /u:"My App" also gives the name My App.
      std::string_view remainder = rest.substr(1);
      if (!remainder.empty() && remainder.front() == ':')
        out.uninstallProductName = unquote(remainder.substr(1));
    } else if (startsWithIgnoreCase(rest, "R:\"")) {
      out.launchOnExit = quotedArgument(rest.substr(3));
    } else if (startsWithIgnoreCase(rest, "B1:\"") || startsWithIgnoreCase(rest, "B2:\"") ||
               startsWithIgnoreCase(rest, "B3:\"")) {
      // The digit picks the slot: for /b2, '2' - '1' is 1.
      int which = rest[1] - '1';
      // Two tildes stand for a line break, so one switch can add several batch lines.
      out.batchAdditions[which] = replaceAll(quotedArgument(rest.substr(4)), "~~", "\r\n");
    } else if (equalsIgnoreCase(rest, "MIN")) {
      out.startMinimized = true;
    } else {
      usageText = "Illegal command line atom:\n" + atom;
      return false;
    }
  }
  return true;
}

String usageMessage(const String& text, const String& exeName) {
  return format(
      "%s\r\n\r\nUsage:\r\n%s [/a] [/b1:\"commands\"] [/b2:\"commands\"] [/b3:\"commands\"] "
      "[/d:\"dir\"] [/n:\"name\"] [/u:\"name\"] [/r:\"program\"]\r\n\r\n"
      "/a                  \tAutomatic mode.\r\n"
      "/d:\"dir\"        \tOverride installation directory.\r\n"
      "/b1:\"commands\"\tAdd commands to the end of the Pre-Installation Batch.\r\n"
      "/b2:\"commands\"\tAdd commands to the end of the Post-Installation Batch.\r\n"
      "/b3:\"commands\"\tAdd commands to the end of the Installation-Exit Batch.\r\n"
      "/n:\"name\"\tOverride product name.\r\n"
      "/u:\"name\"\tUninstall product by name.\r\n"
      "/r:\"program\"\tRun the specified program after a successful installation.",
      text.c_str(), exeName.c_str());
}

}  // namespace palisade
