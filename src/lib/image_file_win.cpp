#include <windows.h>

#include "lib/file.h"
#include "lib/handle.h"
#include "lib/image_file.h"

namespace palisade {

namespace {

// The system's own test: whether a view of an image and another view are
// backed by one file (its identity, not its name or its bytes).
using AreMappedFilesTheSameFn = LONG(NTAPI*)(PVOID image, PVOID view);

}  // namespace

bool isFileOfImage(File& file, const void* imageBase) {
  if (!file.isOpen() || !imageBase) return false;
  const auto same = reinterpret_cast<AreMappedFilesTheSameFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtAreMappedFilesTheSame")));
  if (!same) return false;
  const OwnedHandle mapping(CreateFileMappingW(file.handle(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  if (!mapping) return false;
  const OwnedView view(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 1));
  if (!view) return false;
  return same(const_cast<void*>(imageBase), view.get()) == 0;  // STATUS_SUCCESS
}

}  // namespace palisade
