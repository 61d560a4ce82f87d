// `palisade-build inspect --json`: what the text report says, as one JSON
// document for release pipelines. Its members are documented in
// examples/README.md; "format" changes only when a member changes meaning
// or goes away (members may be added within a format).
#include <cstdio>

#include "builder/inspect.h"
#include "builder/json_writer.h"
#include "builder/names.h"
#include "payload/english_strings.h"
#include "payload/setup_names.h"

namespace palisade::builder {

namespace {

// A Windows-1252 text of the installer, as UTF-8.
std::string utf8(const String& text) { return utf16ToUtf8(cp1252ToUtf16(text)); }

// Collects the document in one JsonWriter. A helper that takes a key writes that key and its
// complete value, so no member is left half written; j() hands out the same writer for the braces,
// brackets and special cases. Output appears strictly in call order, so helper calls and direct
// calls can be mixed freely.
class Writer {
 public:
  JsonWriter& j() { return j_; }
  void text(std::string_view key, const String& value) { j_.key(key).text(utf8(value)); }
  void integer(std::string_view key, int64_t value) { j_.key(key).integer(value); }
  // The value's name, or the number when it has none.
  void named(std::string_view key, const NameTable& table, int64_t value) {
    // The key goes out first, then exactly one value follows in either branch. A reader must
    // accept both types: text for a value the table knows, a number for one it does not.
    j_.key(key);
    if (const char* name = nameOf(table, value)) {
      j_.text(name);
    } else {
      j_.integer(value);
    }
  }
  // The set bits as names, "bit-N" for a bit without one (as a manifest writes them).
  void bits(std::string_view key, const NameTable& table, uint64_t bits) {
    // A value of 0 still gives an empty array, never null, so a reader can loop over the member
    // without a test.
    j_.key(key);
    bitList(table, bits);
  }
  // Writes the array without a key, for a caller that has written the key itself because it must
  // first choose between null and a list, as records() does for the attributes.
  void bitList(const NameTable& table, uint64_t bits) {
    j_.beginArray();
    for (int bit = 0; bit < 64; ++bit) {
      // The shift binds tighter than the mask, so this tests the single bit. For the value 5 the
      // loop passes bits 0 and 2 and skips the other 62.
      if (!(bits >> bit & 1)) continue;
      // The table is looked up by bit number, not by mask: the value 0x20 asks for 5, and gives
      // "bit-5" if the table has no name for it.
      const char* name = nameOf(table, bit);
      j_.text(name ? std::string(name) : "bit-" + std::to_string(bit));
    }
    j_.endArray();
  }
  void dateTime(std::string_view key, const DateTime& t) {
    j_.key(key);
    // An unset time becomes null, so that a reader does not take a date of zeros for a real one.
    if (!t.isSet()) {
      j_.null();
      return;
    }
    char buffer[64];
    // The fields are written as they stand, with no conversion of zone; the closing Z labels them
    // as UTC. The fifth of March 2024 at 7:08:09 gives 2024-03-05T07:08:09Z.
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    j_.text(buffer);
  }
  void colour(std::string_view key, uint32_t value) {
    char buffer[32];
    // Red is in the lowest byte, while the text puts red first, so the bytes are taken from low to
    // high: 0x00336699 is written as #996633.
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
    // Six digits have no room for the top byte. A value that uses it is written whole through
    // hex(), so that nothing of it is lost.
    j_.key(key).text(value > 0xFFFFFF ? hex(value) : std::string(buffer));
  }

 private:
  JsonWriter j_;
};

// Adds its members to the object the caller has open. The keys are written in either case, with
// null for a section that was not found (negative index) or a signature that is absent, so a
// reader can rely on them being there.
void location(Writer& w, const Inspection& in) {
  const PayloadLocation& l = in.location;
  JsonWriter& j = w.j();
  j.key("section");
  if (l.sectionIndex < 0) {
    j.null();
  } else {
    j.beginObject();
    w.integer("index", l.sectionIndex);
    w.integer("count", l.sectionCount);
    w.integer("virtual_address", l.virtualAddress);
    w.integer("raw_offset", l.rawOffset);
    w.integer("raw_size", l.rawSize);
    j.endObject();
  }
  const CertificateEntry& c = in.certificate;
  j.key("signed").boolean(c.present());
  j.key("signature");
  if (!c.present()) {
    j.null();
  } else {
    j.beginObject();
    w.integer("offset", c.offset);
    w.integer("size", c.size);
    // Both sides are widened to 64 bits before the addition, so a large offset plus size cannot
    // wrap round at 32 bits. With a raw offset of 1000 and a size of 500, a signature at 1500
    // counts as after the payload and one at 1499 does not.
    j.key("after_payload").boolean(int64_t{c.offset} >= int64_t{l.rawOffset} + l.rawSize);
    j.endObject();
  }
}

void header(Writer& w, const Inspection& in) {
  JsonWriter& j = w.j();
  j.key("header");
  if (!in.headerRead) {
    j.null();
    return;
  }
  const PayloadHeader& h = in.header;
  j.beginObject();
  // Magic, key and checksums are written as hexadecimal text, lengths and counts as numbers; a
  // reader that compares with the text report finds the same hexadecimal form there.
  j.key("magic").text(hex(h.magic));
  // The version is stored as major times 100 plus minor, and the minor part is not padded: 205
  // gives 2.5 and 250 gives 2.50. Compare the two parts as whole numbers, not the text as a
  // decimal fraction.
  j.key("builder_version").text(std::to_string(h.builderVersion / 100) + "." + std::to_string(h.builderVersion % 100));
  w.integer("setup_data_length", h.setupDataLength);
  j.key("setup_data_key").text(hex(h.setupDataKey));
  j.key("executable_checksum").text(hex(h.executableChecksum));
  w.integer("payload_length", h.payloadLength);
  w.integer("file_count", h.fileCount);
  w.integer("archive_length", h.archiveLength);
  j.key("archive_checksum").text(hex(h.archiveChecksum));
  w.integer("archive_offset", h.archiveOffset());
  j.endObject();
}

void crashReport(Writer& w, const Inspection& in) {
  JsonWriter& j = w.j();
  j.key("crash_report");
  // Null means that no settings were read from the runtime part; an object with empty texts means
  // that settings were read and are empty.
  if (!in.crashReportRead) {
    j.null();
    return;
  }
  const ReportSettings& c = in.crashReport;
  j.beginObject();
  w.text("endpoint", c.endpoint);
  w.text("sender", c.sender);
  w.text("extra_header", c.extraHeader);
  w.text("maker", c.maker);
  w.text("edition", c.edition);
  j.endObject();
}

void product(Writer& w, const SetupData& s) {
  JsonWriter& j = w.j();
  j.key("product").beginObject();
  w.text("name", s.productName);
  w.text("description", s.productDescription);
  w.text("version", s.productVersion);
  w.text("publisher", s.publisher);
  w.text("registry_key", s.productRegistryPath);
  w.text("install_location_key", s.installLocationRegistryPath);
  w.text("master_name", s.masterProductName);
  w.text("master_display_name", s.masterDisplayName);
  j.endObject();
}

// Opens one object and closes it with the last call. The nested objects and arrays in between must
// each be closed before the next key, or the members after them would land at the wrong level.
void setup(Writer& w, const SetupData& s) {
  JsonWriter& j = w.j();
  j.key("setup").beginObject();
  w.bits("flags", kSetupFlagNames, s.setupFlags);
  // The raw value stands beside the names. As text all 64 bits survive a reader that keeps numbers
  // as doubles, which are exact only up to 2 to the power of 53.
  j.key("flags_value").text(hex(s.setupFlags, 16));
  w.bits("options", kSetupOptionNames, s.setupOptions);
  j.key("options_value").text(hex(s.setupOptions));
  w.named("automatic_mode", kAutomaticModeNames, s.automaticModeChoice);
  w.integer("status_pause", s.statusPause);
  w.named("shortcut_mode", kShortcutModeNames, s.shortcutMode);
  w.dateTime("uninstaller_time", s.uninstallerTime);
  w.named("shared_folder_base", kSharedFolderBaseNames, s.sharedFolderBase);
  w.text("shared_folder", s.sharedFolder);
  w.text("start_menu_folder", s.startMenuFolder);
  w.text("install_folder", s.defaultInstallationFolder);
  w.text("uninstall_data_folder", s.uninstallDataSubfolder);
  w.text("uninstaller_name", s.uninstallerFileName);
  w.text("uninstall_key", s.uninstallKeyName);
  w.text("page_header", s.pageHeaderText);
  w.bits("excluded_systems", kSystemNames, s.excludedSystems);
  w.named("archive_source", kArchiveSourceNames, s.archiveSource);
  w.named("administrator", kAdministratorNames, s.administratorRequirement);
  // Only whether a password is set goes into the document; the password itself must not, since the
  // output is meant for pipelines and their logs.
  j.key("password").boolean(!s.installationPassword.empty());
  w.text("warn_below_version", s.warnBelowVersion);
  w.text("uninstall_below_version", s.uninstallBelowVersion);
  w.integer("extra_space", s.extraSpace);
  w.text("registry_script", s.registryScript);
  w.text("firewall_exceptions", s.firewallExceptions);
  w.text("desktop_folder", s.desktopFolderName);
  w.integer("desktop_folder_icon_size", static_cast<int64_t>(s.desktopFolderIcon.size()));
  w.integer("uninstaller_icon_size", static_cast<int64_t>(s.uninstallerIcon.size()));
  w.text("root_shortcut_target", s.rootShortcutTarget);
  w.text("root_shortcut_caption", s.rootShortcutCaption);
  j.key("licence_text_sizes").beginArray();
  // One size for each text, in the order of the list. It counts the bytes held in the setup data,
  // before any conversion to UTF-8, so it can be smaller than the size of the same text in this
  // document.
  for (const String& text : s.licenceTexts) j.integer(static_cast<int64_t>(text.size()));
  j.endArray().key("readme_text_sizes").beginArray();
  for (const String& text : s.readmeTexts) j.integer(static_cast<int64_t>(text.size()));
  j.endArray();
  j.key("texts").beginObject();
  w.text("document", s.documentToOpen);
  w.text("program", s.programToLaunch);
  w.text("second_document", s.secondDocumentToOpen);
  w.text("url_after_install", s.webAddressAfterInstallation);
  w.text("url_after_upgrade", s.webAddressAfterUpgrade);
  w.text("url_after_downgrade", s.webAddressAfterDowngrade);
  w.text("url_after_reinstall", s.webAddressAfterReinstallation);
  w.text("url_after_uninstall", s.webAddressAfterUninstallation);
  j.endObject();
  j.key("batches").beginObject();
  w.text("pre_install", s.preInstallationBatch);
  w.text("post_install", s.postInstallationBatch);
  w.text("exit", s.installationExitBatch);
  w.text("uninstall_1", s.firstUninstallBatch);
  w.text("uninstall_2", s.secondUninstallBatch);
  w.text("upgrade", s.upgradeBatch);
  w.text("reinstall", s.reinstallationBatch);
  j.endObject();
  // The order here must match kPageNames, because the loop below pairs the two by index. A page
  // added to kPageCount but not to this list would compile and be reported with style 0.
  const int32_t styles[kPageCount] = {s.pageStyles.greeting, s.pageStyles.language, s.pageStyles.licence,
                                      s.pageStyles.readme,   s.pageStyles.destination, s.pageStyles.startMenu,
                                      s.pageStyles.progress, s.pageStyles.summary};
  j.key("pages").beginObject();
  for (int i = 0; i < kPageCount; ++i) w.named(kPageNames[i], kPageStyleNames, styles[i]);
  j.endObject();
  const Appearance& a = s.appearance;
  j.key("appearance").beginObject();
  w.text("taskbar_text", a.taskbarText);
  w.text("title", a.displayTitle);
  j.key("title_size").number(a.titleSize);
  w.colour("title_color", a.titleColour);
  w.integer("title_shadow", a.titleShadow);
  w.named("title_position", kTextPositionNames, a.titlePosition);
  w.text("title_font", a.titleFont);
  w.colour("top_color", a.topColour);
  w.colour("bottom_color", a.bottomColour);
  w.integer("picture_size_bytes", static_cast<int64_t>(a.backgroundPicture.size()));
  w.integer("picture_transparent_index", a.transparentIndex);
  w.integer("picture_size", a.pictureSize);
  w.named("stretch_mode", kStretchModeNames, a.stretchMode);
  w.named("picture_frame", kPictureFrameNames, a.pictureFrame);
  // This value is held by the setup data itself, not by its Appearance, but is reported among the
  // other positions.
  w.named("progress_position", kProgressPositionNames, s.progressPositionCode);
  w.named("copyright_position", kTextPositionNames, a.copyrightPosition);
  w.text("copyright_text", a.copyrightText);
  w.colour("copyright_color", a.copyrightColour);
  j.key("copyright_size").number(a.copyrightSize);
  w.text("copyright_font", a.copyrightFont);
  j.endObject();
  j.endObject();
}

// Writes its arrays straight into the root object, beside "setup" rather than inside it. An empty
// list gives an empty array.
void lists(Writer& w, const SetupData& s) {
  JsonWriter& j = w.j();
  j.key("deletions").beginArray();
  for (const FileDeletion& d : s.conditionalDeletions) {
    j.beginObject();
    w.text("path", d.path);
    w.named("condition", kDeletionConditionNames, d.kind);
    w.text("value", d.text);
    w.bits("flags", kDeletionFlagNames, d.flags);
    j.endObject();
  }
  j.endArray().key("associations").beginArray();
  for (const FileAssociation& a : s.fileAssociations) {
    j.beginObject();
    w.text("extension", a.extension);
    w.text("type", a.typeKey);
    w.text("description", a.description);
    w.text("verb", a.verb);
    w.text("verb_text", a.verbText);
    w.text("command", a.command);
    w.text("language", a.language);
    w.text("icon", a.icon);
    // Only bit 0 of the options decides: 3 gives true, 2 gives false.
    j.key("default").boolean(a.options & 1);
    j.endObject();
  }
  j.endArray().key("shortcuts").beginArray();
  for (const Shortcut& c : s.shortcuts) {
    j.beginObject();
    w.text("target", c.target);
    w.text("caption", c.caption);
    w.text("icon", c.icon);
    w.text("arguments", c.arguments);
    w.text("working_folder", c.workingFolder);
    w.text("folder", c.folder);
    w.named("show", kShowModeNames, c.showMode);
    j.key("desktop").boolean(c.desktop).key("start_menu").boolean(c.startMenu).key("startup").boolean(c.startup);
    j.key("permanent").boolean(c.permanent);
    j.endObject();
  }
  j.endArray().key("uninstall_values").beginArray();
  for (const UninstallData& v : s.uninstallKeyValues) {
    j.beginObject();
    w.text("name", v.name);
    w.named("kind", kUninstallValueKindNames, v.kind);
    w.text("data", v.data);
    j.endObject();
  }
  j.endArray().key("close_programs").beginArray();
  for (const ProgramToClose& p : s.programsToClose) {
    j.beginObject();
    w.text("class", p.windowClass);
    w.text("title", p.windowTitle);
    w.text("name", p.displayName);
    w.named("mode", kCloseModeNames, p.closeMode);
    w.bits("phases", kClosePhaseNames, p.phases);
    j.endObject();
  }
  j.endArray();
}

void languages(Writer& w, const LanguageTable& t) {
  JsonWriter& j = w.j();
  j.key("string_count").integer(static_cast<int64_t>(t.strings.size()));
  j.key("languages").beginArray();
  for (size_t i = 0; i < t.languages.size(); ++i) {
    j.beginObject();
    w.text("name", t.languages[i]);
    // An index that matches no entry leaves this false for every language in the list.
    j.key("chosen_without_page").boolean(static_cast<int>(i) == t.languageIndex);
    // Only the strings that differ from the built-in English, by code.
    j.key("strings").beginObject();
    for (size_t code = 0; code < t.strings.size(); ++code) {
      // The table is indexed by string code first and by language second. A row with fewer entries
      // than there are languages counts as empty text here, instead of being read past its end.
      const String text = i < t.strings[code].size() ? t.strings[code][i] : String();
      String english = englishString(static_cast<int>(code));
      // Works on the local copy. Without this step a string that differs from the English only in
      // its line ends would be listed as changed.
      normaliseLineEnds(english);
      if (text != english) w.text(std::to_string(code), text);
    }
    j.endObject().endObject();
  }
  j.endArray();
}

// Every record of the header's list: those read with their fields, the one
// the reading stopped at and those after it with their size only.
void records(Writer& w, const Inspection& in) {
  JsonWriter& j = w.j();
  j.key("files").beginArray();
  // Runs on through both loops, so a record keeps its position in the header's list whether or not
  // it was read.
  int index = 0;
  for (const InspectedRecord& record : in.records) {
    const FileRecord& f = record.fields;
    j.beginObject();
    w.integer("index", index);
    w.text("name", f.name);
    w.integer("size", record.size);
    w.named("kind", kFileKindNames, f.kind);
    j.key("checksum").text(hex(f.dataChecksum));
    j.key("checksum_state").text("matched");
    j.key("corruption_code");
    if (index == in.failedRecord) {
      j.integer(in.recordsCode);
    } else {
      j.null();
    }
    w.text("destination", f.destination);
    w.dateTime("time", f.modificationTime);
    w.named("overwrite", kOverwriteModeNames, (f.fileFlags >> kOverwriteShift) & 7);
    // The overwrite mode was written by name above. Its three bits are cleared here, or they would
    // show up again as flags.
    w.bits("flags", kFileFlagNames, static_cast<uint32_t>(f.fileFlags) & ~(7u << kOverwriteShift));
    j.key("attributes");
    // Must be tested before the bits are listed, since -1 has every bit set. Null stands for no
    // attributes given, an empty array for attributes of 0.
    if (f.attributes == -1) {
      j.null();
    } else {
      // The cast to 32 unsigned bits comes before the widening to 64. A negative value would
      // otherwise be extended with its sign and add bit-32 to bit-63 to the list.
      w.bitList(kAttributeNames, static_cast<uint32_t>(f.attributes));
    }
    w.text("text", f.text);
    w.text("shortcut_icon", f.shortcutIcon);
    w.text("shortcut_arguments", f.shortcutArguments);
    w.text("shortcut_working_folder", f.shortcutWorkingFolder);
    w.integer("package_option", f.packageOption);
    j.endObject();
    ++index;
  }
  // The sizes come from the header, so the rest can be listed without the archive. With five
  // sizes, two records read and a failure at record 2, this loop writes record 2 as failed and
  // records 3 and 4 as unread.
  if (in.headerRead && in.setupRead) {
    const std::vector<int32_t>& sizes = in.header.fileSizes;
    for (; index < static_cast<int>(sizes.size()); ++index) {
      // A failedRecord of -1 matches no index, so a fault in the bytes after the last record marks
      // no file.
      const bool failed = in.recordsRead && index == in.failedRecord;
      j.beginObject();
      w.integer("index", index);
      j.key("name").null();
      w.integer("size", sizes[static_cast<size_t>(index)]);
      j.key("kind").null().key("checksum").null();
      j.key("checksum_state").text(failed ? "failed" : "unread");
      j.key("corruption_code");
      if (failed) {
        j.integer(in.recordsCode);
      } else {
        j.null();
      }
      j.endObject();
    }
  }
  j.endArray();
}

}  // namespace

std::string inspectionJson(const Inspection& in, std::string_view path, uint64_t fileSize) {
  Writer w;
  JsonWriter& j = w.j();
  j.beginObject();
  j.key("format").integer(1);
  j.key("file").text(path);
  j.key("file_size").integer(static_cast<int64_t>(fileSize));
  const char* verdict = "ok";
  // The order of these tests decides the verdict. A file without a payload also has a reason in
  // `stop`, so it must be caught before that is tested, while one with a corruption code is
  // corrupt even if no installer section was found. What ok() still rejects at the end is a failed
  // check that would not stop the installer.
  if (!in.isInstaller && in.code == 0) {
    verdict = "not-an-installer";
  } else if (in.code != 0) {
    verdict = "corrupt";
  } else if (!in.stop.empty()) {
    verdict = "stops";
  } else if (!in.ok()) {
    verdict = "damaged";
  }
  j.key("verdict").text(verdict);
  j.key("installer").boolean(in.isInstaller);
  j.key("corruption_code");
  if (in.code != 0) {
    j.integer(in.code).key("corruption").text(corruptionCodeMeaning(in.code));
  } else {
    j.null().key("corruption").null();
  }
  j.key("stop");
  if (in.stop.empty()) {
    j.null();
  } else {
    j.text(utf8(in.stop));
  }
  location(w, in);
  header(w, in);
  crashReport(w, in);
  j.key("setup_read").boolean(in.setupRead);
  // Without complete setup data these members are left out altogether, not written as null;
  // "setup_read" tells a reader beforehand whether to expect them.
  if (in.setupRead) {
    product(w, in.setup);
    setup(w, in.setup);
    lists(w, in.setup);
    languages(w, in.setup.languages);
  }
  records(w, in);
  j.key("checks").beginArray();
  for (const InspectCheck& check : in.checks) {
    j.beginObject().key("what").text(check.what).key("passed").boolean(check.passed);
    j.key("detail").text(check.detail).endObject();
  }
  j.endArray();
  j.endObject();
  return j.take();
}

}  // namespace palisade::builder
