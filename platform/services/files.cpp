/*
 * Reads and replaces whole files through POSIX descriptors, with failures returned as text. Both
 * readers go through read_into, which takes its descriptor from open_regular_file, so they share
 * the same checks on what was opened. write_all fills a temporary file beside the target and
 * renames it into place; the process id in the temporary's name later lets
 * remove_orphan_temporaries tell a dead writer's leftovers from a write still under way.
 * Descriptors are held by Fd or OpenedFile, so early returns close them.
 */
#include "platform/services/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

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
  int release() { return std::exchange(fd_, -1); }
  // Closes now and reports the close's own error (0 when none).
  int close() {
    int err = 0;
    if (fd_ >= 0 && ::close(fd_) != 0) err = errno;
    // Forgotten even when close fails: the number may already belong to another file, and the
    // destructor must not close it again.
    fd_ = -1;
    return err;
  }

 private:
  int fd_;
};

// Where the descriptor's file lies, every link resolved; "" when that cannot be told.
std::string real_location(int fd, const std::string& path) {
  char buffer[PATH_MAX + 1];
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  ssize_t length = ::readlink(link.c_str(), buffer, PATH_MAX);
  if (length > 0) return std::string(buffer, static_cast<std::size_t>(length));
  // Without /proc, the path resolved now: the file may have moved since it was opened.
  char* resolved = ::realpath(path.c_str(), nullptr);
  std::string location = resolved ? resolved : "";
  std::free(resolved);
  return location;
}

bool lies_within(const std::string& location, const std::string& folder) {
  char* resolved = ::realpath(folder.c_str(), nullptr);
  if (resolved == nullptr) return false;
  std::string root = resolved;
  std::free(resolved);
  // The slash stops "/data/app" from matching "/data/app2/x"; a root of "/" already has it.
  if (root.back() != '/') root += '/';
  return location.rfind(root, 0) == 0;
}

template <typename Bytes>
std::string read_into(const std::string& path, Bytes& out) {
  OpenedFile file = open_regular_file(path);
  if (!file.ok()) return file.error();
  // The size only guides the allocation: the loop reads until end of file, so a file that grew or
  // shrank since opening is still read to its end.
  out.reserve(file.size());
  char buffer[64 * 1024];
  for (;;) {
    ssize_t got = ::read(file.fd(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      out.clear();
      return path + ": cannot be read (" + reason(err) + ")";
    }
    if (got == 0) break;
    out.insert(out.end(), buffer, buffer + got);
  }
  return {};
}

// "a/b" gives "a", "/b" gives "/", and "b" gives ".".
std::string folder_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

OpenedFile::OpenedFile(OpenedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_), error_(std::move(other.error_)) {}

OpenedFile& OpenedFile::operator=(OpenedFile&& other) noexcept {
  // Without this check a self-assignment would close the descriptor and then keep its number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
    error_ = std::move(other.error_);
  }
  return *this;
}

OpenedFile::~OpenedFile() {
  if (fd_ >= 0) ::close(fd_);
}

OpenedFile open_regular_file(const std::string& path, const std::string& within) {
  OpenedFile file;
  auto fail = [&](const std::string& why) {
    file.error_ = path + ": cannot be read (" + why + ")";
    return std::move(file);
  };
  if (path.empty()) return fail("no file name");
  // O_NONBLOCK: opening a FIFO waits for a writer otherwise; on a regular file it changes nothing.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return fail(reason(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(reason(errno));
  // A directory opens read-only without error, so it has to be refused here.
  if (S_ISDIR(st.st_mode)) return fail(reason(EISDIR));
  if (!S_ISREG(st.st_mode)) return fail("not a regular file");
  if (!within.empty() && !lies_within(real_location(fd.get(), path), within))
    return fail("it lies outside " + within);
  file.size_ = static_cast<std::size_t>(st.st_size);
  // From here the OpenedFile owns the descriptor; on the failed returns above, fd closes it.
  file.fd_ = fd.release();
  return file;
}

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

std::string write_all(const std::string& path, std::span<const uint8_t> bytes,
                      Durability durability) {
  const bool synced = durability == Durability::synced;
  auto fail = [&](const std::string& why) { return path + ": cannot be written (" + why + ")"; };
  if (path.empty() || path.back() == '/') return fail("not a file name");

  // A name no other writer in this process or another one uses at the same time.
  static std::atomic<unsigned> counter{0};
  std::string temp;
  int fd_value = -1;
  // O_EXCL makes open fail on a name already taken; EEXIST then moves on to the next counter
  // value, while any other error ends the write at once.
  for (int attempt = 0; attempt < 100 && fd_value < 0; ++attempt) {
    temp = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
    fd_value = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_value < 0 && errno != EEXIST) return fail(reason(errno));
  }
  if (fd_value < 0) return fail("no free temporary name");
  Fd fd(fd_value);
  // Takes the error as an argument, since close and unlink may overwrite errno.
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
    // write may take only part: of 10 bytes with 4 taken, the next turn sends the remaining 6.
    data += put;
    left -= static_cast<std::size_t>(put);
  }
  // Synced before the rename, or a power cut could leave the path naming a file whose bytes never
  // reached the disk.
  if (synced && ::fsync(fd.get()) != 0) return fail_and_clean(errno);
  // Some file systems report a failed write only at close, so the old file is replaced only after
  // close succeeds.
  if (int err = fd.close(); err != 0) {
    ::unlink(temp.c_str());
    return fail(reason(err));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return fail(reason(err));
  }
  if (!synced) return {};
  // The rename itself is durable once the folder's entry is synced.
  Fd folder(::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) ::fsync(folder.get());
  return {};
}

std::string write_text(const std::string& path, std::string_view text) {
  return write_all(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

namespace {

bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The process id of a write_all temporary's name, 0 when it is not one.
long writer_of(std::string_view name) {
  // "a.png.tmp.123.4" gives 123. The last marker counts, so a target whose own name contains
  // ".tmp." still parses; a name with nothing before the marker is refused.
  std::size_t marker = name.rfind(".tmp.");
  if (marker == std::string_view::npos || marker == 0) return 0;
  std::string_view rest = name.substr(marker + 5);
  std::size_t dot = rest.find('.');
  if (dot == std::string_view::npos) return 0;
  std::string_view pid = rest.substr(0, dot), count = rest.substr(dot + 1);
  // Nine digits at most keep the value within a 32-bit long, so stol cannot overflow.
  if (!all_digits(pid) || !all_digits(count) || pid.size() > 9) return 0;
  return std::stol(std::string(pid));
}

// Signal 0 sends nothing and only tests that the process exists; EPERM means it exists but may not
// be signalled.
bool process_runs(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

}  // namespace

bool is_write_temporary(std::string_view file_name) { return writer_of(file_name) > 0; }

std::vector<std::string> remove_orphan_temporaries(const std::string& folder) {
  std::vector<std::string> removed;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    long pid = writer_of(name);
    // This process's own temporaries are kept too, as another thread may be writing one.
    if (pid <= 0 || pid == static_cast<long>(::getpid()) || process_runs(pid)) continue;
    std::error_code type_ec;
    if (!entry.is_regular_file(type_ec)) continue;
    if (::unlink(entry.path().c_str()) == 0) removed.push_back(entry.path().string());
  }
  return removed;
}

bool exists(const std::string& path) {
  struct stat st {};
  // stat follows links, so a link whose target is gone counts as absent.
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
  // The folder's presence decides, as the library call also returns false for a folder that was
  // already there.
  return is_directory(path);
}

std::string file_name_of(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace snowy
