/*
 * Reads and sets the times of an open File and converts 64-bit file times to and from calendar and
 * local times. The system calls want a FILETIME of two 32-bit halves, so values pass through
 * toFiletime on the way in and fromFiletime on the way out. Conversions write their output only
 * after the system call has succeeded.
 */
#include <windows.h>

#include "lib/file.h"
#include "lib/file_times.h"

namespace palisade {

namespace {

// Splits the value into halves: 0x100000002 gives high 1 and low 2.
FILETIME toFiletime(FileTime time) {
  FILETIME out;
  out.dwLowDateTime = static_cast<DWORD>(time);
  out.dwHighDateTime = static_cast<DWORD>(time >> 32);
  return out;
}

FileTime fromFiletime(const FILETIME& time) {
  return (static_cast<FileTime>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Sets the last error itself, because no system call has run yet that could have done so.
bool fileNotOpen(const File& file) {
  if (file.isOpen()) return false;
  SetLastError(ERROR_INVALID_HANDLE);
  return true;
}

}  // namespace

bool fileTimes(File& file, FileTime* created, FileTime* accessed, FileTime* written) {
  if (fileNotOpen(file)) return false;
  FILETIME c, a, w;
  if (!GetFileTime(static_cast<HANDLE>(file.handle()), &c, &a, &w)) return false;
  if (created) *created = fromFiletime(c);
  if (accessed) *accessed = fromFiletime(a);
  if (written) *written = fromFiletime(w);
  return true;
}

bool setFileTimes(File& file, const FileTime* created, const FileTime* accessed, const FileTime* written) {
  if (fileNotOpen(file)) return false;
  // The 0 for a skipped time only fills the local variable; the call below gets a null pointer for
  // it and leaves that time alone.
  FILETIME c = toFiletime(created ? *created : 0), a = toFiletime(accessed ? *accessed : 0),
           w = toFiletime(written ? *written : 0);
  return SetFileTime(static_cast<HANDLE>(file.handle()), created ? &c : nullptr, accessed ? &a : nullptr,
                     written ? &w : nullptr);
}

bool fileTimeToDateTime(FileTime time, DateTime& out) {
  FILETIME in = toFiletime(time);
  SYSTEMTIME st;
  if (!FileTimeToSystemTime(&in, &st)) return false;
  out = {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
  return true;
}

bool dateTimeToFileTime(const DateTime& time, FileTime& out) {
  if (!time.isSet()) return false;
  // Zeroing the structure sets the milliseconds to 0. The weekday also stays 0, which the
  // conversion ignores.
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(time.year);
  st.wMonth = static_cast<WORD>(time.month);
  st.wDay = static_cast<WORD>(time.day);
  st.wHour = static_cast<WORD>(time.hour);
  st.wMinute = static_cast<WORD>(time.minute);
  st.wSecond = static_cast<WORD>(time.second);
  FILETIME ft;
  // Refuses impossible dates such as 30 February, and then out keeps its value.
  if (!SystemTimeToFileTime(&st, &ft)) return false;
  out = fromFiletime(ft);
  return true;
}

// The system applies the present offset from UTC, daylight saving included, and not the one in
// force at the given time.
bool fileTimeToLocal(FileTime utc, FileTime& local) {
  FILETIME in = toFiletime(utc), out;
  if (!FileTimeToLocalFileTime(&in, &out)) return false;
  local = fromFiletime(out);
  return true;
}

bool localToFileTime(FileTime local, FileTime& utc) {
  FILETIME in = toFiletime(local), out;
  if (!LocalFileTimeToFileTime(&in, &out)) return false;
  utc = fromFiletime(out);
  return true;
}

}  // namespace palisade
