#pragma once
// The photo file of an upload, opened once: its size and first bytes are known at once, and its
// bytes are read later straight into the request body (see MultipartForm::add_file_room).

#include <cstddef>
#include <span>
#include <string>

#include "platform/services/files.h"

class PhotoFile {
 public:
  // Opens the file for reading as snowy::open_regular_file() does: without blocking, a regular
  // file only, and with `folder` set, one that lies inside that folder once links are resolved.
  // error() says why when it cannot be read.
  explicit PhotoFile(const std::string& path, const std::string& folder = "");

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  int fd() const { return file_.fd(); }
  std::size_t size() const { return file_.size(); }
  const std::string& head() const { return head_; }  // the first 8 bytes (fewer if shorter)

  // Reads the file's first room.size() bytes into `room`: "" or why that failed.
  std::string read_into(std::span<char> room) const;

 private:
  snowy::OpenedFile file_;
  std::string head_;
  std::string error_;
};
