// The manifest's JSON Schema against a real validator (Python's jsonschema
// reading the TOML with tomllib): it accepts every manifest the builder
// accepts, and refuses a broken manifest for the same key the builder names.
// The key reference of examples/README.md is made from the same key tables.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "builder/manifest.h"
#include "builder/manifest_schema.h"
#include "builder_manifests.h"
#include "builder_test_fixture.h"

namespace palisade::builder {
namespace {

using palisade::testing::allErrors;
using palisade::testing::ManifestFolder;
using palisade::testing::slurp;

// Puts manifests before two judges, the generated JSON Schema run by a Python script and the
// builder's own readManifest(), and checks that they agree. validate() writes the schema into the
// test's folder, runs the script over a list of files and returns its verdicts by file name. One
// test expects "valid" for good manifests, another expects the row's key from both judges for each
// row of kBroken. The last test needs no Python: it puts the key references made from
// manifestTables() into the guide's text and compares the result with the guide.
const std::filesystem::path kSource = PALISADE_SOURCE_DIR;

// Debian's python3 is where `./run deps` installs python3-jsonschema.
std::string python() { return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

// What the validator says of each manifest: "valid", "not-toml" or
// "invalid\tKEY,KEY".
std::map<std::string, std::string> validate(const ManifestFolder& folder, const std::vector<std::string>& files) {
  // The script is a separate process, so the schema has to be on disk first; its path is the first
  // argument and the manifests follow.
  folder.write("schema.json", manifestSchema());
  std::string command = python() + " '" + (kSource / "tests/unit/manifest_schema_check.py").string() + "' '" +
                        folder.path("schema.json").string() + "'";
  // One process judges the whole list, so Python starts once per test and not once per manifest.
  // The single quotes keep a path with blanks together as one argument.
  for (const std::string& file : files) command += " '" + file + "'";
  // The streams are kept apart because validator.out is parsed line by line below, while
  // validator.err is shown if the run fails.
  command += " >'" + folder.path("validator.out").string() + "' 2>'" + folder.path("validator.err").string() + "'";
  const int status = std::system(command.c_str());
  // std::system() gives a wait status, whose exit code can be read only after WIFEXITED says the
  // process ended by itself. Exit code 0 is expected for broken manifests too: a refusal is a
  // verdict, not a failure of the script. EXPECT is used because ASSERT cannot stand in a function
  // that returns a value.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the validator failed (./run deps installs python3-jsonschema):\n" << slurp(folder.path("validator.err"));
  std::map<std::string, std::string> verdicts;
  std::istringstream lines(slurp(folder.path("validator.out")));
  for (std::string line; std::getline(lines, line);) {
    // The split is at the first tab, as a refusal has a second one: "x.toml\tinvalid\tbuild.level"
    // is stored under "x.toml" as "invalid\tbuild.level". A line without a tab is dropped, and a
    // file left without a verdict is caught by the callers' ASSERT_NE.
    const size_t tab = line.find('\t');
    if (tab != std::string::npos) verdicts[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return verdicts;
}

TEST(BuilderSchema, IsValidJsonSchemaAndAcceptsEveryManifestTheBuilderAccepts) {
  ManifestFolder folder;
  palisade::testing::writeFullManifestInputs(folder);
  folder.write("full.toml", palisade::testing::kFullManifest);
  // The products (the builder reads them whole) and the fuzzer's seeds,
  // whose input files are not there.
  std::vector<std::string> products = {folder.path("full.toml").string()};
  std::vector<std::string> files;
  for (const char* below : {"examples", "fuzz/seeds/builder_manifest"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kSource / below)) {
      if (entry.path().extension() != ".toml") continue;
      (std::string(below) == "examples" ? products : files).push_back(entry.path().string());
    }
  }
  // Without these two checks a folder with no .toml files would let the loops below pass with
  // nothing tested. full.toml is already in the list, so 2 products mean at least one from
  // examples.
  ASSERT_GE(products.size(), 2u);
  ASSERT_GE(files.size(), 2u);
  for (const std::string& product : products) {
    Manifest manifest;
    std::vector<ManifestError> errors;
    EXPECT_TRUE(readManifest(product, manifest, errors)) << product << "\n" << allErrors(errors);
  }
  // From here on the products are judged by the schema as well, in the same run as the seeds,
  // which the builder itself is not asked to read.
  files.insert(files.end(), products.begin(), products.end());
  const std::map<std::string, std::string> verdicts = validate(folder, files);
  for (const std::string& file : files) {
    const auto verdict = verdicts.find(file);
    ASSERT_NE(verdict, verdicts.end()) << file;
    EXPECT_EQ(verdict->second, "valid") << file;
  }
}

// The two judges name the same place in different notations: the validator gives a dotted path
// that counts list entries from 0, the builder gives brackets and counts tables from 1. So
// "firewall.0.target" stands beside "[[firewall]] #1: missing required key 'target'".
struct Broken {
  const char* manifest;   // after [product] name = "P"
  const char* key;        // the key the validator names (list entries from 0)
  const char* builder;    // what the builder's message names
};

// Each row must hold a single fault, since the test demands one key and one error. Rows about a
// range take a value just outside it: 10000 for 0 to 9999, 101 for 0 to 100, 0 for 1 to 9, 13 for
// 0 to 12.
const Broken kBroken[] = {
    {"[setpu]\n", "setpu", "unknown table [setpu]"},
    {"[setup]\nflag = []\n", "setup.flag", "[setup]: unknown key 'flag'"},
    {"[setup]\nflags = [\"write-logs\"]\n", "setup.flags.0", "[setup] flags: unknown setup flag 'write-logs'"},
    {"[setup]\nflags = [\"bit-64\"]\n", "setup.flags.0", "[setup] flags: 'bit-64' is beyond the 64 bits"},
    {"[setup]\noptions = [\"compress-archive\"]\n", "setup.options.0", "[setup] options: unknown setup option"},
    {"[setup]\nstatus-pause = 10000\n", "setup.status-pause", "[setup] status-pause: must be from 0 to 9999"},
    {"[setup]\nautomatic-mode = \"sometimes\"\n", "setup.automatic-mode", "[setup] automatic-mode: unknown"},
    {"[setup]\nextra-space = \"lots\"\n", "setup.extra-space", "[setup] extra-space: expected an integer"},
    {"[setup]\nuninstaller-time = \"yesterday\"\n", "setup.uninstaller-time", "[setup] uninstaller-time: expected a date-time"},
    {"[setup]\nregistry-script = { file = 3 }\n", "setup.registry-script",
     "[setup] registry-script file: expected a path"},
    {"[appearance]\ntitle-color = \"#12345\"\n", "appearance.title-color", "[appearance] title-color: expected a colour"},
    {"[appearance]\npicture-size = 101\n", "appearance.picture-size", "[appearance] picture-size: must be from 0 to 100"},
    {"[appearance]\ntitle = \"Snow \xE2\x98\x83\"\n", "appearance.title",
     "[appearance] title: Windows-1252 cannot hold the character"},
    {"[pages]\nsummary = \"fancy\"\n", "pages.summary", "[pages] summary: unknown page style 'fancy'"},
    {"[texts]\nlicence-files = \"licence.txt\"\n", "texts.licence-files", "[texts] licence-files: expected a list of paths"},
    {"[build]\nlevel = 0\n", "build.level", "[build] level: must be from 1 to 9"},
    {"[build]\nfile-time = \"now\"\n", "build.file-time", "[build] file-time: expected \"source\", \"unset\" or a date-time"},
    {"[[files]]\nname = \"a.txt\"\n", "files.0.source", "[[files]] #1: missing required key 'source'"},
    {"[[files]]\nsource = \"a.txt\"\nkind = 13\n", "files.0.kind", "[[files]] #1 kind: must be from 0 to 12"},
    {"[[files]]\nsource = \"a.txt\"\nattributes = [\"secret\"]\n", "files.0.attributes.0",
     "[[files]] #1 attributes: unknown attribute 'secret'"},
    {"[[languages]]\nname = \"English\"\nstrings = { 10000 = \"x\" }\n", "languages.0.strings",
     "'10000' is not a string code (0 to 9999)"},
    {"[[languages]]\nname = \"\"\n", "languages.0.name", "[[languages]] #1 name: must not be empty"},
    {"[[shortcuts]]\ntarget = \"a\"\ndesktop = \"yes\"\n", "shortcuts.0.desktop",
     "[[shortcuts]] #1 desktop: expected true or false"},
    {"[[registry]]\nkey = \"\\\\HKCU\\\\A\"\ntype = \"dword\"\nuninstal = false\n", "registry.0.uninstal",
     "[[registry]] #1: unknown key 'uninstal'"},
    {"[[deletions]]\npath = \"a\"\nflags = [\"at-reboot\"]\n", "deletions.0.flags.0",
     "[[deletions]] #1 flags: unknown deletion flag"},
    {"[[firewall]]\nname = \"x\"\n", "firewall.0.target", "[[firewall]] #1: missing required key 'target'"},
};

TEST(BuilderSchema, BrokenManifestsAreRefusedByTheValidatorAndTheBuilderForTheSameKey) {
  ManifestFolder folder;
  // Some rows name these two files; they are there so that a missing input cannot be the reason
  // for the refusal.
  folder.write("a.txt", "a");
  folder.write("licence.txt", "licence");
  std::vector<std::string> files;
  for (size_t i = 0; i < std::size(kBroken); ++i) {
    files.push_back(folder.path("broken" + std::to_string(i) + ".toml").string());
    folder.write("broken" + std::to_string(i) + ".toml", std::string("[product]\nname = \"P\"\n") + kBroken[i].manifest);
  }
  const std::map<std::string, std::string> verdicts = validate(folder, files);
  for (size_t i = 0; i < std::size(kBroken); ++i) {
    SCOPED_TRACE(kBroken[i].manifest);
    const auto verdict = verdicts.find(files[i]);
    ASSERT_NE(verdict, verdicts.end());
    // The whole verdict is compared, not searched, so a second key after a comma fails the row.
    EXPECT_EQ(verdict->second, std::string("invalid\t") + kBroken[i].key);
    Manifest manifest;
    std::vector<ManifestError> errors;
    EXPECT_FALSE(readManifest(files[i], manifest, errors));
    // One fault must not bring further errors after it. The ASSERT also guards errors[0] below,
    // where the row's text need be just a part of the message.
    ASSERT_EQ(errors.size(), 1u) << allErrors(errors);
    EXPECT_NE(errors[0].message.find(kBroken[i].builder), std::string::npos) << errors[0].message;
  }
}

// examples/README.md with each key reference as the key tables make it.
std::string guideAsTheKeyTablesMakeIt(const std::string& guide, std::string& missing) {
  std::string out = guide;
  for (const TableSpec* table : manifestTables()) {
    const std::string begin = "<!-- keys of " + std::string(table->name) + " -->\n";
    const size_t at = out.find(begin);
    // The search starts at this table's own begin marker, so it cannot stop at the end marker of
    // an earlier table. When the begin marker is missing, npos is passed on and the one test below
    // covers both cases.
    const size_t end = at == std::string::npos ? at : out.find("<!-- end of keys -->", at);
    if (end == std::string::npos) {
      missing += begin;
      continue;
    }
    // Both markers stay and what lies between them is replaced. The text after them may move,
    // which is why each table's positions are looked up afresh in `out`.
    out.replace(at + begin.size(), end - at - begin.size(), keyReference(*table));
  }
  return out;
}

TEST(BuilderSchema, TheGuideDocumentsEveryKeyAsTheKeyTables) {
  const std::string guide = slurp(kSource / "examples/README.md");
  std::string missing;
  const std::string expected = guideAsTheKeyTablesMakeIt(guide, missing);
  EXPECT_EQ(missing, "") << "examples/README.md lacks these key references";
  // A table with missing markers is left as it stands and is reported by the check above, so this
  // comparison concerns the references that were found. The binary mode keeps line ends as slurp()
  // read them.
  if (expected != guide) {
    std::ofstream("README.expected.md", std::ios::binary) << expected;
    ADD_FAILURE() << "the key references of examples/README.md differ from the key tables; "
                     "README.expected.md in the test's folder has them as the tables make them";
  }
}

}  // namespace
}  // namespace palisade::builder
