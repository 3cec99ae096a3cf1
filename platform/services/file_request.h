#pragma once
// The engine's web request of files: reads a whole file named by a "file://" URL, as an HTTP
// request reads a page, and completes on a later frame, so a task that waits for it yields
// (packaged assets may lie inside an archive on a device, where only this request opens them).
//
//   FileReply reply = co_await file_request("file://" + path);
//   if (!reply.ok()) ...
//
// Only "file://" URLs with an absolute path are read; anything else completes with an error.
// The file is read through a FileSystem: the disk, or the one of the World's services.

#include <coroutine>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/task.h"
#include "platform/services/file_system.h"

namespace snowy {

struct FileReply {
  std::vector<uint8_t> bytes;
  std::string error;  // "" when the whole file was read
  bool ok() const { return error.empty(); }
};

// The absolute path of a "file://" URL; "" when it is not one.
std::string path_of_file_url(const std::string& url);
// Reads the file now (the request's work); what the awaitable hands back.
FileReply read_file_url(const std::string& url, const FileSystem& files = disk_file_system());

class FileRequestAwaiter {
 public:
  FileRequestAwaiter(std::string url, const FileSystem& files)
      : url_(std::move(url)), files_(&files) {}
  bool await_ready() const noexcept { return false; }
  // The file is read now; the task resumes in the next frame's task phase.
  void await_suspend(std::coroutine_handle<TaskPromise> h) {
    reply_ = read_file_url(url_, *files_);
    suspend_task(*h.promise().state(), h, WaitKind::next_frame);
  }
  FileReply await_resume() { return std::move(reply_); }

 private:
  std::string url_;
  const FileSystem* files_;  // outlives the request: the device's, or the disk
  FileReply reply_;
};

inline FileRequestAwaiter file_request(std::string url,
                                       const FileSystem& files = disk_file_system()) {
  return FileRequestAwaiter(std::move(url), files);
}

}  // namespace snowy
