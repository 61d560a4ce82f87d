// Deleting and moving files now or at the next restart, the wininit.ini
// entries of old systems and temporary file names.
#include <windows.h>

#include "lib/file.h"
#include "lib/file_ops.h"
#include "lib/folders.h"
#include "lib/os_version.h"
#include "lib/path.h"
#include "lib/system_functions_win.h"
#include "lib/temp_file.h"
#include "reboot/pending.h"
#include "reboot/wininit.h"

namespace palisade {

namespace {

using MoveFileExAFn = BOOL(WINAPI*)(LPCSTR, LPCSTR, DWORD);
using MoveFileExWFn = BOOL(WINAPI*)(LPCWSTR, LPCWSTR, DWORD);

// The system refuses to delete a file that is read-only, so deleteFileWithFlags takes these off
// first.
constexpr uint32_t kClearedAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// Empty on failure. A length above MAX_PATH is the size the system would need, and the buffer then
// holds no path.
String windowsFolder() {
  wchar_t buffer[MAX_PATH + 1];
  UINT length = GetWindowsDirectoryW(buffer, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) return String();
  return fromWidePath(buffer);
}

bool isPlainFile(const String& path) {
  uint32_t attributes = fileAttributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The short form for wininit.ini, which only takes single-byte names: a
// character that the code page lacks becomes "?".
String wininitName(const String& path) {
  String name = shortPathName(path);
  if (isUtf8Path(name)) name = wideToAnsi(toWidePath(name));
  return name;
}

// The order of arguments turns round here: the ini entry names the target first. A deletion has to
// be passed on as "NUL", because addWininitEntryIn refuses an empty target.
bool wininitFallback(const String& source, const String& target) {
  return addWininitEntry(target.empty() ? String("NUL") : wininitName(target), wininitName(source));
}

// MoveFileEx is looked up when first needed: the systems that lack it use
// wininit.ini instead.
bool systemMoveAtRestart(const String& source, const String& target) {
  // A deletion has no target to replace, so it goes without the replace flag and with a null
  // target below, which the system takes as a request to delete the source.
  DWORD flags = MOVEFILE_DELAY_UNTIL_REBOOT | (target.empty() ? 0 : MOVEFILE_REPLACE_EXISTING);
  // One path in UTF-8 is enough to send both through the wide call, as a single call cannot mix
  // the two forms.
  if (isUtf8Path(source) || isUtf8Path(target)) {
    static const MoveFileExWFn moveW = systemFunction<MoveFileExWFn>("kernel32.dll", "MoveFileExW");
    if (!moveW) {
      SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
      return false;
    }
    std::u16string from = toWidePath(source), to = toWidePath(target);
    return moveW(wideChars(from), target.empty() ? nullptr : wideChars(to), flags);
  }
  static const MoveFileExAFn moveA = systemFunction<MoveFileExAFn>("kernel32.dll", "MoveFileExA");
  if (!moveA) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return false;
  }
  return moveA(source.c_str(), target.empty() ? nullptr : target.c_str(), flags);
}

// Does not replace an existing target: the system call fails then. moveFile therefore deletes the
// target first, and makeTempFileName takes the failure as a reason to try another name.
bool moveNow(const String& source, const String& target) {
  if (isUtf8Path(source) || isUtf8Path(target)) {
    std::u16string from = toWidePath(source), to = toWidePath(target);
    return MoveFileW(wideChars(from), wideChars(to));
  }
  return MoveFileA(source.c_str(), target.c_str());
}

// Called behind && after registerAtRestart, so ERROR_BUSY is set only when the registration
// worked; a failed one keeps its own error.
bool registeredForRestart() {
  SetLastError(ERROR_BUSY);
  return true;
}

// `extension` must not be empty, as its first character is read; makeTempFileName returns before
// that case. "C:\t\QRT1.tmp" with "log" gives "C:\t\QRT1.log".
String withExtension(const String& path, const String& extension) {
  String name = path;
  size_t slash = name.find_last_of('\\');
  size_t dot = name.find_last_of('.');
  // A dot before the last backslash belongs to a folder: in "C:\a.b\QRT1" nothing is cut off.
  if (dot != String::npos && (slash == String::npos || dot > slash)) name.resize(dot);
  if (extension.front() != '.') name += '.';
  return name + extension;
}

// NoFallback matters only when a folder is given. With an empty `folder` the system's temporary
// folder is the first choice, not a fallback.
String newTempFile(const String& folder, uint32_t flags) {
  String name = folder.empty() ? String() : tempFileName(folder);
  if (name.empty() && (folder.empty() || !(flags & TempNameFlag::NoFallback))) name = tempFileName(String());
  return name;
}

}  // namespace

bool registerAtRestart(const String& source, const String& target) {
  if (!isNtFamily()) return wininitFallback(source, target);
  if (systemMoveAtRestart(source, target)) return true;
  // Kept because looking for wininit.exe can change the last error, and without that program the
  // caller must learn why the system call failed.
  DWORD error = GetLastError();
  String windows = windowsFolder();
  if (!windows.empty() && isPlainFile(joinPath(windows, "wininit.exe"))) return wininitFallback(source, target);
  SetLastError(error);
  return false;
}

bool addWininitEntry(const String& target, const String& source) {
  String windows = windowsFolder();
  if (windows.empty()) return false;
  return addWininitEntryIn(windows, target, source);
}

// Rewrites the whole file: the old text is read, the entry is worked in by withWininitEntry, and
// the result replaces the content. Only a file that does not exist counts as empty text. Any other
// failure to open or read it ends the call before the truncating open, so that existing entries
// are not lost.
bool addWininitEntryIn(const String& windowsFolder, const String& target, const String& source) {
  if (target.empty() || source.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  String path = joinPath(windowsFolder, "wininit.ini");
  String text;
  File file;
  if (file.open(path, OpenFlag::MustExist | OpenFlag::NoWrite | OpenFlag::ShareRead) == 0) {
    int64_t size = file.size();
    if (size < 0) return false;
    text.resize(static_cast<size_t>(size));
    if (!file.read(text.data(), size)) return false;
    file.close();
  } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
    return false;
  }
  text = withWininitEntry(text, target, source);
  if (file.open(path, OpenFlag::CreateOrTruncate | OpenFlag::NoRead) != 0) return false;
  return file.write(text.data(), static_cast<int64_t>(text.size()));
}

// The system makes the file under its own name and a rename then adds the extension. When the
// rename fails, for instance because that name is taken, the file is deleted and a new one made,
// up to 100 times, so no unused file is meant to stay behind.
String makeTempFileName(const String& folder, const String& extension, uint32_t flags) {
  String name = newTempFile(folder, flags);
  if (name.empty() || extension.empty() || extension == ".") return name;
  for (int tries = 0; tries < 100; ++tries) {
    String renamed = withExtension(name, extension);
    if (moveNow(name, renamed)) return renamed;
    // Saved before the clean-up and set again at the end of the round, so that after the last try
    // the error read below the loop is still that of the failed rename.
    DWORD error = GetLastError();
    deleteFileNow(name, DeleteFlag::KeepAttributes);
    name = newTempFile(folder, flags);
    if (name.empty()) return String();
    SetLastError(error);
  }
  // After 100 failed renames one more new file exists, made at the end of the last round; it is
  // deleted here.
  DWORD error = GetLastError();
  deleteFileNow(name, DeleteFlag::KeepAttributes);
  SetLastError(error);
  return String();
}

// The order of the steps matters. The size check comes before the attributes are cleared, so a
// file refused for its content keeps them. AtRestart wins over RecycleBin, and RecycleBin returns
// its result directly, so RestartOnFailure has no effect together with it.
bool deleteFileWithFlags(const String& path, uint32_t flags) {
  if (flags & DeleteFlag::OnlyWhenEmpty) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    BOOL found = withPath(
        path, [&](const char* p) { return GetFileAttributesExA(p, GetFileExInfoStandard, &data); },
        [&](const wchar_t* p) { return GetFileAttributesExW(p, GetFileExInfoStandard, &data); });
    if (!found) return false;
    // Both halves of the 64-bit size count: a file of exactly 4 GiB has a low half of 0 and a high
    // half of 1.
    if (data.nFileSizeLow != 0 || data.nFileSizeHigh != 0) {
      SetLastError(ERROR_DIR_NOT_EMPTY);
      return false;
    }
  }
  if (!(flags & DeleteFlag::KeepAttributes)) {
    uint32_t attributes = fileAttributes(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & kClearedAttributes))
      setFileAttributes(path, attributes & ~kClearedAttributes);
  }
  if (flags & DeleteFlag::AtRestart) return registerAtRestart(path, String()) && registeredForRestart();
  if (flags & DeleteFlag::RecycleBin) return deleteFileNow(path, DeleteFlag::RecycleBin | DeleteFlag::KeepAttributes);
  // KeepAttributes is passed because the attributes were already dealt with above, or the caller
  // asked to keep them.
  if (deleteFileNow(path, DeleteFlag::KeepAttributes)) return true;
  DWORD error = GetLastError();
  // A file or folder that is not there leaves nothing to delete at the restart, so these two
  // errors go back to the caller instead of being registered.
  if ((flags & DeleteFlag::RestartOnFailure) && error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
    return registerAtRestart(path, String()) && registeredForRestart();
  SetLastError(error);
  return false;
}

void installRestartLayer() { setDeferredDeletion(deleteFileWithFlags); }

// The conditions are checked now even for a move at the restart; they are not checked again when
// the system carries it out.
bool moveFile(const String& source, uint32_t flags, const String& targetArgument) {
  String target = targetArgument;
  // Comes first so that the later steps see the final path: "C:\a\x.txt" moved to the folder
  // "D:\b" has the target "D:\b\x.txt".
  if (flags & MoveFlag::TargetIsFolder) target = joinPath(target, fileNameOf(source));
  if ((flags & MoveFlag::CreateTargetFolder) && !createFolder(folderOf(target))) return false;
  uint32_t targetAttributes = fileAttributes(target);
  bool targetExists = targetAttributes != INVALID_FILE_ATTRIBUTES;
  if ((flags & MoveFlag::OnlyWhenTargetExists) && !targetExists) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  if ((flags & MoveFlag::FailWhenTargetExists) && targetExists) {
    SetLastError(ERROR_FILE_EXISTS);
    return false;
  }
  if ((flags & MoveFlag::RefuseReadOnlyTarget) && targetExists && (targetAttributes & FILE_ATTRIBUTE_READONLY)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  // Returns before the deletion below, so the present target stays in place until the restart.
  if (flags & MoveFlag::AtRestart) return registerAtRestart(source, target) && registeredForRestart();
  // A target that someone holds open cannot be deleted: the system reports
  // the sharing violation.
  if (targetExists && !deleteFileNow(target, 0)) return false;
  return moveNow(source, target);
}

}  // namespace palisade
