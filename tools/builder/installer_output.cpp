/*
 * Gives the builder a random-access output backed by the caller's string or by a binary file.
 * Every call carries its own offset, so bytes can be written, read back and rewritten in place,
 * and a false result tells the caller to stop.
 */
#include "builder/installer_output.h"

#include <cstring>

namespace palisade::builder {

bool StringOutput::writeAt(int64_t offset, std::string_view bytes) {
  if (offset < 0) return false;
  const size_t end = static_cast<size_t>(offset) + bytes.size();
  // The string only grows: 4 bytes written at 10 into a 6-byte string make it 14 long, with zeros
  // at 6 to 9.
  if (bytes_.size() < end) bytes_.resize(end, '\0');
  std::memcpy(bytes_.data() + offset, bytes.data(), bytes.size());
  return true;
}

bool StringOutput::readAt(int64_t offset, char* to, int64_t length) {
  if (offset < 0 || length < 0 || static_cast<uint64_t>(offset + length) > bytes_.size()) return false;
  std::memcpy(to, bytes_.data() + offset, static_cast<size_t>(length));
  return true;
}

// Opening for both reading and writing creates a missing file only when `trunc` is given too.
FileOutput::FileOutput(const std::filesystem::path& path)
    : file_(path, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc) {}

bool FileOutput::writeAt(int64_t offset, std::string_view bytes) {
  if (!file_) return false;
  file_.seekp(static_cast<std::streamoff>(offset));
  file_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file_);
}

bool FileOutput::readAt(int64_t offset, char* to, int64_t length) {
  if (!file_) return false;
  file_.seekg(static_cast<std::streamoff>(offset));
  file_.read(to, static_cast<std::streamsize>(length));
  return static_cast<bool>(file_);
}

bool FileOutput::close() {
  if (!file_) return false;
  // Buffered bytes may fail to reach the file only now, so the state is taken after the flush.
  file_.flush();
  const bool good = static_cast<bool>(file_);
  file_.close();
  return good && !file_.fail();
}

}  // namespace palisade::builder
