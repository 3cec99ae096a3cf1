#pragma once
// One line per request: time, client address, method, path (never the query, headers or body,
// which can carry names, schools and session cookies), status, reply size and duration.

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace snowy::server {

class AccessLog {
 public:
  // `target`: a file to append to, "-" for standard error, "" for no log.
  explicit AccessLog(const std::string& target);
  ~AccessLog();
  AccessLog(const AccessLog&) = delete;
  AccessLog& operator=(const AccessLog&) = delete;

  // "" or why the file cannot be opened.
  const std::string& error() const { return error_; }

  void write(std::string_view address, std::string_view method, std::string_view path, int status,
             std::size_t bytes, double milliseconds);

 private:
  std::mutex mutex_;
  std::FILE* file_ = nullptr;
  bool owned_ = false;
  std::string error_;
};

// The path as the log may show it: printable ASCII only (anything else as %XX), at most 200
// bytes, so that a request cannot write lines or escapes into the log.
std::string loggable_path(std::string_view path);

}  // namespace snowy::server
