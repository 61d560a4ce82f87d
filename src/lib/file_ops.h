// Operations on files by path: attributes, copy, deletion, short names.
#pragma once

#include <cstdint>

#include "lib/text.h"

#ifdef _WIN32
namespace palisade {

// deleteFile flags.
namespace DeleteFlag {
constexpr uint32_t KeepAttributes = 1;       // leave the read-only attribute alone
constexpr uint32_t AtRestart = 2;            // delete at the next restart instead of now
constexpr uint32_t RestartOnFailure = 0x10;  // a failed deletion now falls back to one at restart
constexpr uint32_t RecycleBin = 0x80;        // send the file to the recycle bin
constexpr uint32_t OnlyWhenEmpty = 0x100;    // delete only a file of size 0
// The flags that the restart layer handles.
constexpr uint32_t Deferred = AtRestart | RestartOnFailure | OnlyWhenEmpty;
}  // namespace DeleteFlag

// INVALID_FILE_ATTRIBUTES (0xFFFFFFFF) when the path names nothing.
uint32_t fileAttributes(const String& path);
bool setFileAttributes(const String& path, uint32_t attributes);
bool copyFile(const String& source, const String& target, bool failIfExists);

// Deletes a file now: the read-only attribute is cleared first unless
// KeepAttributes; RecycleBin sends it to the recycle bin instead.
bool deleteFileNow(const String& path, uint32_t flags);

// The restart layer (reboot/) handles the Deferred flags and installs itself
// here at start-up; it uses deleteFileNow for the immediate part.
using DeferredDeletion = bool (*)(const String& path, uint32_t flags);
void setDeferredDeletion(DeferredDeletion handler);
// The handler installed now; null while there is none.
DeferredDeletion deferredDeletion();

// deleteFileNow, or the restart layer when a Deferred flag is given (which
// fails with ERROR_NOT_SUPPORTED while none is installed).
bool deleteFile(const String& path, uint32_t flags = 0);

// Writes `bytes` to `path` as a file of its own making: what is there is
// deleted first, and the write fails rather than reuse a file that is still
// there (which would keep its owner and access list, whoever made it). The
// new file takes its folder's list. On failure the last error says why.
bool writeNewFile(const String& path, const String& bytes);

// The short (8.3) form of the path; the path unchanged when there is none.
String shortPathName(const String& path);

}  // namespace palisade
#endif
