// Encodes archive blocks on worker threads and gives them back in the order
// they were handed in, so that the archive's bytes are those of encoding the
// blocks one after another.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "lib/text.h"

namespace palisade {

class BlockPool {
 public:
  using Encode = std::function<String(const String& decoded)>;

  // `threads` workers (at least 1) run `encode`; at most `2 * threads`
  // blocks are handed in and not yet taken back.
  BlockPool(int threads, Encode encode);
  ~BlockPool();
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;

  // Hands in the next block. When the pool is full it first waits for the
  // oldest block and gives it to `take`, so that memory stays bounded.
  // False when `take` returned false.
  bool submit(String decoded, const std::function<bool(const String& encoded)>& take);
  // Gives every block still in the pool to `take`, oldest first.
  bool drain(const std::function<bool(const String& encoded)>& take);

 private:
  void work();
  bool takeOldest(const std::function<bool(const String& encoded)>& take);

  Encode encode_;
  size_t limit_;
  std::mutex mutex_;
  std::condition_variable jobReady_;
  std::condition_variable blockDone_;
  std::deque<std::pair<int64_t, String>> jobs_;  // decoded blocks by sequence number
  std::map<int64_t, String> done_;               // encoded blocks by sequence number
  int64_t nextIn_ = 0;                           // number of the next block handed in
  int64_t nextOut_ = 0;                          // number of the next block taken back
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace palisade
