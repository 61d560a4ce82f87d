// The texts of palisade-build's command line: the usage lines, the help of
// each command and the exit statuses.
#pragma once

#include <string>
#include <string_view>

namespace palisade::builder {

// Exit statuses, the same for every command.
enum ExitStatus : int {
  kExitDone = 0,        // done; for inspect: every check passed
  kExitInputError = 1,  // a problem of the manifest, an input, the installer, or writing the output
  kExitUsage = 2,       // a wrong command line
};

// The usage lines of every command.
const char* usageText();
// The help of one command ("build", "inspect", "extract", "schema"), or of
// all of them for an empty name; each ends with the exit statuses.
std::string helpText(std::string_view command);

}  // namespace palisade::builder
