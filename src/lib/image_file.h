// Whether an open file is the very file that the system mapped as a loaded
// module: the installer trusts the bytes of its own file only when they are
// those of the program that runs, not of whatever the path names by now (a
// running program can be renamed, and another file put in its place).
#pragma once

#ifdef _WIN32
namespace palisade {

class File;

// True when `file` and the module mapped at `imageBase` are one file; false
// when they are not, or when the system cannot say.
bool isFileOfImage(File& file, const void* imageBase);

}  // namespace palisade
#endif
