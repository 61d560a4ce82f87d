// The stage log: the running record into which every installation stage
// writes what it did. During a run it is a temporary file (so that the log
// survives a crash of the process up to its last line); before it is opened,
// and in portable code, the lines collect in memory. The failure summary, the
// second reporting channel, is InstallState::failureSummary.
#pragma once

#include <string_view>

#include "lib/text.h"

namespace palisade {

class StageLog {
 public:
  StageLog() = default;
  ~StageLog();
  // A copy takes the memory text only; the temporary file stays with the
  // original (a state copied in a test never writes the same file twice).
  StageLog(const StageLog& other) : memory_(other.memory_) {}
  StageLog& operator=(const StageLog& other) {
    if (this != &other) memory_ = other.memory_;
    return *this;
  }

  // Appends `text` as it stands (the stages write their own line ends).
  void append(std::string_view text);
  void appendf(const char* fmt, ...) PALISADE_PRINTF(2, 3);

  // What was appended while no file was open.
  const String& memoryText() const { return memory_; }

#ifdef _WIN32
  // Opens a new temporary file (the file layer's new-temporary-file mode)
  // and moves the lines collected so far into it. False when no file could
  // be made; the lines then keep collecting in memory.
  bool open();
  bool isOpen() const { return file_ != nullptr; }
  const String& path() const { return path_; }
  // Everything appended so far, from the first byte (the file's content
  // when one is open, else the memory text).
  String text();
  // Closes and deletes the temporary file; the memory text is kept.
  void closeAndDelete();
#endif

 private:
  String memory_;
#ifdef _WIN32
  void* file_ = nullptr;  // File*
  String path_;
#endif
};

}  // namespace palisade
