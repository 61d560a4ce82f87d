#include <windows.h>

#include "lib/date_format.h"

namespace palisade {

CalendarTime localNow() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  CalendarTime time;
  time.year = now.wYear;
  time.month = now.wMonth;
  time.day = now.wDay;
  time.hour = now.wHour;
  time.minute = now.wMinute;
  time.second = now.wSecond;
  return time;
}

}  // namespace palisade
