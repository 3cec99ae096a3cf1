#include "platform/core/worker_pool.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <utility>

namespace snowy {
namespace {

// Set on the pool's threads and on a caller while its job runs: a nested run() goes inline.
thread_local bool in_piece = false;

// How long a worker looks out for the next job before it sleeps.
constexpr std::chrono::microseconds kLookOut{200};

#ifdef SNOWY_WEB_MAX_THREADS
// The threaded page makes its workers before it starts, for at most this many threads: a thread
// beyond them would start only once the page returns to the browser, which a job never does.
constexpr int kMostThreads = SNOWY_WEB_MAX_THREADS;
#else
constexpr int kMostThreads = 256;
#endif

// The cores the process may run on (its affinity, so that a pinned run counts its own).
int usable_cores() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  return 1;  // a browser build without threads: every job runs on its caller
#elif defined(__EMSCRIPTEN__)
  // The browser's cores (navigator.hardwareConcurrency).
  return std::min(kMostThreads, std::max(1, static_cast<int>(std::thread::hardware_concurrency())));
#else
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
#endif
}

}  // namespace

WorkerPool::WorkerPool(int threads) {
  // A thread that cannot start (a browser build without threads, a process at its limit)
  // leaves the pool smaller: the caller still takes every piece nobody else does.
  for (int i = 1; i < threads; ++i) {
    try {
      workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;
    }
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  start_.notify_all();
  for (std::thread& t : workers_) t.join();
}

int WorkerPool::default_thread_count() {
  if (const char* env = std::getenv("SNOWY_THREADS"); env && *env) {
    char* end = nullptr;
    const long n = std::strtol(env, &end, 10);
    if (*end == '\0' && n >= 1) return static_cast<int>(std::min<long>(n, kMostThreads));
  }
  return usable_cores();
}

namespace {
std::unique_ptr<WorkerPool>& shared_pool() {
  static std::unique_ptr<WorkerPool> pool;
  return pool;
}
std::mutex shared_mutex;
}  // namespace

WorkerPool& WorkerPool::shared() {
  std::lock_guard lock(shared_mutex);
  std::unique_ptr<WorkerPool>& pool = shared_pool();
  if (!pool) pool = std::make_unique<WorkerPool>(default_thread_count());
  return *pool;
}

void WorkerPool::resize_shared(int threads) {
  std::lock_guard lock(shared_mutex);
  shared_pool() = std::make_unique<WorkerPool>(std::max(1, threads));
}

void WorkerPool::run(int count, const std::function<void(int)>& piece) {
  if (count <= 0) return;
  if (workers_.empty() || count == 1 || in_piece) {
    // As with workers: every piece runs, and the first exception comes out at the end.
    std::exception_ptr error;
    for (int i = 0; i < count; ++i) {
      try {
        piece(i);
      } catch (...) {
        if (!error) error = std::current_exception();
      }
    }
    if (error) std::rethrow_exception(error);
    return;
  }
  std::lock_guard job_lock(run_mutex_);
  {
    std::lock_guard lock(mutex_);
    piece_ = &piece;
    count_ = count;
    next_ = 0;
    finished_ = 0;
    error_ = nullptr;
    ++job_;
    job_seen_.store(job_, std::memory_order_release);
  }
  start_.notify_all();
  in_piece = true;
  take_pieces();
  in_piece = false;
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return finished_ == count_; });
  piece_ = nullptr;
  if (std::exception_ptr error = std::exchange(error_, nullptr)) std::rethrow_exception(error);
}

// Takes pieces of the current job until none is left.
void WorkerPool::take_pieces() {
  std::unique_lock lock(mutex_);
  while (piece_ && next_ < count_) {
    const int index = next_++;
    const std::function<void(int)>& piece = *piece_;
    lock.unlock();
    std::exception_ptr error;
    try {
      piece(index);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    if (error && !error_) error_ = error;
    if (++finished_ == count_) done_.notify_all();
  }
}

void WorkerPool::work() {
  in_piece = true;
  uint64_t seen = 0;
  for (;;) {
    // A frame hands out several jobs in quick succession (the background, each camera, the
    // UI): a worker looks out for the next one a little while before it sleeps, as waking a
    // sleeping thread can cost more than a band takes.
    const auto until = std::chrono::steady_clock::now() + kLookOut;
    while (job_seen_.load(std::memory_order_acquire) == seen &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
    {
      std::unique_lock lock(mutex_);
      start_.wait(lock, [&] { return stop_ || job_ != seen; });
      if (stop_) return;
      seen = job_;
    }
    take_pieces();
  }
}

}  // namespace snowy
