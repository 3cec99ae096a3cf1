/*
 * Forwards the FileSystem operations to the free functions of files.h, lists folders itself, and
 * hands out one shared disk instance.
 */
#include "platform/services/file_system.h"

#include <algorithm>
#include <filesystem>

namespace snowy {

// The snowy:: qualifier reaches the free function; the bare name would find this member.
ReadResult DiskFileSystem::read_all(const std::string& path) const { return snowy::read_all(path); }

std::string DiskFileSystem::write_all(const std::string& path, std::span<const uint8_t> bytes,
                                      Durability durability) {
  return snowy::write_all(path, bytes, durability);
}

bool DiskFileSystem::exists(const std::string& path) const { return snowy::exists(path); }

bool DiskFileSystem::is_directory(const std::string& path) const {
  return snowy::is_directory(path);
}

bool DiskFileSystem::create_directories(const std::string& path) {
  return snowy::create_directories(path);
}

std::vector<std::string> DiskFileSystem::list(const std::string& folder) const {
  std::vector<std::string> paths;
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return paths;
  // With ec, a folder that cannot be opened gives an empty loop instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    paths.push_back(entry.path().string());
  // Directory iteration has no defined order.
  std::sort(paths.begin(), paths.end());
  return paths;
}

FileSystem& disk_file_system() {
  // Never destroyed: Worlds with static lifetime may write at exit.
  static DiskFileSystem* disk = new DiskFileSystem;
  return *disk;
}

}  // namespace snowy
