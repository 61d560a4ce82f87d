// File specifications: lines of names with wildcards, separated by ";",
// that the conditional deletions use to name the files they delete.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "lib/text.h"

namespace palisade {

// `path` made absolute against `base` (itself absolute): a path that begins
// with two backslashes or with a drive letter, ":" and "\" stays as it is;
// each leading "..\" takes the last folder off the base (while it has one);
// a path that then begins with one backslash gets the base's drive (or
// server and share) in front; any other path is joined to the base. A "|"
// in front of either (the UTF-8 form) stays in front of the result.
String makeAbsolutePath(std::string_view path, std::string_view base);

// One search of a file specification: an absolute pattern (wildcards only
// in its last part) and whether the subfolders of its folder are searched
// too.
struct FileSearch {
  String pattern;
  bool subfolders = false;

  bool operator==(const FileSearch&) const = default;
};

// The searches of a file specification. Each line is trimmed (blanks, tabs,
// CR, LF); a line ending in " /s" searches subfolders too; `expandEnvironment`
// (which may be empty) expands the system's %NAME% references of the line.
// The line's folder is the part of its first specification before its last
// backslash, made absolute against `defaultFolder`; the first specification
// keeps only its name, and every specification is taken against that
// folder. A specification that does not come out absolute (the default
// folder is empty or relative) is left out.
std::vector<FileSearch> parseFileSpecification(std::string_view text, std::string_view defaultFolder,
                                               const std::function<bool(String&)>& expandEnvironment);

}  // namespace palisade
