#include <windows.h>
#include <shellapi.h>

#include <vector>

#include "lib/file.h"
#include "lib/file_ops.h"
#include "lib/path.h"

namespace palisade {

namespace {

DeferredDeletion gDeferredDeletion = nullptr;

// FOF_SILENT | FOF_NOCONFIRMATION | FOF_ALLOWUNDO | FOF_NOERRORUI
constexpr FILEOP_FLAGS kRecycleFlags = 0x454;

// Serves both structure types: the width of Char picks the shell call, and if constexpr drops the
// other one, which would not compile for this Op.
template <class Char, class Op>
bool sendToRecycleBin(const Char* path, size_t length, Op& op) {
  // The shell takes a list of names ended by an empty one.
  std::vector<Char> names(path, path + length);
  names.push_back(0);
  // The first zero ends the name and this one ends the list. Without it the shell would read on
  // past the buffer for more names.
  names.push_back(0);
  op.wFunc = FO_DELETE;
  op.pFrom = names.data();
  op.fFlags = kRecycleFlags;
  int result;
  if constexpr (sizeof(Char) == 1)
    result = SHFileOperationA(&op);
  else
    result = SHFileOperationW(&op);
  // The shell returns its code instead of setting the last error, so it is stored there for the
  // caller.
  if (result != 0) {
    SetLastError(static_cast<DWORD>(result));
    return false;
  }
  // A result of 0 can still go with an aborted operation, which must not count as a deletion.
  if (op.fAnyOperationsAborted) {
    SetLastError(ERROR_REQUEST_ABORTED);
    return false;
  }
  return true;
}

}  // namespace

uint32_t fileAttributes(const String& path) {
  return withPath(path, GetFileAttributesA, GetFileAttributesW);
}

bool setFileAttributes(const String& path, uint32_t attributes) {
  return withPath(
      path, [&](const char* p) { return SetFileAttributesA(p, attributes); },
      [&](const wchar_t* p) { return SetFileAttributesW(p, attributes); });
}

bool copyFile(const String& source, const String& target, bool failIfExists) {
  // One UTF-8 path is enough to send both through the wide call, since no system call takes mixed
  // forms.
  if (isUtf8Path(source) || isUtf8Path(target)) {
    std::u16string from = toWidePath(source), to = toWidePath(target);
    return CopyFileW(wideChars(from), wideChars(to), failIfExists);
  }
  return CopyFileA(source.c_str(), target.c_str(), failIfExists);
}

bool deleteFileNow(const String& path, uint32_t flags) {
  if (!(flags & DeleteFlag::KeepAttributes)) {
    uint32_t attributes = fileAttributes(path);
    // The value for a missing file has all bits set, the read-only bit included, so it must be
    // ruled out first.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
      setFileAttributes(path, attributes & ~FILE_ATTRIBUTE_READONLY);
  }
  if (flags & DeleteFlag::RecycleBin) {
    if (isUtf8Path(path)) {
      std::u16string wide = toWidePath(path);
      SHFILEOPSTRUCTW op{};
      return sendToRecycleBin(wideChars(wide), wide.size(), op);
    }
    SHFILEOPSTRUCTA op{};
    return sendToRecycleBin(path.c_str(), path.size(), op);
  }
  return withPath(path, DeleteFileA, DeleteFileW);
}

void setDeferredDeletion(DeferredDeletion handler) { gDeferredDeletion = handler; }

DeferredDeletion deferredDeletion() { return gDeferredDeletion; }

bool deleteFile(const String& path, uint32_t flags) {
  // Deferred is 0x112, so flags 0x81 stay here, while 0x90 goes to the handler with all its bits.
  if (!(flags & DeleteFlag::Deferred)) return deleteFileNow(path, flags);
  if (!gDeferredDeletion) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
  }
  return gDeferredDeletion(path, flags);
}

String shortPathName(const String& path) {
  if (isUtf8Path(path)) {
    std::u16string wide = toWidePath(path);
    // With no buffer the call returns the size including the terminator, the second call the
    // length without it: 12 and then 11 for C:\PROGRA~1. A second result of 12 or more means the
    // name no longer fits.
    DWORD needed = GetShortPathNameW(wideChars(wide), nullptr, 0);
    if (needed == 0) return path;
    std::wstring buffer(needed, L'\0');
    DWORD length = GetShortPathNameW(wideChars(wide), buffer.data(), needed);
    if (length == 0 || length >= needed) return path;
    buffer.resize(length);
    return fromWidePath(buffer.c_str());
  }
  DWORD needed = GetShortPathNameA(path.c_str(), nullptr, 0);
  if (needed == 0) return path;
  String buffer(needed, '\0');
  DWORD length = GetShortPathNameA(path.c_str(), buffer.data(), needed);
  if (length == 0 || length >= needed) return path;
  buffer.resize(length);
  return buffer;
}

bool writeNewFile(const String& path, const String& bytes) {
  if (fileAttributes(path) != INVALID_FILE_ATTRIBUTES) deleteFileNow(path, 0);
  File file;
  if (file.open(path, OpenFlag::MustNotExist | OpenFlag::NoRead | OpenFlag::NoSharingRetry, FILE_ATTRIBUTE_NORMAL) !=
      0)
    return false;
  if (!bytes.empty() && !file.write(bytes.data(), static_cast<int64_t>(bytes.size()))) {
    const DWORD error = GetLastError();
    file.close();
    deleteFileNow(path, 0);
    SetLastError(error);
    return false;
  }
  file.close();
  return true;
}

}  // namespace palisade
