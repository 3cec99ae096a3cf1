#pragma once
// The photo file of an upload, opened once: its size and first bytes are known at once, and its
// bytes are read later straight into the request body (see MultipartForm::add_file_room).

#include <cstddef>
#include <span>
#include <string>

class PhotoFile {
 public:
  // Opens the file for reading; error() says why when it cannot be read.
  explicit PhotoFile(const std::string& path);
  PhotoFile(const PhotoFile&) = delete;
  PhotoFile& operator=(const PhotoFile&) = delete;
  ~PhotoFile();

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  int fd() const { return fd_; }
  std::size_t size() const { return size_; }
  const std::string& head() const { return head_; }  // the first 8 bytes (fewer if shorter)

  // Reads the file's first room.size() bytes into `room`: "" or why that failed.
  std::string read_into(std::span<char> room) const;

 private:
  int fd_ = -1;
  std::size_t size_ = 0;
  std::string head_;
  std::string error_;
};
