#pragma once
// Runs part of a test in a child process inside Linux namespaces of its own, made without
// privileges (a user namespace maps the caller to root inside it):
// - network: a network of its own holding only a loopback device, so that the test's
//   misbehaving servers and whatever the client under test resolves stay inside it;
// - mount: a mount table of its own, where the test can mount a tiny tmpfs to fill.
//
// The body runs in the child and returns "" when it passed, else what failed. Where the machine
// refuses the namespaces (a container without user namespaces), a network body runs in this
// process on the plain loopback instead, and a mount body does not run (ran() is false: the test
// skips).
//
// The child is forked from this process and must be its only thread then: the kernel makes a
// user namespace only for a single-threaded process. Bodies end the child with _exit, so they
// must not leave work for destructors that matter outside the child.

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

namespace snowy::testing {

enum class Namespace { network, mount };

struct IsolatedRun {
  bool ran = false;       // the body ran (in the namespaces, or here for a network body)
  bool isolated = false;  // it ran inside namespaces of its own
  std::string failure;    // "" when it passed
};

namespace private_namespace_detail {

inline bool write_file(const char* path, const std::string& text) {
  int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

inline bool enter(Namespace kind, uid_t uid, gid_t gid) {
  int flags = CLONE_NEWUSER | (kind == Namespace::network ? CLONE_NEWNET : CLONE_NEWNS);
  if (::unshare(flags) != 0) return false;
  write_file("/proc/self/setgroups", "deny");
  if (!write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
      !write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n"))
    return false;
  if (kind == Namespace::mount) return true;
  // A new network namespace has its loopback device down.
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
  up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  ::close(fd);
  return up;
}

constexpr int kNoNamespace = 77;

}  // namespace private_namespace_detail

inline IsolatedRun run_isolated(Namespace kind, const std::function<std::string()>& body) {
  namespace detail = private_namespace_detail;
  IsolatedRun run;
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    run.failure = std::string("pipe: ") + std::strerror(errno);
    return run;
  }
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    if (!detail::enter(kind, uid, gid)) ::_exit(detail::kNoNamespace);
    std::string failure = body();
    std::string report = failure.empty() ? "ok" : failure;
    ssize_t ignored = ::write(pipe_fds[1], report.data(), report.size());
    (void)ignored;
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  if (child < 0) {
    ::close(pipe_fds[0]);
    run.failure = std::string("fork: ") + std::strerror(errno);
    return run;
  }
  std::string report;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    report.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == detail::kNoNamespace) {
    if (kind == Namespace::mount) return run;  // not run: the caller skips
    run.ran = true;
    run.failure = body();
    return run;
  }
  run.ran = true;
  run.isolated = true;
  if (report == "ok") return run;
  run.failure = report.empty() ? "the isolated part ended without a report (status " +
                                     std::to_string(status) + ")"
                               : report;
  return run;
}

}  // namespace snowy::testing
