// The choices of the destination and start-menu pages that need no window:
// the drive a typed folder lies on, the space an installation needs there,
// which folders the destination page refuses and in what order, which
// start-menu names the page accepts, and the relative answers of the folder
// browser. Portable; ui/folder_pages_win.cpp gathers the drive's facts and
// acts on the answers.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "lib/text.h"
#include "payload/setup_state.h"

namespace palisade {

// The cluster size assumed when a drive's geometry cannot be read, or when
// there is no drive.
constexpr int64_t kUnknownClusterSize = 4096;

// The space an installation needs on a drive with clusters of
// `clusterSize` bytes (kUnknownClusterSize when 0 or less): the uninstaller,
// each file rounded up to whole clusters, and the extra space of the setup
// data. Also what the Uninstall entry reports as the estimated size.
int64_t requiredSpace(const SetupState& setup, int64_t clusterSize);

// Blanks, carriage returns, line feeds and tabs removed from both ends.
String trimFolderText(std::string_view text);

// What the system knows of the drive a folder lies on.
struct DriveFacts {
  bool exists = false;            // it has a root folder
  uint32_t typeBits = 0;          // DriveBit
  bool volumeRead = false;        // the volume's information could be read
  uint32_t fileSystemFlags = 0;   // of the volume, when read
  int64_t freeBytes = -1;         // available to the caller; -1 when unknown
  int64_t clusterBytes = -1;      // -1 when unknown
};

// The volume flag of a read-only file system.
constexpr uint32_t kReadOnlyVolume = 0x00080000;

// What the destination page's setup asks of a folder.
struct DestinationRules {
  bool noNetwork = false;    // network folders are refused
  bool noRemovable = false;  // removable and CD-ROM drives are refused
  String programFiles;       // the folder itself may not be chosen
};

// The checks of a chosen destination that come before anything is created,
// in the order they are made; the first that fails decides.
enum class DestinationCheck {
  Empty,         // nothing typed: the page again without a message
  Invalid,       // the path rule fails or the path is not absolute
  NoDrive,       // its drive letter names no drive
  Network,       // a network folder where none may be
  Root,          // three characters or fewer
  ProgramFiles,  // the Program Files folder itself
  Unusable,      // a read-only volume (or unreadable), or a refused removable drive
  LowSpace,      // less free space than needed: the user is asked
  Passed,
};

// `folder` is trimmed already; `drive` holds the facts of driveOf(folder)
// (ignored when the folder names no drive letter); `required` is the space
// needed on that drive.
DestinationCheck checkDestination(std::string_view folder, const DestinationRules& rules, const DriveFacts& drive,
                                  int64_t required);

// A start-menu folder name the page accepts: none of / " < > | * ? : ;, no
// backslash at the start and no two backslashes together. Empty is fine.
bool isStartMenuNameAllowed(std::string_view name);

// `path` relative to `root`: the root and the backslash after it removed
// from its front (without regard to case); a path outside the root is given
// as it stands.
String relativeToRoot(std::string_view path, std::string_view root);

// One argument of a message template: a text for "%s" or a character for
// "%c".
struct MessageArgument {
  MessageArgument(std::string_view text) : conversion('s'), text(text) {}
  MessageArgument(const String& text) : conversion('s'), text(text) {}
  MessageArgument(const char* text) : conversion('s'), text(text) {}
  MessageArgument(char letter) : conversion('c'), text(1, letter) {}
  char conversion;
  String text;
};
// A message template of the payload filled with its arguments in order:
// each conversion takes the next argument when that argument is of its kind
// and is copied as it stands otherwise, so that a template never reads an
// argument that is not there; "%%" becomes "%".
String fillMessage(std::string_view messageTemplate, std::initializer_list<MessageArgument> arguments);

}  // namespace palisade
