// The system's list of renames and deletions pending until the next restart
// (the multi-string value PendingFileRenameOperations): pairs of strings,
// source then target, an empty target meaning a deletion. Paths may begin
// with "\??\" and a target with "!".
#pragma once

#include <string_view>
#include <unordered_set>
#include <vector>

#include "lib/text.h"

namespace palisade {

// The strings of the value's UTF-16 data, empty ones included (an empty
// target is a deletion). The list's closing terminator is not a string; a
// last string without a terminator counts; an odd count gets an empty
// string at the end, so that the strings always form pairs.
std::vector<std::u16string> splitPendingList(std::u16string_view data);
// The value's data: each string with its terminator, then one more.
std::u16string joinPendingList(const std::vector<std::u16string>& strings);

// The path without its leading backslashes, question marks and exclamation
// marks.
std::u16string_view strippedPendingPath(std::u16string_view path);

// Turns a UTF-16 path into the installer's 8-bit form (lib/path.h).
using PendingPathText = String (*)(std::u16string_view path);

struct PendingCleanup {
  bool changed = false;             // some pair was dropped: write `data` back
  std::u16string data;              // the value without the dropped pairs
  String log;                       // the lines for the stage log
  std::vector<String> moveSources;  // the sources of dropped moves, to be thrown away
};

// Drops the pairs on files of `handled` (8-bit full paths with the letters A
// to Z lower-cased): a move whose target is handled, a deletion whose file
// is handled or empty. `logging` asks for the log lines.
PendingCleanup dropHandledOperations(std::u16string_view data, const std::unordered_set<String>& handled,
                                     bool logging, PendingPathText toText);

}  // namespace palisade
