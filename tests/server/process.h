#pragma once
// Running the project's programs from the tests, as a contest or a family would.

#include <sys/types.h>

#include <string>
#include <vector>

namespace server_test {

struct Finished {
  int exit_code = -1;  // -1: killed or not started
  std::string out, err;
};

// Runs `args` (args[0] the program) to its end with `input` on its standard input.
Finished run_program(const std::vector<std::string>& args, const std::string& input = "");

// A program left running: its standard output read line by line; killed with the object
// unless it has ended.
class Running {
 public:
  explicit Running(const std::vector<std::string>& args);
  ~Running();
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

  // The next line of standard output, or "" after `max_seconds` or at its end.
  std::string read_line(double max_seconds = 20);
  // Sends `signal` and waits up to `max_seconds` for the end; the exit code, or -1.
  int stop(int signal, double max_seconds = 20);
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  std::string buffered_;
};

}  // namespace server_test
