// The File object: opening with the layer's flags, exact reads, chunked
// writes and files held whole in memory.
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "lib/fatal.h"
#include "lib/file.h"
#include "lib/path.h"
#include "lib/system_error.h"
#include "lib/temp_file.h"

namespace palisade {

namespace {

// Indexed by the creation bits of the open flags, so the order must follow the OpenFlag values 0
// to 3.
constexpr DWORD kCreation[4] = {OPEN_ALWAYS, OPEN_EXISTING, CREATE_NEW, CREATE_ALWAYS};
constexpr int kSharingRetries = 5;
constexpr DWORD kSharingWaitMs = 100;
constexpr DWORD kRetryOnceWaitMs = 150;
constexpr int64_t kCopyBlock = 4096;
// ReadFile takes a 32-bit count; large reads go in pieces of this size.
constexpr int64_t kReadPiece = 0x40000000;

HANDLE toHandle(void* handle) { return static_cast<HANDLE>(handle); }

// The path as given: 8-bit, or UTF-16 code units stored as bytes.
String givenPath(const String& path, uint32_t flags) {
  if (!(flags & OpenFlag::WidePath)) return path;
  // Halving the byte count drops an odd last byte: 7 bytes give 3 code units.
  std::u16string wide(path.size() / 2, u'\0');
  std::memcpy(wide.data(), path.data(), wide.size() * 2);
  return fromWidePath(wide);
}

}  // namespace

File::~File() { close(); }

bool File::isOpen() const { return handle_ != nullptr; }

int File::open(const String& pathArgument, uint32_t flags, uint32_t attributes) {
  close();
  lastError_.clear();
  String path = givenPath(pathArgument, flags);
  uint32_t location = flags & OpenFlag::LocationMask;
  uint32_t creation = flags & OpenFlag::CreationMask;
  int error = 0;

  if (location == 0 || location == OpenFlag::NameInTempFolder) {
    if (path.empty()) error = 2;
    else if (location == OpenFlag::NameInTempFolder) path = joinPath(tempFolder(), path);
  } else {
    String folder;
    if (location == OpenFlag::TempInGivenFolder) folder = path;
    else if (location == OpenFlag::TempInFolderOfPath) folder = folderOf(path);
    path = tempFileName(folder);
    creation = 3;
    if (path.empty()) error = fileErrorFromSystem(GetLastError(), false);
  }
  path_ = path;
  widePath_ = toWidePath(path);

  bool wantRead = !(flags & OpenFlag::NoRead);
  bool wantWrite = !(flags & OpenFlag::NoWrite);
  DWORD access = (wantRead ? GENERIC_READ : 0) | (wantWrite ? GENERIC_WRITE : 0);
  DWORD share = 0;
  if (flags & OpenFlag::ShareRead) share |= FILE_SHARE_READ;
  if (flags & OpenFlag::ShareWrite) share |= FILE_SHARE_WRITE;
  // A reader that lets others read may let them write, and the reverse.
  if (!wantWrite && (flags & OpenFlag::ShareRead) && !(flags & OpenFlag::NoOtherWriters)) share |= FILE_SHARE_WRITE;
  if (!wantRead && (flags & OpenFlag::ShareWrite)) share |= FILE_SHARE_READ;

  HANDLE handle = INVALID_HANDLE_VALUE;
  if (error == 0) {
    bool retriedOnce = false;
    int sharingRetries = 0;
    while (true) {
      handle = CreateFileW(wideChars(widePath_), access, share, nullptr, kCreation[creation], attributes, nullptr);
      if (handle != INVALID_HANDLE_VALUE) break;
      if ((flags & OpenFlag::RetryOnce) && !retriedOnce) {
        retriedOnce = true;
        Sleep(kRetryOnceWaitMs);
        continue;
      }
      if (GetLastError() == ERROR_SHARING_VIOLATION && !(flags & OpenFlag::NoSharingRetry) &&
          sharingRetries < kSharingRetries) {
        ++sharingRetries;
        Sleep(kSharingWaitMs);
        continue;
      }
      break;
    }
    if (handle == INVALID_HANDLE_VALUE) {
      DWORD system = GetLastError();
      bool readOnly = false;
      if (system == ERROR_ACCESS_DENIED && wantWrite) {
        DWORD existing = GetFileAttributesW(wideChars(widePath_));
        readOnly = existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_READONLY);
        SetLastError(system);
      }
      error = fileErrorFromSystem(system, readOnly);
    }
  }

  if (error == 0) {
    handle_ = handle;
    canRead_ = wantRead;
    canWrite_ = wantWrite;
    if ((flags & OpenFlag::LoadIntoMemory) && !loadIntoMemory()) {
      DWORD system = GetLastError();
      close();
      SetLastError(system);
      error = 6;
    }
  }
  if (error != 0) {
    lastError_ = fileErrorText(error);
    if (flags & OpenFlag::Required)
      fatalStop("Failed to open required file:\r\n%s\r\n\r\n%s", path_.c_str(), lastError_.c_str());
    return error;
  }
  if (flags & OpenFlag::Append) seekFromEnd(0);
  if (flags & OpenFlag::TestOnly) close();
  return 0;
}

// Sets inMemory_ only after the whole file has been read, so a close after a failed load has
// nothing to write back.
bool File::loadIntoMemory() {
  LARGE_INTEGER length;
  if (!GetFileSizeEx(toHandle(handle_), &length)) return false;
  // Keeps the cast to size_t below from cutting off the length in a 32-bit process.
  if (static_cast<uint64_t>(length.QuadPart) > SIZE_MAX / 2) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  // Memory the system cannot give ends the run with the out-of-memory stop.
  memory_.resize(static_cast<size_t>(length.QuadPart));
  // Read the file as it is now; the handle stays open for the write-back.
  bool whole = forEachPiece(length.QuadPart, kReadPiece, [&](int64_t offset, int64_t piece) {
    DWORD got = 0;
    if (!ReadFile(toHandle(handle_), memory_.data() + offset, static_cast<DWORD>(piece), &got, nullptr)) return false;
    // A short count means the file ended before the size just queried; accepting it would leave
    // zeros at the end of the buffer.
    if (got != piece) {
      SetLastError(ERROR_HANDLE_EOF);
      return false;
    }
    return true;
  });
  if (!whole) return false;
  inMemory_ = true;
  memoryChanged_ = false;
  memoryPosition_ = 0;
  return true;
}

// A second call does nothing. There is no result, so a failed write-back shows only in lastError_,
// which survives the close.
void File::close() {
  if (!handle_) return;
  if (inMemory_ && memoryChanged_) {
    // Write the changed buffer back over the whole file.
    inMemory_ = false;
    // With inMemory_ off, seek and write act on the handle instead of the buffer. The write also
    // needs canWrite_, which is therefore cleared only further down. SetEndOfFile cuts the file at
    // the end of the data, and is skipped when the seek or write failed.
    if (seek(0) && write(memory_.data(), static_cast<int64_t>(memory_.size())) &&
        !SetEndOfFile(toHandle(handle_)))
      lastError_ = lastErrorText();
  }
  CloseHandle(toHandle(handle_));
  handle_ = nullptr;
  canRead_ = canWrite_ = false;
  inMemory_ = memoryChanged_ = false;
  memory_.clear();
  // Clearing alone would keep the capacity of the buffer.
  memory_.shrink_to_fit();
  memoryPosition_ = 0;
}

bool File::checkReadable(const void* buffer, int64_t size) {
  if (!isOpen()) {
    lastError_ = "File not open";
    return false;
  }
  if (!canRead_) {
    lastError_ = "Read access denied";
    return false;
  }
  if (size < 0) {
    // Raising very low sizes to INT32_MIN keeps the number negative when it is cast to int for the
    // text.
    lastError_ = format("Illegal block size %d", static_cast<int>(std::max<int64_t>(size, INT32_MIN)));
    return false;
  }
  // A null buffer is accepted for size 0, so an empty read succeeds.
  if (!buffer && size > 0) {
    lastError_ = "NULL block pointer";
    return false;
  }
  return true;
}

int64_t File::readSome(void* buffer, int64_t size) {
  if (inMemory_) {
    int64_t available = static_cast<int64_t>(memory_.size()) - memoryPosition_;
    // With 10 bytes held, position 8 and size 5 give 2. Position 12 makes the available count -2,
    // which becomes 0.
    int64_t count = std::clamp<int64_t>(available, 0, size);
    if (count > 0) std::memcpy(buffer, memory_.data() + memoryPosition_, static_cast<size_t>(count));
    memoryPosition_ += count;
    return count;
  }
  int64_t total = 0;
  while (total < size) {
    // A read of 2.5 GiB goes as pieces of 1, 1 and 0.5 GiB.
    DWORD piece = static_cast<DWORD>(std::min(size - total, kReadPiece));
    DWORD got = 0;
    if (!ReadFile(toHandle(handle_), static_cast<uint8_t*>(buffer) + total, piece, &got, nullptr)) {
      lastError_ = lastErrorText();
      return -1;
    }
    total += got;
    if (got < piece) break;  // the end of the file
  }
  return total;
}

// Demands the full size. After a short read the bytes that were there are in the buffer and the
// position has moved past them.
bool File::read(void* buffer, int64_t size) {
  if (!checkReadable(buffer, size)) return false;
  int64_t got = readSome(buffer, size);
  if (got < 0) return false;
  if (got < size) {
    lastError_ = "Read past end of file";
    return false;
  }
  return true;
}

// Returns 0 for errors and at the end of the file alike; lastError_ tells them apart. Unlike read,
// it treats size 0 as an error.
int64_t File::readUpTo(void* buffer, int64_t size) {
  if (size <= 0) {
    lastError_ = format("Illegal block size %d", static_cast<int>(std::max<int64_t>(size, INT32_MIN)));
    return 0;
  }
  if (!buffer) {
    lastError_ = "NULL block pointer";
    return 0;
  }
  if (!checkReadable(buffer, size)) return 0;
  int64_t got = readSome(buffer, size);
  if (got < 0) return 0;
  if (got == 0) lastError_ = "Read past end of file";
  return got;
}

bool File::write(const void* buffer, int64_t size) {
  // Comes before the other checks, so an empty write succeeds even on a closed file.
  if (size == 0) return true;
  if (size < 0) {
    lastError_ = "Illegal block size";
    return false;
  }
  if (!isOpen()) {
    lastError_ = "File not open";
    return false;
  }
  if (!canWrite_) {
    lastError_ = "Write access denied";
    return false;
  }
  if (!buffer) {
    lastError_ = "NULL block pointer";
    return false;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
  if (inMemory_) {
    int64_t end = memoryPosition_ + size;
    if (static_cast<uint64_t>(end) > memory_.max_size()) {
      lastError_ = systemErrorText(ERROR_NOT_ENOUGH_MEMORY);
      return false;
    }
    // Growing fills a gap left by a seek with zeros: 4 bytes written at position 15 of a 10-byte
    // buffer make it 19 long, with bytes 10 to 14 zero.
    if (end > static_cast<int64_t>(memory_.size())) memory_.resize(static_cast<size_t>(end));
    std::memcpy(memory_.data() + memoryPosition_, bytes, static_cast<size_t>(size));
    memoryPosition_ = end;
    // The data reaches the disk only when close sees this flag.
    memoryChanged_ = true;
    return true;
  }
  // 2621440 bytes go as 1048576, 1048576 and 524288. Pieces written before a failure stay in the
  // file.
  return forEachPiece(size, kWriteChunk, [&](int64_t offset, int64_t length) {
    DWORD written = 0;
    if (!WriteFile(toHandle(handle_), bytes + offset, static_cast<DWORD>(length), &written, nullptr)) {
      lastError_ = lastErrorText();
      return false;
    }
    if (written != length) {
      lastError_ = "Not all data could be written";
      return false;
    }
    return true;
  });
}

bool File::moveTo(int64_t distance, uint32_t method) {
  if (!isOpen()) {
    lastError_ = "File not open";
    return false;
  }
  if (inMemory_) {
    // Callers pass only FILE_BEGIN or FILE_END, so anything else counts from the end.
    int64_t base = method == FILE_BEGIN ? 0 : static_cast<int64_t>(memory_.size());
    if (base + distance < 0) {
      lastError_ = systemErrorText(ERROR_NEGATIVE_SEEK);
      return false;
    }
    // May lie past the end; the buffer grows only at the next write. In a 10-byte buffer, a
    // distance of -4 from the end gives 6.
    memoryPosition_ = base + distance;
    return true;
  }
  LARGE_INTEGER move;
  move.QuadPart = distance;
  if (!SetFilePointerEx(toHandle(handle_), move, nullptr, method)) {
    lastError_ = lastErrorText();
    return false;
  }
  return true;
}

bool File::seek(int64_t position) { return moveTo(position, FILE_BEGIN); }

bool File::seekFromEnd(int64_t distance) { return moveTo(distance, FILE_END); }

int64_t File::position() {
  if (!isOpen()) {
    lastError_ = "File not open";
    return -1;
  }
  if (inMemory_) return memoryPosition_;
  LARGE_INTEGER zero, now;
  zero.QuadPart = 0;
  // A move by zero from the current position changes nothing and reports where the file stands.
  if (!SetFilePointerEx(toHandle(handle_), zero, &now, FILE_CURRENT)) {
    lastError_ = lastErrorText();
    return -1;
  }
  return now.QuadPart;
}

int64_t File::size() {
  if (!isOpen()) {
    lastError_ = "File not open";
    return -1;
  }
  // Counts changes not yet written back, so it can differ from the size on disk.
  if (inMemory_) return static_cast<int64_t>(memory_.size());
  LARGE_INTEGER length;
  if (!GetFileSizeEx(toHandle(handle_), &length)) {
    lastError_ = lastErrorText();
    return -1;
  }
  return length.QuadPart;
}

// Copies to this file's current position and moves the position of the source. A length of 0
// copies nothing and succeeds; a range past the end of the source fails after the full blocks
// before it were copied. 10000 bytes go as 4096, 4096 and 1808.
bool File::copyRange(File& source, int64_t offset, int64_t length) {
  if (!source.seek(offset)) {
    lastError_ = source.lastError();
    return false;
  }
  uint8_t block[kCopyBlock];
  return forEachPiece(length, kCopyBlock, [&](int64_t, int64_t piece) {
    if (!source.read(block, piece)) {
      lastError_ = source.lastError();
      return false;
    }
    return write(block, piece);
  });
}

}  // namespace palisade
