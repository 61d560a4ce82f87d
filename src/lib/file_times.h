// File times and their conversions between file times (UTC, 100 ns since
// 1601), system times and local times.
#pragma once

#include <cstdint>

#include "lib/date_time.h"

#ifdef _WIN32
namespace palisade {

class File;

using FileTime = uint64_t;

// The times of an open file; a null pointer skips that time.
bool fileTimes(File& file, FileTime* created, FileTime* accessed, FileTime* written);
bool setFileTimes(File& file, const FileTime* created, const FileTime* accessed, const FileTime* written);

// A file time as a date and time (UTC; the milliseconds are dropped). `out`
// stays as it was when the time cannot be converted.
bool fileTimeToDateTime(FileTime time, DateTime& out);
// The date and time (UTC, milliseconds 0) as a file time. False for an unset
// or impossible value.
bool dateTimeToFileTime(const DateTime& time, FileTime& out);
bool fileTimeToLocal(FileTime utc, FileTime& local);
bool localToFileTime(FileTime local, FileTime& utc);

}  // namespace palisade
#endif
