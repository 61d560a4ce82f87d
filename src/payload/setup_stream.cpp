// The field order of the setup-data stream is written down once, in
// transferSetupData, and run by two adapters: StreamReader fills a record
// from a MemoryStream, StreamWriter writes a record into a MemoryStreamWriter.
// The bounds are checked on both sides with the same corruption codes; the
// side effects of reading (defaults, hooks, the checksum) are the
// `if constexpr (Io::kReading)` blocks.
#include "payload/setup_stream.h"

#include <limits>

#include "payload/codec.h"
#include "payload/corrupt.h"
#include "payload/firewall_entries.h"
#include "payload/setup_names.h"
#include "payload/setup_state.h"

namespace palisade {

namespace {

// Each list has its own terminator, and they differ in one character: a space here, a tilde in the
// next. The comparison is exact, so with the two exchanged the reader would run past the end of
// the list.
constexpr std::string_view kDeletionsTerminator = "~~THE END~~";
constexpr std::string_view kProgramsTerminator = "~~THE~END~~";

class StreamReader {
 public:
  // A compile-time constant, so the branch of the other direction is discarded in the templates.
  // That is what lets reading code assign to the record while the writer runs the same function on
  // a const one.
  static constexpr bool kReading = true;

  explicit StreamReader(MemoryStream& stream) : stream_(stream) {}

  void u8(uint8_t& value) { value = stream_.readU8(); }
  // For fields that are an int in the record but one byte in the stream, such as
  // FileDeletion::kind. Reading can only give 0 to 255; the check for larger numbers is the
  // writer's.
  void u8(int& value) { value = stream_.readU8(); }
  void u16(uint16_t& value) { value = stream_.readU16(); }
  void u32(uint32_t& value) { value = stream_.readU32(); }
  void i32(int32_t& value) { value = stream_.readI32(); }
  void u64(uint64_t& value) { value = stream_.readU64(); }
  void f64(double& value) { value = stream_.readF64(); }
  // The field name is used only in the writer's messages. It is accepted here so that one call
  // serves both adapters.
  void text(String& value, const char*) { stream_.readText(value); }
  void blob(String& value, const char*) { stream_.readBlob(value); }
  void raw(uint8_t* bytes, size_t n) { stream_.read(bytes, n); }
  // The count of a counted list: read here, taken from the list when writing.
  int32_t count(size_t) { return stream_.readI32(); }

  MemoryStream& stream() { return stream_; }

 private:
  MemoryStream& stream_;
};

class StreamWriter {
 public:
  static constexpr bool kReading = false;

  explicit StreamWriter(MemoryStreamWriter& out) : out_(out) {}

  void u8(uint8_t value) { out_.writeU8(value); }
  void u8(int value) {
    // A value out of range is recorded and writing goes on with the truncated byte: 256 would go
    // out as 0. The output is thrown away later, because writeSetupData finds the error.
    if (value < 0 || value > 255) fail(format("a byte field holds %d; it must be 0 to 255", value));
    out_.writeU8(static_cast<uint8_t>(value));
  }
  void u16(uint16_t value) { out_.writeU16(value); }
  void u32(uint32_t value) { out_.writeU32(value); }
  void i32(int32_t value) { out_.writeI32(value); }
  void u64(uint64_t value) { out_.writeU64(value); }
  void f64(double value) { out_.writeF64(value); }
  void text(const String& value, const char* what) {
    // Texts and blobs are written differently: a text may not contain a 0 byte, so binary data
    // such as icons and bitmaps has to go through blob.
    if (!out_.writeText(value)) fail(format("the %s holds a 0 byte", what));
  }
  void blob(const String& value, const char* what) {
    if (!out_.writeBlob(value)) fail(format("the %s is too long", what));
  }
  void raw(const uint8_t* bytes, size_t n) { out_.write(bytes, n); }
  int32_t count(size_t size) {
    // The size is capped before the cast, which could otherwise turn 4,294,967,297 entries into a
    // count of 1. The capped value is above every list limit, so transferCounted still refuses the
    // list.
    const int32_t n = size > static_cast<size_t>(std::numeric_limits<int32_t>::max())
                          ? std::numeric_limits<int32_t>::max()
                          : static_cast<int32_t>(size);
    out_.writeI32(n);
    return n;
  }

  void fail(String reason) {
    // Keeps the first reason only. Writing continues after a failure, so the field calls need no
    // check of their own and writeSetupData asks once at the end.
    if (error_.empty()) error_ = std::move(reason);
  }
  MemoryStreamWriter& out() { return out_; }
  const String& error() const { return error_; }

 private:
  MemoryStreamWriter& out_;
  String error_;
};

// What a writer says when a record breaks a bound of the stream.
const char* boundText(int code) {
  // Used only for codes that come back from writing. The codes that arise only while reading need
  // no text here and would get the default.
  switch (code) {
    case Corrupt::StatusPauseTooLong: return "the status pause must be below 10,000 ms";
    case Corrupt::LicenceCount: return "there may be at most 20 licence texts";
    case Corrupt::ReadMeCount: return "there may be at most 20 read-me texts";
    case Corrupt::AssociationCount: return "there may be at most 1,000 file associations";
    case Corrupt::UninstallValueCount: return "there may be at most 1,000 uninstall-key values";
    case Corrupt::DeletionCount: return "there may be at most 1,001 conditional deletions";
    case Corrupt::PictureSize: return "the picture size must be 0 to 100";
    case Corrupt::ProgramsToCloseCount: return "there may be at most 1,000 programs to close";
    case Corrupt::ShortcutCount: return "there may be at most 1,000 shortcuts";
    case Corrupt::FirewallEntry: return "every firewall entry must have exactly four fields separated by ';'";
    default: return "the setup data breaks a bound of its format";
  }
}

// ------------------------------------------------------------ records

template <class Io, class T>
void transferDateTime(Io& io, T& t) {
  io.i32(t.year);
  io.i32(t.month);
  io.i32(t.day);
  io.i32(t.hour);
  io.i32(t.minute);
  io.i32(t.second);
}

// A conditional deletion after its path (the path is the list's test field).
template <class Io, class T>
void transferDeletionRest(Io& io, T& e) {
  // kind is an int and flags a uint8_t, so these two calls pick different u8 overloads. Only kind
  // needs the writer's range check.
  io.u8(e.kind);
  io.text(e.text, "text of a conditional deletion");
  io.u8(e.flags);
}

template <class Io, class T>
void transferAssociation(Io& io, T& a) {
  io.i32(a.options);
  io.text(a.extension, "extension of a file association");
  io.text(a.typeKey, "type key of a file association");
  io.text(a.description, "description of a file association");
  io.text(a.verb, "verb of a file association");
  io.text(a.verbText, "verb text of a file association");
  io.text(a.command, "command of a file association");
  io.text(a.language, "language of a file association");
  io.text(a.icon, "icon of a file association");
}

template <class Io, class T>
void transferShortcut(Io& io, T& s) {
  io.text(s.target, "target of a shortcut");
  io.text(s.caption, "caption of a shortcut");
  io.text(s.icon, "icon of a shortcut");
  io.text(s.arguments, "arguments of a shortcut");
  io.text(s.workingFolder, "working folder of a shortcut");
  io.u8(s.desktop);
  io.u8(s.startMenu);
  io.u8(s.startup);
  io.text(s.folder, "folder of a shortcut");
  io.u8(s.showMode);
  io.u8(s.permanent);
}

template <class Io, class T>
void transferUninstallValue(Io& io, T& v) {
  io.text(v.name, "name of an uninstall-key value");
  io.u8(v.kind);
  io.text(v.data, "data of an uninstall-key value");
}

// A program to close after its window class (the list's test field).
template <class Io, class T>
void transferProgramRest(Io& io, T& p) {
  io.text(p.windowTitle, "window title of a program to close");
  io.text(p.displayName, "display name of a program to close");
  io.u8(p.closeMode);
  io.u8(p.phases);
}

// A list with its count in front: the count is checked before any record.
template <class Io, class List, class Transfer>
int transferCounted(Io& io, List& list, int maxCount, int code, Transfer transfer) {
  // When reading, the size passed in is ignored and the stream's number comes back; when writing,
  // the size is put into the stream and returned.
  const int32_t n = io.count(list.size());
  // Must come before the resize, so that a damaged count cannot ask for a huge or negative number
  // of records. With a limit of 20, a count of 20 passes and 21 returns the code.
  if (n < 0 || n > maxCount) return code;
  // Creates default records that the loop then fills in place. A writer's list already has its n
  // entries and is const.
  if constexpr (Io::kReading) list.resize(static_cast<size_t>(n));
  for (auto& entry : list) transfer(io, entry);
  return 0;
}

// ------------------------------------------------------------ the stream

// The whole stream in its order. `Data` is SetupData when reading and
// const SetupData when writing; `state` and `hooks` are used only when reading.
template <class Io, class Data>
int transferSetupData(Io& io, Data& d, SetupState* state, const SetupReadHooks* hooks) {
  auto& look = d.appearance;

  // 1-3: option words and the automatic-mode choice.
  io.u64(d.setupFlags);
  io.u32(d.setupOptions);
  if constexpr (Io::kReading) {
    // The record keeps the words as stored and the state gets the live copies. Later decisions
    // about which fields are present use the stored flags, so a change to the live ones cannot
    // shift the stream.
    state->setupFlags = d.setupFlags;
    state->setupOptions = d.setupOptions;
    // Clears the bit in the live word only: 0x402 becomes 0x002 there, while d.setupOptions stays
    // 0x402.
    if (!buttonPicturesSupportedOf(hooks->system)) state->setupOptions &= ~maskOf(SetupOption::ButtonPictures);
  }
  io.u8(d.automaticModeChoice);
  if constexpr (Io::kReading) {
    // Any value but 1 and 2 leaves automaticMode as the command line set it.
    if (d.automaticModeChoice == 1) state->automaticMode = true;
    if (d.automaticModeChoice == 2) state->automaticMode = false;
    look.maximize = hasFlag(d.setupFlags, SetupFlag::BackgroundMaximized);
  }

  // 4-7: what the background window needs first.
  io.text(look.taskbarText, "taskbar text");
  io.text(look.displayTitle, "display title");
  io.f64(look.titleSize);
  io.i32(d.progressPositionCode);
  if constexpr (Io::kReading) {
    // Runs before the checksum is tested, so the hook can rely only on the fields read so far, and
    // the window may already exist when the reading fails.
    if (!hasFlag(d.setupFlags, SetupFlag::NoBackgroundWindow) && hooks->createBackgroundWindow)
      hooks->createBackgroundWindow();
    // The key is the checksum that encodeSetupBlock took over the whole decoded block, so it is
    // compared with that of the full buffer, not of the part read up to here.
    if (checksum(io.stream().buffer()) != hooks->key) return Corrupt::SetupDataChecksum;
  }

  // 8-10.
  io.u16(d.statusPause);
  if (d.statusPause > kMaxStatusPause) return Corrupt::StatusPauseTooLong;
  io.u8(d.shortcutMode);
  transferDateTime(io, d.uninstallerTime);

  // 11-13: product names. The stream's name yields to one from the command line.
  io.text(d.publisher, "publisher");
  io.text(d.productName, "product name");
  if constexpr (Io::kReading) {
    // Has to stand before the defaults below, which are built from this live name and not from the
    // stored one. A name from the command line therefore reaches the description, folders and
    // uninstall key too.
    if (state->productName.empty()) state->productName = d.productName;
  }
  io.text(d.productDescription, "product description");
  if constexpr (Io::kReading) {
    if (d.productDescription.empty()) d.productDescription = state->productName;
    // The hook is called only for a 64-bit product and only when one is given; without a hook the
    // reading simply goes on. It comes before the first resolveFolder call.
    if (hasFlag(d.setupFlags, SetupFlag::Product64Bit) && hooks->disableWow64Redirection &&
        !hooks->disableWow64Redirection())
      return kWow64RedirectionFailed;
  }

  // 14-19: folders, version and registry path.
  io.u8(d.sharedFolderBase);
  io.text(d.sharedFolder, "shared folder");
  if constexpr (Io::kReading) {
    // Remembered before the default is filled in, because afterwards an empty field can no longer
    // be told from a stored one, and the hook is told which it was.
    const bool defaulted = d.sharedFolder.empty();
    if (defaulted) d.sharedFolder = isBlankText(d.publisher) ? state->productName : d.publisher;
    if (hooks->resolveFolder) hooks->resolveFolder(SetupFolder::Shared, defaulted);
  }
  io.text(d.startMenuFolder, "start-menu folder");
  if constexpr (Io::kReading) {
    const bool defaulted = d.startMenuFolder.empty();
    // With publisher "Pub" and product "App" the default is "Pub\App"; without a publisher it is
    // just "App".
    if (defaulted)
      d.startMenuFolder = d.publisher.empty() ? state->productName : d.publisher + "\\" + state->productName;
    if (hooks->resolveFolder) hooks->resolveFolder(SetupFolder::StartMenu, defaulted);
  }
  io.text(d.productVersion, "product version");
  io.text(d.defaultInstallationFolder, "default installation folder");
  if constexpr (Io::kReading) {
    const bool defaulted = d.defaultInstallationFolder.empty();
    String& folder = d.defaultInstallationFolder;
    if (defaulted) {
      folder = state->productName;
    } else {
      // The search resumes behind the inserted text, so a Windows folder that itself contained
      // "<os>" could not loop forever. "<os>\App" with "C:\Windows" becomes "C:\Windows\App", and
      // the next search starts at 10.
      for (size_t at = findIgnoreCase(folder, "<os>"); at != String::npos;
           at = findIgnoreCase(folder, "<os>", at + state->windowsFolder.size()))
        folder.replace(at, 4, state->windowsFolder);
    }
    if (hooks->resolveFolder) hooks->resolveFolder(SetupFolder::DefaultInstallation, defaulted);
  }
  io.text(d.productRegistryPath, "product registry path");

  // 20-22.
  io.text(d.registryScript, "registry script");
  io.i32(look.pictureSize);
  if (look.pictureSize < 0 || look.pictureSize > kMaxPictureSize) return Corrupt::PictureSize;
  io.i32(look.stretchMode);

  // 23-24: licence and read-me pages.
  auto transferPage = [](Io& io, auto& text) { io.blob(text, "licence or read-me text"); };
  // A code other than 0 ends the transfer at once; 0 makes the condition false and the next list
  // follows.
  if (int code = transferCounted(io, d.licenceTexts, kMaxLicenceTexts, Corrupt::LicenceCount, transferPage)) return code;
  if (int code = transferCounted(io, d.readmeTexts, kMaxReadmeTexts, Corrupt::ReadMeCount, transferPage)) return code;

  // 25-29: uninstall registration and the page header.
  io.text(d.uninstallDataSubfolder, "uninstall-data subfolder");
  io.text(d.uninstallerFileName, "uninstaller file name");
  io.text(d.uninstallKeyName, "uninstall key name");
  if constexpr (Io::kReading) {
    if (d.uninstallKeyName.empty()) d.uninstallKeyName = state->productName;
  }
  io.text(d.installLocationRegistryPath, "install-location registry path");
  io.text(d.pageHeaderText, "page header text");

  // 30-38a: the rest of the appearance.
  io.u8(look.pictureFrame);
  io.u32(look.titleColour);
  io.u8(look.titleShadow);
  io.u8(look.titlePosition);
  io.text(look.titleFont, "title font");
  io.u32(look.topColour);
  io.u32(look.bottomColour);
  if constexpr (Io::kReading) look.mono = look.topColour == look.bottomColour;
  if constexpr (Io::kReading) {
    const int32_t length = io.stream().readI32();
    // A length of 0 or less means no picture, and then the stream has no transparent index either.
    // This dependence is why the length is read by hand here and not through blob.
    if (length >= 1) {
      // Never more than the stream holds: a length past its end leaves the
      // stream at its end, where the end mark fails anyway.
      io.stream().readBytes(look.backgroundPicture, static_cast<size_t>(length));
      io.i32(look.transparentIndex);
    }
  } else {
    // Mirrors the reader: an empty picture is a bare length of 0 with no index after it. Writing
    // the index anyway would shift every later field.
    if (look.backgroundPicture.empty()) {
      io.i32(0);
    } else {
      io.blob(look.backgroundPicture, "background picture");
      io.i32(look.transparentIndex);
    }
  }
  io.u8(look.copyrightPosition);
  // The position has just been transferred, so both directions decide alike. With 0 the four
  // fields are absent from the stream, and a record being read keeps its initial values.
  if (look.copyrightPosition != 0) {
    io.u32(look.copyrightColour);
    io.f64(look.copyrightSize);
    io.text(look.copyrightText, "copyright text");
    io.text(look.copyrightFont, "copyright font");
  }

  // 39-42.
  if (hasFlag(d.setupFlags, SetupFlag::MasterAddOn)) {  // the master product's fields are present
    io.text(d.masterProductName, "master product name");
    io.text(d.masterDisplayName, "master display name");
  }
  io.text(d.desktopFolderName, "desktop folder name");
  io.blob(d.desktopFolderIcon, "desktop folder icon");
  io.text(d.preInstallationBatch, "pre-installation batch");
  io.text(d.postInstallationBatch, "post-installation batch");
  io.text(d.installationExitBatch, "installation-exit batch");
  io.text(d.firstUninstallBatch, "first uninstall batch");
  io.text(d.secondUninstallBatch, "second uninstall batch");
  io.text(d.upgradeBatch, "upgrade batch");
  io.text(d.reinstallationBatch, "reinstallation batch");

  // 43-46.
  io.raw(d.reserved.data(), d.reserved.size());
  io.u32(d.excludedSystems);
  io.u8(d.archiveSource);
  io.u8(d.administratorRequirement);

  // 47-51.
  io.text(d.documentToOpen, "document to open");
  io.text(d.programToLaunch, "program to launch");
  io.text(d.secondDocumentToOpen, "second document to open");
  io.text(d.webAddressAfterInstallation, "web address after a new installation");
  io.text(d.webAddressAfterUpgrade, "web address after an upgrade");
  io.text(d.webAddressAfterDowngrade, "web address after a downgrade");
  io.text(d.webAddressAfterReinstallation, "web address after a reinstallation");
  io.text(d.webAddressAfterUninstallation, "web address after an uninstallation");
  io.text(d.warnBelowVersion, "warn-below version");
  io.text(d.installationPassword, "installation password");
  io.text(d.uninstallBelowVersion, "uninstall-below version");
  io.text(d.firewallExceptions, "firewall exceptions");
  // Parsed only to check the text. The entries are dropped, and the record keeps the string as it
  // stands.
  if (std::vector<FirewallEntry> entries; !parseFirewallEntries(d.firewallExceptions, entries))
    return Corrupt::FirewallEntry;

  // 52-53.
  io.i32(d.extraSpace);
  io.i32(d.pageStyles.greeting);
  io.i32(d.pageStyles.language);
  io.i32(d.pageStyles.licence);
  io.i32(d.pageStyles.readme);
  io.i32(d.pageStyles.destination);
  io.i32(d.pageStyles.startMenu);
  io.i32(d.pageStyles.progress);
  io.i32(d.pageStyles.summary);
  if (hasFlag(d.setupFlags, SetupFlag::RegisterUninstaller)) io.blob(d.uninstallerIcon, "uninstaller icon");

  // 54: conditional deletions, up to their terminator; the count is checked
  // before each entry is added.
  if constexpr (Io::kReading) {
    for (;;) {
      FileDeletion entry;
      io.text(entry.path, "");
      // The terminator stands where a path would and has no kind, text or flags after it, so the
      // test must come before the rest of the entry is read.
      if (entry.path == kDeletionsTerminator) break;
      transferDeletionRest(io, entry);
      // Tested before adding: the 1,001st entry still goes in, and the 1,002nd returns the code.
      if (d.conditionalDeletions.size() >= static_cast<size_t>(kMaxFileDeletions)) return Corrupt::DeletionCount;
      d.conditionalDeletions.push_back(std::move(entry));
    }
  } else {
    if (d.conditionalDeletions.size() > static_cast<size_t>(kMaxFileDeletions)) return Corrupt::DeletionCount;
    for (const FileDeletion& entry : d.conditionalDeletions) {
      // Such a path would end the list early when read back, and the remaining entries would be
      // taken for the fields that follow.
      if (entry.path == kDeletionsTerminator)
        io.fail("a conditional deletion's path is the list's terminator \"~~THE END~~\"");
      io.text(entry.path, "path of a conditional deletion");
      transferDeletionRest(io, entry);
    }
    io.text(String(kDeletionsTerminator), "");
  }

  // 55-58.
  auto association = [](Io& io, auto& a) { transferAssociation(io, a); };
  if (int code = transferCounted(io, d.fileAssociations, kMaxFileAssociations, Corrupt::AssociationCount, association)) return code;
  auto shortcut = [](Io& io, auto& s) {
    transferShortcut(io, s);
    // Set here because the stream does not carry it; it marks entries whose target still has
    // variables to expand.
    if constexpr (Io::kReading) s.expandTarget = true;
  };
  if (int code = transferCounted(io, d.shortcuts, kMaxShortcuts, Corrupt::ShortcutCount, shortcut)) return code;
  io.text(d.rootShortcutTarget, "root shortcut target");
  io.text(d.rootShortcutCaption, "root shortcut caption");
  auto value = [](Io& io, auto& v) { transferUninstallValue(io, v); };
  if (int code = transferCounted(io, d.uninstallKeyValues, kMaxUninstallKeyValues, Corrupt::UninstallValueCount, value)) return code;

  // 59: programs to close, up to their terminator; the count is checked
  // after each entry.
  if constexpr (Io::kReading) {
    for (;;) {
      ProgramToClose entry;
      io.text(entry.windowClass, "");
      if (entry.windowClass == kProgramsTerminator) break;
      transferProgramRest(io, entry);
      d.programsToClose.push_back(std::move(entry));
      // Tested after adding, unlike the deletions: at 1,000 entries reading goes on, and the
      // 1,001st is in the list when the code is returned.
      if (d.programsToClose.size() > static_cast<size_t>(kMaxProgramsToClose)) return Corrupt::ProgramsToCloseCount;
    }
  } else {
    if (d.programsToClose.size() > static_cast<size_t>(kMaxProgramsToClose)) return Corrupt::ProgramsToCloseCount;
    for (const ProgramToClose& entry : d.programsToClose) {
      if (entry.windowClass == kProgramsTerminator)
        io.fail("a program to close has the list's terminator \"~~THE~END~~\" as its window class");
      io.text(entry.windowClass, "window class of a program to close");
      transferProgramRest(io, entry);
    }
    // Written for an empty list as well, since the reader has no count and stops only at this
    // text.
    io.text(String(kProgramsTerminator), "");
  }

  // 60-62: the language table.
  if constexpr (Io::kReading) {
    if (int code = readLanguageTable(io.stream(), d.languages)) return code;
  } else {
    String error;
    // The table's own message goes through fail, so an earlier field error still takes precedence.
    if (!writeLanguageTable(io.out(), d.languages, error)) io.fail(error);
  }

  // 63: the end mark.
  uint32_t endMark = kSetupDataEndMark;
  io.u32(endMark);
  // Can fail only when reading, because a writer has just written the constant it compares with. A
  // mismatch shows that some field before it was read at the wrong place.
  if (endMark != kSetupDataEndMark) return Corrupt::EndMark;
  return 0;
}

}  // namespace

int readSetupData(MemoryStream& stream, SetupState& state, const SetupReadHooks& hooks) {
  // The two terminated lists are filled by push_back, so a record used before must be emptied. The
  // values set from the command line lie outside `setup` and survive.
  state.setup = SetupData();
  StreamReader reader(stream);
  const int code = transferSetupData(reader, state.setup, &state, &hooks);
  // Waits for the complete stream, including the end mark. After a failure the header text stays
  // as stored and the state is only partly filled.
  if (code == 0) substituteNames(state, state.setup.pageHeaderText);
  return code;
}

bool writeSetupData(const SetupData& data, String& out, String& error) {
  MemoryStreamWriter bytes;
  StreamWriter writer(bytes);
  // The null state and hooks are never touched, because every use of them sits in a block compiled
  // only for reading.
  const int code = transferSetupData(writer, data, nullptr, nullptr);
  // A broken bound stops the transfer and is reported first; an error recorded in a field before
  // it is not mentioned.
  if (code != 0) {
    error = boundText(code);
    return false;
  }
  if (!writer.error().empty()) {
    error = writer.error();
    return false;
  }
  // Reached only on success, so a failed call leaves the caller's `out` as it was.
  out = bytes.take();
  return true;
}

bool decodeSetupBlock(String& block, uint32_t key) {
  // Undoes encodeSetupBlock in reverse order: it compresses and then masks, so the mask has to
  // come off before decompressing.
  mask(block, key);
  if (decompress(block)) return true;
  // Relies on masking being its own inverse, so a second pass with the same key puts the bytes
  // back. The key must not change between the two calls.
  mask(block, key);  // leave the block as it was given
  return false;
}

}  // namespace palisade
