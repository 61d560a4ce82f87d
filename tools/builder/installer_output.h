// Where the builder writes an installer: a file on disk, or memory. The
// archive is written in place as it is made and moved once its length is
// known, so the output is read back as well as written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "lib/text.h"

namespace palisade::builder {

class InstallerOutput {
 public:
  virtual ~InstallerOutput() = default;
  // Writes `bytes` at `offset`; a gap before it reads as zero bytes.
  virtual bool writeAt(int64_t offset, std::string_view bytes) = 0;
  // Reads `length` bytes that were written at `offset`.
  virtual bool readAt(int64_t offset, char* to, int64_t length) = 0;
};

class StringOutput : public InstallerOutput {
 public:
  explicit StringOutput(String& bytes) : bytes_(bytes) { bytes_.clear(); }
  bool writeAt(int64_t offset, std::string_view bytes) override;
  bool readAt(int64_t offset, char* to, int64_t length) override;

 private:
  String& bytes_;
};

class FileOutput : public InstallerOutput {
 public:
  // Creates or empties the file.
  explicit FileOutput(const std::filesystem::path& path);
  bool ok() const { return static_cast<bool>(file_); }
  bool writeAt(int64_t offset, std::string_view bytes) override;
  bool readAt(int64_t offset, char* to, int64_t length) override;
  // Flushes and closes; false when a write failed on the way.
  bool close();

 private:
  std::fstream file_;
};

}  // namespace palisade::builder
