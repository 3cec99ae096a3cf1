/*
 * Opens a photo once and reads it by offset through that one descriptor: the head in the
 * constructor, the content later. A failure in the constructor is kept in error_, so ok() comes
 * before read_into().
 */
#include "app/scan_submit/photo_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

PhotoFile::PhotoFile(const std::string& path, const std::string& folder) {
  if (path.empty()) {
    error_ = "no photo has been taken";
    return;
  }
  file_ = snowy::open_regular_file(path, folder);
  if (!file_.ok()) {
    error_ = file_.error();
    return;
  }
  head_.resize(size() < 8 ? size() : 8);
  ssize_t n = ::pread(fd(), head_.data(), head_.size(), 0);
  if (n < 0 || static_cast<size_t>(n) != head_.size()) error_ = path + ": could not be read";
}

std::string PhotoFile::read_into(std::span<char> room) const {
  std::size_t done = 0;
  while (done < room.size()) {
    // pread may return fewer bytes than asked, so the loop resumes at done; zero means the file is
    // now shorter than room.
    ssize_t n = ::pread(fd(), room.data() + done, room.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? std::strerror(errno) : "the file ended early";
    done += static_cast<std::size_t>(n);
  }
  return "";
}
