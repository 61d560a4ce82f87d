// The text of `palisade-build inspect`: the header, the setup data field by
// field, the languages, the archive's records and the checks.
#include <cstdio>

#include "builder/inspect.h"
#include "builder/names.h"
#include "payload/setup_names.h"
#include "payload/english_strings.h"

namespace palisade::builder {

namespace {

// A Windows-1252 text for the terminal: UTF-8, control characters escaped,
// in quotes.
std::string quoted(const String& text) {
  // The escapes are built on the single bytes of the Windows-1252 text and the whole is converted
  // at the end. They consist of ASCII characters, which the conversion leaves as they are.
  std::string plain;
  for (char c : text) {
    switch (c) {
      case '\r': plain += "\\r"; break;
      case '\n': plain += "\\n"; break;
      case '\t': plain += "\\t"; break;
      case '"': plain += "\\\""; break;
      // The backslash is doubled so that the escapes stay unambiguous: a folder separator followed
      // by n must not look like a line feed. Paths therefore appear with doubled separators.
      case '\\': plain += "\\\\"; break;
      default:
        // The cast matters where char is signed: an accented letter such as 0xE9 would be
        // negative, pass as less than 0x20 and be escaped. As unsigned it is 233 and is kept as a
        // letter.
        if (static_cast<unsigned char>(c) < 0x20) {
          char buffer[8];
          // Gives four characters, such as \x01 for the byte 1, which fit the buffer together with
          // the closing zero.
          std::snprintf(buffer, sizeof buffer, "\\x%02X", static_cast<unsigned char>(c));
          plain += buffer;
        } else {
          plain += c;
        }
    }
  }
  return "\"" + utf16ToUtf8(cp1252ToUtf16(plain)) + "\"";
}

// Prints the fields as stored, without a zone. Unset times get a word of their own, so that they
// cannot be mistaken for a date.
std::string dateTime(const DateTime& t) {
  if (!t.isSet()) return "unset";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return buffer;
}

std::string colour(uint32_t value) {
  char buffer[32];
  // The lowest byte is red and is printed first: 0x0000FF gives #FF0000, a pure red, and not blue.
  std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
  // With anything in the top byte the value is no plain colour of three bytes, so it is shown in
  // full instead of being cut to six digits.
  return value > 0xFFFFFF ? hex(value) : std::string(buffer);
}

// Gathers the whole report in one string, in call order. take() moves that string out, so it has
// to be the last call on a Report.
class Report {
 public:
  // The line break in front sets a section off from the one before, so callers add no blank lines
  // of their own.
  void heading(const std::string& title) { out_ += "\n" + title + "\n"; }
  void field(const std::string& label, const std::string& value) {
    out_ += "  " + label;
    // Pads the label to 30 characters so that the values line up: "raw size" has 8 and gets 22
    // spaces. The test also guards the subtraction, which is unsigned and would wrap for a longer
    // label; such a label is printed whole, followed by the single space.
    if (label.size() < 30) out_.append(30 - label.size(), ' ');
    out_ += " " + value + "\n";
  }
  void line(const std::string& text) { out_ += text + "\n"; }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

// `digits` is the width handed to hex(); callers pass 16 for the setup flags and 8 for the
// narrower sets. When there are no names to show, the two separating spaces are dropped too.
std::string bitsWithNames(const NameTable& table, uint64_t bits, int digits) {
  const std::string names = describeBits(table, bits);
  return hex(bits, digits) + (names.empty() ? "" : "  " + names);
}

void reportHeader(Report& r, const Inspection& in) {
  const PayloadLocation& l = in.location;
  r.heading(".setup section");
  r.field("section index", std::to_string(l.sectionIndex) + " (" + std::to_string(l.sectionCount) + " sections)");
  r.field("virtual address", hex(l.virtualAddress));
  r.field("raw offset", hex(l.rawOffset));
  r.field("raw size", std::to_string(l.rawSize));
  const CertificateEntry& c = in.certificate;
  if (!c.present()) {
    r.field("signed", "no");
  } else {
    // The end of the raw data is computed in 64 bits to avoid a wrap at 32. A signature that
    // starts exactly at that end already counts as after the payload.
    const bool afterPayload = int64_t{c.offset} >= int64_t{l.rawOffset} + l.rawSize;
    r.field("signed", "yes: " + std::to_string(c.size) + " bytes of signature at " + hex(c.offset) +
                          (afterPayload ? " (after the payload)" : ""));
  }
  const PayloadHeader& h = in.header;
  r.heading("Payload header");
  r.field("magic", hex(h.magic));
  // Division and remainder split the number into its parts: 312 prints as 3.12, 305 as 3.5 since
  // the minor part gets no leading zero.
  r.field("builder version", std::to_string(h.builderVersion / 100) + "." + std::to_string(h.builderVersion % 100));
  r.field("setup-data length", std::to_string(h.setupDataLength));
  r.field("setup-data key", hex(h.setupDataKey));
  r.field("executable checksum", hex(h.executableChecksum));
  r.field("payload length", std::to_string(h.payloadLength));
  r.field("file count", std::to_string(h.fileCount));
  r.field("archive length", std::to_string(h.archiveLength));
  r.field("archive checksum", hex(h.archiveChecksum));
  r.field("archive offset", std::to_string(h.archiveOffset()));
  r.heading("Crash report");
  // Tells a runtime that has no settings apart from one whose settings are empty; the latter
  // prints its fields as empty quotes.
  if (!in.crashReportRead) {
    r.field("settings", "none in the runtime");
  } else {
    const ReportSettings& c = in.crashReport;
    r.field("endpoint", quoted(c.endpoint));
    r.field("sender", quoted(c.sender));
    r.field("extra header", quoted(c.extraHeader));
    r.field("maker", quoted(c.maker));
    r.field("edition", quoted(c.edition));
  }
}

void reportAppearance(Report& r, const SetupData& s) {
  const Appearance& a = s.appearance;
  r.heading("Appearance");
  r.field("taskbar text", quoted(a.taskbarText));
  r.field("display title", quoted(a.displayTitle));
  r.field("title size", std::to_string(a.titleSize));
  r.field("title colour", colour(a.titleColour));
  r.field("title shadow", std::to_string(a.titleShadow));
  r.field("title position", describeValue(kTextPositionNames, a.titlePosition));
  r.field("title font", quoted(a.titleFont));
  r.field("top colour", colour(a.topColour));
  r.field("bottom colour", colour(a.bottomColour));
  r.field("background picture", a.backgroundPicture.empty() ? "none" : std::to_string(a.backgroundPicture.size()) + " bytes");
  // The index refers to the background picture, so it is shown only when there is one. The JSON
  // document writes it in any case.
  if (!a.backgroundPicture.empty()) r.field("transparent index", std::to_string(a.transparentIndex));
  r.field("picture size", std::to_string(a.pictureSize) + "%");
  r.field("stretch mode", describeValue(kStretchModeNames, a.stretchMode));
  r.field("picture frame", describeValue(kPictureFrameNames, a.pictureFrame));
  r.field("progress position", describeValue(kProgressPositionNames, s.progressPositionCode));
  r.field("copyright position", describeValue(kTextPositionNames, a.copyrightPosition));
  if (a.copyrightPosition != 0) {
    r.field("copyright colour", colour(a.copyrightColour));
    r.field("copyright size", std::to_string(a.copyrightSize));
    r.field("copyright text", quoted(a.copyrightText));
    r.field("copyright font", quoted(a.copyrightFont));
  }
}

void reportSetup(Report& r, const SetupData& s) {
  r.heading("Setup data");
  r.field("setup flags", bitsWithNames(kSetupFlagNames, s.setupFlags, 16));
  r.field("setup options", bitsWithNames(kSetupOptionNames, s.setupOptions, 8));
  r.field("automatic mode", describeValue(kAutomaticModeNames, s.automaticModeChoice));
  r.field("status pause", std::to_string(s.statusPause) + " ms");
  r.field("shortcut mode", describeValue(kShortcutModeNames, s.shortcutMode));
  r.field("uninstaller time", dateTime(s.uninstallerTime));
  r.field("publisher", quoted(s.publisher));
  r.field("product name", quoted(s.productName));
  r.field("product description", quoted(s.productDescription));
  r.field("product version", quoted(s.productVersion));
  r.field("shared-folder base", describeValue(kSharedFolderBaseNames, s.sharedFolderBase));
  r.field("shared folder", quoted(s.sharedFolder));
  r.field("start-menu folder", quoted(s.startMenuFolder));
  r.field("default installation folder", quoted(s.defaultInstallationFolder));
  r.field("product registry key", quoted(s.productRegistryPath));
  r.field("registry script", quoted(s.registryScript));
  r.field("licence texts", std::to_string(s.licenceTexts.size()));
  // The empty label is padded like any other, so the sizes stand in the value column below the
  // count.
  for (const String& text : s.licenceTexts) r.field("", std::to_string(text.size()) + " bytes");
  r.field("read-me texts", std::to_string(s.readmeTexts.size()));
  for (const String& text : s.readmeTexts) r.field("", std::to_string(text.size()) + " bytes");
  r.field("uninstall-data subfolder", quoted(s.uninstallDataSubfolder));
  r.field("uninstaller file name", quoted(s.uninstallerFileName));
  r.field("uninstall key name", quoted(s.uninstallKeyName));
  r.field("install-location key", quoted(s.installLocationRegistryPath));
  r.field("page header", quoted(s.pageHeaderText));
  // These names are printed only for a setup with this flag, to keep the report short; their
  // values can still be seen in the JSON document, which does not test the flag.
  if (hasFlag(s.setupFlags, SetupFlag::MasterAddOn)) {
    r.field("master product name", quoted(s.masterProductName));
    r.field("master display name", quoted(s.masterDisplayName));
  }
  r.field("desktop folder", quoted(s.desktopFolderName));
  r.field("desktop folder icon", std::to_string(s.desktopFolderIcon.size()) + " bytes");
  r.field("pre-installation batch", quoted(s.preInstallationBatch));
  r.field("post-installation batch", quoted(s.postInstallationBatch));
  r.field("installation-exit batch", quoted(s.installationExitBatch));
  r.field("first uninstall batch", quoted(s.firstUninstallBatch));
  r.field("second uninstall batch", quoted(s.secondUninstallBatch));
  r.field("upgrade batch", quoted(s.upgradeBatch));
  r.field("reinstallation batch", quoted(s.reinstallationBatch));
  r.field("excluded systems", bitsWithNames(kSystemNames, s.excludedSystems, 8));
  r.field("archive source", describeValue(kArchiveSourceNames, s.archiveSource));
  r.field("administrator", describeValue(kAdministratorNames, s.administratorRequirement));
  r.field("document to open", quoted(s.documentToOpen));
  r.field("program to launch", quoted(s.programToLaunch));
  r.field("second document to open", quoted(s.secondDocumentToOpen));
  r.field("address after installation", quoted(s.webAddressAfterInstallation));
  r.field("address after upgrade", quoted(s.webAddressAfterUpgrade));
  r.field("address after downgrade", quoted(s.webAddressAfterDowngrade));
  r.field("address after reinstallation", quoted(s.webAddressAfterReinstallation));
  r.field("address after uninstallation", quoted(s.webAddressAfterUninstallation));
  r.field("warn-below version", quoted(s.warnBelowVersion));
  // Says only that a password exists. Its text must stay out of the report, which may be copied or
  // logged.
  r.field("installation password", s.installationPassword.empty() ? "none" : "set");
  r.field("uninstall-below version", quoted(s.uninstallBelowVersion));
  r.field("firewall exceptions", quoted(s.firewallExceptions));
  r.field("extra space", std::to_string(s.extraSpace) + " bytes");
  // Listed in the order of kPageNames, since the loop below takes name and style by the same
  // index. The JSON writer holds the same list, so a change to the pages has to be made in both.
  const int32_t styles[kPageCount] = {s.pageStyles.greeting, s.pageStyles.language, s.pageStyles.licence,
                                      s.pageStyles.readme,   s.pageStyles.destination, s.pageStyles.startMenu,
                                      s.pageStyles.progress, s.pageStyles.summary};
  for (int i = 0; i < kPageCount; ++i) {
    r.field(std::string("page style: ") + kPageNames[i], describeValue(kPageStyleNames, styles[i]));
  }
  if (hasFlag(s.setupFlags, SetupFlag::RegisterUninstaller)) {
    r.field("uninstaller icon", std::to_string(s.uninstallerIcon.size()) + " bytes");
  }
  r.field("root shortcut", quoted(s.rootShortcutTarget) + " " + quoted(s.rootShortcutCaption));
  reportAppearance(r, s);

  r.heading("Conditional deletions (" + std::to_string(s.conditionalDeletions.size()) + ")");
  for (const FileDeletion& d : s.conditionalDeletions) {
    r.line("  " + quoted(d.path) + " " + describeValue(kDeletionConditionNames, d.kind) + " " + quoted(d.text) +
           " [" + describeBits(kDeletionFlagNames, d.flags) + "]");
  }
  r.heading("File associations (" + std::to_string(s.fileAssociations.size()) + ")");
  for (const FileAssociation& a : s.fileAssociations) {
    // The brackets around the choice at the end are needed: + binds tighter than ?:, so without
    // them the joined text would become the condition.
    r.line("  " + quoted(a.extension) + " type " + quoted(a.typeKey) + " " + quoted(a.description) + " verb " +
           quoted(a.verb) + " " + quoted(a.verbText) + " command " + quoted(a.command) + " language " +
           quoted(a.language) + " icon " + quoted(a.icon) + ((a.options & 1) ? " (default verb)" : ""));
  }
  r.heading("Shortcuts (" + std::to_string(s.shortcuts.size()) + ")");
  for (const Shortcut& c : s.shortcuts) {
    // Each word brings its own leading space, so the words can simply be appended: a shortcut for
    // desktop and startup ends in " desktop startup", and one with none of the marks adds nothing
    // to its line.
    std::string where;
    if (c.desktop) where += " desktop";
    if (c.startMenu) where += " start-menu";
    if (c.startup) where += " startup";
    if (c.permanent) where += " permanent";
    r.line("  " + quoted(c.target) + " caption " + quoted(c.caption) + " icon " + quoted(c.icon) + " arguments " +
           quoted(c.arguments) + " in " + quoted(c.workingFolder) + " folder " + quoted(c.folder) + " " +
           describeValue(kShowModeNames, c.showMode) + where);
  }
  r.heading("Uninstall-key values (" + std::to_string(s.uninstallKeyValues.size()) + ")");
  for (const UninstallData& v : s.uninstallKeyValues) {
    r.line("  " + quoted(v.name) + " " + describeValue(kUninstallValueKindNames, v.kind) + " " + quoted(v.data));
  }
  r.heading("Programs to close (" + std::to_string(s.programsToClose.size()) + ")");
  for (const ProgramToClose& p : s.programsToClose) {
    r.line("  class " + quoted(p.windowClass) + " title " + quoted(p.windowTitle) + " name " + quoted(p.displayName) +
           " " + describeValue(kCloseModeNames, p.closeMode) + " [" + describeBits(kClosePhaseNames, p.phases) + "]");
  }
}

// Goes through the languages twice: first a short list with their numbers and the one chosen
// without the language page, then for each language the strings that were changed.
void reportLanguages(Report& r, const LanguageTable& t) {
  r.heading("Languages (" + std::to_string(t.languages.size()) + ", " + std::to_string(t.strings.size()) +
            " strings each)");
  for (size_t i = 0; i < t.languages.size(); ++i) {
    r.line("  " + std::to_string(i) + " " + quoted(t.languages[i]) +
           (static_cast<int>(i) == t.languageIndex ? "  (chosen without the language page)" : ""));
  }
  for (size_t i = 0; i < t.languages.size(); ++i) {
    r.line("  strings of " + quoted(t.languages[i]) + " that differ from the built-in English:");
    // Starts anew for each language. With 200 strings of which 3 differ, the language gets 3 lines
    // and a closing count of 197.
    int same = 0;
    for (size_t code = 0; code < t.strings.size(); ++code) {
      // A row of the table may have fewer entries than there are languages; the entry that is
      // lacking is compared as empty text rather than read out of range.
      const String text = i < t.strings[code].size() ? t.strings[code][i] : String();
      String english = englishString(static_cast<int>(code));
      // The English copy gets its line ends normalised before the comparison, so that line ends
      // alone do not make a string count as changed.
      normaliseLineEnds(english);
      if (text == english) {
        ++same;
      } else {
        r.line("    " + std::to_string(code) + " " + quoted(text));
      }
    }
    r.line("    (" + std::to_string(same) + " as built in)");
  }
}

// Prints two lines for each record read: what it is and where it goes, then its details. The
// heading counts the records read, which are fewer than the header's file count when the reading
// stopped early.
void reportRecords(Report& r, const std::vector<InspectedRecord>& records) {
  r.heading("Files (" + std::to_string(records.size()) + ")");
  int index = 0;
  for (const InspectedRecord& record : records) {
    const FileRecord& f = record.fields;
    // The number starts at 0, as failedRecord does, and is raised only after it has been printed.
    std::string line = "  " + std::to_string(index++) + " " + quoted(f.name) + " " +
                       describeValue(kFileKindNames, f.kind) + " " + std::to_string(record.size) + " bytes";
    line += " -> " + (f.destination.empty() ? std::string("(folder of its kind)") : quoted(f.destination));
    r.line(line);
    // The overwrite mode is a field of three bits inside the file flags, so it is shifted down and
    // masked with 7 before its name is looked up.
    std::string details = "      " + dateTime(f.modificationTime) + ", overwrite " +
                          describeValue(kOverwriteModeNames, (f.fileFlags >> kOverwriteShift) & 7);
    // Clears those same three bits, which are a number and not flags. The cast comes first so that
    // a negative value is not widened with its sign into bits above 31.
    const std::string flags = describeBits(kFileFlagNames, static_cast<uint32_t>(f.fileFlags) & ~(7u << kOverwriteShift));
    if (!flags.empty()) details += ", flags " + flags;
    // -1 means that the record gives no attributes and is printed as "left"; it has to be singled
    // out because as a bit set it would name every attribute.
    details += ", attributes " + (f.attributes == -1 ? std::string("left") : "[" + describeBits(kAttributeNames, static_cast<uint32_t>(f.attributes)) + "]");
    details += ", checksum " + hex(f.dataChecksum);
    if (!f.text.empty()) details += ", text " + quoted(f.text);
    if (!f.shortcutIcon.empty()) details += ", icon " + quoted(f.shortcutIcon);
    if (!f.shortcutArguments.empty()) details += ", arguments " + quoted(f.shortcutArguments);
    if (!f.shortcutWorkingFolder.empty()) details += ", working folder " + quoted(f.shortcutWorkingFolder);
    // The option is shown for package records only; the JSON document writes it for every record
    // it could read.
    if (f.kind == kPackageRecordKind) details += ", package option " + std::to_string(f.packageOption);
    r.line(details);
  }
}

}  // namespace

std::string formatInspection(const Inspection& in) {
  Report r;
  // Without a payload there is nothing to describe, so the reason is the whole report. A file with
  // a corruption code goes on even if no installer section was found, so that its checks and its
  // verdict are printed.
  if (!in.isInstaller && in.code == 0) {
    r.line("not an installer: " + in.stop);
    return r.take();
  }
  if (in.location.sectionIndex >= 0) reportHeader(r, in);
  // The records are listed only together with complete setup data. If the reading of it broke off,
  // the report goes from the header straight to the checks, which say what failed.
  if (in.setupRead) {
    reportSetup(r, in.setup);
    reportLanguages(r, in.setup.languages);
    reportRecords(r, in.records);
  }
  r.heading("Checks");
  for (const InspectCheck& check : in.checks) {
    // Both marks are ten characters wide, so the descriptions of passed and failed checks start in
    // the same column.
    r.line(std::string(check.passed ? "  ok      " : "  FAILED  ") + check.what +
           (check.detail.empty() ? "" : ": " + check.detail));
  }
  r.line("");
  // Goes from the most specific verdict to the least: a corruption code, then a stop without a
  // code, then a failed check. A data checksum that the installer does not verify by itself thus
  // ends as DAMAGED, with code 0 and an empty `stop`.
  if (in.code != 0) {
    r.line("CORRUPT: the installer stops with error code " + std::to_string(in.code) + " (" +
           corruptionCodeMeaning(in.code) + ")");
  } else if (!in.stop.empty()) {
    r.line("STOPS: " + in.stop);
  } else if (!in.ok()) {
    r.line("DAMAGED: a check failed that the installer itself does not make");
  } else {
    r.line("OK: every check passed");
  }
  return r.take();
}

}  // namespace palisade::builder
