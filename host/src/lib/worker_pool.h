#pragma once
// A fixed pool of threads for the asynchronous commands, so a slow OCR or a
// network wait never blocks the UI thread.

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

 private:
  void run();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace veskora
