// The program's allocator: a failed allocation asks the out-of-memory
// handler, which frees what it can (and the allocation is tried again) or
// ends the run. Replacing the global operator new is how the handler learns
// the requested size.
#include <windows.h>

#include <cstdlib>
#include <new>

#include "lib/fatal.h"
#include "lib/out_of_memory.h"

namespace palisade {

bool onOutOfMemory(size_t requested) {
  if (releaseMemoryForRetry()) return true;
  // The stack is listed upwards from this mark; the copy lives outside the
  // stack, since the allocator failed and the stack may be all there is.
  volatile uint32_t mark[2] = {0x11223344, 0x55667788};
  static uint32_t words[kOutOfMemoryStackWords];
  SIZE_T read = 0;
  if (!ReadProcessMemory(GetCurrentProcess(), const_cast<uint32_t*>(mark), words, sizeof words, &read)) {
    // Only what the stack holds up to its end can be listed.
    for (int i = 0; i < kOutOfMemoryStackWords; ++i) words[i] = 0;
    words[0] = mark[0];
    words[1] = mark[1];
  }
  fatalStopText(outOfMemoryText(requested, kOutOfMemoryAdvice, words));
}

}  // namespace palisade

void* operator new(std::size_t size) {
  if (size == 0) size = 1;
  for (;;) {
    if (void* memory = std::malloc(size)) return memory;
    palisade::onOutOfMemory(size);
  }
}

void* operator new[](std::size_t size) { return ::operator new(size); }

// The allocations that may fail (the library's sorts ask for a temporary
// buffer this way and do without one) just report it; the library's own
// versions would bring in its exception support.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
