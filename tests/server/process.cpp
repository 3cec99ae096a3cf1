/*
 * Runs child programs with fork and execv and exchanges data with them through pipes. A one-shot
 * run feeds standard input and drains both outputs at the same time, then collects the exit code;
 * a long-lived one keeps only standard output, read in lines through a buffer that lasts between
 * calls. Pipes are opened close-on-exec, so a child keeps just the copies made by dup2.
 */
#include "tests/server/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace server_test {
namespace {

// The pointers lead into `args`, which must outlive the result; execv needs the null at the end.
// It is called before fork, so the child has no memory to allocate.
std::vector<char*> argv_of(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

void read_all(int fd, std::string& into) {
  char chunk[4096];
  ssize_t n;
  while ((n = read(fd, chunk, sizeof chunk)) > 0) into.append(chunk, static_cast<std::size_t>(n));
}

int exit_code_of(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

Finished run_program(const std::vector<std::string>& args, const std::string& input) {
  Finished result;
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
    return result;
  std::vector<char*> argv = argv_of(args);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    execv(argv[0], argv.data());
    // Reached only if execv fails. _exit leaves the test process's exit handlers and buffered
    // output alone.
    _exit(127);
  }
  // The parent must drop the child's ends, or reading the outputs would never come to an end of
  // file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // Writing and both reads run side by side: done in turn, a full pipe could leave parent and
  // child waiting for each other.
  std::thread writer([&] {
    [[maybe_unused]] ssize_t ignored = write(in[1], input.data(), input.size());
    close(in[1]);
  });
  std::thread err_reader([&] { read_all(err[0], result.err); });
  read_all(out[0], result.out);
  err_reader.join();
  writer.join();
  close(out[0]);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exit_code = exit_code_of(status);
  return result;
}

Running::Running(const std::vector<std::string>& args) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return;
  std::vector<char*> argv = argv_of(args);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out[1], 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  out_fd_ = out[0];
}

Running::~Running() {
  if (pid_ > 0) stop(SIGKILL);
  if (out_fd_ >= 0) close(out_fd_);
}

std::string Running::read_line(double max_seconds) {
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<int>(max_seconds * 1000));
  // One read may bring several lines, so the buffer is searched before polling again.
  while (buffered_.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{out_fd_, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char chunk[1024];
    ssize_t n = read(out_fd_, chunk, sizeof chunk);
    if (n <= 0) break;
    buffered_.append(chunk, static_cast<std::size_t>(n));
  }
  const auto end = buffered_.find('\n');
  if (end == std::string::npos) return "";
  std::string line = buffered_.substr(0, end);
  buffered_.erase(0, end + 1);
  return line;
}

int Running::stop(int signal, double max_seconds) {
  // pid_ is -1 once the child has been collected, so a later call cannot signal a process that has
  // since been given the same number.
  if (pid_ <= 0) return -1;
  kill(pid_, signal);
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<int>(max_seconds * 1000));
  int status = 0;
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      pid_ = -1;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
  return exit_code_of(status);
}

}  // namespace server_test
