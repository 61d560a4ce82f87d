// The patterns of a folder source that leave files out (exclude = [...]).
//
// A pattern is matched against the path of each file and folder below the
// source folder, relative to it, with "/" between names:
//  - a pattern without "/" is matched against the name alone, at any depth
//    ("*.pdb", "Thumbs.db");
//  - a pattern with "/" inside (or a leading "/") is matched against the
//    whole relative path, name by name ("docs/*.tmp", "/build");
//  - a trailing "/" makes the pattern match folders only (".git/"); a folder
//    that matches is left out with everything below it;
//  - "*" matches any run of characters within one name, "?" one character;
//    every other character matches itself, letters without regard to case as
//    Windows compares file names;
//  - "\" is taken as "/".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace palisade::builder {

struct ExcludePattern {
  std::vector<std::u16string> parts;  // upper-cased names, '*' and '?' kept
  bool anchored = false;              // matched against the whole path
  bool foldersOnly = false;
};

// Compiles `pattern` (UTF-8). False with a problem in plain words.
bool compileExcludePattern(std::string_view pattern, ExcludePattern& out, std::string& problem);

// Whether `relativePath` (UTF-8, "/" between names) is left out by one of
// the patterns; `isFolder` tells a folder from a file.
bool isExcluded(const std::vector<ExcludePattern>& patterns, std::string_view relativePath, bool isFolder);

// The upper-case form of a UTF-16 code unit, one for one, as Windows compares
// file names: ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic letters.
char16_t upperCaseForNames(char16_t c);

}  // namespace palisade::builder
