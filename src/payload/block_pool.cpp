/*
 * Blocks get a sequence number on entry, pass through a job queue to the workers and wait in a map
 * until their number is next. Workers never touch the two counters, so submit() and drain() read
 * them without the lock and must be called from one thread.
 */
#include "payload/block_pool.h"

#include <algorithm>

namespace palisade {

BlockPool::BlockPool(int threads, Encode encode)
    : encode_(std::move(encode)), limit_(2 * size_t(std::max(threads, 1))) {
  for (int i = 0; i < std::max(threads, 1); ++i) workers_.emplace_back([this] { work(); });
}

BlockPool::~BlockPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  jobReady_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void BlockPool::work() {
  for (;;) {
    std::pair<int64_t, String> job;
    {
      std::unique_lock lock(mutex_);
      jobReady_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Stopping wins over queued jobs: blocks not yet started are dropped unless drain() ran
      // first.
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    String encoded = encode_(job.second);
    job.second = String();  // the decoded bytes go before the next block comes
    {
      std::lock_guard lock(mutex_);
      done_.emplace(job.first, std::move(encoded));
    }
    blockDone_.notify_all();
  }
}

bool BlockPool::takeOldest(const std::function<bool(const String& encoded)>& take) {
  String block;
  {
    std::unique_lock lock(mutex_);
    // Waits for this one number even if later blocks are done; with nothing outstanding it would
    // never return.
    blockDone_.wait(lock, [this] { return done_.count(nextOut_) != 0; });
    auto it = done_.find(nextOut_);
    block = std::move(it->second);
    done_.erase(it);
    ++nextOut_;
  }
  // Runs unlocked, so workers can store results meanwhile.
  return take(block);
}

bool BlockPool::submit(String decoded, const std::function<bool(const String& encoded)>& take) {
  // With 2 threads the limit is 4: block 4 waits until block 0 is taken.
  while (size_t(nextIn_ - nextOut_) >= limit_) {
    if (!takeOldest(take)) return false;
  }
  {
    std::lock_guard lock(mutex_);
    jobs_.emplace_back(nextIn_++, std::move(decoded));
  }
  jobReady_.notify_one();
  // Blocks that are already done go on at once.
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (done_.count(nextOut_) == 0) return true;
    }
    if (!takeOldest(take)) return false;
  }
}

bool BlockPool::drain(const std::function<bool(const String& encoded)>& take) {
  while (nextOut_ < nextIn_) {
    if (!takeOldest(take)) return false;
  }
  return true;
}

}  // namespace palisade
