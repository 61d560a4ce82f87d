// The language string table of the setup data: every text the installer
// shows, by numeric code, in every language of the product.
//
// Stream layout (the last fields of the setup data, before its end mark):
//   u8  language count   1 to 200     (else corruption code 30)
//   i32 string count     1 to 10,000  (else corruption code 31)
//   language count x Z   language display names
//   string count x language count x Z   texts, code by code, each in every
//                                       language in list order
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "lib/text.h"
#include "payload/setup_names.h"

namespace palisade {

struct SetupState;
class MemoryStream;
class MemoryStreamWriter;

constexpr int kMaxLanguages = 200;
constexpr int kMaxLanguageStrings = 10000;

struct LanguageTable {
  // Display names, in setup-data order.
  std::vector<String> languages;
  // strings[code][language]; codes 0 to strings.size() - 1.
  std::vector<std::vector<String>> strings;
  // Position of the chosen language in `languages` (installation state).
  int languageIndex = 0;

  bool operator==(const LanguageTable&) const = default;
};

// The codes the uninstaller needs, in the order Uninstall.DAT keeps them
// (the page header text follows them as code 999).
constexpr std::array<TextCode, 25> kPersistedLanguageCodes = {
    TextCode::UninstallFailureSummary, TextCode::UninstallCompleteCaption, TextCode::QuestionCaption,
    TextCode::PersistedUnused,         TextCode::UninstallCompleteText,    TextCode::FileDeletionCaption,
    TextCode::CancelButton,            TextCode::UninstallQuestion,        TextCode::UninstallCaption,
    TextCode::FontRemovalQuestion,     TextCode::FontRemovalCaption,       TextCode::DeletionFailurePrefix,
    TextCode::FileDeletionQuestion,    TextCode::WizardCaption,            TextCode::UninstallStatusFonts,
    TextCode::UninstallStatusFiles,    TextCode::UninstallStatusRegistry,  TextCode::UninstallStatusAssociations,
    TextCode::UninstallProgressText,   TextCode::UninstallRestartQuestion, TextCode::YesButton,
    TextCode::NoButton,                TextCode::ProgramStillRunning,      TextCode::RetryButton,
    TextCode::UninstallationCancelled};

// Reads the table at the stream's position into `table` (replacing it).
// Returns 0, or corruption code 30 (language count) or 31 (string count).
// The language index becomes the position of the last language named
// exactly "English", else 0. Line ends of every text are normalised.
// A stream that runs out inside the texts is not an error here: the end mark
// that follows cannot match then.
int readLanguageTable(MemoryStream& stream, LanguageTable& table);

// Writes the table in the layout above. An entry with fewer texts than there
// are languages gets empty texts for the rest. False, with a reason in
// `error`, when the table cannot be read back as given: counts out of range,
// an entry with more texts than languages, a text holding a 0 byte.
bool writeLanguageTable(MemoryStreamWriter& out, const LanguageTable& table, String& error);

// Every lone CR and every lone LF becomes CR LF, and LF CR becomes CR LF.
void normaliseLineEnds(String& text);

// Replaces in place, without regard to case and in this order, every
// "<product>" by the product name, every "<description>" by the product
// description and every "<os>" by the Windows folder. A text in the
// library's UTF-8 form ("|" then UTF-8) gets the names in UTF-8.
void substituteNames(String& text, std::string_view productName, std::string_view productDescription,
                     std::string_view windowsFolder);
// The same with the state's product name, product description and Windows folder.
void substituteNames(const SetupState& state, String& text);

// The text of `code` in the chosen language with the product names filled
// in; empty when the table has no such text (or no table is loaded yet).
// The stored entry keeps the substituted form.
String languageString(SetupState& state, TextCode code);

}  // namespace palisade
