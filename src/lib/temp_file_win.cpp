/*
 * Gets the temporary folder and new temporary files from Windows, converting between wide paths
 * and the program's own path texts.
 */
#include <windows.h>

#include "lib/path.h"
#include "lib/temp_file.h"

namespace palisade {

String tempFolder() {
  wchar_t buffer[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  // A length above MAX_PATH means the buffer was too small and holds no usable path.
  if (length == 0 || length > MAX_PATH) return String();
  return fromWidePath(buffer);
}

String tempFileName(const String& folder) {
  std::u16string where = toWidePath(folder.empty() ? tempFolder() : folder);
  wchar_t name[MAX_PATH + 1];
  // With 0 as the number, the system picks an unused name and creates the file.
  if (GetTempFileNameW(wideChars(where), L"QRT", 0, name) == 0) return String();
  return fromWidePath(name);
}

}  // namespace palisade
