// Running out of memory: the library first asks its memory-releasing
// callbacks for room and has the allocation tried again; when none of them
// can help, the run ends with a fatal stop that lists the stack.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/text.h"

namespace palisade {

// A callback that frees what it can; true when it released something.
using MemoryReleaser = bool (*)();
void addMemoryReleaser(MemoryReleaser releaser);

// After this many calls no more attempts are made to free memory.
constexpr int kMaxMemoryReleaseCalls = 50000;
// Words of the stack listed in the fatal text, and the advice it gives.
constexpr int kOutOfMemoryStackWords = 80;
inline constexpr const char* kOutOfMemoryAdvice = "Make sure the hard drive is not full.";

// One call of the handler: marks the condition, and returns true when a
// releaser freed memory (the allocation is tried again).
bool releaseMemoryForRetry();

// True once an allocation has failed in this process.
bool outOfMemoryMet();

// The fatal text: the reason, the advice, the requested size, and the stack
// words, eight to a line, each line begun by a carriage return.
String outOfMemoryText(size_t requested, const char* advice, const uint32_t (&words)[kOutOfMemoryStackWords]);

#ifdef _WIN32
// The handler that the allocator calls: true to try again; otherwise it ends
// the process through the fatal stop. Called by the program's operator new.
bool onOutOfMemory(size_t requested);
#endif

// For tests: forgets the releasers, the call count and the mark.
void resetOutOfMemoryState();

}  // namespace palisade
