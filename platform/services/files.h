#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace snowy {

// Whole-file access to the real file system. Failures are values: an error text that names the
// path and the reason; "" means success.

struct ReadResult {
  std::vector<uint8_t> bytes;
  std::string error;
  bool ok() const { return error.empty(); }
};

struct TextResult {
  std::string text;
  std::string error;
  bool ok() const { return error.empty(); }
};

// A regular file open for reading. Owns its descriptor, which closes with the value.
class OpenedFile {
 public:
  OpenedFile() = default;
  OpenedFile(OpenedFile&& other) noexcept;
  OpenedFile& operator=(OpenedFile&& other) noexcept;
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;
  ~OpenedFile();

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }  // "PATH: cannot be read (reason)"
  int fd() const { return fd_; }                       // -1 unless ok()
  std::size_t size() const { return size_; }           // at the time it was opened

 private:
  friend OpenedFile open_regular_file(const std::string& path, const std::string& within);
  int fd_ = -1;
  std::size_t size_ = 0;
  std::string error_;
};

// Opens path for reading without blocking, so that a FIFO or a device cannot hold the caller, and
// keeps it only when the descriptor is a regular file (checked on the descriptor, so nothing can
// be swapped in between). With `within` set, the file must also lie inside that folder once
// every symbolic link is resolved: a link that leads out of the folder is refused.
OpenedFile open_regular_file(const std::string& path, const std::string& within = "");

// Reads a whole regular file, opened as open_regular_file() does. On failure the bytes are empty
// and error is "PATH: cannot be read (reason)".
ReadResult read_all(const std::string& path);
// Same as read_all, the bytes as a string (no decoding, no newline conversion).
TextResult read_text(const std::string& path);

// Whether a replaced file must survive a power cut once write_all has returned.
enum class Durability {
  // The file and its folder entry are synced to the disk before write_all returns.
  synced,
  // The bytes are left in the system's cache, to reach the disk when it writes them back. For
  // files the app rereads within the same run and that nothing names after a restart (a
  // temporary cache picture): a sync would cost the caller a disk round trip for nothing.
  cached,
};

// Replaces the file at path with bytes, atomically: the bytes go to a temporary file in the same
// folder, which is renamed over path. A reader sees the old content or the new, never a mix; on
// failure the old file is untouched and no temporary file is left. The folder must exist.
// With Durability::synced the temporary file is synced before the rename and the folder after it.
std::string write_all(const std::string& path, std::span<const uint8_t> bytes,
                      Durability durability = Durability::synced);
std::string write_text(const std::string& path, std::string_view text);

// True for the name of a temporary file of write_all: "NAME.tmp.PID.N".
bool is_write_temporary(std::string_view file_name);
// Removes, from `folder` alone (not its subfolders), the temporary files that write_all leaves
// when its process is killed mid-write, those whose process no longer runs: a write under way in
// another process keeps its file. Returns the paths removed.
std::vector<std::string> remove_orphan_temporaries(const std::string& folder);

bool exists(const std::string& path);
bool is_directory(const std::string& path);
// Creates the folder and its missing parents. True when the folder exists afterwards.
bool create_directories(const std::string& path);

// The last component of a path, extension included: "a/b/c.png" gives "c.png", "c.png" gives
// "c.png", "a/b/" gives "".
std::string file_name_of(std::string_view path);

}  // namespace snowy
