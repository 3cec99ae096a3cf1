/*
 * Appends one line per request to a file or to standard error. The constructor picks the stream,
 * and write passes method and path through loggable_path before printing. A null stream means no
 * log, so write returns at once.
 */
#include "server/access_log.h"

#include <ctime>

namespace snowy::server {

AccessLog::AccessLog(const std::string& target) {
  if (target.empty()) return;
  if (target == "-") {
    file_ = stderr;
    return;
  }
  file_ = std::fopen(target.c_str(), "a");
  owned_ = file_ != nullptr;
  if (file_ == nullptr) error_ = "the access log " + target + " cannot be opened";
}

// stderr belongs to the process, so only a stream opened here is closed.
AccessLog::~AccessLog() {
  if (owned_) std::fclose(file_);
}

void AccessLog::write(std::string_view address, std::string_view method, std::string_view path,
                      int status, std::size_t bytes, double milliseconds) {
  if (file_ == nullptr) return;
  char when[32];
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &utc);
  const std::string shown_path = loggable_path(path);
  const std::string shown_method = loggable_path(method.substr(0, 16));
  // Held across print and flush, so lines from several threads do not mix.
  std::lock_guard lock(mutex_);
  std::fprintf(file_, "%s %.*s %s %s %d %zu %.1fms\n", when, static_cast<int>(address.size()),
               address.data(), shown_method.c_str(), shown_path.c_str(), status, bytes,
               milliseconds);
  std::fflush(file_);
}

std::string loggable_path(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : path.substr(0, 200)) {
    const auto u = static_cast<unsigned char>(c);
    // '%' is encoded too, so a logged %20 always stands for a space.
    if (u > 0x20 && u < 0x7f && c != '%') {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

}  // namespace snowy::server
