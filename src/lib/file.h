// The file access layer: every file the installer touches goes through a
// `File`. Windows only (the portable path rules are in lib/path.h).
#pragma once

#include <cstdint>
#include <vector>

#include "lib/text.h"

namespace palisade {

// Open flags (one 32-bit word).
namespace OpenFlag {
constexpr uint32_t OpenOrCreate = 0;        // OPEN_ALWAYS
constexpr uint32_t MustExist = 1;           // OPEN_EXISTING
constexpr uint32_t MustNotExist = 2;        // CREATE_NEW
constexpr uint32_t CreateOrTruncate = 3;    // CREATE_ALWAYS
constexpr uint32_t CreationMask = 3;
constexpr uint32_t NoRead = 0x08;
constexpr uint32_t NoWrite = 0x10;
constexpr uint32_t Required = 0x20;
constexpr uint32_t RetryOnce = 0x40;
constexpr uint32_t LoadIntoMemory = 0x80;
constexpr uint32_t ShareRead = 0x100;
constexpr uint32_t ShareWrite = 0x200;
constexpr uint32_t Append = 0x400;
constexpr uint32_t TestOnly = 0x800;
constexpr uint32_t NoSharingRetry = 0x1000;
constexpr uint32_t WidePath = 0x2000;
// With ShareRead: others may read, but nobody may write while the file is
// open (a reader otherwise lets others write too), and the open fails while
// anyone holds it open for writing.
constexpr uint32_t NoOtherWriters = 0x4000;
constexpr uint32_t TempInTempFolder = 0x20000000;
constexpr uint32_t TempInGivenFolder = 0x40000000;
constexpr uint32_t TempInFolderOfPath = 0x80000000;
constexpr uint32_t NameInTempFolder = 0xC0000000;
constexpr uint32_t LocationMask = 0xE0000000;
}  // namespace OpenFlag

// The layer's error numbers 0 to 20 and their fixed texts; any other number
// gives the text of 1.
const char* fileErrorText(int number);
// "The file's contents are corrupted."
constexpr int kFileCorrupted = 14;

// The layer's error number for a system error of a failed open.
// `writeToReadOnly`: access was denied, write access was asked and the file
// has the read-only attribute.
int fileErrorFromSystem(uint32_t systemError, bool writeToReadOnly);

// Writes go to the system in pieces of at most this many bytes.
constexpr int64_t kWriteChunk = 1048576;

// Calls `piece(offset, length)` for consecutive pieces of at most `limit`
// bytes covering `size` bytes; stops at the first piece that returns false.
template <class Piece>
bool forEachPiece(int64_t size, int64_t limit, Piece piece) {
  for (int64_t offset = 0; offset < size; offset += limit) {
    int64_t length = size - offset < limit ? size - offset : limit;
    if (!piece(offset, length)) return false;
  }
  return true;
}

}  // namespace palisade

#ifdef _WIN32
namespace palisade {

class File {
 public:
  File() = default;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Returns an error number (0 success). With WidePath, `path` holds UTF-16
  // code units as bytes (little-endian, no terminator).
  int open(const String& path, uint32_t flags, uint32_t attributes = 128);
  void close();
  bool isOpen() const;

  bool read(void* buffer, int64_t size);
  int64_t readUpTo(void* buffer, int64_t size);
  bool write(const void* buffer, int64_t size);
  bool seek(int64_t position);
  // `distance` is added to the end: seekFromEnd(-4) stands 4 bytes before it.
  bool seekFromEnd(int64_t distance);
  int64_t position();
  int64_t size();
  bool copyRange(File& source, int64_t offset, int64_t length);

  const String& path() const { return path_; }
  const std::u16string& widePath() const { return widePath_; }
  const String& lastError() const { return lastError_; }
  void* handle() const { return handle_; }

 private:
  bool loadIntoMemory();
  bool checkReadable(const void* buffer, int64_t size);
  // Reads up to `size` bytes; -1 on a system failure.
  int64_t readSome(void* buffer, int64_t size);
  bool moveTo(int64_t distance, uint32_t method);

  String path_;
  std::u16string widePath_;
  void* handle_ = nullptr;
  bool canRead_ = false;
  bool canWrite_ = false;
  bool inMemory_ = false;
  bool memoryChanged_ = false;
  std::vector<uint8_t> memory_;
  int64_t memoryPosition_ = 0;
  String lastError_;
};

}  // namespace palisade
#endif
