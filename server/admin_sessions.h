#pragma once
// Moderator sessions: a random session id for the cookie and a random token that every form
// must send back, so that another site cannot post a form on a moderator's behalf. Kept in the
// database (under the id's hash), so that every server process on it knows them. Sessions end
// after 8 hours or at logout.

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "server/storage.h"

namespace snowy::server {

struct AdminSession {
  std::string id;          // the cookie's value
  std::string csrf_token;  // the forms' hidden field
};

class AdminSessions {
 public:
  static constexpr std::chrono::hours kLifetime{8};

  // `storage` outlives the sessions.
  explicit AdminSessions(Storage& storage) : storage_(storage) {}
  AdminSession open();
  // The session of that id while it lasts.
  std::optional<AdminSession> find(const std::string& id);
  void close(const std::string& id);

 private:
  Storage& storage_;
};

// 32 random bytes from a cryptographic source, in hexadecimal.
std::string random_token();
// Compares secrets in constant time.
bool same_secret(const std::string& a, const std::string& b);

// Failed logins slow the next attempt from the same address down: 1, 2, 4 ... up to 60 seconds
// must pass before another password is checked.
class LoginThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  // False while the address must still wait.
  bool may_try(const std::string& address, Clock::time_point now = Clock::now());
  void failed(const std::string& address, Clock::time_point now = Clock::now());
  void succeeded(const std::string& address);

 private:
  struct Record {
    int failures = 0;
    Clock::time_point next_try{};
  };
  std::mutex mutex_;
  std::unordered_map<std::string, Record> records_;
};

}  // namespace snowy::server
