/*
 * Copies a Log's lines into a file through a subscription that lasts as long as the LogFile, and
 * can lend that file to standard error during a call.
 */
#include "host/log_file.h"

#include <unistd.h>

namespace snowy::host {

std::unique_ptr<LogFile> LogFile::open(const std::string& path, Log& log, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (!file) {
    error = path + ": cannot write the log";
    return nullptr;
  }
  std::unique_ptr<LogFile> log_file(new LogFile(path, file));
  // The callback holds a bare pointer, so the subscription must not outlive the object.
  log_file->following_ =
      log.on_write([f = log_file.get()](const LogLine& line) { f->write(line); });
  return log_file;
}

LogFile::~LogFile() {
  // Disconnected first, so that no line reaches a closed file.
  following_.disconnect();
  std::fclose(file_);
}

void LogFile::write(const LogLine& line) {
  const std::string_view level = to_string(line.level);
  std::fprintf(file_, "[%.*s] %s\n", static_cast<int>(level.size()), level.data(),
               line.text.c_str());
  // Line by line, so that the file tells the whole story even when the app is killed.
  std::fflush(file_);
}

void LogFile::capture_stderr_during(const std::function<void()>& work) {
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  if (saved < 0) {
    work();
    return;
  }
  // Empties the stream's buffer before standard error shares its descriptor, which keeps earlier
  // lines ahead of the redirected output.
  std::fflush(file_);
  ::dup2(::fileno(file_), STDERR_FILENO);
  work();
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
}

}  // namespace snowy::host
