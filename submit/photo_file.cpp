/*
 * Keeps one descriptor open for the object's whole life, so the size, the first bytes and the
 * later full read come from the same file even if the path is replaced meanwhile. A constructor
 * failure is kept in error_, and the destructor still closes whatever was opened.
 */
#include "submit/photo_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

PhotoFile::PhotoFile(const std::string& path) {
  if (path.empty()) {
    error_ = "no photo has been taken";
    return;
  }
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (fd_ < 0 || ::fstat(fd_, &info) != 0) {
    error_ = path + ": " + std::strerror(errno);
    return;
  }
  // A directory can also be opened read-only, so the type is checked separately.
  if (!S_ISREG(info.st_mode)) {
    error_ = path + ": not a file";
    return;
  }
  size_ = static_cast<std::size_t>(info.st_size);
  // A 5-byte file gives a 5-byte head, an empty one an empty head.
  head_.resize(size_ < 8 ? size_ : 8);
  ssize_t n = ::pread(fd_, head_.data(), head_.size(), 0);
  if (n < 0 || static_cast<size_t>(n) != head_.size()) {
    error_ = path + ": " + (n < 0 ? std::strerror(errno) : "could not be read");
  }
}

PhotoFile::~PhotoFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::string PhotoFile::read_into(std::span<char> room) const {
  std::size_t done = 0;
  while (done < room.size()) {
    // Reading at an explicit offset leaves the descriptor's position alone, so calls can be
    // repeated; short reads continue at `done`.
    ssize_t n = ::pread(fd_, room.data() + done, room.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? std::strerror(errno) : "the file ended early";
    done += static_cast<std::size_t>(n);
  }
  return "";
}
