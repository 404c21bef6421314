#pragma once
// A fixed pool of threads for the asynchronous commands, so a slow OCR or a
// network wait never blocks the UI thread.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace veskora {

class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads = std::max(2u, std::thread::hardware_concurrency()));
  ~WorkerPool();  // finishes queued work, then joins
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void post(std::function<void()> task);

  // Waits until nothing is queued or running, at most `limit`. False when
  // work is still going on then; the caller may abandon it by ending the process.
  bool wait_idle(std::chrono::milliseconds limit);

 private:
  void run();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  unsigned running_ = 0;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace veskora
