#pragma once
// FileSystem: the device's files and folders as a service, so that components reach the disk
// through their World's services and a test can hand them a file system that fails on purpose.
//
// Whole-file operations with failures as values, as the functions of files.h have them (an
// error text naming the path and the reason; "" means success). DiskFileSystem is those
// functions; MemoryFileSystem (memory_file_system.h) keeps files in memory for tests.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/services/files.h"

namespace snowy {

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The whole regular file; on failure no bytes and "PATH: cannot be read (reason)".
  virtual ReadResult read_all(const std::string& path) const = 0;
  // Replaces the file atomically (a reader sees the old bytes or the new, never a mix; on failure
  // the old file stays). The folder must exist. "" or "PATH: cannot be written (reason)".
  virtual std::string write_all(const std::string& path, std::span<const uint8_t> bytes,
                                Durability durability = Durability::synced) = 0;
  virtual bool exists(const std::string& path) const = 0;
  virtual bool is_directory(const std::string& path) const = 0;
  // Creates the folder and its missing parents. True when the folder exists afterwards.
  virtual bool create_directories(const std::string& path) = 0;
  // The paths of the entries (files and folders) directly in the folder, in name order; none
  // when it is not a folder.
  virtual std::vector<std::string> list(const std::string& folder) const = 0;
};

// The real file system (files.h). Holds no state: one instance serves every World.
class DiskFileSystem final : public FileSystem {
 public:
  ReadResult read_all(const std::string& path) const override;
  std::string write_all(const std::string& path, std::span<const uint8_t> bytes,
                        Durability durability) override;
  bool exists(const std::string& path) const override;
  bool is_directory(const std::string& path) const override;
  bool create_directories(const std::string& path) override;
  std::vector<std::string> list(const std::string& folder) const override;
};

// The process's disk, the file system of Services unless a test sets another.
FileSystem& disk_file_system();

}  // namespace snowy
