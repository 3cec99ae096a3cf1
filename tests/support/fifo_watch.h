#pragma once
// Runs code that is handed a FIFO and tells whether it blocked on it. A reader that opens a FIFO
// without O_NONBLOCK waits for a writer; after a grace time the watch opens the FIFO for writing
// and closes it again, which lets such a reader go, so that a test of blocking code fails rather
// than hangs.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace snowy::testing {

inline bool make_fifo(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

// True when `body` was still inside after the grace time, held by the FIFO at `fifo`.
inline bool blocks_on_fifo(const std::string& fifo, const std::function<void()>& body) {
  std::atomic<bool> done{false};
  std::atomic<bool> blocked{false};
  std::thread watch([&] {
    auto grace = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done && std::chrono::steady_clock::now() < grace)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    while (!done) {
      // Succeeds only once a reader has the FIFO open, that is once the body waits in open().
      int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        blocked = true;
        ::close(fd);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  body();
  done = true;
  watch.join();
  return blocked;
}

}  // namespace snowy::testing
