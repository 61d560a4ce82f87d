/*
 * Sends the log to a temporary file once open() has succeeded, and to memory before that or when a
 * write fails; text() joins both parts, the file first.
 */
#include <windows.h>

#include "lib/file.h"
#include "lib/file_ops.h"
#include "state/stage_log.h"

namespace palisade {

StageLog::~StageLog() {
  delete static_cast<File*>(file_);
}

void StageLog::append(std::string_view text) {
  if (text.empty()) return;
  if (file_) {
    File& file = *static_cast<File*>(file_);
    if (file.write(text.data(), static_cast<int64_t>(text.size()))) return;
    // A log that can no longer be written keeps the rest in memory, so that
    // the final copy still has it.
  }
  memory_.append(text);
}

bool StageLog::open() {
  if (file_) return true;
  auto* file = new File;
  if (file->open(String(), OpenFlag::CreateOrTruncate | OpenFlag::TempInTempFolder, FILE_ATTRIBUTE_NORMAL) != 0) {
    delete file;
    return false;
  }
  file_ = file;
  path_ = file->path();
  // Memory is emptied before the append, because a failed write puts the text back there and would
  // otherwise double it.
  String pending;
  pending.swap(memory_);
  append(pending);
  return true;
}

String StageLog::text() {
  if (!file_) return memory_;
  File& file = *static_cast<File*>(file_);
  String out;
  // The current position marks the log's end; it is restored after reading so that the next append
  // continues there.
  int64_t end = file.position();
  if (end > 0 && file.seek(0)) {
    out.resize(static_cast<size_t>(end));
    int64_t got = file.readUpTo(out.data(), end);
    out.resize(got > 0 ? static_cast<size_t>(got) : 0);
  }
  file.seek(end);
  out += memory_;
  return out;
}

void StageLog::closeAndDelete() {
  if (!file_) return;
  File* file = static_cast<File*>(file_);
  file->close();
  delete file;
  file_ = nullptr;
  if (!path_.empty()) deleteFileNow(path_, 0);
  path_.clear();
}

}  // namespace palisade
