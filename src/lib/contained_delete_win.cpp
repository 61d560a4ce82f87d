#include <windows.h>

#include "lib/contained_delete.h"
#include "lib/handle.h"
#include "lib/path.h"
#include "lib/system_functions_win.h"

namespace palisade {

namespace {

using GetFinalPathFn = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);
using FileInformationFn = BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);

constexpr DWORD kClearedAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool isLinkAttribute(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Opens what `path` names itself, a link as the link: never its target.
OwnedHandle openNotFollowing(const std::u16string& path, DWORD access) {
  return OwnedHandle(CreateFileW(wideChars(path), access, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// Where the opened file or folder really lies; empty when the system cannot
// tell (no such function before Windows Vista).
std::u16string finalPathOf(HANDLE handle) {
  const auto finalPath = systemFunction<GetFinalPathFn>("kernel32.dll", "GetFinalPathNameByHandleW");
  if (!finalPath) return {};
  std::u16string buffer(MAX_PATH, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD length = finalPath(handle, reinterpret_cast<wchar_t*>(buffer.data()), static_cast<DWORD>(buffer.size()),
                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      return withoutFinalPathPrefix(buffer);
    }
    buffer.assign(length + 1, u'\0');
  }
  return {};
}

// The opened object is a link itself (a junction or symbolic link opened as
// the link).
bool handleIsLink(HANDLE handle) {
  const auto information = systemFunction<FileInformationFn>("kernel32.dll", "GetFileInformationByHandleEx");
  if (information) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (information(handle, FileAttributeTagInfo, &tag, sizeof tag)) return isLinkAttribute(tag.FileAttributes);
  }
  BY_HANDLE_FILE_INFORMATION facts{};
  return GetFileInformationByHandle(handle, &facts) && isLinkAttribute(facts.dwFileAttributes);
}

// Some systems follow a link even when asked to open the link itself, and
// answer with the target's place; the attribute that a path lookup reports
// for each folder on the way still shows the link. Where the final path is
// unknown, this is the only check.
bool linkOnTheWay(const ContainmentRoot& root, const std::u16string& path) {
  for (const std::u16string& folder : foldersOnTheWay(path, root.folder))
    if (isLinkAttribute(GetFileAttributesW(wideChars(folder)))) return true;
  return false;
}

// The checked handle of `path`, or the placement that forbids going on.
struct Checked {
  Placement placement = Placement::Outside;
  OwnedHandle handle;
  bool isLink = false;  // the path itself names a link
};

Checked check(const ContainmentRoot& root, const std::u16string& path, DWORD access) {
  Checked result;
  if (!liesBelow(path, root.folder)) return result;
  result.placement = Placement::Elsewhere;
  if (!root.known || linkOnTheWay(root, path)) {
    SetLastError(kErrorLinkOnTheWay);
    return result;
  }
  result.handle = openNotFollowing(path, access);
  if (!result.handle) {
    result.placement = Placement::Inside;  // nothing to decide: the open's error stands
    return result;
  }
  const std::u16string finalPath = finalPathOf(result.handle.get());
  // Without the two final paths the folders on the way were checked above.
  result.placement = root.finalPath.empty() || finalPath.empty()
                         ? Placement::Inside
                         : placementOf(path, root.folder, root.finalPath, finalPath);
  result.isLink = handleIsLink(result.handle.get()) || isLinkAttribute(GetFileAttributesW(wideChars(path)));
  if (result.placement == Placement::Elsewhere) {
    result.handle.reset();
    SetLastError(kErrorLinkOnTheWay);
  }
  return result;
}

}  // namespace

ContainmentRoot containmentRoot(const String& folder) {
  ContainmentRoot root;
  root.folder = toWidePath(folder);
  while (root.folder.size() > 3 && root.folder.back() == u'\\') root.folder.pop_back();
  if (isLinkAttribute(GetFileAttributesW(wideChars(root.folder)))) return root;
  OwnedHandle handle = openNotFollowing(root.folder, FILE_READ_ATTRIBUTES);
  if (!handle || handleIsLink(handle.get())) return root;
  root.known = true;
  root.finalPath = finalPathOf(handle.get());
  return root;
}

Placement placeInside(const ContainmentRoot& root, const String& path) {
  const Checked checked = check(root, toWidePath(path), FILE_READ_ATTRIBUTES);
  if (checked.placement == Placement::Inside && checked.isLink) return Placement::Elsewhere;
  return checked.placement;
}

Deletion deleteFileInside(const ContainmentRoot& root, const String& path, bool keepAttributes) {
  Checked checked = check(root, toWidePath(path), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES);
  if (checked.placement == Placement::Outside) return Deletion::Outside;
  if (checked.placement == Placement::Elsewhere) return Deletion::Elsewhere;
  if (!checked.handle) return Deletion::Failed;
  const HANDLE handle = checked.handle.get();
  const auto setInformation = systemFunction<FileInformationFn>("kernel32.dll", "SetFileInformationByHandle");
  if (!setInformation) {
    // Before Windows Vista the deletion goes by the checked path.
    checked.handle.reset();
    if (!keepAttributes) {
      const DWORD attributes = GetFileAttributesW(wideChars(toWidePath(path)));
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & kClearedAttributes))
        SetFileAttributesW(wideChars(toWidePath(path)), attributes & ~kClearedAttributes);
    }
    return DeleteFileW(wideChars(toWidePath(path))) ? Deletion::Deleted : Deletion::Failed;
  }
  if (!keepAttributes) {
    FILE_BASIC_INFO basic{};
    const auto information = systemFunction<FileInformationFn>("kernel32.dll", "GetFileInformationByHandleEx");
    if (information && information(handle, FileBasicInfo, &basic, sizeof basic) &&
        (basic.FileAttributes & kClearedAttributes)) {
      basic.FileAttributes &= ~kClearedAttributes;
      if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
      setInformation(handle, FileBasicInfo, &basic, sizeof basic);
    }
  }
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  if (!setInformation(handle, FileDispositionInfo, &disposition, sizeof disposition)) return Deletion::Failed;
  return Deletion::Deleted;
}

Deletion removeFolderInside(const ContainmentRoot& root, const String& path) {
  std::u16string wide = toWidePath(path);
  while (wide.size() > 3 && wide.back() == u'\\') wide.pop_back();
  Checked checked = check(root, wide, FILE_READ_ATTRIBUTES);
  if (checked.placement == Placement::Outside) return Deletion::Outside;
  if (checked.placement == Placement::Elsewhere) return Deletion::Elsewhere;
  if (!checked.handle) return Deletion::Failed;
  // The folder (or the link in its place) is where it belongs. The system
  // removes only an empty folder, and a link as the link.
  checked.handle.reset();
  return RemoveDirectoryW(wideChars(wide)) ? Deletion::Deleted : Deletion::Failed;
}

}  // namespace palisade
