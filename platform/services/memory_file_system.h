#pragma once
// A file system in memory, for tests of what the app does when the disk lets it down: a disk
// that fills up, a file that vanishes between the moment it was seen and the moment it is read.
// Paths are plain strings ("/data/a.png"); a file's folder must exist for a write, as on a disk.
// Failures read as the disk's do: "PATH: cannot be written (No space left on device)".

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/services/file_system.h"

namespace snowy {

class MemoryFileSystem final : public FileSystem {
 public:
  ReadResult read_all(const std::string& path) const override;
  std::string write_all(const std::string& path, std::span<const uint8_t> bytes,
                        Durability durability = Durability::synced) override;
  bool exists(const std::string& path) const override;
  bool is_directory(const std::string& path) const override;
  bool create_directories(const std::string& path) override;
  std::vector<std::string> list(const std::string& folder) const override;

  // --- For tests -------------------------------------------------------------------------------
  // Puts a file (and its folders) in place, whatever the capacity.
  void add_file(const std::string& path, std::string_view bytes);
  // The bytes of every file together may not exceed this: a write that would go beyond fails as
  // a full disk does and leaves the old file. Unlimited by default.
  void set_capacity(std::size_t bytes) { capacity_ = bytes; }
  std::size_t used() const;
  // The file stays listed (exists) until its next read, which finds it gone, as when another
  // program deletes it between a check and the read.
  void vanish_on_read(const std::string& path) { vanishing_.insert(path); }
  // The file names (full paths) in order; the writes each took, in order.
  std::vector<std::string> files() const;
  const std::vector<std::string>& writes() const { return writes_; }

 private:
  mutable std::map<std::string, std::vector<uint8_t>> files_;
  std::set<std::string> folders_{"/"};
  mutable std::set<std::string> vanishing_;
  std::vector<std::string> writes_;
  std::size_t capacity_ = static_cast<std::size_t>(-1);
};

}  // namespace snowy
