/*
 * Decides which URLs may leave the program and starts the desktop opener for them. Both browsers
 * filter through is_web_url(); the desktop one then spawns a child process and leaves a detached
 * thread to collect its exit status.
 */
#include "platform/services/browser.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace snowy {

bool is_web_url(std::string_view url) {
  auto has_scheme = [&](std::string_view scheme) {
    if (url.size() <= scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
      char c = url[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != scheme[i]) return false;
    }
    return true;
  };
  if (!has_scheme("http://") && !has_scheme("https://")) return false;
  // The unsigned cast keeps UTF-8 bytes above 0x7f from comparing as negative where char is
  // signed.
  for (char c : url)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
  return true;
}

void RecordingBrowser::open(const std::string& url) {
  (is_web_url(url) ? opened_ : refused_).push_back(url);
}

void DesktopBrowser::open(const std::string& url) {
  last_error_.clear();
  if (!is_web_url(url)) {
    last_error_ = "refused to open a URL that is not http or https";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);

  std::string program = opener_;
  // argv needs writable strings, hence the copies.
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself rather than setting errno.
  if (rc != 0) {
    last_error_ = "cannot start " + opener_ + " (" + std::strerror(rc) + ")";
    return;
  }
  try {
    // pid is captured by value because the thread can outlive this call.
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // Without a thread the child is reaped by nobody until this process ends; harmless.
  }
}

}  // namespace snowy
