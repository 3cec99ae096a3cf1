#pragma once
// A virtual X display of the test's own (Xvfb), so that window tests run on a machine without
// one. Xvfb picks a free display number itself (-displayfd) and the test points DISPLAY at it;
// SDL uses its dummy audio driver. The display goes with the value.

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace snowy::testing {

class Xvfb {
 public:
  // Starts Xvfb with one screen of that size; ok() says whether it runs, error() why not.
  explicit Xvfb(int width = 1280, int height = 1600) {
    int fds[2];
    if (pipe(fds) != 0) {
      error_ = "no pipe for Xvfb";
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      int null = open("/dev/null", O_WRONLY);
      if (null >= 0) {
        dup2(null, 1);
        dup2(null, 2);
      }
      std::string fd = std::to_string(fds[1]);
      std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
             "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
      close(fds[0]);
      error_ = "cannot fork for Xvfb";
      return;
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    // Xvfb writes the display number and a newline once it accepts clients.
    while (poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
      error_ = "Xvfb did not start (is the xvfb package installed?)";
      stop();
      return;
    }
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    keep_display_libraries_loaded();
  }
  ~Xvfb() { stop(); }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  bool ok() const { return !display_.empty(); }
  const std::string& error() const { return error_; }
  const std::string& display() const { return display_; }

 private:
  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

  // SDL loads the X11 and GL libraries when a window opens and unloads them when it closes; what
  // they allocated for the process's life would then show in a leak check with no name to match
  // a suppression against. Held here, they stay loaded and named.
  static void keep_display_libraries_loaded() {
    for (const char* lib :
         {"libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXi.so.6", "libXrandr.so.2",
          "libXss.so.1", "libXfixes.so.3", "libXinerama.so.1", "libxkbcommon.so.0", "libGL.so.1",
          "libGLX.so.0", "libEGL.so.1", "libGLX_mesa.so.0",
          "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
          "/usr/lib/aarch64-linux-gnu/dri/swrast_dri.so", "/usr/lib/dri/swrast_dri.so"})
      dlopen(lib, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
  }

  pid_t pid_ = -1;
  std::string display_, error_;
};

}  // namespace snowy::testing
