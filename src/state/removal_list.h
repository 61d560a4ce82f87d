// The removal list: the lines of the files and folders that the installation
// created, which the uninstaller removes. It is the first part of
// Uninstall.DAT.
#pragma once

#include <string_view>
#include <unordered_set>

#include "lib/text.h"

namespace palisade {

enum class RemovalKind { File = 0, Folder = 1 };

class RemovalList {
 public:
  // Appends a line for `path` and returns true. A file's line is the path; a
  // folder's line is "~" and the path, written only the first time the folder
  // is added in this run (its ASCII letters compared without regard to case,
  // so the spelling first added is kept). A path of three characters or fewer
  // (a drive root) is refused, and so is a folder added before: false then.
  bool add(std::string_view path, RemovalKind kind);

  // Empties the list and forgets the folders added so far.
  void clear();

  // The lines, each ending in CR LF.
  const String& text() const { return text_; }
  bool empty() const { return text_.empty(); }

 private:
  String text_;
  std::unordered_set<String> folders_;  // upper-cased
};

}  // namespace palisade
