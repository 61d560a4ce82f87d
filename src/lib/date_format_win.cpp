/*
 * Takes the local wall-clock time from Windows, leaving out weekday and milliseconds.
 */
#include <windows.h>

#include "lib/date_format.h"

namespace palisade {

DateTime localNow() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

}  // namespace palisade
