// The rules of the shortcut stage that need no shell: how an entry's texts
// become the link's target, arguments and folders, the names of the read-me
// and licence copies, the bitmap file of the background picture and the
// drives that get a root shortcut. Portable; engine/shortcuts_win.cpp acts
// on the answers.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "lib/text.h"
#include "state/removal_list.h"

namespace palisade {

// Show flags of a link.
namespace LinkFlag {
constexpr int AllUsers = 1;   // the all-users desktop, start menu and Startup folder
constexpr int Minimized = 2;  // SW_SHOWMINNOACTIVE
constexpr int Maximized = 4;  // SW_SHOWMAXIMIZED
}  // namespace LinkFlag

// Shortcut mode 1 gives the all-users folders; show mode 1 a minimised and
// show mode 2 a maximised start.
int linkShowFlags(uint8_t shortcutMode, uint8_t showMode);

// Arguments that begin with "~\"" carry the target: the first quoted token
// after the "~" (trimmed, without its quotes) becomes the target and the
// rest, left-trimmed, stays as the arguments. False (nothing changed) for
// any other arguments.
bool takeTargetFromArguments(String& target, String& arguments);

// The stage's working folder of an entry before the existence check:
// trimmed, without double quotes, trimmed again.
String entryWorkingFolder(std::string_view folder);

// The working folder given to the link: trimmed, trailing backslashes
// removed, a bare drive ("C:") with its backslash back.
String linkWorkingFolder(std::string_view folder);

// The link's file: ".LNK" appended unless the path already ends in ".lnk" in
// any letter case.
String withLinkSuffix(std::string_view path);

// The root shortcut's path: "X:\caption.lnk".
String rootShortcutPath(char driveLetter, std::string_view caption);

// The file names of the copies of the read-me texts ("readme") or licence
// texts ("eula") in the installation folder, one for each text (empty for a
// text that is not copied): "<stem>.txt" for the first non-empty text when it
// is also the last text of the list, else "<stem>%d.txt" numbered from 1
// over the non-empty texts.
std::vector<String> documentCopyNames(const std::vector<String>& texts, const char* stem);

// A device-independent bitmap (header, colour table, rows) as a Windows
// bitmap file: the 14-byte file header in front. The offset of the rows is
// taken from the bitmap's header and kept within the file.
String bitmapFileImage(std::string_view dib);

// The places where one shortcut entry puts a link, in the order the stage
// makes them.
enum class LinkPlace { Desktop, DesktopFolder, StartMenu, Startup, Folder };

struct LinkRemoval {
  String path;
  RemovalKind kind;
  bool operator==(const LinkRemoval&) const = default;
};

// What the stage logs and records once a link is made.
struct LinkOutcome {
  String logLine;                     // "<place> Shortcut(<caption>) >>> <path>" for the detailed log
  std::vector<LinkRemoval> removals;  // removal-list lines, in order
};

// The outcome of a link made at `place` under `path` (`second` is the start
// menu's second link, empty when there is none). The removal list gets the
// link files, and their folders when the caption names a subfolder (a given
// folder always); a permanent entry records nothing.
LinkOutcome linkOutcome(LinkPlace place, std::string_view caption, const String& path, const String& second,
                        bool permanent);

// What a drive says about its bus.
enum class DriveBus { Usb, Other, Unknown };
// The root shortcut is made on a drive that reports the USB bus, or, when the
// bus cannot be asked, on a removable drive other than A: and B:.
// `driveTypeBits` is the bit set of lib/drives.h.
bool isRootShortcutDrive(DriveBus bus, uint32_t driveTypeBits, char driveLetter);

}  // namespace palisade
