#pragma once
// LogFile: the app's log of one window run, written line by line into a file ("[info] text",
// "[error] text"), so that the terminal stays readable while every line of a long run is kept.
// Libraries that print to standard error themselves (the sound system's back ends) can be
// pointed at the same file for the duration of a call.
//
// Requires: the main thread. The Log may end first: the file then simply gets no more lines.
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "platform/services/log.h"

namespace snowy::host {

class LogFile {
 public:
  // Starts the file `path` afresh and follows `log`; nullptr with `error` set when the file
  // cannot be written.
  static std::unique_ptr<LogFile> open(const std::string& path, Log& log, std::string& error);
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  const std::string& path() const { return path_; }
  // Runs `work` with standard error going into the file, then puts standard error back.
  void capture_stderr_during(const std::function<void()>& work);

 private:
  LogFile(std::string path, std::FILE* file) : path_(std::move(path)), file_(file) {}
  void write(const LogLine& line);

  std::string path_;
  std::FILE* file_;
  Connection following_;
};

}  // namespace snowy::host
