/*
 * Writes the text of Uninstall.DAT from the records and the setup data, and parses such a text
 * back into collections. The writer puts the removal list first, without a header, then the
 * language strings, then the sections that have content. The reader walks the text line by line,
 * remembers the current section until another header appears, and handles each line by the rules
 * of that section. Both sides must agree on the header names, the "~N" markers and the field order
 * of the comma-separated records.
 */
#include "state/uninstall_data.h"

#include <climits>

#include "lib/csv_record.h"
#include "lib/path.h"
#include "payload/language_table.h"
#include "state/install_state.h"

namespace palisade {

namespace {

// Sections in the order the reader tells them apart.
enum class Section { Removal, Associations, Strings, AutoClose, Firewall, Inf, Registry, Registry2, Msi, ConditionalDelete };

struct Header {
  std::string_view name;
  Section section;
};

// Removal has no row because its lines stand at the top of the file without a header;
// readUninstallData starts in that section instead.
constexpr Header kHeaders[] = {
    {"[Strings]", Section::Strings},     {"[Associations]", Section::Associations},
    {"[AutoClose]", Section::AutoClose}, {"[Firewall]", Section::Firewall},
    {"[INF]", Section::Inf},             {"[Registry]", Section::Registry},
    {"[Registry2]", Section::Registry2}, {"[MSI]", Section::Msi},
    {"[ConditionalDelete]", Section::ConditionalDelete},
};

constexpr std::string_view kBlanks = " \t\r\n";

std::string_view trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

void trimEnd(String& text) {
  const size_t last = text.find_last_not_of(kBlanks);
  text.resize(last == String::npos ? 0 : last + 1);
}


// The whole line must equal the header, so the caller trims it first. When nothing matches,
// `section` stays untouched, and readUninstallData relies on this to carry the current section
// from line to line.
bool findHeader(std::string_view line, Section& section) {
  for (const Header& header : kHeaders) {
    if (line == header.name) {
      section = header.section;
      return true;
    }
  }
  return false;
}

// A language string's text ends before a line that begins with "~" or with
// one of the section headers other than "[Strings]".
bool endsLanguageText(std::string_view line) {
  if (!line.empty() && line.front() == '~') return true;
  // Compared by prefix, since the raw line has not been trimmed. The closing bracket in each name
  // keeps "[Registry]" from matching a "[Registry2]" line.
  for (const Header& header : kHeaders)
    if (header.section != Section::Strings && line.substr(0, header.name.size()) == header.name) return true;
  return false;
}

// Optional blanks and sign, then decimal digits; anything else after them is
// ignored, and a field that is not a number reads as 0. Saturates at the
// limits of int.
int decimalValue(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Clamping after each digit keeps the product far from overflow. The cap is one above INT_MAX
    // so that -2147483648 stays reachable; "99999999999" stops at 2147483648 and is lowered to
    // 2147483647 below.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<int>(value);
}

void appendSection(String& out, std::string_view header, std::string_view body) {
  out += "\r\n\r\n";
  out += header;
  out += "\r\n";
  out += body;
}

// Returns a reference into the table, or to a static empty string when the code or the chosen
// language has no entry. A negative number turns into a huge size_t and fails the same range
// check.
const String& persistedText(const LanguageTable& table, TextCode code) {
  static const String empty;
  const auto number = static_cast<size_t>(codeNumber(code));
  if (number >= table.strings.size()) return empty;
  const auto& entry = table.strings[number];
  if (table.languageIndex < 0 || static_cast<size_t>(table.languageIndex) >= entry.size()) return empty;
  return entry[static_cast<size_t>(table.languageIndex)];
}

// Fills the first language slot, growing the table to reach the code. The number must not be
// negative, because the cast would then ask for a huge table; the reader admits only 1 to 1000.
void storeLanguageText(LanguageTable& table, TextCode code, String text) {
  auto& strings = table.strings;
  const auto number = static_cast<size_t>(codeNumber(code));
  if (strings.size() <= number) strings.resize(number + 1);
  auto& entry = strings[number];
  if (entry.empty()) entry.resize(1);
  entry.front() = std::move(text);
}

// "extension~!~type key~!~verb"; false when a part is missing or blank.
bool parseAssociation(std::string_view line, FileAssociation& association) {
  constexpr std::string_view kSeparator = "~!~";
  const size_t first = line.find(kSeparator);
  if (first == std::string_view::npos) return false;
  const size_t second = line.find(kSeparator, first + kSeparator.size());
  if (second == std::string_view::npos) return false;
  std::string_view extension = line.substr(0, first);
  // In ".abc~!~abcfile~!~open" the separators stand at 4 and 14, so the type key starts at 7 and
  // has 14 - 4 - 3 = 7 characters. A third separator would become part of the verb.
  std::string_view typeKey = line.substr(first + kSeparator.size(), second - first - kSeparator.size());
  std::string_view verb = line.substr(second + kSeparator.size());
  if (isBlankText(extension) || isBlankText(typeKey) || isBlankText(verb)) return false;
  association = FileAssociation();
  association.extension = extension;
  association.typeKey = typeKey;
  association.verb = verb;
  return true;
}

void readProgramToClose(std::string_view line, std::vector<ProgramToClose>& programs) {
  std::vector<String> fields = splitCsvRecord(line);
  if (fields.size() != 4) return;
  ProgramToClose program;
  program.windowClass = std::move(fields[0]);
  program.windowTitle = std::move(fields[1]);
  program.displayName = std::move(fields[2]);
  program.closeMode = static_cast<uint8_t>(decimalValue(fields[3]));
  // Kept programs are closed by the uninstaller: those that ask the user in
  // its second pass, the others in its first.
  program.phases = program.closeMode == 2 ? 4 : 2;
  programs.push_back(std::move(program));
}

void readConditionalDeletion(std::string_view line, std::vector<FileDeletion>& deletions) {
  std::vector<String> fields = splitCsvRecord(line);
  if (fields.size() != 4) return;
  FileDeletion deletion;
  deletion.path = std::move(fields[0]);
  deletion.kind = decimalValue(fields[1]);
  deletion.text = std::move(fields[2]);
  // The writer prints the flags as a signed byte, and this cast undoes that: 136 is written as
  // -120 and read back as 136.
  deletion.flags = static_cast<uint8_t>(decimalValue(fields[3]));
  deletions.push_back(std::move(deletion));
}

}  // namespace

String uninstallDataPath(std::string_view uninstallDataFolder) {
  return joinPath(uninstallDataFolder, "Uninstall.DAT");
}

String uninstallDataText(const UninstallRecords& records, const SetupData& setup) {
  String out = records.removalList.text();

  out += "\r\n\r\n[Strings]\r\n";
  for (TextCode code : kPersistedLanguageCodes) {
    out += format("~%d\r\n", codeNumber(code));
    out += persistedText(setup.languages, code);
    out += "\r\n";
  }
  // Must equal kPageHeaderTextCode, by which the reader tells the page header text from a language
  // string.
  out += "~999\r\n";
  out += setup.pageHeaderText;
  out += "\r\n";

  if (!setup.programsToClose.empty()) {
    String lines;
    for (const ProgramToClose& program : setup.programsToClose)
      lines += csvRecord({program.windowClass, program.windowTitle, program.displayName,
                          std::to_string(program.closeMode)});
    appendSection(out, "[AutoClose]", lines);
  }

  // The order here is the order in the file. Each block must already end in CR LF, since
  // appendSection adds none after the body.
  const std::pair<std::string_view, const String*> blocks[] = {
      {"[Associations]", &records.associationLines}, {"[Firewall]", &records.firewallLines},
      {"[INF]", &records.driverPackageLines},        {"[MSI]", &records.installerPackageLines},
      {"[Registry]", &records.registryValueLines},   {"[Registry2]", &setup.registryScript},
  };
  for (const auto& [header, block] : blocks)
    if (!block->empty()) appendSection(out, header, *block);

  // Gathered before the header is written, because only the flag test shows whether the section
  // has content.
  String deletions;
  for (const FileDeletion& deletion : setup.conditionalDeletions) {
    if (!(deletion.flags & 8)) continue;
    deletions += csvRecord({deletion.path, std::to_string(static_cast<int8_t>(deletion.kind)), deletion.text,
                            std::to_string(static_cast<int8_t>(deletion.flags))});
  }
  if (!deletions.empty()) appendSection(out, "[ConditionalDelete]", deletions);
  return out;
}

String uninstallDataText(InstallState& state) {
  // Called for what it stores in the state, not for its result: the overload called next reads the
  // table as it stands, so this must come first.
  for (TextCode code : kPersistedLanguageCodes) languageString(state, code);
  return uninstallDataText(state.uninstall, state.setup);
}

void readUninstallData(std::string_view text, SetupData& setup, UninstallDataLists& lists) {
  Section section = Section::Removal;
  size_t position = 0;
  while (position < text.size()) {
    const size_t end = endOfLine(text, position);
    const std::string_view line = trimmed(text.substr(position, end - position));
    position = end;
    if (findHeader(line, section)) continue;

    switch (section) {
      case Section::Removal:
        lists.removalLines.emplace_back(line);
        break;
      case Section::Associations: {
        FileAssociation association;
        if (parseAssociation(line, association)) lists.associations.push_back(std::move(association));
        break;
      }
      case Section::Strings: {
        if (line.empty() || line.front() != '~') break;
        const int number = decimalValue(line.substr(1));
        // A marker without a number reads as 0 and is dropped here; its text lines are then
        // skipped by the test above, as they do not begin with "~". The upper limit also bounds
        // how far the string table can grow.
        if (number < 1 || number > 1000) break;
        // The text is the lines that follow, as they stand; the line that
        // ends it is read again as a line of its own.
        String gathered;
        while (position < text.size()) {
          const size_t next = endOfLine(text, position);
          const std::string_view raw = text.substr(position, next - position);
          if (endsLanguageText(raw)) break;
          gathered.append(raw);
          position = next;
        }
        // Removes the CR LF that the writer adds after the text and the empty lines before the
        // next header: "One\r\nTwo\r\n" becomes "One\r\nTwo". Blanks that ended the original text
        // go too.
        trimEnd(gathered);
        if (number == kPageHeaderTextCode)
          setup.pageHeaderText = std::move(gathered);
        else  // the one place a code read from the file becomes a code
          storeLanguageText(setup.languages, textCodeFromNumber(number), std::move(gathered));
        break;
      }
      case Section::AutoClose:
        readProgramToClose(line, setup.programsToClose);
        break;
      case Section::Firewall:
      case Section::Inf:
      case Section::Registry:
      case Section::Msi: {
        // The empty lines before the next header carry nothing; kept, they
        // would reach the uninstaller as entries to undo.
        if (line.empty()) break;
        // Msi is the last alternative, so a section added to the case labels above needs its own
        // branch here, or its lines would land among the installer packages.
        std::vector<String>& lines = section == Section::Firewall ? lists.firewallLines
                                     : section == Section::Inf    ? lists.driverPackageLines
                                     : section == Section::Registry ? lists.registryValueLines
                                                                    : lists.installerPackageLines;
        lines.emplace_back(line);
        break;
      }
      case Section::Registry2:
        setup.registryScript.append(line);
        setup.registryScript += "\r\n";
        break;
      case Section::ConditionalDelete:
        readConditionalDeletion(line, setup.conditionalDeletions);
        break;
    }
  }
}

}  // namespace palisade
