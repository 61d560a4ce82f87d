// Deleting a folder with everything below it.
#include <windows.h>

#include "lib/contained_delete.h"
#include "lib/file_ops.h"
#include "lib/find_files.h"
#include "lib/folders.h"
#include "lib/handle.h"
#include "lib/path.h"
#include "reboot/pending.h"

namespace palisade {

namespace {

// Stops at three characters so that a drive root keeps its backslash: "C:\Data\\" becomes
// "C:\Data", while "C:\\" becomes "C:\" and not "C:".
String withoutTrailingBackslashes(String path) {
  while (path.size() > 3 && path.back() == '\\') path.pop_back();
  return path;
}

// `path` must come already trimmed, since only the system's answer is trimmed here.
bool isWindowsFolder(const String& path) {
  wchar_t buffer[MAX_PATH + 1];
  UINT length = GetWindowsDirectoryW(buffer, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) return false;
  return equalsIgnoreCase(withoutTrailingBackslashes(fromWidePath(buffer)), path);
}

}  // namespace

namespace {

// Deletes what lies below `path`, then the folder, staying inside `root`: a
// folder is entered only where it really lies (never through a link), and is
// held open meanwhile so that nobody can move it away and put a link in its
// place; a link in a folder's place goes as the link; a file goes only where
// it really lies.
bool deleteTreeInside(const ContainmentRoot& root, const String& path, uint32_t deleteFlags) {
  if (placeInside(root, path) != Placement::Inside) {
    // A link in this folder's place: the link goes, never what it points to.
    return removeFolderInside(root, path) == Deletion::Deleted;
  }
  OwnedHandle held(CreateFileW(wideChars(toWidePath(path)), FILE_LIST_DIRECTORY | SYNCHRONIZE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!held || placeInside(root, path) != Placement::Inside) {
    if (held) SetLastError(kErrorLinkOnTheWay);
    return false;
  }
  std::vector<FoundFile> entries;
  if (!findFiles(joinPath(path, "*"), entries)) return false;
  bool complete = true;
  DWORD firstError = 0;
  auto note = [&](bool done) {
    if (!done && complete) {
      complete = false;
      firstError = GetLastError();
    }
  };
  for (const FoundFile& entry : entries) {
    if (entry.isFolder()) {
      note(deleteTreeInside(root, entry.path, deleteFlags));
    } else if (deleteFlags & ~DeleteFlag::KeepAttributes) {
      // Deletions that the restart layer carries out go by the path, once
      // the path is known to lead to the file's own place.
      const bool inside = placeInside(root, entry.path) == Placement::Inside;
      if (!inside) SetLastError(kErrorLinkOnTheWay);
      note(inside && deleteFileWithFlags(entry.path, deleteFlags));
    } else {
      note(deleteFileInside(root, entry.path, (deleteFlags & DeleteFlag::KeepAttributes) != 0) == Deletion::Deleted);
    }
  }
  held.reset();  // a folder held open cannot go
  const bool removed = removeFolderInside(root, path) == Deletion::Deleted;
  if (!complete) SetLastError(firstError);
  return removed && complete;
}

}  // namespace

bool deleteFolderTree(const String& pathArgument, uint32_t deleteFlags) {
  String path = withoutTrailingBackslashes(pathArgument);
  if (path.size() <= 3) {
    SetLastError(ERROR_BAD_PATHNAME);
    return false;
  }
  if (isWindowsFolder(path)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  const ContainmentRoot root = containmentRoot(path);
  if (!root.known) {
    // Missing, or a link itself: a link goes as the link, never entered.
    const uint32_t attributes = fileAttributes(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return removeFolder(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  }
  return deleteTreeInside(root, path, deleteFlags);
}

}  // namespace palisade
