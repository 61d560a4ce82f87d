/*
 * Describes the manifest's grammar as constant data: which tables exist, which keys each may hold,
 * and the type, description, names and limits of each key. Rows are grouped into one array per
 * table, each array is wrapped in a TableSpec, and the rows of the top level point to those, so
 * that kManifestSpec is the root from which the other tables are reached. The order in the file is
 * bottom-up because each level takes the address of the one before it. findKey looks a name up in
 * one table. The values themselves are not read here, and rules that join several keys appear in
 * the descriptions only.
 */
#include "builder/manifest_keys.h"

#include "payload/archive.h"
#include "payload/language_table.h"
#include "payload/setup_data.h"

namespace palisade::builder {

namespace {

using K = KeyType;

// Upper limit of values that must fit one unsigned byte.
constexpr int64_t kByte = 255;

// The columns are name, type, description, required, names, lowest value, highest value and nested
// table. Columns left off at the end take their defaults, so a row with limits must also spell out
// `false` and a names pointer or nullptr. Defaults of the manifest's values have no column; they
// stand in the description and must be kept in step with the code that sets them.
const KeySpec kProductKeys[] = {
    {"name", K::Text, "the product name", true},
    {"description", K::Text, "product description (empty: the name)"},
    {"version", K::Text, "product version, e.g. `\"1.2.0\"`"},
    {"publisher", K::Text, "publisher"},
    {"registry-key", K::Text, "product registry key name (created as `Software\\<name>`)"},
    {"install-location-key", K::Text, "registry path of the install-location value"},
    {"master-name", K::Text, "the master product of an add-on; giving it sets the flag `master-add-on`"},
    {"master-display-name", K::Text, "the master product's display name; giving it sets the flag `master-add-on`"},
};

// For a Bits key the last number is a width in bits, not a largest value: `flags` has room for 64
// bits, `options` for 32. For Integer and Named keys it is the largest value, so `extra-space`
// ends at 2147483647 bytes, just under 2 GiB. The required column knows no conditions, which is
// why the need for `uninstall-data-folder` together with `grant-install-folder-rights` is told in
// words only.
const KeySpec kSetupKeys[] = {
    {"flags", K::Bits, "list of setup-flag names (table below)", false, &kSetupFlagNames, 0, 64},
    {"options", K::Bits, "list of setup-option names (below)", false, &kSetupOptionNames, 0, 32},
    {"automatic-mode", K::Named, "`\"command-line\"` (default), `\"on\"`, `\"off\"`", false, &kAutomaticModeNames, 0,
     kByte},
    {"status-pause", K::Integer, "milliseconds a status text stays visible, 0 to 9999 (default 0)", false, nullptr, 0,
     kMaxStatusPause},
    {"shortcut-mode", K::Named, "`\"current-user\"` (default) or `\"all-users\"`", false, &kShortcutModeNames, 0, kByte},
    {"uninstaller-time", K::DateTime, "date-time given to the uninstaller file (default: unset)"},
    {"shared-folder-base", K::Named, "`\"common-files\"` (default) or `\"common-app-data\"`", false,
     &kSharedFolderBaseNames, 0, kByte},
    {"shared-folder", K::Text, "shared folder (empty: publisher, else product name)"},
    {"start-menu-folder", K::Text, "start-menu folder (empty: publisher\\product)"},
    {"install-folder", K::Text, "default installation folder (empty: the product name)"},
    {"uninstall-data-folder", K::Text,
     "subfolder of the installation folder for `Uninstall.DAT`, the log and the uninstaller; required with "
     "`grant-install-folder-rights`"},
    {"uninstaller-name", K::Text, "file name of the uninstaller (default `\"uninstall.exe\"`)"},
    {"uninstall-key", K::Text, "name of the Uninstall key (empty: the product name)"},
    {"page-header", K::Text, "first banner line of the banner-style pages"},
    {"excluded-systems", K::Bits, "list of systems the installer refuses (below)", false, &kSystemNames, 0, 32},
    {"archive-source", K::Named, "`\"image\"` (default) or `\"file\"`", false, &kArchiveSourceNames, 0, kByte},
    {"administrator", K::Named, "`\"none\"` (default), `\"required\"`, `\"recommended\"`", false, &kAdministratorNames,
     0, kByte},
    {"password", K::Text, "installation password (empty: no password page)"},
    {"warn-below-version", K::Text, "version below which a previous installation is warned about"},
    {"uninstall-below-version", K::Text, "version below which a previous installation must be uninstalled"},
    {"extra-space", K::Integer, "additional bytes required on the destination drive", false, nullptr, 0, INT32_MAX},
    {"registry-script", K::TextOrFile,
     "raw registry script text (records of comma-separated items); `[[registry]]` entries are appended to it"},
    {"desktop-folder", K::Text, "name of the desktop folder"},
    {"desktop-folder-icon", K::Path, "an `.ico` file for the desktop folder"},
    {"uninstaller-icon", K::Path, "an `.ico` file for the uninstaller (stored when `register-uninstaller` is set)"},
    {"root-shortcut-target", K::Text, "target of the root shortcut"},
    {"root-shortcut-caption", K::Text, "caption of the root shortcut"},
};

const KeySpec kAppearanceKeys[] = {
    {"taskbar-text", K::Text, "caption of the background window"},
    {"title", K::Text, "display title (empty: language string 0)"},
    {"title-size", K::Number, "factor of 26 points (1.0)"},
    {"title-color", K::Colour, "colour of the title (`\"#F7FEFF\"`)"},
    {"title-shadow", K::Integer, "shadow offset in pixels, 0 to 255 (1)", false, nullptr, 0, kByte},
    {"title-position", K::Named,
     "`none`, `top-left` (default), `top-center`, `top-right`, `bottom-left`, `bottom-center`, `bottom-right`", false,
     &kTextPositionNames, 0, kByte},
    {"title-font", K::Text, "comma-separated face names (`\"Cambria Bold Italic, Times New Roman Bold Italic\"`)"},
    {"top-color", K::Colour, "top colour of the gradient (`\"#1E3C78\"`); equal colours give a plain fill"},
    {"bottom-color", K::Colour, "bottom colour of the gradient (`\"#000000\"`)"},
    {"picture", K::Path, "a `.bmp` file for the background picture"},
    {"picture-transparent-index", K::Integer, "palette index drawn transparent (-1: none)", false, nullptr, -1, kByte},
    {"picture-size", K::Integer, "percent, 0 to 100 (100)", false, nullptr, 0, kMaxPictureSize},
    {"stretch-mode", K::Named, "`stretch`, `fit`, `whole-multiple` (default), `tile`", false, &kStretchModeNames,
     INT32_MIN, INT32_MAX},
    {"picture-frame", K::Named, "`none`, `sunken` (default), `border`", false, &kPictureFrameNames, 0, kByte},
    {"progress-position", K::Named,
     "where the progress page goes: `unchanged` (default), `center`, `top-left`, `top-center`, `top-right`, "
     "`center-left`, `center-right`, `bottom-left`, `bottom-center`, `bottom-right`, or a number",
     false, &kProgressPositionNames, INT32_MIN, INT32_MAX},
    {"copyright-position", K::Named, "as `title-position` (`none`: no copyright line)", false, &kTextPositionNames, 0,
     kByte},
    {"copyright-text", K::Text, "text of the copyright line"},
    {"copyright-color", K::Colour, "colour of the copyright line (`\"#ECFCFE\"`)"},
    {"copyright-size", K::Number, "size of the copyright line, a factor as `title-size` (1.0)"},
    {"copyright-font", K::Text, "face names of the copyright line, as `title-font`"},
};

// The page name is joined to the neighbouring literals by the preprocessor's string concatenation,
// so the argument must be a string literal: "readme" gives the key `readme` and "style of the
// readme page: ...".
#define PALISADE_PAGE_STYLE(page)                                                                      \
  {                                                                                                    \
    page, K::Named, "style of the " page " page: `plain`, `picture` or `banner` (default)", false,     \
        &kPageStyleNames, INT32_MIN, INT32_MAX                                                         \
  }
// The rows differ in the page name alone; style names and the signed 32-bit range are the same for
// all of them.
const KeySpec kPagesKeys[] = {
    PALISADE_PAGE_STYLE("greeting"),    PALISADE_PAGE_STYLE("language"),   PALISADE_PAGE_STYLE("licence"),
    PALISADE_PAGE_STYLE("readme"),      PALISADE_PAGE_STYLE("destination"), PALISADE_PAGE_STYLE("start-menu"),
    PALISADE_PAGE_STYLE("progress"),    PALISADE_PAGE_STYLE("summary"),
};
#undef PALISADE_PAGE_STYLE

// For a PathList the highest value limits the number of files, not a number in the manifest. The
// "at most 20" in the descriptions is plain text and must be changed along with kMaxLicenceTexts
// and kMaxReadmeTexts.
const KeySpec kTextsKeys[] = {
    {"licence-files", K::PathList, "list of files, one licence page each (at most 20)", false, nullptr, 0,
     kMaxLicenceTexts},
    {"readme-files", K::PathList, "list of files, one read-me page each (at most 20)", false, nullptr, 0,
     kMaxReadmeTexts},
    {"document", K::Text, "the document the summary page offers to open"},
    {"program", K::Text, "the program the summary page offers to launch"},
    {"second-document", K::Text, "the second document the summary page offers to open"},
    {"url-after-install", K::Text,
     "web address requested in the background after an installation (the answer is ignored); `%version%` becomes "
     "the product version, URL-encoded; an `https:` address goes through the system's TLS"},
    {"url-after-upgrade", K::Text, "web address requested after an upgrade, as `url-after-install`"},
    {"url-after-downgrade", K::Text, "web address requested after a downgrade, as `url-after-install`"},
    {"url-after-reinstall", K::Text, "web address requested after a reinstallation, as `url-after-install`"},
    {"url-after-uninstall", K::Text, "web address requested after an uninstallation, as `url-after-install`"},
};

// TextOrFile lets a batch be written in the manifest itself or be named as { file = "path" }, the
// form kFileReferenceSpec describes.
const KeySpec kBatchesKeys[] = {
    {"pre-install", K::TextOrFile, "batch run before the installation"},
    {"post-install", K::TextOrFile, "batch run after the installation"},
    {"exit", K::TextOrFile, "batch run when the installer ends"},
    {"uninstall-1", K::TextOrFile, "first batch of the uninstallation"},
    {"uninstall-2", K::TextOrFile, "second batch of the uninstallation"},
    {"upgrade", K::TextOrFile, "batch run on an upgrade"},
    {"reinstall", K::TextOrFile, "batch run on a reinstallation"},
};

// The byte limits are part of the descriptions only; these rows set no highest value. The settings
// go into the installer's copy of the runtime, not into the setup data.
const KeySpec kCrashReportKeys[] = {
    {"endpoint", K::Text,
     "the maker's form-mail script that \"Inform Us\" posts the report to (empty: nothing is sent); at most 383 "
     "bytes"},
    {"sender", K::Text, "the form's `from` field (empty: \"Inform Us\" is disabled); at most 191 bytes"},
    {"extra-header", K::Text,
     "the first line of the form's `headers` field (`X-Brackwell-Internal: 2`); at most 191 bytes"},
    {"maker", K::Text, "the name the crash dialog asks the user to report to (`Brackwell`); at most 127 bytes"},
    {"edition", K::Text, "the edition on the report's product line (`Standard`); at most 95 bytes"},
};

// The block size runs from 1 << 10 = 1024 bytes up to kMaxBlockSize. The defaults named here, 4
// MiB and level 9, repeat the initial values in BuildSettings and have to change with them.
// `method` allows 0 and 1, one number for each of the two methods.
const KeySpec kBuildKeys[] = {
    {"block-size", K::Integer, "bytes of file records per archive block, 1 KiB to 64 MiB (4 MiB)", false, nullptr,
     1 << 10, kMaxBlockSize},
    {"level", K::Integer, "compression level 1 to 9 (9)", false, nullptr, 1, 9},
    {"method", K::Named,
     "how compressed archive blocks are coded: `lz` (default; decodes fastest) or `zstd` (entropy-coded, smaller; "
     "its blocks are 16 MiB unless `block-size` is set, and level 9 searches a whole block)",
     false, &kArchiveMethodNames, 0, 1},
    {"file-time", K::FileTime,
     "default time of every file: `\"source\"` (the input file's modification time, default), `\"unset\"`, or a "
     "date-time"},
};

// manifest_files.cpp asks for these keys by their text, so a key renamed here must be renamed
// there too. `overwrite` ends at 7 because the mode is packed into three bits of the file flags.
// The 32 of `flags` is again a width: `in-uninstall-data-folder` is bit 6, value 64, which a
// largest value of 32 would refuse. Which keys go together, such as `shortcut-icon` with a
// shortcut flag or `exclude` with a folder, is checked while the entry is read.
const KeySpec kFilesKeys[] = {
    {"source", K::Path,
     "a file, or a folder whose files are all added (sorted by path; names keep the folder's structure)", true},
    {"name", K::Text,
     "name in the installation, with subfolders (default: the file name; for a folder, the folder's name as "
     "prefix); `/` is written as `\\`"},
    {"kind", K::Named,
     "`file` (default), `shared`, `placed` (2), `font`, `startup`, `system`, `com-server`, `type-library`, "
     "`versioned`, `driver`, `package`, `applet`, or 0 to 12",
     false, &kFileKindNames, 0, 12},
    {"overwrite", K::Named, "`always` (default), `never`, `existing-only`, `if-missing`, `if-newer`, or 0 to 7", false,
     &kOverwriteModeNames, 0, 7},
    {"flags", K::Bits,
     "list of: `desktop-shortcut`, `start-menu-shortcut`, `permanent`, `in-uninstall-data-folder`, "
     "`uninstall-package`",
     false, &kFileFlagNames, 0, 32},
    {"attributes", K::Bits,
     "list of: `read-only`, `hidden`, `system`, `archive`, `temporary`, `offline`, given to the written file "
     "(default: leave the attributes; `[]` clears them)",
     false, &kAttributeNames, 0, 32},
    {"time", K::FileTime, "a date-time, `\"source\"` or `\"unset\"` (default: `[build] file-time`)"},
    {"text", K::Text, "version text (kinds 6-9), font title (4), applet name (12), shortcut caption (0, 5)"},
    {"destination", K::Text, "destination (empty: the kind's folder; a name without `\\` renames the file)"},
    {"shortcut-icon", K::Text,
     "icon of the shortcut made for the file, stored only with `desktop-shortcut` or `start-menu-shortcut`"},
    {"shortcut-arguments", K::Text, "arguments of the shortcut made for the file (kinds `file` and `startup`)"},
    {"shortcut-working-folder", K::Text,
     "working folder of the shortcut made for the file (kinds `file` and `startup`)"},
    {"package-option", K::Integer, "kind 11 only", false, nullptr, INT32_MIN, INT32_MAX},
    {"exclude", K::Patterns,
     "folder sources only: a list of patterns of files and folders to leave out, e.g. `[\"*.pdb\", \".git/\"]` "
     "(rules below)"},
};

// `name` is not marked required because `translation` can supply it; its lowest value of 1 is a
// length and rules out an empty text. For `strings` the limit is the highest code: codes count
// from 0, so a table of 100 strings would end at code 99. Single texts in `strings` win over both
// the translation and `strings-file`.
const KeySpec kLanguagesKeys[] = {
    {"name", K::Text,
     "display name (`\"English\"` is the default choice), not empty; required unless `translation` gives it",
     false, nullptr, 1},
    {"translation", K::Text,
     "a translation that comes with the builder, by its tag (`\"de\"`, `\"fr\"`, `\"pt-BR\"`, ...: list below): "
     "its texts and its name in its own script; `strings` still override single texts"},
    {"strings", K::StringTable, "table of code = text, e.g. `{ 1 = \"Welcome to <product>.\" }`", false, nullptr, 0,
     kMaxLanguageStrings - 1},
    {"strings-file", K::Path, "a TOML file of `code = text` lines, read before `strings`"},
};

// Only the target is required. The places are separate Boolean keys, so one entry can ask for
// several shortcuts at once.
const KeySpec kShortcutsKeys[] = {
    {"target", K::Text, "what the shortcut starts", true},
    {"caption", K::Text, "the shortcut's caption"},
    {"icon", K::Text, "the shortcut's icon"},
    {"arguments", K::Text, "the command-line arguments"},
    {"working-folder", K::Text, "the working folder"},
    {"desktop", K::Boolean, "a shortcut on the desktop"},
    {"start-menu", K::Boolean, "a shortcut in the start menu"},
    {"startup", K::Boolean, "a shortcut in the startup folder"},
    {"folder", K::Text, "the folder of the shortcut"},
    {"show", K::Named, "`normal`, `minimized`, `maximized`", false, &kShowModeNames, 0, kByte},
    {"permanent", K::Boolean, "the uninstaller leaves the shortcut"},
};

// An entry carries one verb with its text and command beside the keys of the file type.
const KeySpec kAssociationsKeys[] = {
    {"extension", K::Text, "the file extension", true},
    {"type", K::Text, "the file type's registry key"},
    {"description", K::Text, "the file type's description"},
    {"verb", K::Text, "the verb"},
    {"verb-text", K::Text, "the verb's text in the context menu"},
    {"command", K::Text, "the verb's command"},
    {"language", K::Text, "the language of the verb's text"},
    {"icon", K::Text, "the file type's icon"},
    {"default", K::Boolean, "the verb is the default action"},
};

// `data` is a text for each kind, so a `number` value is also given in quotes.
const KeySpec kUninstallValuesKeys[] = {
    {"name", K::Text, "the value's name in the Uninstall key", true},
    {"kind", K::Named, "`string` (default), `expandable`, `number`", false, &kUninstallValueKindNames, 0, kByte},
    {"data", K::Text, "the value's data"},
};

// `type` is not required because an entry with `key` alone just makes the key. Its upper limit is
// UINT32_MAX, beyond a signed 32-bit number, as Windows stores registry types in an unsigned
// 32-bit field.
const KeySpec kRegistryKeys[] = {
    {"key", K::Text, "the registry key; without the keys below the entry makes the key alone", true},
    {"type", K::Named, "`string`, `expandable`, `binary`, `dword`, `qword` or a number (needed for a value)", false,
     &kRegistryTypeNames, 0, UINT32_MAX},
    {"value", K::Text, "the value's name (empty: the default value)"},
    {"data", K::Text, "the value's data"},
    {"install", K::Boolean, "the installer writes the value (default true)"},
    {"uninstall", K::Boolean, "the uninstaller removes the value (default true)"},
};

// No key is marked required, so this table by itself accepts an entry without a class or title.
const KeySpec kCloseProgramsKeys[] = {
    {"class", K::Text, "the window class"},
    {"title", K::Text, "the window title (a leading `*` matches a part of the title)"},
    {"name", K::Text, "the program's name, shown to the user"},
    {"mode", K::Named, "`close`, `quit`, `ask`", false, &kCloseModeNames, 0, kByte},
    {"phases", K::Bits, "list of `install`, `uninstall` (default both)", false, &kClosePhaseNames, 0, 8},
};

// `condition` has the range of a signed byte, -128 to 127, unlike the 0 to 255 of most named keys.
// `value` has its own type because it accepts three kinds of TOML value and turns them into text:
// the integer 1048576 becomes "1048576".
const KeySpec kDeletionsKeys[] = {
    {"path", K::Text, "the path of what is deleted (wildcards allowed)", true},
    {"condition", K::Named,
     "`always`, `date-equal`, `date-on-or-after`, `date-on-or-before`, `size-equal`, `size-at-least`, "
     "`size-at-most`",
     false, &kDeletionConditionNames, -128, 127},
    {"value", K::DeletionValue,
     "the date or size: a TOML date-time is written `YYYY-MM-DD hh:mm:ss`, an integer in decimal, a text as it "
     "stands"},
    {"flags", K::Bits, "list of `at-restart`, `install`, `uninstall`", false, &kDeletionFlagNames, 0, 8},
};

// The ban on `;` and line breaks, and the rule that `protocols` goes with ports only, have no
// column and are stated in the descriptions.
const KeySpec kFirewallKeys[] = {
    {"target", K::Text, "a port number or a program path; no `;` or line break", true},
    {"name", K::Text, "the exception's name; no `;` or line break"},
    {"protocols", K::Bits, "list of `tcp`, `udp`; ports only (default `tcp`)", false, &kFirewallProtocolNames, 0, 8},
    {"keep", K::Boolean, "the uninstaller leaves the exception"},
};

// The first member is the table's heading as written in TOML, the second its rows. The array
// brings its own length, so a new row needs no count to be updated.
const TableSpec kProduct{"[product]", kProductKeys};
const TableSpec kSetup{"[setup]", kSetupKeys};
const TableSpec kAppearance{"[appearance]", kAppearanceKeys};
const TableSpec kPages{"[pages]", kPagesKeys};
const TableSpec kTexts{"[texts]", kTextsKeys};
const TableSpec kBatches{"[batches]", kBatchesKeys};
const TableSpec kCrashReport{"[crash-report]", kCrashReportKeys};
const TableSpec kBuild{"[build]", kBuildKeys};
// Double brackets mark tables that may be repeated; their rows in kManifestKeys must be of type
// TableList, the single ones of type Table.
const TableSpec kFiles{"[[files]]", kFilesKeys};
const TableSpec kLanguages{"[[languages]]", kLanguagesKeys};
const TableSpec kShortcuts{"[[shortcuts]]", kShortcutsKeys};
const TableSpec kAssociations{"[[associations]]", kAssociationsKeys};
const TableSpec kUninstallValues{"[[uninstall-values]]", kUninstallValuesKeys};
const TableSpec kRegistry{"[[registry]]", kRegistryKeys};
const TableSpec kClosePrograms{"[[close-programs]]", kCloseProgramsKeys};
const TableSpec kDeletions{"[[deletions]]", kDeletionsKeys};
const TableSpec kFirewall{"[[firewall]]", kFirewallKeys};

// The top level, where each row points to the spec of its table. For a TableList the highest value
// limits the number of entries, and 0 means no limit: otherwise `files`, `registry` and `firewall`
// could hold no entry at all. Only `product` is required, so a manifest without files fits this
// grammar. A new table needs its rows, its TableSpec and a row here, or findKey will not know its
// name.
const KeySpec kManifestKeys[] = {
    {"product", K::Table, "the product", true, nullptr, 0, 0, &kProduct},
    {"setup", K::Table, "the setup data's settings", false, nullptr, 0, 0, &kSetup},
    {"appearance", K::Table, "the background window", false, nullptr, 0, 0, &kAppearance},
    {"pages", K::Table, "the style of each page", false, nullptr, 0, 0, &kPages},
    {"texts", K::Table, "licences, read-me texts, the summary page's choices, addresses", false, nullptr, 0, 0,
     &kTexts},
    {"batches", K::Table, "texts of batch files", false, nullptr, 0, 0, &kBatches},
    {"crash-report", K::Table, "where the crash report is sent", false, nullptr, 0, 0, &kCrashReport},
    {"build", K::Table, "settings of the build itself", false, nullptr, 0, 0, &kBuild},
    {"files", K::TableList, "one entry per file or per folder of files", false, nullptr, 0, 0, &kFiles},
    {"languages", K::TableList, "the product's languages, in order", false, nullptr, 0, kMaxLanguages, &kLanguages},
    {"shortcuts", K::TableList, "shortcuts", false, nullptr, 0, kMaxShortcuts, &kShortcuts},
    {"associations", K::TableList, "file associations", false, nullptr, 0, kMaxFileAssociations, &kAssociations},
    {"uninstall-values", K::TableList, "values of the Uninstall key", false, nullptr, 0, kMaxUninstallKeyValues,
     &kUninstallValues},
    {"registry", K::TableList, "registry keys and values, appended to the registry script", false, nullptr, 0, 0,
     &kRegistry},
    {"close-programs", K::TableList, "programs to close before installing or uninstalling", false, nullptr, 0,
     kMaxProgramsToClose, &kClosePrograms},
    {"deletions", K::TableList, "conditional deletions", false, nullptr, 0, kMaxFileDeletions, &kDeletions},
    {"firewall", K::TableList, "firewall exceptions", false, nullptr, 0, 0, &kFirewall},
};

// Kept as a table like the others, so that the inner { file = ... } can be looked up with findKey
// too.
const KeySpec kFileReferenceKeys[] = {
    {"file", K::Path, "the file that holds the text", true},
};

}  // namespace

const TableSpec kManifestSpec{"manifest", kManifestKeys};
// No row of kManifestKeys leads here, since the TextOrFile rows leave their nested table empty;
// code that handles such a value has to name this spec itself.
const TableSpec kFileReferenceSpec{"{ file = \"path\" }", kFileReferenceKeys};

// Compares exactly, including case, and returns the first match or nullptr for an unknown name.
// The pointer refers to the table's own row, so the caller does not free it. Nested tables are not
// searched: `level` is not found in kManifestSpec, only in the table that its `build` row points
// to.
const KeySpec* findKey(const TableSpec& table, std::string_view name) {
  for (const KeySpec& key : table.keys) {
    if (key.name == name) return &key;
  }
  return nullptr;
}

}  // namespace palisade::builder
