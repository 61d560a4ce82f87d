// File times and their conversions between file times (UTC, 100 ns since
// 1601), system times and local times.
#pragma once

#include <cstdint>

#ifdef _WIN32
namespace palisade {

class File;

using FileTime = uint64_t;

struct SystemTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int milliseconds = 0;
};

// The times of an open file; a null pointer skips that time.
bool fileTimes(File& file, FileTime* created, FileTime* accessed, FileTime* written);
bool setFileTimes(File& file, const FileTime* created, const FileTime* accessed, const FileTime* written);

bool fileTimeToSystemTime(FileTime time, SystemTime& out);
bool systemTimeToFileTime(const SystemTime& time, FileTime& out);
bool fileTimeToLocal(FileTime utc, FileTime& local);
bool localToFileTime(FileTime local, FileTime& utc);

}  // namespace palisade
#endif
