/*
 * Holds the command line's texts as fixed strings and puts them together on request. helpText()
 * starts with the usage lines that usageText() returns alone, adds the block of the command asked
 * for, or all blocks, and ends with the exit statuses. Nothing here parses arguments or prints, so
 * a changed command or option must be carried into these strings by hand.
 */
#include "builder/cli_help.h"

namespace palisade::builder {

namespace {

// Adjacent literals are joined without a separator, so each line carries its own newline; leaving
// one out runs two lines together. Building has no command word here, its line starts with the
// manifest, though helpText() knows it as "build".
constexpr const char* kUsage =
    "usage: palisade-build MANIFEST.toml -o OUT.exe [--stub RUNTIME.exe | --x64] [--threads N]\n"
    "                      [--set KEY=VALUE]... [-q]\n"
    "       palisade-build inspect [--json] INSTALLER.exe\n"
    "       palisade-build extract INSTALLER.exe -o FOLDER [-q]\n"
    "       palisade-build schema\n"
    "       palisade-build [COMMAND] --help | --version\n";

// Repeats the synopsis of the build line in kUsage, so a new option has to be added in both
// places. The block ends with a single newline; the blank line after it comes from helpText().
constexpr const char* kBuildHelp =
    "Building:\n"
    "  palisade-build MANIFEST.toml -o OUT.exe [--stub RUNTIME.exe | --x64] [--threads N]\n"
    "                 [--set KEY=VALUE]... [-q]\n"
    "    Reads the product manifest (TOML; see examples/README.md), packs the\n"
    "    setup data and the files it lists, and writes OUT.exe: a copy of the\n"
    "    runtime executable with the payload appended as its \".setup\" section.\n"
    "    Paths in the manifest are relative to the manifest's folder.\n"
    "    --stub RUNTIME.exe  the runtime to copy. By default the 32-bit release\n"
    "                        runtime: palisade-setup.exe next to this program,\n"
    "                        else that of the win32 build tree beside this\n"
    "                        program's (../win32/palisade-setup.exe).\n"
    "    --x64               the x86_64 runtime of the win64 build tree instead\n"
    "                        (../win64/palisade-setup.exe).\n"
    "    --threads N         compresses N archive blocks at once (default: one\n"
    "                        per processor); the output is the same for any N.\n"
    "    --set KEY=VALUE     sets a key of the manifest, as if it were written\n"
    "                        there (repeat it for more keys; a later one wins).\n"
    "                        KEY is TABLE.KEY (product.version), a list entry\n"
    "                        by number from 1 (files.2.name; one past the last\n"
    "                        adds an entry), a part in double quotes when it\n"
    "                        needs other characters. VALUE is a TOML value\n"
    "                        (3, true, [\"a\", \"b\"], \"text\"); a value that is\n"
    "                        not TOML is taken as the text written, and so is\n"
    "                        a bare value given to a key that wants a text or a\n"
    "                        path (product.version=2 is the text \"2\"):\n"
    "                        --set product.version=1.2.3  --set setup.flags='[\"write-log\"]'\n"
    "                        Paths are relative to the manifest's folder;\n"
    "                        problems are reported as \"--set KEY: what is wrong\".\n"
    "    -q, --quiet         no progress lines; problems are still reported.\n"
    "    The same manifest and inputs always give the same bytes. Problems of\n"
    "    the manifest are reported as FILE:LINE: what is wrong; progress of\n"
    "    large builds, with its rate, goes to standard error. The input files\n"
    "    are read piece by piece and the archive is written as it is made, so\n"
    "    memory holds a few archive blocks per thread, whatever the product's\n"
    "    size.\n";

// A check that fails counts against exit status 0 even when the installer itself would not make
// that check and would run on.
constexpr const char* kInspectHelp =
    "Inspecting:\n"
    "  palisade-build inspect [--json] INSTALLER.exe\n"
    "    Prints the payload header, the setup data field by field, the\n"
    "    languages and the archive's records, and verifies every checksum.\n"
    "    A damaged installer is reported with the error code the installer\n"
    "    would stop with. The exit status is 0 only when every check passes.\n"
    "    --json              the same as one JSON document (\"format\": 1; its\n"
    "                        members are described in examples/README.md).\n";

// N counts records from 1, while ExtractedFile::index counts from 0: a colliding file with index 4
// goes below "#5/".
constexpr const char* kExtractHelp =
    "Extracting:\n"
    "  palisade-build extract INSTALLER.exe -o FOLDER [-q]\n"
    "    Checks the installer as inspect does and writes every file of its\n"
    "    archive below FOLDER (absent or empty) under its name, the path\n"
    "    relative to its destination folder; every file's checksum is verified\n"
    "    as it is written. Names that Windows takes for the same file go below\n"
    "    \"#N/\" (N: the record number, from 1). A damaged installer, or a name\n"
    "    that would leave FOLDER (\"..\", an absolute path, a drive letter, a\n"
    "    device name such as NUL), is refused and nothing is written.\n"
    "    -q, --quiet         does not list the files written.\n";

// Names no manifest keys, so it stays true when keys are added.
constexpr const char* kSchemaHelp =
    "Schema:\n"
    "  palisade-build schema\n"
    "    Prints the JSON Schema of the manifest: every table and key, with its\n"
    "    type, names, range and description, made from the tables the builder\n"
    "    checks manifests with. Editors with TOML schema support use it to\n"
    "    complete keys and flag mistakes (see examples/README.md).\n";

// The numbers are typed out, not taken from ExitStatus, so the enum and this text must be changed
// together.
constexpr const char* kExitStatus =
    "Exit status:\n"
    "  0  done (inspect: every check passed)\n"
    "  1  input error: a problem of the manifest or an input file, a failed\n"
    "     check, an installer that cannot be read or extracted, or an output\n"
    "     that cannot be written\n"
    "  2  usage: a wrong command line\n"
    "Errors go to standard error, results to standard output.\n";

}  // namespace

// The pointer is to a constant that lives as long as the program; the caller must not free it.
const char* usageText() { return kUsage; }

// An unknown name is not an error: helpText("foo") gives just the usage lines and the exit
// statuses, so a caller that wants to refuse it has to check first. Names must match exactly, case
// included.
std::string helpText(std::string_view command) {
  std::string text = kUsage;
  // kUsage already ends its last line, so this newline makes the blank line before the first
  // block.
  text += "\n";
  // The constants are plain pointers, which + cannot join with a literal, hence the std::string.
  // An empty command passes each of these tests and gives the blocks in this order; "inspect"
  // passes only its own.
  if (command.empty() || command == "build") text += std::string(kBuildHelp) + "\n";
  if (command.empty() || command == "inspect") text += std::string(kInspectHelp) + "\n";
  if (command.empty() || command == "extract") text += std::string(kExtractHelp) + "\n";
  if (command.empty() || command == "schema") text += std::string(kSchemaHelp) + "\n";
  // The version option has no command name, so this text appears only in the full help. Its two
  // newlines leave the same blank line as after the other blocks.
  if (command.empty()) text += "  palisade-build --version\n    Prints the builder's version and the commit it was built from.\n\n";
  return text + kExitStatus;
}

}  // namespace palisade::builder
