#include "builder/manifest_paths.h"

namespace palisade::builder {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::string manifestPathProblem(std::string_view text, PathSystem system) {
  if (system != PathSystem::Windows || text.empty()) return {};
  const std::string quoted = "'" + std::string(text) + "'";
  if (text.size() >= 2 && isAsciiLetter(text[0]) && text[1] == ':' && (text.size() == 2 || !isSeparator(text[2]))) {
    const std::string drive(text.substr(0, 2));
    return quoted + " starts in the current folder of drive " + drive + ", which depends on where the build is run; " +
           "write the whole path ('" + drive + "\\" + std::string(text.substr(2)) +
           "') or a path relative to the manifest's folder";
  }
  // Two separators begin a network path (\\server\share) or a device path
  // (\\?\C:\), which are absolute.
  if (isSeparator(text[0]) && (text.size() == 1 || !isSeparator(text[1]))) {
    return quoted + " starts at the root of the current drive, which depends on where the build is run; " +
           "write it with its drive ('C:" + std::string(text) + "') or relative to the manifest's folder";
  }
  return {};
}

}  // namespace palisade::builder
