// What `palisade-build --version` says: the builder's version (that of the
// installers it writes) and the commit it was built from.
#pragma once

#include <string>

#include "payload/payload_header.h"

namespace palisade::builder {

// The git commit of the sources, abbreviated, or "unknown"; written at build
// time by cmake/commit_id.cmake into the builder's library.
extern const char* const kBuildCommit;

// "palisade-build 26.10 (commit 0123456789ab)".
inline std::string versionLine() {
  // Written as `inspect` writes an installer's builder version.
  return "palisade-build " + std::to_string(kInstallerVersion / 100) + "." + std::to_string(kInstallerVersion % 100) +
         " (commit " + kBuildCommit + ")";
}

}  // namespace palisade::builder
