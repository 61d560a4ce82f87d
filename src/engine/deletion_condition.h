// The conditions of the conditional deletions (`FileDeletion` records): a
// file's date or size against the record's value.
#pragma once

#include <cstdint>
#include <string_view>

#include "lib/date_time.h"
#include "lib/text.h"

namespace palisade {

// FileDeletion flags.
namespace DeletionFlag {
constexpr uint8_t AtRestart = 2;     // a file that cannot be deleted now goes at the next restart
constexpr uint8_t Installing = 4;    // applied by the installer
constexpr uint8_t Uninstalling = 8;  // applied by the uninstaller
}  // namespace DeletionFlag

// FileDeletion kinds; any other kind deletes without a condition.
namespace DeletionKind {
constexpr int DateEqual = 1;
constexpr int DateOnOrAfter = 2;
constexpr int DateOnOrBefore = 3;
constexpr int SizeEqual = 4;
constexpr int SizeAtLeast = 5;
constexpr int SizeAtMost = 6;
}  // namespace DeletionKind

bool isDateCondition(int kind);
bool deletionApplies(uint8_t flags, bool installing);

// A date with an optional time of day (without one, the time is 00:00:00).
struct DeletionDate : DateTime {
  bool hasTime = false;
};

// "YYYY-MM-DD", optionally followed by blanks (or "T") and "hh:mm" or
// "hh:mm:ss"; blanks around the whole are ignored. False when the date is
// not a valid calendar date. A time part that is not a valid time of day
// leaves `hasTime` false: only the dates are compared then.
bool parseDeletionDate(std::string_view text, DeletionDate& out);

// A decimal size, blanks around it ignored; false for anything else.
bool parseDeletionSize(std::string_view text, int64_t& out);

// What the condition sees of a file: its size and its last-modified time
// (all zeros when the time cannot be read).
struct DeletionFileFacts {
  uint64_t size = 0;
  DateTime written{0, 0, 0, 0, 0, 0};
};

enum class DeletionTest { Holds, DoesNotHold, BadDate };

// The record's condition for one file. A date condition whose value is not a
// valid date gives BadDate (the setup data is corrupt); a size condition
// whose value is not a number never holds.
DeletionTest testDeletionCondition(int kind, std::string_view value, const DeletionFileFacts& file);

}  // namespace palisade
