#include "submit/photo_file.h"

#include <unistd.h>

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
