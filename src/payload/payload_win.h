// The own executable as a byte source for the payload readers.
#pragma once

#include "payload/payload_source.h"

namespace palisade {

class File;

// Reads through the File layer; the size is taken once.
class FileSource : public ByteSource {
 public:
  explicit FileSource(File& file) : file_(file) {}
  int64_t size() override;
  bool readAt(int64_t offset, void* buffer, int64_t length) override;

 private:
  File& file_;
  int64_t size_ = -1;
};

}  // namespace palisade
