/*
 * Simulates a disk with a map from full path to bytes and a separate set of folder paths. Writes
 * need the parent folder in that set and room under the capacity, which is checked against a sum
 * over the stored files. Reads also carry out a pending disappearance, which is why a const read
 * can change the file map. Folder lookups drop trailing slashes first, so "/data/" and "/data" are
 * the same folder.
 */
#include "platform/services/memory_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace snowy {
namespace {

// "/data/a.png" gives "/data", "/a.png" gives "/", and a bare "a.png" gives ".", which is never a
// known folder, so writing such a name fails.
std::string folder_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string without_trailing_slash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string reason(int err) { return std::strerror(err); }

}  // namespace

ReadResult MemoryFileSystem::read_all(const std::string& path) const {
  ReadResult result;
  auto fail = [&](int err) {
    result.error = path + ": cannot be read (" + reason(err) + ")";
    return result;
  };
  // Must come before the lookup: the file is removed here, so this same read already reports it
  // missing.
  if (vanishing_.erase(path) != 0) files_.erase(path);
  if (folders_.count(without_trailing_slash(path))) return fail(EISDIR);
  auto it = files_.find(path);
  if (it == files_.end()) return fail(ENOENT);
  result.bytes = it->second;
  return result;
}

std::string MemoryFileSystem::write_all(const std::string& path, std::span<const uint8_t> bytes,
                                        Durability /*durability*/) {
  auto fail = [&](const std::string& why) { return path + ": cannot be written (" + why + ")"; };
  if (path.empty() || path.back() == '/') return fail("not a file name");
  if (!folders_.count(folder_of(path))) return fail(reason(ENOENT));
  if (folders_.count(path)) return fail(reason(EISDIR));
  auto old = files_.find(path);
  // The old contents make room for the new. With a capacity of 100, 90 used and an old file of 40,
  // a write of 50 just fits (90 - 40 + 50).
  const std::size_t freed = old == files_.end() ? 0 : old->second.size();
  if (used() - freed + bytes.size() > capacity_) return fail(reason(ENOSPC));
  files_[path].assign(bytes.begin(), bytes.end());
  vanishing_.erase(path);
  writes_.push_back(path);
  return "";
}

bool MemoryFileSystem::exists(const std::string& path) const {
  return files_.count(path) != 0 || folders_.count(without_trailing_slash(path)) != 0;
}

bool MemoryFileSystem::is_directory(const std::string& path) const {
  return folders_.count(without_trailing_slash(path)) != 0;
}

bool MemoryFileSystem::create_directories(const std::string& path) {
  if (path.empty()) return false;
  std::string folder = without_trailing_slash(path);
  std::vector<std::string> missing;
  // Climbs until a known folder is met; "/" is always one, so absolute paths end there. Nothing is
  // inserted until the climb succeeds, so a refused path leaves no folders behind.
  for (std::string f = folder; !folders_.count(f); f = folder_of(f)) {
    if (files_.count(f) || f == ".") return false;  // a file is in the way, or a relative root
    missing.push_back(f);
  }
  folders_.insert(missing.begin(), missing.end());
  return true;
}

std::vector<std::string> MemoryFileSystem::list(const std::string& folder) const {
  std::vector<std::string> paths;
  const std::string at = without_trailing_slash(folder);
  if (!folders_.count(at)) return paths;
  for (const auto& [path, bytes] : files_)
    if (folder_of(path) == at) paths.push_back(path);
  for (const std::string& f : folders_)
    if (f != at && folder_of(f) == at) paths.push_back(f);
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Bypasses the capacity check and is not recorded in writes_.
void MemoryFileSystem::add_file(const std::string& path, std::string_view bytes) {
  create_directories(folder_of(path));
  files_[path].assign(bytes.begin(), bytes.end());
}

std::size_t MemoryFileSystem::used() const {
  std::size_t total = 0;
  for (const auto& [path, bytes] : files_) total += bytes.size();
  return total;
}

std::vector<std::string> MemoryFileSystem::files() const {
  std::vector<std::string> names;
  for (const auto& [path, bytes] : files_) names.push_back(path);
  return names;
}

}  // namespace snowy
