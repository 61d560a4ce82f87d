/*
 * Builds the text of the installation log and decides how a run ends, without touching files or
 * windows. The log text is a header, the stage log as collected, and an ending that depends on
 * whether there were failures. decideEnd turns the run's facts into a message to show, whether to
 * write the log and whether to withdraw its offer; the caller carries these out.
 */
#include "engine/install_log.h"

#include "lib/path.h"
#include "lib/text.h"
#include "payload/setup_names.h"

namespace palisade {

namespace {

void appendLine(String& out, std::string_view label, std::string_view value) {
  out += label;
  out += value;
  out += "\r\n";
}

}  // namespace

String installLogPath(std::string_view uninstallDataFolder) { return joinPath(uninstallDataFolder, "Install.LOG"); }

String installLogHeader(const InstallLogFacts& facts, bool fileHoldsText) {
  String out;
  if (fileHoldsText) out += "\r\n\r\n**********************************************\r\n";
  appendLine(out, "Installation log for: ", facts.displayName);
  appendLine(out, "Install date: ", formatDate("d-M-yy h:ii:ssap", facts.installTime));
  // The reinstall fact has no effect unless the type is recorded; otherwise the line is missing
  // altogether.
  if (facts.recordsInstallType) appendLine(out, "Install type: ", facts.reinstall ? "Reinstall" : "New");
  appendLine(out, "Install location: ", facts.installationFolder);
  appendLine(out, "Installer version: ", kInstallerVersion);
  if (!isBlankText(facts.productVersion)) appendLine(out, "Product version: ", facts.productVersion);
  if (!isBlankText(facts.overwrittenVersion)) appendLine(out, "Overwriting version: ", facts.overwrittenVersion);
  appendLine(out, "Operating system: ", facts.operatingSystem);
  out += "\r\n";
  return out;
}

String installLogEnd(std::string_view failureSummary, std::string_view completionText) {
  String out = "\r\n";
  if (failureSummary.empty()) {
    out += completionText;
    out += "\r\n";
  } else {
    out += "*** FAILURE SUMMARY ***\r\n";
    // No line end is added here, so each entry of the summary has to bring its own.
    out += failureSummary;
  }
  return out;
}

String installLogText(const InstallLogFacts& facts, bool fileHoldsText, std::string_view stageLog,
                      std::string_view failureSummary, std::string_view completionText) {
  String out = installLogHeader(facts, fileHoldsText);
  out += stageLog;
  out += installLogEnd(failureSummary, completionText);
  return out;
}

EndDecision decideEnd(const EndFacts& facts) {
  EndDecision decision;
  const uint64_t flags = facts.setupFlags;
  if (facts.showEndMessages && !facts.automaticMode) {
    if (!facts.success) {
      decision.message = EndMessage::OfferLog;
    } else if (!hasFlag(flags, SetupFlag::NoFinalPage)) {
      // Set only on this path: after failures the log is written anyway, and without a final page
      // there is no offer to withdraw.
      decision.withdrawLogOffer = !hasFlag(flags, SetupFlag::WriteLog);
      const bool offersLog = hasFlag(flags, SetupFlag::SummaryOffersLog) && !decision.withdrawLogOffer;
      const bool nothingToOffer = facts.summaryChoicesEmpty && !offersLog;
      // The condition covers both tests before the choice is made. For example, with WriteLog
      // clear, SummaryOffersLog set and no other choices, the offer is withdrawn, nothing is left
      // to offer and the plain completion message is chosen.
      decision.message = hasFlag(flags, SetupFlag::RestartRequired) || nothingToOffer ? EndMessage::Completion
                                                                                       : EndMessage::SummaryPage;
    }
  }
  // Failures force a log even without WriteLog, so the file that OfferLog asks about is meant to
  // exist.
  decision.writeLog = hasFlag(flags, SetupFlag::WriteLog) || !facts.success;
  return decision;
}

}  // namespace palisade
