/*
 * Formats printf-style log text and, outside Windows, collects every appended piece in memory.
 */
#include "state/stage_log.h"

namespace palisade {

void StageLog::appendf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  String text = formatV(fmt, args);
  va_end(args);
  append(text);
}

#ifndef _WIN32
StageLog::~StageLog() = default;

void StageLog::append(std::string_view text) { memory_.append(text); }
#endif

}  // namespace palisade
