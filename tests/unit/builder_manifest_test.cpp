/*
 * Checks how a TOML manifest, with settings from the command line laid over it, becomes the setup
 * data and file list that the builder packs, and what is reported when it cannot. One fixture
 * reads a manifest that uses most kinds of entry, and its tests look at different parts of the
 * result. Tables of small documents, exclusion patterns and settings cover the single rules and
 * their messages. Tests write their input files first, then read into an empty Manifest and error
 * list, since a source that is missing is itself an error. Input is UTF-8, while the names and
 * texts in the result are Windows-1252, so expected strings often differ in their bytes.
 */
#include <gtest/gtest.h>

#include "builder/exclusions.h"
#include "builder/manifest.h"
#include "builder/toml_reader.h"
#include "builder_manifests.h"
#include "builder_test_fixture.h"
#include "payload/english_strings.h"

namespace palisade::builder {
namespace {

using palisade::testing::allErrors;
using palisade::testing::kFullManifest;
using palisade::testing::ManifestFolder;

// The 1 has to be 64 bits wide: bit(32), bit(48) and bit(63) are used below, and shifting a plain
// int that far is undefined. `n` must be from 0 to 63.
constexpr uint64_t bit(int n) { return uint64_t{1} << n; }

// SetUp runs before each test, so each one reads the full manifest anew and gets its own copy of
// the result.
class FullManifest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The inputs come before the read, because the reader looks for the sources and text files
    // that the manifest names.
    palisade::testing::writeFullManifestInputs(folder);
    // Fatal, so that no test body indexes into lists that a failed read left empty; the errors are
    // printed instead.
    ASSERT_TRUE(folder.read(kFullManifest, manifest, errors)) << allErrors(errors);
  }

  ManifestFolder folder;
  Manifest manifest;
  std::vector<ManifestError> errors;
};

TEST_F(FullManifest, ProductAndOptionWords) {
  const SetupData& s = manifest.setup;
  // The e with an acute accent is the single byte 0xE9 here, where UTF-8 needs the two bytes C3
  // A9.
  EXPECT_EQ(s.productName, "Caf\xE9 Tool");  // Windows-1252
  EXPECT_EQ(s.productVersion, "2.5.1");
  EXPECT_EQ(s.productRegistryPath, "Acme\\Tool");
  EXPECT_EQ(s.masterProductName, "Acme Suite");
  // The master product sets the add-on flag by itself.
  EXPECT_EQ(s.setupFlags, bit(2) | bit(5) | bit(32) | bit(48) | bit(63) | bit(16));
  EXPECT_EQ(s.setupOptions, bit(1) | bit(5));
  EXPECT_EQ(s.automaticModeChoice, 2);
  EXPECT_EQ(s.statusPause, 250);
  EXPECT_EQ(s.shortcutMode, 1);
  EXPECT_EQ(s.uninstallerTime, (DateTime{2023, 2, 3, 4, 5, 6}));
  // Several named choices are joined into one word, one bit for each: bits 2 and 4 give 4 + 16 =
  // 20.
  EXPECT_EQ(s.excludedSystems, bit(2) | bit(4));
  EXPECT_EQ(s.administratorRequirement, 1);
  EXPECT_EQ(s.extraSpace, 4096);
  EXPECT_EQ(s.uninstallerFileName, "uninstall.exe");  // the default
  EXPECT_EQ(manifest.build.compressionLevel, 3);
  EXPECT_EQ(manifest.build.blockSize, 2048);
}

TEST_F(FullManifest, AppearancePagesTextsAndBatches) {
  const SetupData& s = manifest.setup;
  EXPECT_EQ(s.appearance.titleColour, 0x302010u);  // COLORREF is 0x00BBGGRR
  // Red is the lowest byte of a COLORREF, so 255 is pure red. The same order turns #102030 into
  // 0x302010.
  EXPECT_EQ(s.appearance.topColour, 255u);
  EXPECT_EQ(s.appearance.titlePosition, 5);
  EXPECT_EQ(s.appearance.stretchMode, 3);
  EXPECT_EQ(s.progressPositionCode, 16 | 2);
  EXPECT_EQ(s.appearance.copyrightPosition, 3);
  EXPECT_EQ(s.appearance.copyrightText, "(c) Acme");
  EXPECT_EQ(s.pageStyles.greeting, 1);
  EXPECT_EQ(s.pageStyles.summary, 0);
  EXPECT_EQ(s.pageStyles.licence, 2);  // banner unless told otherwise
  // The count is checked fatally before element 0 is read; an empty list would otherwise be read
  // out of range.
  ASSERT_EQ(s.licenceTexts.size(), 1u);
  EXPECT_EQ(s.licenceTexts[0], "Licence \x80 5\n");  // BOM dropped, euro sign 0x80
  EXPECT_EQ(s.documentToOpen, "%InstallDir%\\readme.txt");
  EXPECT_EQ(s.preInstallationBatch, "echo pre");
  EXPECT_EQ(s.postInstallationBatch, "echo post\r\n");
}

TEST_F(FullManifest, FilesKeepManifestOrderAndFolderFilesAreSorted) {
  std::vector<String> names;
  for (const ManifestFile& f : manifest.files) names.push_back(f.record.name);
  // The folder's three files stand where its entry stands, between tool.exe and setup.msi, sorted
  // among themselves. The separators have become backslashes, also for the file in the subfolder.
  EXPECT_EQ(names, (std::vector<String>{"tool.exe", "help\\docs\\a.txt", "help\\docs\\b.txt",
                                        "help\\docs\\sub\\c.txt", "setup.msi"}));
  const FileRecord& tool = manifest.files[0].record;
  EXPECT_EQ(tool.kind, 7);
  // Several settings share this word: 1, then 4 moved up by two bits, then bit 5, so 1 + 16 + 32 =
  // 49.
  EXPECT_EQ(tool.fileFlags, 1 | (4 << 2) | (1 << 5));
  EXPECT_EQ(tool.attributes, 0x3);
  EXPECT_EQ(tool.shortcutIcon, "tool.ico");
  EXPECT_EQ(tool.modificationTime, (DateTime{2022, 1, 1, 0, 0, 0}));
  const FileRecord& doc = manifest.files[1].record;
  EXPECT_EQ(doc.attributes, -1);  // leave the attributes
  EXPECT_EQ(doc.modificationTime, DateTime{}) << "unset";
  // The source stays a path on the building machine, while record.name is the name for the target.
  // Index 1 is the first file that came from the folder.
  EXPECT_EQ(manifest.files[1].source, folder.path("docs/a.txt"));
  EXPECT_EQ(manifest.files[4].record.packageOption, 7);
}

TEST_F(FullManifest, LanguagesStartFromTheBuiltInEnglish) {
  // Texts are found by code first and language second: strings[1][0] is text 1 in English,
  // strings[1][1] the same text in German.
  const LanguageTable& t = manifest.setup.languages;
  EXPECT_EQ(t.languages, (std::vector<String>{"English", "Deutsch"}));
  // Codes count from 0, so a highest code of 200 makes 201 rows. The check is fatal because row
  // 200 is read below.
  ASSERT_EQ(t.strings.size(), 201u);  // up to the highest code given
  EXPECT_EQ(t.strings[1][0], "Hello <product>");
  EXPECT_EQ(t.strings[1][1], englishString(1));  // not given in German: English
  EXPECT_EQ(t.strings[0][1], "Einrichtung");
  // A code that the manifest leaves out for English keeps the built-in text, just as a missing
  // German one falls back to it.
  EXPECT_EQ(t.strings[0][0], englishString(0));
  EXPECT_EQ(t.strings[200][0], "extra");
  EXPECT_EQ(t.strings[200][1], "");  // beyond the built-in codes nothing is filled in
}

TEST_F(FullManifest, ListsBecomeTheStreamRecordsAndTexts) {
  const SetupData& s = manifest.setup;
  ASSERT_EQ(s.shortcuts.size(), 1u);
  EXPECT_EQ(s.shortcuts[0].startMenu, 1);
  EXPECT_EQ(s.shortcuts[0].showMode, 2);
  ASSERT_EQ(s.fileAssociations.size(), 1u);
  EXPECT_EQ(s.fileAssociations[0].options, 1);
  EXPECT_EQ(s.fileAssociations[0].command, "\"%InstallDir%\\tool.exe\" \"%1\"");
  ASSERT_EQ(s.uninstallKeyValues.size(), 1u);
  EXPECT_EQ(s.uninstallKeyValues[0].kind, 2);
  ASSERT_EQ(s.programsToClose.size(), 1u);
  EXPECT_EQ(s.programsToClose[0].closeMode, 2);
  EXPECT_EQ(s.programsToClose[0].phases, 2);
  ASSERT_EQ(s.conditionalDeletions.size(), 1u);
  EXPECT_EQ(s.conditionalDeletions[0].kind, 5);
  EXPECT_EQ(s.conditionalDeletions[0].text, "100");
  // Two options are joined here, 4 | 2 = 6, beside the kind, which is a plain number.
  EXPECT_EQ(s.conditionalDeletions[0].flags, 4 | 2);
  // The raw script first, then one record per entry; the data field holds a
  // comma and is quoted.
  EXPECT_EQ(s.registryScript,
            "\\HKLM\\Software\\Acme\r\n\\HKCU\\Software\\Acme,Greeting,1,\"Hello, world\",1,0\r\n");
  // Four fields per entry divided by ';', and entries divided by a line break with none after the
  // last, unlike the registry script above, which ends with one. Since ';' divides the fields, a
  // name that holds one is refused; see "firewall separator" in kBadManifests.
  EXPECT_EQ(s.firewallExceptions, "8080;Acme server;3;0\r\n%InstallDir%\\tool.exe;Acme tool;0;1");
}

TEST(BuilderManifest, MinimalManifestGetsOneEnglishLanguage) {
  ManifestFolder folder;
  Manifest manifest;
  std::vector<ManifestError> errors;
  ASSERT_TRUE(folder.read("[product]\nname = \"P\"\n", manifest, errors)) << allErrors(errors);
  EXPECT_EQ(manifest.setup.languages.languages, std::vector<String>{"English"});
  // With no [[languages]] at all the table has exactly the built-in rows; it grows past them when
  // a higher code is given, as in the full manifest.
  EXPECT_EQ(manifest.setup.languages.strings.size(), static_cast<size_t>(kEnglishStringCount));
  EXPECT_EQ(manifest.setup.setupFlags, 0u);
  EXPECT_TRUE(manifest.files.empty());
}

// Each bad manifest is reported at the line of the problem with a message
// that names it.
struct BadManifest {
  // Becomes part of the test's name once characters other than letters and digits are replaced, so
  // two rows must still differ after that.
  const char* name;
  const char* text;
  // Counted from 1; 0 is for a problem that belongs to no line, such as a missing [product] table.
  int line;
  // A piece of the message, not the whole of it.
  const char* message;
};

const BadManifest kBadManifests[] = {
    {"syntax", "[product]\nname = \"P\"\nversion = \n", 3, "a key has no value after '='"},
    {"missing product", "[setup]\nstatus-pause = 1\n", 0, "missing the table [product]"},
    {"missing name", "[product]\nversion = \"1\"\n", 1, "missing required key 'name'"},
    {"unknown key", "[product]\nname = \"P\"\nversoin = \"1\"\n", 3, "unknown key 'versoin' (did you mean 'version'?)"},
    {"unknown table", "[product]\nname = \"P\"\n[setupp]\nflags = []\n", 3,
     "unknown table [setupp] (did you mean [setup]?)"},
    {"unknown list", "[product]\nname = \"P\"\n\n[[file]]\nsource = \"a.txt\"\n", 4,
     "unknown list of tables [[file]] (did you mean [[files]]?)"},
    {"unknown top-level key", "name = \"P\"\n[product]\nname = \"P\"\n", 1, "unknown key 'name'"},
    {"unknown flag", "[product]\nname = \"P\"\n[setup]\nflags = [\n\"write-log\",\n\"compres-archive\"]\n", 6,
     "unknown setup flag 'compres-archive' (did you mean 'compress-archive'?)"},
    {"wrong type", "[product]\nname = 5\n", 2, "expected a text, found an integer"},
    {"range", "[product]\nname = \"P\"\n[setup]\nstatus-pause = 10000\n", 4, "must be from 0 to 9999, not 10000"},
    {"range of a named value", "[product]\nname = \"P\"\n[setup]\nautomatic-mode = -3\n", 4,
     "must be from 0 to 255, not -3"},
    {"range of a colour", "[product]\nname = \"P\"\n[appearance]\ntop-color = 4294967296\n", 4,
     "must be from 0 to 4294967295, not 4294967296"},
    {"colour", "[product]\nname = \"P\"\n[appearance]\ntop-color = \"blue\"\n", 4, "expected a colour"},
    {"not windows-1252", "[product]\nname = \"P \xE2\x98\x83\"\n", 2,
     "[product] name: Windows-1252 cannot hold the character '\xE2\x98\x83' (U+2603)"},
    {"not windows-1252 beyond 16 bits", "[product]\nname = \"P\"\n[[languages]]\nname = \"E\"\n"
     "strings = { 5 = \"ok \xC3\xA9 \xF0\x9F\x98\x80\" }\n", 5,
     "strings 5: Windows-1252 cannot hold the character '\xF0\x9F\x98\x80' (U+1F600)"},
    {"not windows-1252 in a file", "[product]\nname = \"P\"\n[texts]\nlicence-files = [\"snow.txt\"]\n", 4,
     "snow.txt': Windows-1252 cannot hold the character '\xE2\x98\x83' (U+2603) on line 2"},
    {"missing source", "[product]\nname = \"P\"\n[[files]]\nsource = \"nope.txt\"\n", 4, "no such file or folder"},
    {"kind without folder", "[product]\nname = \"P\"\n[[files]]\nsource = \"a.txt\"\nkind = 2\n", 5,
     "need a destination folder"},
    {"bad name", "[product]\nname = \"P\"\n[[files]]\nsource = \"a.txt\"\nname = \"../a.txt\"\n", 4,
     "must stay inside its folder"},
    {"twice", "[product]\nname = \"P\"\n[[files]]\nsource = \"a.txt\"\n[[files]]\nsource = \"a.txt\"\n", 6,
     "installed twice"},
    {"icon without shortcut", "[product]\nname = \"P\"\n[[files]]\nsource = \"a.txt\"\nshortcut-icon = \"x.ico\"\n", 5,
     "only stored with the flag"},
    {"string code", "[product]\nname = \"P\"\n[[languages]]\nname = \"E\"\nstrings = { x1 = \"a\" }\n", 5,
     "'x1' is not a string code"},
    {"firewall separator", "[product]\nname = \"P\"\n[[firewall]]\ntarget = \"80\"\nname = \"a;b\"\n", 5,
     "must not hold ';'"},
    {"deletion terminator", "[product]\nname = \"P\"\n[[deletions]]\npath = \"~~THE END~~\"\n", 4,
     "ends the list"},
    {"too many licences", "[product]\nname = \"P\"\n[texts]\nlicence-files = [\"a.txt\",\"a.txt\",\"a.txt\","
     "\"a.txt\",\"a.txt\",\"a.txt\",\"a.txt\",\"a.txt\",\"a.txt\",\"a.txt\",\"a.txt\",\"a.txt\",\"a.txt\","
     "\"a.txt\",\"a.txt\",\"a.txt\",\"a.txt\",\"a.txt\",\"a.txt\",\"a.txt\",\"a.txt\"]\n", 4, "at most 20 files, not 21"},
    {"non-ascii key", "[product]\nname = \"P\"\n# caf\xC3\xA9 in a comment is fine\ncat\xC3\xA9gorie = 1\n", 4,
     "non-ASCII character outside a quoted text"},
    {"number before a text", "[product]\nname = 1\"caf\xC3\xA9\"\n", 2, "begins with a digit or a sign"},
    {"brace for a list's value", "[product]\nname = [1,\n}\n", 3, "or its closing ']' should be"},
    {"date and a digit", "[product]\nname = 2024-01-01 1\n", 2, "a time is HH:MM"},
    {"header without a name", "[product]\nname = \"P\"\n[?]\n", 3, "does not begin with a name"},
    {"date and T without a time", "[product]\nname = 2024-01-02Tx:1\n", 2, "without a time after it"},
    {"exclude on a file", "[product]\nname = \"P\"\n[[files]]\nsource = \"a.txt\"\nexclude = [\"*.pdb\"]\n", 5,
     "[[files]] #1 exclude: applies only to a folder source"},
    {"exclude dot dot", "[product]\nname = \"P\"\n[[files]]\nsource = \"d\"\nexclude = [\"*.pdb\",\n\"../x\"]\n", 6,
     "'../x': the pattern may not hold '.' or '..'"},
    {"exclude double star", "[product]\nname = \"P\"\n[[files]]\nsource = \"d\"\nexclude = [\"**/*.pdb\"]\n", 5,
     "'**' is not a pattern here"},
    {"exclude nothing", "[product]\nname = \"P\"\n[[files]]\nsource = \"d\"\nexclude = [\"/\"]\n", 5,
     "the pattern names nothing"},
    {"exclude not a list", "[product]\nname = \"P\"\n[[files]]\nsource = \"d\"\nexclude = \"*.pdb\"\n", 5,
     "expected a list of patterns"},
    {"exclude everything", "[product]\nname = \"P\"\n[[files]]\nsource = \"d\"\nexclude = [\"*.TXT\"]\n", 4,
     "holds no files that 'exclude' leaves in"},
    {"registry value without type", "[product]\nname = \"P\"\n[[registry]]\nkey = \"\\\\HKCU\\\\X\"\nvalue = \"v\"\n",
     3, "missing required key 'type'"},
};

// Empty, but needed: it ties the suite to the parameter type, so that each row runs and fails as a
// test of its own.
class BuilderManifestErrors : public ::testing::TestWithParam<BadManifest> {};

TEST_P(BuilderManifestErrors, ReportFileLineAndWhat) {
  const BadManifest& bad = GetParam();
  ManifestFolder folder;
  // The rows count on these files: a.txt as a file source, d as a folder whose single file b.txt
  // is what "*.TXT" excludes, and snow.txt with a snowman on its second line, which Windows-1252
  // cannot hold.
  folder.write("a.txt", "a");
  folder.write("d/b.txt", "b");
  folder.write("snow.txt", "Licence\n\xE2\x98\x83\n");
  Manifest manifest;
  std::vector<ManifestError> errors;
  EXPECT_FALSE(folder.read(bad.text, manifest, errors));
  // Fatal, since front() of an empty vector is undefined.
  ASSERT_FALSE(errors.empty());
  // Just the first error is compared; a row does not say whether others follow it.
  const ManifestError& first = errors.front();
  EXPECT_EQ(first.file, folder.path("palisade.toml").string());
  EXPECT_EQ(first.line, bad.line) << first.text();
  EXPECT_NE(first.message.find(bad.message), std::string::npos) << first.text();
  const std::string expectedPrefix = folder.path("palisade.toml").string() +
                                     (bad.line ? ":" + std::to_string(bad.line) : "") +
                                     (first.column ? ":" + std::to_string(first.column) : "") + ": ";
  // rfind with position 0 can match at the very start or nowhere, which makes it a test for a
  // prefix.
  EXPECT_EQ(first.text().rfind(expectedPrefix, 0), 0u) << first.text();
}

INSTANTIATE_TEST_SUITE_P(Cases, BuilderManifestErrors, ::testing::ValuesIn(kBadManifests),
                         [](const auto& info) {
                           // GoogleTest takes only letters, digits and underscores in these names,
                           // so "not windows-1252" becomes not_windows_1252. The cast matters
                           // because std::isalnum is undefined for negative char values.
                           std::string name = info.param.name;
                           for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

// Syntax errors keep the parser's line and column and say what to write.
TEST(BuilderManifest, SyntaxErrorsSayWhatToFix) {
  // Columns count from 1. In `name = P` the P is at column 8. An unclosed text is reported where
  // its line ends: for `name = "P` the quote is at 8, the P at 9 and the error at 10.
  const struct {
    const char* document;
    int line;
    int column;
    const char* message;
  } cases[] = {
      {"[product]\nname = P\n", 2, 8, "'P' is not a value: put a text in double quotes (\"P\")"},
      {"[product]\nname = \"P\n", 2, 10, "a text is not closed on its line: end it with \""},
      {"[product]\nname = 'P\n", 2, 10, "a text is not closed on its line: end it with '"},
      {"[product]\nname = \"\"\"P\n", 2, 13, "is not closed before the end of the file"},
      {"[product\nname = \"P\"\n", 1, 9, "a table header is not closed"},
      {"[product]\nname = \"P\"\nname = \"Q\"\n", 3, 8, "'name' is given twice"},
      {"[product]\nname = \"P\"\n[product]\n", 3, 1, "'product' is given twice"},
      {"[[files]]\nsource = \"a\"\n[files]\n", 3, 1, "'files' is a list of tables: write [[files]] for every entry"},
      {"[setup]\nflags = [\"a\", \"b\"\n", 2, 19, "a list is not closed: end it with ']'"},
      {"[setup]\nflags = [\"a\",,\"b\"]\n", 2, 14, "two commas in a row"},
      {"[batches]\nexit = { file = \"x\"\n", 2, 20, "an inline table is not closed"},
      {"[batches]\nexit = { file = \"x\", }\n", 2, 22, "a comma before '}'"},
      {"[product]\nname = \"P\" \"Q\"\n", 2, 12, "'\"Q\"' follows the value: write one key = value per line"},
      {"[product]\nproduct name = \"P\"\n", 2, 9, "a key must be followed by '=' and a value"},
      {"[product]\nname == \"P\"\n", 2, 7, "'=' where a value should be"},
      {"= 1\n", 1, 1, "'=' cannot start a line"},
      {"[setup]\ninstall-folder = \"C:\\Program\"\n", 2, 22, "'\\P' is not an escape in a text"},
      {"[build]\nlevel = 99999999999999999999\n", 2, 29, "the number is too large"},
      {"[setup]\nuninstaller-time = 2024-13-01\n", 2, 27, "not a valid date or time"},
      {"[pages]\ngreeting = tru\n", 2, 15, "'tru' is not a value: write true or false"},
      {"[build]\nlevel = 0x\n", 2, 11, "'0x' is not a number"},
      {"[]\n", 1, 2, "a table header needs a name"},
  };
  ManifestFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    // Declared inside the loop so that each document starts with an empty result and no errors
    // from the one before; the folder alone is shared.
    Manifest manifest;
    std::vector<ManifestError> errors;
    EXPECT_FALSE(folder.read(c.document, manifest, errors));
    // A syntax error must come alone, with no follow-up complaints about keys that could not be
    // read.
    ASSERT_EQ(errors.size(), 1u) << allErrors(errors);
    EXPECT_EQ(errors[0].line, c.line) << errors[0].text();
    EXPECT_EQ(errors[0].column, c.column) << errors[0].text();
    EXPECT_NE(errors[0].message.find(c.message), std::string::npos) << errors[0].text();
    // The parser library's own phrase must not show through in the message given to the user.
    EXPECT_EQ(errors[0].message.find("Error while parsing"), std::string::npos) << errors[0].text();
    // Each row here has a line and a column, so both are in the prefix, unlike in
    // ReportFileLineAndWhat.
    EXPECT_EQ(errors[0].text().rfind(folder.path("palisade.toml").string() + ":" + std::to_string(c.line) + ":" +
                                         std::to_string(c.column) + ": ",
                                     0),
              0u)
        << errors[0].text();
  }
}

// With the installation folder granted to everybody, the uninstall data
// must lie in a folder of its own, which the grant does not reach.
TEST(BuilderManifest, TheGrantWantsAnUninstallDataFolderOfItsOwn) {
  const struct {
    const char* setup;
    int line;  // 0: the manifest is accepted
  } cases[] = {
      {"flags = [\"register-uninstaller\", \"grant-install-folder-rights\"]\n", 4},
      {"flags = [\"register-uninstaller\", \"grant-install-folder-rights\"]\nuninstall-data-folder = '\\'\n", 5},
      {"flags = [\"register-uninstaller\", \"grant-install-folder-rights\"]\nuninstall-data-folder = \"Uninstall\"\n", 0},
      {"flags = [\"grant-install-folder-rights\"]\n", 0},
      {"flags = [\"register-uninstaller\"]\n", 0},
  };
  ManifestFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setup);
    Manifest manifest;
    std::vector<ManifestError> errors;
    const bool read = folder.read(std::string("[product]\nname = \"P\"\n[setup]\n") + c.setup, manifest, errors);
    // An accepted manifest has no error to look at, so the loop goes on before errors[0] is
    // touched.
    if (c.line == 0) {
      EXPECT_TRUE(read) << allErrors(errors);
      continue;
    }
    EXPECT_FALSE(read);
    ASSERT_EQ(errors.size(), 1u) << allErrors(errors);
    EXPECT_EQ(errors[0].line, c.line) << errors[0].text();
    EXPECT_NE(errors[0].message.find("needs an 'uninstall-data-folder' of its own"), std::string::npos)
        << errors[0].text();
  }
}

TEST(BuilderManifest, ReportsEveryProblemInLineOrder) {
  ManifestFolder folder;
  Manifest manifest;
  std::vector<ManifestError> errors;
  EXPECT_FALSE(folder.read("[product]\nname = \"P\"\nbogus = 1\n[setup]\nstatus-pause = -1\n"
                           "shortcut-mode = \"everyone\"\n",
                           manifest, errors));
  ASSERT_EQ(errors.size(), 3u) << allErrors(errors);
  EXPECT_EQ(errors[0].line, 3);
  EXPECT_EQ(errors[1].line, 5);
  EXPECT_EQ(errors[2].line, 6);
  EXPECT_NE(errors[2].message.find("one of: current-user, all-users"), std::string::npos);
}

TEST(BuilderManifest, ProblemsOfAStringsFileNameThatFile) {
  ManifestFolder folder;
  folder.write("de.toml", "0 = \"Einrichtung\"\n\n99999 = \"zu gross\"\n");
  Manifest manifest;
  std::vector<ManifestError> errors;
  EXPECT_FALSE(folder.read("[product]\nname = \"P\"\n[[languages]]\nname = \"Deutsch\"\nstrings-file = \"de.toml\"\n",
                           manifest, errors));
  ASSERT_EQ(errors.size(), 1u) << allErrors(errors);
  EXPECT_EQ(errors[0].file, folder.path("de.toml").string());
  EXPECT_EQ(errors[0].line, 3);
}

// Host paths stay UTF-8 while the names they give become Windows-1252.
TEST(BuilderManifest, NonAsciiPathsAndNames) {
  ManifestFolder folder;
  // The literal is split before "es" because a hex escape takes in all hex digits that follow it,
  // and the e would be read as one.
  folder.write("donn\xC3\xA9" "es/\xC3\xA9t\xC3\xA9.txt", "summer");
  folder.write("licence \xC3\xA9.txt", "L");
  Manifest manifest;
  std::vector<ManifestError> errors;
  ASSERT_TRUE(folder.read("[product]\nname = \"P\"\n[texts]\nlicence-files = [\"licence \xC3\xA9.txt\"]\n"
                          "[[files]]\nsource = \"donn\xC3\xA9" "es\"\n",
                          manifest, errors))
      << allErrors(errors);
  ASSERT_EQ(manifest.files.size(), 1u);
  // No name is given for the folder, so its own name starts the stored one. Each two-byte letter
  // has become the single byte E9.
  EXPECT_EQ(manifest.files[0].record.name, "donn\xE9" "es\\\xE9t\xE9.txt");
  EXPECT_EQ(manifest.setup.licenceTexts, std::vector<String>{"L"});
}

// ------------------------------------------------------------- exclusions

struct Exclusion {
  // The patterns as a manifest's `exclude` list would give them; an empty list excludes nothing.
  std::vector<const char*> patterns;
  // Relative to the source folder, with '/' between the names.
  const char* path;
  // Matters for patterns that end in a slash, which match folders but not files of the same name.
  bool isFolder;
  bool excluded;
};

// Most rows come in pairs, a match and a near miss. For "a*b*c" on "aXXbYYbc" the stars can take
// "XX" and "YYb", which leaves the last c for the pattern's own; "aXXbYYcd" fails because a d is
// left over.
const Exclusion kExclusions[] = {
    {{"*.pdb"}, "app.pdb", false, true},
    {{"*.pdb"}, "deep/er/lib.PDB", false, true},          // any depth, any case
    {{"*.pdb"}, "app.pdb.txt", false, false},
    {{"*.pdb"}, "symbols.pdb", true, true},                // a folder of that name too
    {{".git/"}, ".git", true, true},
    {{".git/"}, "sub/.GIT", true, true},
    {{".git/"}, ".git", false, false},                     // a trailing slash: folders only
    {{"docs/*.tmp"}, "docs/a.tmp", false, true},
    {{"docs/*.tmp"}, "docs/deep/a.tmp", false, false},     // '*' stays within one name
    {{"docs/*.tmp"}, "other/docs/a.tmp", false, false},    // a '/' inside anchors at the source
    {{"/build"}, "build", true, true},
    {{"/build"}, "sub/build", true, false},
    {{"build\\cache/"}, "BUILD/Cache", true, true},        // '\' is '/'
    {{"?.txt"}, "a.txt", false, true},
    {{"?.txt"}, "ab.txt", false, false},
    {{"a*b*c"}, "aXXbYYbc", false, true},
    {{"a*b*c"}, "aXXbYYcd", false, false},
    {{"*"}, "anything", false, true},
    {{"caf\xC3\xA9.txt"}, "CAF\xC3\x89.TXT", false, true},  // e acute and E acute
    {{"\xD0\xB4\xD0\xB0"}, "\xD0\x94\xD0\x90", false, true},  // Cyrillic
    {{"stra\xC3\x9F" "e"}, "STRASSE", false, false},        // no one-letter upper case: only itself
    {{"x.log", "*.pdb"}, "y.pdb", false, true},             // any pattern of the list
    {{}, "a.pdb", false, false},
};

TEST(BuilderExclusions, PatternsMatchAsDocumented) {
  for (const Exclusion& c : kExclusions) {
    std::vector<ExcludePattern> patterns;
    for (const char* text : c.patterns) {
      ExcludePattern pattern;
      std::string problem;
      // The patterns in the table are all well formed, so a refusal is fatal here. Malformed ones
      // are tested through manifests, in the exclude rows of kBadManifests.
      ASSERT_TRUE(compileExcludePattern(text, pattern, problem)) << text << ": " << problem;
      patterns.push_back(pattern);
    }
    // The whole list is passed at once, since one matching pattern is enough to exclude a path.
    EXPECT_EQ(isExcluded(patterns, c.path, c.isFolder), c.excluded)
        << (c.patterns.empty() ? "" : c.patterns[0]) << " on " << c.path << (c.isFolder ? " (folder)" : "");
  }
}

TEST(BuilderExclusions, AFolderSourceLeavesOutWhatItsPatternsName) {
  ManifestFolder folder;
  for (const char* file : {"app/app.exe", "app/app.pdb", "app/sub/lib.PDB", "app/.git/config", "app/sub/.git/HEAD",
                           "app/docs/a.tmp", "app/docs/deep/b.tmp", "app/Build/out.txt", "app/keep/build",
                           "app/snow\xE2\x98\x83.log"}) {
    folder.write(file, "x");
  }
  Manifest manifest;
  std::vector<ManifestError> errors;
  // The empty name puts the folder's contents directly at the target; otherwise each name would
  // begin with app\\.
  ASSERT_TRUE(folder.read("[product]\nname = \"P\"\n[[files]]\nsource = \"app\"\nname = \"\"\n"
                          "exclude = [\"*.pdb\", \".git/\", \"docs/*.tmp\", \"build/\", \"*.log\"]\n",
                          manifest, errors))
      << allErrors(errors);
  std::vector<String> names;
  for (const ManifestFile& f : manifest.files) names.push_back(f.record.name);
  // The .log file's name has no Windows-1252 form: left out, it is no problem.
  EXPECT_EQ(names, (std::vector<String>{"app.exe", "docs\\deep\\b.tmp", "keep\\build"}));
}

// ------------------------------------------------- values from the command line

const char* const kSettingsBase =
    "[product]\nname = \"P\"\nversion = \"1.0\"\n[build]\nlevel = 9\n"
    "[[files]]\nsource = \"a.txt\"\n[[languages]]\nname = \"English\"\n";

struct Settings {
  // Used as the test's name without any replacement, so it may hold only letters, digits and
  // underscores.
  const char* name;
  // KEY=VALUE texts as they would follow --set, applied in this order.
  std::vector<std::string> settings;
  // The check on the finished manifest. It is a plain function pointer, so the lambdas in the
  // table cannot capture anything.
  bool (*holds)(const Manifest& m);
};

// A bare value fits itself to its key: for a text key 1.10 stays "1.10" and is not shortened to
// 1.1 as a number would be, while level=3 is read as an integer. List entries count from 1, so
// files.1 is files[0]. In languages.1.strings.1 the first 1 counts entries, but the second is the
// string code itself and ends up in strings[1][0].
const Settings kSettings[] = {
    {"replaces_a_text", {"product.version=1.2.3"}, [](const Manifest& m) { return m.setup.productVersion == "1.2.3"; }},
    {"a_bare_number_is_text_for_a_text_key", {"product.version=2"},
     [](const Manifest& m) { return m.setup.productVersion == "2"; }},
    {"a_bare_float_keeps_its_spelling", {"product.version=1.10"},
     [](const Manifest& m) { return m.setup.productVersion == "1.10"; }},
    {"toml_integer", {"build.level=3"}, [](const Manifest& m) { return m.build.compressionLevel == 3; }},
    // The zstd method's blocks are larger unless the manifest sets their size.
    {"archive_method_by_name", {"build.method=zstd"},
     [](const Manifest& m) { return m.build.method == ArchiveMethod::Zstd && m.build.blockSize == kZstdBlockSize; }},
    {"archive_method_by_number", {"build.method=1"}, [](const Manifest& m) { return m.build.method == ArchiveMethod::Zstd; }},
    {"archive_method_with_a_block_size", {"build.method=zstd", "build.block-size=65536"},
     [](const Manifest& m) { return m.build.method == ArchiveMethod::Zstd && m.build.blockSize == 65536; }},
    {"archive_method_lz_keeps_its_blocks", {"build.method=lz"},
     [](const Manifest& m) { return m.build.method == ArchiveMethod::Lz && m.build.blockSize == (4 << 20); }},
    {"toml_list", {"setup.flags=[\"write-log\", \"compress-archive\"]"},
     [](const Manifest& m) { return m.setup.setupFlags == (bit(6) | bit(5)); }},
    {"quoted_text", {"product.name=\"Say \\\"hi\\\"\""},
     [](const Manifest& m) { return m.setup.productName == "Say \"hi\""; }},
    {"bare_text_as_written", {"setup.install-folder=C:\\Program Files\\P #1"},
     [](const Manifest& m) { return m.setup.defaultInstallationFolder == "C:\\Program Files\\P #1"; }},
    {"non_ascii_text", {"product.publisher=Caf\xC3\xA9"},
     [](const Manifest& m) { return m.setup.publisher == "Caf\xE9"; }},
    {"a_table_the_manifest_lacks", {"appearance.title-color=#102030"},
     [](const Manifest& m) { return m.setup.appearance.titleColour == 0x302010u; }},
    {"list_entry_by_number", {"files.1.name=renamed.txt"},
     [](const Manifest& m) { return m.files.size() == 1 && m.files[0].record.name == "renamed.txt"; }},
    {"one_past_the_last_adds_an_entry", {"files.2.source=b.txt", "files.2.name=sub/b.txt"},
     [](const Manifest& m) { return m.files.size() == 2 && m.files[1].record.name == "sub\\b.txt"; }},
    {"a_list_the_manifest_lacks", {"shortcuts.1.target=%InstallDir%\\a.txt"},
     [](const Manifest& m) { return m.setup.shortcuts.size() == 1 && m.setup.shortcuts[0].target == "%InstallDir%\\a.txt"; }},
    {"numbered_table_keys", {"languages.1.strings.1=Hello there"},
     [](const Manifest& m) { return m.setup.languages.strings[1][0] == "Hello there"; }},
    {"quoted_key_part", {"\"product\".\"version\"=5.0"}, [](const Manifest& m) { return m.setup.productVersion == "5.0"; }},
    {"the_later_setting_wins", {"product.version=1", "product.version=2"},
     [](const Manifest& m) { return m.setup.productVersion == "2"; }},
    {"empty_value_is_an_empty_text", {"product.version="}, [](const Manifest& m) { return m.setup.productVersion.empty(); }},
};

class BuilderSettings : public ::testing::TestWithParam<Settings> {};

TEST_P(BuilderSettings, SetTheKeyBeforeTheManifestIsRead) {
  ManifestFolder folder;
  folder.write("a.txt", "a");
  // Not named in the base manifest; it is there for the row that adds files.2.
  folder.write("b.txt", "b");
  folder.write("palisade.toml", kSettingsBase);
  Manifest manifest;
  std::vector<ManifestError> errors;
  // Called directly and not through folder.read, in order to pass the settings along.
  ASSERT_TRUE(readManifest(folder.path("palisade.toml"), manifest, errors, GetParam().settings)) << allErrors(errors);
  EXPECT_TRUE(GetParam().holds(manifest));
  // What no setting names stays as the manifest has it.
  EXPECT_EQ(manifest.setup.productName.empty(), false);
  // Each row keeps a.txt as the first source, even the ones that rename the entry or add another.
  EXPECT_EQ(manifest.files.at(0).source, folder.path("a.txt"));
}

INSTANTIATE_TEST_SUITE_P(Cases, BuilderSettings, ::testing::ValuesIn(kSettings),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadSetting {
  const char* setting;
  // A piece of the expected message, without the "--set KEY: " that comes before it.
  const char* message;
};

// Some rows fail while the key or value is taken apart, others when the manifest with the setting
// in it is read; both must be blamed on the setting. For files.3 the base manifest has one entry,
// so 1 to 2 is allowed: the existing one, or a new one right after it.
const BadSetting kBadSettings[] = {
    {"product.version", "expected KEY=VALUE"},
    {"=1", "the key is empty"},
    {"product..name=x", "empty part"},
    {"product.name.=x", "empty part"},
    {"product.na me=x", "holds ' '; put a part with such characters in double quotes"},
    {"\"product.name=x", "no closing"},
    {"setup.status-pause=10000", "[setup] status-pause: must be from 0 to 9999"},
    {"product.verison=1", "[product]: unknown key 'verison' (did you mean 'version'?)"},
    {"files.3.name=x", "'files' is a list of 1 table: give an entry number from 1 to 2 after 'files.'"},
    {"files.x.name=x", "give an entry number"},
    {"files.1=x", "name a key of the entry 'files.1'"},
    {"product.name.first=x", "'product.name' is not a table"},
    {"setup.flags=[\"write-log\"", "the value is not a TOML value: a list is not closed"},
    {"setup.flags=write-log", "[setup] flags: expected a list of names, found a text"},
    {"shortcuts.1.caption=x", "[[shortcuts]] #1: missing required key 'target'"},
    {"product.name=P \xE2\x98\x83", "Windows-1252"},
    {"product.name=\xFF", "not valid UTF-8"},
    {"files.1.source=missing.txt", "no such file or folder"},
};

TEST(BuilderSettings, ProblemsNameTheSettingAndWhatIsWrong) {
  ManifestFolder folder;
  folder.write("a.txt", "a");
  folder.write("palisade.toml", kSettingsBase);
  for (const BadSetting& bad : kBadSettings) {
    SCOPED_TRACE(bad.setting);
    Manifest manifest;
    std::vector<ManifestError> errors;
    EXPECT_FALSE(readManifest(folder.path("palisade.toml"), manifest, errors, {bad.setting}));
    ASSERT_EQ(errors.size(), 1u) << allErrors(errors);
    // The key is what stands before the first '='. Without one, find gives npos and substr keeps
    // the whole text, as for "product.version". For "=1" the key is empty and the expected start
    // is "--set : ".
    const std::string key = std::string(bad.setting).substr(0, std::string(bad.setting).find('='));
    EXPECT_EQ(errors[0].file, "--set " + key);
    // A setting has no line in any file, so the text goes straight from the key to the message.
    EXPECT_EQ(errors[0].line, 0);
    EXPECT_EQ(errors[0].text().rfind("--set " + key + ": ", 0), 0u) << errors[0].text();
    EXPECT_NE(errors[0].message.find(bad.message), std::string::npos) << errors[0].text();
  }
}

// A setting's problem and the manifest's are both reported in one run.
TEST(BuilderSettings, ProblemsOfTheManifestAreStillFound) {
  ManifestFolder folder;
  folder.write("a.txt", "a");
  folder.write("palisade.toml", std::string(kSettingsBase) + "[setup]\nstatus-pause = -1\n");
  Manifest manifest;
  std::vector<ManifestError> errors;
  // Replaces the valid level 9 of the base with one below the range, so the setting is wrong and
  // not the file.
  EXPECT_FALSE(readManifest(folder.path("palisade.toml"), manifest, errors, {"build.level=0"}));
  ASSERT_EQ(errors.size(), 2u) << allErrors(errors);
  // Searched for in the joined text of all errors, so the test does not fix which of the two comes
  // first.
  EXPECT_NE(allErrors(errors).find("--set build.level: [build] level: must be from 1 to 9"), std::string::npos)
      << allErrors(errors);
  EXPECT_NE(allErrors(errors).find("palisade.toml:11: [setup] status-pause"), std::string::npos) << allErrors(errors);
}

TEST(BuilderManifest, AnUnreadableManifestIsReportedWithoutALine) {
  Manifest manifest;
  std::vector<ManifestError> errors;
  // An error without a line must not print ":0"; the full comparison below would catch that.
  EXPECT_FALSE(readManifest("/nonexistent/palisade.toml", manifest, errors));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text(), "/nonexistent/palisade.toml: cannot read the manifest");
}

TEST(BuilderManifest, TheDemoManifestReads) {
  Manifest manifest;
  std::vector<ManifestError> errors;
  // Built from the source directory, so the test does not depend on where it is started.
  ASSERT_TRUE(readManifest(std::filesystem::path(PALISADE_SOURCE_DIR) / "examples/demo/palisade.toml", manifest,
                           errors))
      << allErrors(errors);
  EXPECT_EQ(manifest.setup.productName, "Palisade Demo");
  // A lower bound, so files can be added to the demo without touching this test.
  EXPECT_GE(manifest.files.size(), 4u);
  EXPECT_EQ(manifest.setup.licenceTexts.size(), 1u);
}

}  // namespace
}  // namespace palisade::builder
