// The product's folder in the PATH environment variable. On the NT family it
// is an entry of the Path value of the system environment (wide text, written
// back as an expandable string); on Windows 95/98/Me it is a line of the boot
// drive's autoexec.bat. The text decisions are portable; the Windows side
// reads, calls them and writes back.
#pragma once

#include <string>
#include <string_view>

#include "lib/text.h"

namespace palisade {

// The Path value after adding or removing `folder`; false when the value is
// to be left alone. Letter case does not matter when looking for the folder.
// Adding: nothing when the folder followed by ";" is anywhere in the value,
// or the value ends with the folder; else ";" (unless the value ends with
// one) and the folder are appended. Removing: the folder followed by ";" is
// cut out where it is found first; else, when the value ends with the folder
// (the user may have moved it last), the folder and then a ";" before it are
// cut from the end. An empty value is always left alone.
bool changedPathValue(std::u16string_view value, std::u16string_view folder, bool add, std::u16string& result);

// The autoexec.bat line for `shortFolder` (the folder in its 8.3 form).
String autoexecPathLine(std::string_view shortFolder);
// The file after adding or removing `line` (which ends in CR LF); false when
// nothing changes. Adding appends the line unless it is already there (any
// letter case), after a CR LF when the file does not end in a line feed.
// Removing deletes the line with its CR LF, or else without it.
bool changedAutoexec(std::string_view text, std::string_view line, bool add, String& result);
// What the user is told when autoexec.bat cannot be changed.
String autoexecFailureReport(std::string_view file, std::string_view folder, bool add);

#ifdef _WIN32
// Adds `folder` to PATH or removes it, in the form of the running system.
// The result is what the user must be told (empty when nothing).
String changePath(const String& folder, bool add);
#endif

}  // namespace palisade
