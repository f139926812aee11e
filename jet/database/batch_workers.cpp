/*
 * Keeps a fixed set of threads asleep between batches, with one mutex guarding the batch pointer,
 * the generation, the pending count and the first error. Start raises the generation to wake the
 * workers; each runs its part outside the lock and counts itself off, and the last one wakes Wait.
 * A worker's exception surfaces on the producer's thread, at the next Start or Wait.
 */
#include "jet/database/batch_workers.h"

#include <algorithm>
#include <utility>

namespace jet {

namespace {
// Enough to spread the indexes of the widest real table; more threads than
// that would only wait.
constexpr size_t kMaxThreads = 8;
}  // namespace

size_t BatchWorkers::ThreadsFor(size_t parts) {
  const size_t cores = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when it cannot tell, and cores - 1 would then wrap around.
  // With 4 cores and 10 parts the result is 3.
  if (cores <= 1 || parts == 0) return 0;
  return std::min({parts, cores - 1, kMaxThreads});
}

BatchWorkers::BatchWorkers(size_t threads, Work work) : work_(std::move(work)) {
  for (size_t w = 0; w < threads; ++w) threads_.emplace_back([this, w] { Run(w); });
}

BatchWorkers::~BatchWorkers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  started_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void BatchWorkers::Start(const void* batch) {
  if (threads_.empty()) {
    work_(0, batch);
    return;
  }
  Wait();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    batch_ = batch;
    pending_ = threads_.size();
    ++generation_;
  }
  started_.notify_all();
}

void BatchWorkers::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return pending_ == 0; });
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

void BatchWorkers::Run(size_t worker) {
  uint64_t seen = 0;
  for (;;) {
    const void* batch = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // The generation, not the batch pointer, marks new work, since the same batch may be handed
      // over again.
      started_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
      batch = batch_;
    }
    std::exception_ptr error;
    try {
      work_(worker, batch);
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (error && !error_) error_ = error;
      if (--pending_ == 0) done_.notify_all();
    }
  }
}

}  // namespace jet
