#pragma once
// WorkerPool: a few threads that share out the pieces of one job with the thread that asks.
//
// The frame's heavy loops (drawing the screen in bands) split into independent pieces; run()
// hands them to the pool's workers and to the calling thread, and returns once every piece is
// done. The pool has one thread per core the process may run on, the caller counting as one: no
// worker at all on a single core. SNOWY_THREADS (a number, 1 or more) sets the thread count
// instead, so that tests and benchmarks compare one thread with several. A page has one thread
// without cross-origin isolation; the threaded page takes its browser's cores, up to the workers
// it made at its start (SNOWY_WEB_MAX_THREADS), and so does SNOWY_THREADS there.
//
// Pieces must not touch the World, tasks or anything else of the main thread's; they get an
// index and share only what the caller prepared. A run() from inside a piece runs inline.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace snowy {

class WorkerPool {
 public:
  // A pool of up to `threads` threads in all, the caller included (at least 1); fewer where
  // threads cannot start (none but the caller in a browser build without threads).
  explicit WorkerPool(int threads);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool();

  // The process's pool, sized by default_thread_count() when first used.
  static WorkerPool& shared();
  // Replaces the process's pool by one of `threads` threads (tests and benchmarks comparing
  // thread counts); never while a job of the pool runs.
  static void resize_shared(int threads);
  // SNOWY_THREADS when it holds a number from 1 up, else the cores this process may run on.
  static int default_thread_count();

  // Threads that take pieces, the caller included.
  int threads() const { return static_cast<int>(workers_.size()) + 1; }

  // Calls piece(i) once for every i in [0, count), spread over the threads; returns when all
  // are done. The first exception out of a piece is rethrown here once all are done.
  void run(int count, const std::function<void(int)>& piece);

 private:
  void work();
  void take_pieces();

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::mutex run_mutex_;  // one job at a time
  std::condition_variable start_, done_;
  const std::function<void(int)>* piece_ = nullptr;
  int count_ = 0;
  int next_ = 0;                       // the next piece to hand out
  int finished_ = 0;                   // pieces done
  uint64_t job_ = 0;                   // bumped for every job, so that a worker takes each once
  std::atomic<uint64_t> job_seen_{0};  // job_, for workers looking out without the lock
  bool stop_ = false;
  std::exception_ptr error_;
};

}  // namespace snowy
