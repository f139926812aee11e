// A few threads that take turns with one producer: the producer fills a
// batch, hands it over with Start and fills the next while the workers each
// do their part of the one handed over. Start waits until the batch before
// is done, so two batches, used in turn, are enough. With no threads the
// work runs inside Start, on the producer's thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace jet {

class BatchWorkers {
 public:
  // `work(worker, batch)` does the part of worker `worker` (0 .. workers-1)
  // of the batch. It runs on `threads` threads, or inline when 0, then as
  // the one worker 0.
  using Work = std::function<void(size_t worker, const void* batch)>;
  BatchWorkers(size_t threads, Work work);
  ~BatchWorkers();
  BatchWorkers(const BatchWorkers&) = delete;
  BatchWorkers& operator=(const BatchWorkers&) = delete;

  size_t workers() const { return threads_.empty() ? 1 : threads_.size(); }

  // Waits for the batch handed over before, then hands over `batch`, which
  // must stay unchanged until the next Start or Wait returns.
  void Start(const void* batch);
  // Waits for the batch handed over last; rethrows what its work threw.
  void Wait();

  // The threads worth starting for `parts` independent parts beside the
  // producer's own thread: none on a machine of one core.
  static size_t ThreadsFor(size_t parts);

 private:
  void Run(size_t worker);

  Work work_;
  std::mutex mutex_;
  std::condition_variable started_;
  std::condition_variable done_;
  const void* batch_ = nullptr;
  uint64_t generation_ = 0;
  size_t pending_ = 0;
  bool stopping_ = false;
  std::exception_ptr error_;
  std::vector<std::thread> threads_;
};

}  // namespace jet
