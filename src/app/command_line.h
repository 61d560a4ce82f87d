// The installer's command line: at most 19 atoms, eight documented switches
// and the unlisted /min.
#pragma once

#include "lib/text.h"

namespace palisade {

struct CommandLine {
  bool automaticMode = false;
  bool uninstallMode = false;
  bool startMinimized = false;
  String installationFolder;
  String productName;
  String uninstallProductName;
  String launchOnExit;
  String batchAdditions[3];  // /b1 pre-installation, /b2 post-installation, /b3 installation-exit
};

// Takes the next atom from `cursor` and advances it. Leading space, CR, LF
// and TAB are skipped; a quoted section (a doubled quote inside stands for
// one quote) is kept with its enclosing quotes; white space outside quotes
// ends the atom. An unterminated quoted section takes the rest of the text.
String nextAtom(const char*& cursor, const char* end);

// The quoted section rule on its own: `text` begins with a double quote;
// returns the section's text without the quotes, doubled quotes undone.
String quotedSection(std::string_view text);

// Parses the raw command line (without the program name). On an error
// returns false and sets `usageText` to the first line of the usage message.
bool parseCommandLine(std::string_view raw, CommandLine& out, String& usageText);

// The whole usage message: `text` first, then the synopsis with `exeName`.
String usageMessage(const String& text, const String& exeName);

}  // namespace palisade
