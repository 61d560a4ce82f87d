// Install.LOG and the end of an installation: what the log file receives and
// what the user is told when the stages are done. The Windows side gathers
// the facts, shows the messages and writes the file; the texts and the
// decisions are made here.
#pragma once

#include <cstdint>
#include <string_view>

#include "lib/date_format.h"
#include "lib/text.h"

namespace palisade {

// The installer's own version, as the log states it.
constexpr std::string_view kInstallerVersion = "26.1";

// The path of the log in the uninstall-data folder.
String installLogPath(std::string_view uninstallDataFolder);

// What the log's header describes.
struct InstallLogFacts {
  String displayName;
  DateTime installTime;             // local time
  bool recordsInstallType = false;  // SetupFlag::RegisterUninstaller
  bool reinstall = false;           // this installation replaced an installed product
  String installationFolder;
  String productVersion;            // left out when blank
  String overwrittenVersion;        // left out when blank
  String operatingSystem;
};

// The header, preceded by the asterisk separator when the log file already
// holds text, and ending in the blank line before the stage log.
String installLogHeader(const InstallLogFacts& facts, bool fileHoldsText);

// What follows the stage log: a line end, then the completion text
// (TextCode::CompletionCaption) and CR LF after success, or the failure summary under its title
// after failures. An empty failure summary means success.
String installLogEnd(std::string_view failureSummary, std::string_view completionText);

// The whole text that a run appends to the log file.
String installLogText(const InstallLogFacts& facts, bool fileHoldsText, std::string_view stageLog,
                      std::string_view failureSummary, std::string_view completionText);

enum class EndMessage {
  None,
  OfferLog,     // failures: ask whether to open the log (TextCode::ViewLogQuestion)
  Completion,   // success: the completion message (TextCode::CompletionMessage)
  SummaryPage,  // success: the summary page with its choices
};

struct EndFacts {
  bool success = false;           // the failure summary is empty
  bool showEndMessages = false;   // false when the crash handler writes the log
  bool automaticMode = false;
  uint64_t setupFlags = 0;
  bool summaryChoicesEmpty = false;  // no document, program or second document to offer
};

struct EndDecision {
  EndMessage message = EndMessage::None;
  // Clear SetupFlag::SummaryOffersLog: the summary page must not offer a log
  // that is not written.
  bool withdrawLogOffer = false;
  bool writeLog = false;
};

// WriteLog keeps a log of successful installations, RestartRequired says a
// restart is needed, NoFinalPage suppresses the end of a successful
// installation, SummaryOffersLog has the summary page offer the log.
EndDecision decideEnd(const EndFacts& facts);

}  // namespace palisade

#ifdef _WIN32
namespace palisade {

struct InstallState;

// Writes Install.LOG at the end of an installation and shows the end
// messages: the sequence calls it with `showEndMessages` true and
// `reinstall` when the installation replaced an installed product; the
// crash handler with both false. The stage log's temporary file is closed
// and deleted afterwards.
void writeInstallationLog(InstallState& state, bool reinstall, bool showEndMessages);

// Opens Install.LOG with its associated program, else with Notepad.
void openLogForUser(InstallState& state);

// Appends `text` to Install.LOG (the launch failures at the very end of a run).
void appendToInstallLog(InstallState& state, const String& text);

}  // namespace palisade
#endif
