/*
 * Builds the removal text line by line; a folder enters the set before the text, so a duplicate
 * leaves both unchanged.
 */
#include "state/removal_list.h"

namespace palisade {

bool RemovalList::add(std::string_view path, RemovalKind kind) {
  if (path.size() <= 3) return false;
  if (kind == RemovalKind::Folder) {
    if (!folders_.insert(upperAscii(path)).second) return false;
    text_ += '~';
  }
  text_.append(path);
  text_ += "\r\n";
  return true;
}

void RemovalList::clear() {
  text_.clear();
  folders_.clear();
}

}  // namespace palisade
