// Random-access bytes for the payload readers: the own executable on
// Windows (through the File layer), a memory buffer in the builder and the
// tests. Every read is bounded by the source's size.
#pragma once

#include <cstdint>
#include <string_view>

namespace palisade {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Total number of bytes, or -1 when unknown.
  virtual int64_t size() = 0;
  // Reads exactly `length` bytes at `offset`; false when they are not all
  // there (nothing is promised about `buffer` then).
  virtual bool readAt(int64_t offset, void* buffer, int64_t length) = 0;
  // The bytes [offset, offset + length) in place, when the source holds them
  // in memory; null otherwise (and for a range outside the source), so that
  // the caller reads them with readAt.
  virtual const char* viewAt(int64_t offset, int64_t length) {
    (void)offset;
    (void)length;
    return nullptr;
  }
};

// A source over bytes in memory (not owned).
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  int64_t size() override { return static_cast<int64_t>(bytes_.size()); }
  bool readAt(int64_t offset, void* buffer, int64_t length) override;
  const char* viewAt(int64_t offset, int64_t length) override;

 private:
  std::string_view bytes_;
};

// A window [offset, offset + length) of another source; reads outside the
// window fail even when the underlying source has the bytes.
class WindowSource : public ByteSource {
 public:
  WindowSource(ByteSource& base, int64_t offset, int64_t length)
      : base_(base), offset_(offset), length_(length) {}
  int64_t size() override { return length_; }
  bool readAt(int64_t offset, void* buffer, int64_t length) override;
  const char* viewAt(int64_t offset, int64_t length) override;

 private:
  ByteSource& base_;
  int64_t offset_;
  int64_t length_;
};

}  // namespace palisade
