// The manifest's single tables: [product], [setup], [appearance], [pages],
// [texts], [batches], [crash-report] and [build]. The lists live in manifest_lists.cpp and
// manifest_files.cpp, the languages in manifest_languages.cpp.
#include "builder/manifest.h"

#include <algorithm>

#include "builder/manifest_sections.h"
#include "builder/manifest_settings.h"
#include "builder/toml_reader.h"
#include "payload/archive.h"
#include "payload/setup_names.h"

namespace palisade::builder {

std::string ManifestError::text() const {
  if (line > 0 && column > 0) {
    return file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + message;
  }
  if (line > 0) return file + ":" + std::to_string(line) + ": " + message;
  return file + ": " + message;
}

namespace {

void readProduct(TableReader& table, SetupData& setup) {
  table.text("name", setup.productName);
  table.text("description", setup.productDescription);
  table.text("version", setup.productVersion);
  table.text("publisher", setup.publisher);
  table.text("registry-key", setup.productRegistryPath);
  table.text("install-location-key", setup.installLocationRegistryPath);
  const bool master = table.text("master-name", setup.masterProductName);
  if (table.text("master-display-name", setup.masterDisplayName) || master) {
    setup.setupFlags |= maskOf(SetupFlag::MasterAddOn);
  }
}

void readSetup(TableReader& table, SetupData& setup) {
  table.bits("flags", setup.setupFlags);
  uint64_t options = 0;
  if (table.bits("options", options)) setup.setupOptions = static_cast<uint32_t>(options);
  table.namedAs("automatic-mode", setup.automaticModeChoice);
  table.integerAs("status-pause", setup.statusPause);
  table.namedAs("shortcut-mode", setup.shortcutMode);
  table.dateTime("uninstaller-time", setup.uninstallerTime);
  table.namedAs("shared-folder-base", setup.sharedFolderBase);
  table.text("shared-folder", setup.sharedFolder);
  table.text("start-menu-folder", setup.startMenuFolder);
  table.text("install-folder", setup.defaultInstallationFolder);
  table.text("uninstall-data-folder", setup.uninstallDataSubfolder);
  setup.uninstallerFileName = "uninstall.exe";
  table.text("uninstaller-name", setup.uninstallerFileName);
  table.text("uninstall-key", setup.uninstallKeyName);
  table.text("page-header", setup.pageHeaderText);
  uint64_t systems = 0;
  if (table.bits("excluded-systems", systems)) setup.excludedSystems = static_cast<uint32_t>(systems);
  table.namedAs("archive-source", setup.archiveSource);
  table.namedAs("administrator", setup.administratorRequirement);
  table.text("password", setup.installationPassword);
  table.text("warn-below-version", setup.warnBelowVersion);
  table.text("uninstall-below-version", setup.uninstallBelowVersion);
  table.integerAs("extra-space", setup.extraSpace);
  table.textOrFile("registry-script", setup.registryScript);
  table.text("desktop-folder", setup.desktopFolderName);
  table.fileBytes("desktop-folder-icon", setup.desktopFolderIcon);
  table.fileBytes("uninstaller-icon", setup.uninstallerIcon);
  table.text("root-shortcut-target", setup.rootShortcutTarget);
  table.text("root-shortcut-caption", setup.rootShortcutCaption);
  if (uninstallDataNeedsOwnFolder(setup.setupFlags, setup.uninstallDataSubfolder)) {
    const char* key = table.has("uninstall-data-folder") ? "uninstall-data-folder" : "flags";
    if (const toml::node* at = table.node(key))
      table.invalid(key, *at,
                    "with 'grant-install-folder-rights' needs an 'uninstall-data-folder' of its own, as every user "
                    "could otherwise change the uninstaller");
  }
  if (!setup.uninstallerIcon.empty() && !hasFlag(setup.setupFlags, SetupFlag::RegisterUninstaller)) {
    if (const toml::node* at = table.node("uninstaller-icon")) {
      table.invalid("uninstaller-icon", *at, "is only stored with the flag 'register-uninstaller'");
    }
  }
}

// A bitmap file's pixels as the installer paints them: the file header
// (14 bytes starting with "BM") is dropped, the info header and what follows
// are kept.
void readPicture(TableReader& table, Appearance& appearance) {
  // Works on a local copy, so a file that is refused leaves the appearance without a picture
  // instead of with unusable bytes.
  String bytes;
  if (!table.fileBytes("picture", bytes)) return;
  const toml::node* at = table.node("picture");
  constexpr size_t kFileHeaderSize = 14;
  constexpr size_t kInfoHeaderSize = 40;
  // The size test comes first and guards the two byte reads. The smallest accepted file has 14 +
  // 40 = 54 bytes, just the two headers; only the size and the "BM" mark are checked here, not the
  // fields of the info header.
  if (bytes.size() < kFileHeaderSize + kInfoHeaderSize || bytes[0] != 'B' || bytes[1] != 'M') {
    table.invalid("picture", *at, "expected a Windows bitmap (.bmp) file");
    return;
  }
  // A file of 1000 bytes is stored as 986, starting with the info header.
  appearance.backgroundPicture = bytes.substr(kFileHeaderSize);
  // A default that applies only when a picture was given. The key picture-size is read after this
  // function returns and can replace it.
  appearance.pictureSize = 100;
}

void readAppearance(TableReader& table, SetupData& setup) {
  Appearance& a = setup.appearance;
  // Defaults of a new product: a blue gradient with the title at the top left.
  a.topColour = 0x783C1E;
  a.bottomColour = 0x000000;
  a.titlePosition = 1;
  table.text("taskbar-text", a.taskbarText);
  table.text("title", a.displayTitle);
  table.number("title-size", a.titleSize);
  table.colour("title-color", a.titleColour);
  table.integerAs("title-shadow", a.titleShadow);
  table.namedAs("title-position", a.titlePosition);
  table.text("title-font", a.titleFont);
  table.colour("top-color", a.topColour);
  table.colour("bottom-color", a.bottomColour);
  readPicture(table, a);
  table.integerAs("picture-transparent-index", a.transparentIndex);
  table.integerAs("picture-size", a.pictureSize);
  table.namedAs("stretch-mode", a.stretchMode);
  table.namedAs("picture-frame", a.pictureFrame);
  table.namedAs("progress-position", setup.progressPositionCode);
  table.namedAs("copyright-position", a.copyrightPosition);
  table.text("copyright-text", a.copyrightText);
  table.colour("copyright-color", a.copyrightColour);
  table.number("copyright-size", a.copyrightSize);
  table.text("copyright-font", a.copyrightFont);
}

void readPages(TableReader& table, PageStyles& styles) {
  int32_t* const fields[kPageCount] = {&styles.greeting,    &styles.language,  &styles.licence,
                                       &styles.readme,      &styles.destination, &styles.startMenu,
                                       &styles.progress,    &styles.summary};
  for (int i = 0; i < kPageCount; ++i) {
    *fields[i] = 2;  // banner
    table.namedAs(kPageNames[i], *fields[i]);
  }
}

void readTextFiles(TableReader& table, std::string_view key, std::vector<String>& out) {
  std::vector<std::filesystem::path> files;
  if (!table.hostPathList(key, files)) return;
  const toml::node* at = table.node(key);
  for (const std::filesystem::path& file : files) {
    String bytes;
    String text;
    if (!readWholeFile(file, bytes)) {
      table.invalid(key, *at, "cannot read file '" + utf8Path(file) + "'");
    } else if (!textFileToWindows1252(bytes, text)) {
      table.invalid(key, *at, "'" + utf8Path(file) + "': " + windows1252Problem(bytes, /*withLine=*/true));
    } else {
      out.push_back(std::move(text));
    }
  }
}

void readTexts(TableReader& table, SetupData& setup) {
  readTextFiles(table, "licence-files", setup.licenceTexts);
  readTextFiles(table, "readme-files", setup.readmeTexts);
  table.text("document", setup.documentToOpen);
  table.text("program", setup.programToLaunch);
  table.text("second-document", setup.secondDocumentToOpen);
  table.text("url-after-install", setup.webAddressAfterInstallation);
  table.text("url-after-upgrade", setup.webAddressAfterUpgrade);
  table.text("url-after-downgrade", setup.webAddressAfterDowngrade);
  table.text("url-after-reinstall", setup.webAddressAfterReinstallation);
  table.text("url-after-uninstall", setup.webAddressAfterUninstallation);
}

void readBatches(TableReader& table, SetupData& setup) {
  table.textOrFile("pre-install", setup.preInstallationBatch);
  table.textOrFile("post-install", setup.postInstallationBatch);
  table.textOrFile("exit", setup.installationExitBatch);
  table.textOrFile("uninstall-1", setup.firstUninstallBatch);
  table.textOrFile("uninstall-2", setup.secondUninstallBatch);
  table.textOrFile("upgrade", setup.upgradeBatch);
  table.textOrFile("reinstall", setup.reinstallationBatch);
}

void readBuild(TableReader& table, BuildSettings& build, FileTimeDefault& fileTime) {
  table.integerAs("level", build.compressionLevel);
  table.integer("block-size", build.blockSize);
  // The zstd method's window is its block: its blocks are larger unless the
  // manifest says otherwise.
  if (table.namedAs("method", build.method) && build.method == ArchiveMethod::Zstd && !table.node("block-size"))
    build.blockSize = kZstdBlockSize;
  readFileTime(table, "file-time", fileTime);
}

// The settings arrive holding the defaults of a fresh Manifest, so a manifest without this table
// keeps those.
void readCrashReport(TableReader& table, ReportSettings& report) {
  table.text("endpoint", report.endpoint);
  table.text("sender", report.sender);
  table.text("extra-header", report.extraHeader);
  table.text("maker", report.maker);
  table.text("edition", report.edition);
}

// Runs `read` over the sub-table `key` of the root (a missing table is read
// as an empty one, so that its defaults apply).
template <typename Read>
void section(TableReader& root, std::string_view key, Read read) {
  static const toml::table kEmpty;
  const KeySpec* spec = root.spec(key);
  const toml::node* value = root.node(key);
  if (!spec || !spec->table) return;
  const toml::table* table = value ? value->as_table() : &kEmpty;
  if (!table) {
    root.invalid(key, *value, "expected a table [" + std::string(key) + "]");
    return;
  }
  TableReader reader(root.diagnostics(), *table, "[" + std::string(key) + "]", *spec->table);
  read(reader);
  reader.finish();
}

}  // namespace

bool readManifestText(std::string_view text, const std::string& displayName,
                      const std::filesystem::path& baseFolder, Manifest& manifest,
                      std::vector<ManifestError>& errors, const std::vector<std::string>& settings) {
  Diagnostics diagnostics(displayName, baseFolder);
  toml::parse_result parsed;
  if (!parseToml(diagnostics, text, displayName, parsed)) {
    errors = std::move(diagnostics.errors());
    return false;
  }
  applySettings(diagnostics, parsed.table(), settings);
  // Swapped in rather than assigned from a temporary, which i686 GCC 12
  // reports as possibly uninitialized.
  {
    Manifest fresh;
    std::swap(manifest, fresh);
  }
  SetupData& setup = manifest.setup;
  TableReader root(diagnostics, parsed.table(), std::string(kManifestRootName), kManifestSpec);
  if (!root.has("product")) diagnostics.error("missing the table [product] with the product's name");
  FileTimeDefault fileTime;
  section(root, "build", [&](TableReader& t) { readBuild(t, manifest.build, fileTime); });
  section(root, "product", [&](TableReader& t) { readProduct(t, setup); });
  section(root, "setup", [&](TableReader& t) { readSetup(t, setup); });
  section(root, "appearance", [&](TableReader& t) { readAppearance(t, setup); });
  section(root, "pages", [&](TableReader& t) { readPages(t, setup.pageStyles); });
  section(root, "texts", [&](TableReader& t) { readTexts(t, setup); });
  section(root, "batches", [&](TableReader& t) { readBatches(t, setup); });
  section(root, "crash-report", [&](TableReader& t) { readCrashReport(t, manifest.crashReport); });
  readLanguages(root, setup.languages);
  readLists(root, setup);
  readFiles(root, fileTime, manifest.files);
  root.finish();

  errors = std::move(diagnostics.errors());
  std::stable_sort(errors.begin(), errors.end(), [](const ManifestError& a, const ManifestError& b) {
    return a.file != b.file ? a.file < b.file : a.line < b.line;
  });
  return errors.empty();
}

bool readManifest(const std::filesystem::path& path, Manifest& manifest,
                  std::vector<ManifestError>& errors, const std::vector<std::string>& settings) {
  String text;
  if (!readWholeFile(path, text)) {
    errors = {ManifestError{utf8Path(path), 0, "cannot read the manifest"}};
    return false;
  }
  std::filesystem::path base = path.parent_path();
  // A bare name such as product.toml has an empty parent, which stands for the current folder;
  // conf/product.toml gives conf.
  if (base.empty()) base = ".";
  return readManifestText(text, utf8Path(path), base, manifest, errors, settings);
}

}  // namespace palisade::builder
