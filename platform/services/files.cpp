#include "platform/services/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace snowy {

namespace {

std::string reason(int err) { return std::strerror(err); }

// Closes a descriptor when the scope ends unless released.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now and reports the close's own error (0 when none).
  int close() {
    int err = 0;
    if (fd_ >= 0 && ::close(fd_) != 0) err = errno;
    fd_ = -1;
    return err;
  }

 private:
  int fd_;
};

template <typename Bytes>
std::string read_into(const std::string& path, Bytes& out) {
  auto fail = [&](int err) { return path + ": cannot be read (" + reason(err) + ")"; };
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return fail(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(errno);
  if (S_ISDIR(st.st_mode)) return fail(EISDIR);
  if (!S_ISREG(st.st_mode)) return path + ": cannot be read (not a regular file)";
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[64 * 1024];
  for (;;) {
    ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      out.clear();
      return fail(err);
    }
    if (got == 0) break;
    out.insert(out.end(), buffer, buffer + got);
  }
  return {};
}

std::string folder_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

ReadResult read_all(const std::string& path) {
  ReadResult result;
  result.error = read_into(path, result.bytes);
  if (!result.ok()) result.bytes.clear();
  return result;
}

TextResult read_text(const std::string& path) {
  TextResult result;
  result.error = read_into(path, result.text);
  if (!result.ok()) result.text.clear();
  return result;
}

std::string write_all(const std::string& path, std::span<const uint8_t> bytes) {
  auto fail = [&](const std::string& why) { return path + ": cannot be written (" + why + ")"; };
  if (path.empty() || path.back() == '/') return fail("not a file name");

  // A name no other writer in this process or another one uses at the same time.
  static std::atomic<unsigned> counter{0};
  std::string temp;
  int fd_value = -1;
  for (int attempt = 0; attempt < 100 && fd_value < 0; ++attempt) {
    temp = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
    fd_value = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_value < 0 && errno != EEXIST) return fail(reason(errno));
  }
  if (fd_value < 0) return fail("no free temporary name");
  Fd fd(fd_value);
  auto fail_and_clean = [&](int err) {
    fd.close();
    ::unlink(temp.c_str());
    return fail(reason(err));
  };

  const uint8_t* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t put = ::write(fd.get(), data, left);
    if (put < 0) {
      if (errno == EINTR) continue;
      return fail_and_clean(errno);
    }
    data += put;
    left -= static_cast<std::size_t>(put);
  }
  if (::fsync(fd.get()) != 0) return fail_and_clean(errno);
  if (int err = fd.close(); err != 0) {
    ::unlink(temp.c_str());
    return fail(reason(err));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return fail(reason(err));
  }
  // The rename itself is durable once the folder's entry is synced.
  Fd folder(::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) ::fsync(folder.get());
  return {};
}

std::string write_text(const std::string& path, std::string_view text) {
  return write_all(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool is_directory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool create_directories(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return is_directory(path);
}

std::string file_name_of(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace snowy
