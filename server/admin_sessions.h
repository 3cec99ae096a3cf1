#pragma once
// Moderator sessions, kept in this process's memory: a random session id for the cookie and a
// random token that every form must send back, so that another site cannot post a form on a
// moderator's behalf. Sessions end after 8 hours or at logout.

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace snowy::server {

struct AdminSession {
  std::string id;          // the cookie's value
  std::string csrf_token;  // the forms' hidden field
  std::chrono::steady_clock::time_point expires;
};

class AdminSessions {
 public:
  static constexpr std::chrono::hours kLifetime{8};

  AdminSession open();
  // The session of that id while it lasts.
  std::optional<AdminSession> find(const std::string& id);
  void close(const std::string& id);

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, AdminSession> sessions_;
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
