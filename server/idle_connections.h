// The connections a storage keeps open between requests: a request takes an idle one or opens a
// new one, and hands it back when done. Safe to use from the server's request threads.
#pragma once

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace snowy::server {

template <class Connection>
class IdleConnections {
 public:
  // An idle connection, or a new one made by open() when none is idle (opened outside the lock).
  template <class Open>
  std::unique_ptr<Connection> take(Open&& open) {
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        std::unique_ptr<Connection> connection = std::move(idle_.back());
        idle_.pop_back();
        return connection;
      }
    }
    return open();
  }

  void release(std::unique_ptr<Connection> connection) {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(connection));
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<Connection>> idle_;
};

}  // namespace snowy::server
