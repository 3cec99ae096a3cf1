/*
 * Works out the folders the app uses as plain strings, without creating or checking any of them.
 * For a desktop install the home folder is settled first, because the defaults and the user-dirs
 * file both build on it; each location then falls back from its environment variable to a default.
 * The config folder is needed just to find the user-dirs file. The other entry point puts a whole
 * device under one root and reads no environment.
 */
#include "platform/services/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace snowy {

namespace {

// The value of an environment variable when it is an absolute path, else "".
std::string absolute_env(const char* name) {
  const char* value = std::getenv(name);
  // An empty value fails the second test too, as its first character is the terminating zero.
  if (value == nullptr || value[0] != '/') return {};
  return value;
}

std::string home_folder() {
  if (std::string home = absolute_env("HOME"); !home.empty()) return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system names no limit; a fixed size is used then.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r returns 0 also when the user has no entry, so `found` must be tested as well. The
  // strings it points to live in `buffer`, which is why the result is copied out before returning.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0] == '/')
    return found->pw_dir;
  return "/tmp";
}

// Strips repeated slashes but keeps the root: "/a//" becomes "/a", while "/" stays "/".
std::string without_trailing_slash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Reads XDG_PICTURES_DIR="..." from a user-dirs file: the value is "$HOME/rest" or an absolute
// path, in double quotes.
std::string pictures_from_user_dirs(const std::string& file, const std::string& home) {
  std::ifstream in(file);
  std::string line;
  constexpr std::string_view prefix = "XDG_PICTURES_DIR=\"";
  while (std::getline(in, line)) {
    std::string_view rest(line);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    if (!rest.starts_with(prefix)) continue;
    rest.remove_prefix(prefix.size());
    std::size_t end = rest.find('"');
    if (end == std::string_view::npos) continue;
    std::string_view value = rest.substr(0, end);
    if (value.starts_with("$HOME")) {
      std::string_view tail = value.substr(5);
      // Accepts "$HOME" alone or followed by a slash. "$HOMEPAGE/x" names another variable, so
      // that line is skipped and the search goes on.
      if (!tail.empty() && tail.front() != '/') continue;
      return without_trailing_slash(home + std::string(tail));
    }
    if (value.starts_with('/')) return without_trailing_slash(std::string(value));
  }
  return {};
}

}  // namespace

DevicePaths xdg_device_paths(const std::string& app_name, const std::string& streaming_assets) {
  // The name is appended to the data and cache folders, so a slash, "." or ".." would lead to a
  // folder other than the app's own directly below them.
  if (app_name.empty() || app_name.find('/') != std::string::npos || app_name == "." ||
      app_name == "..")
    throw std::invalid_argument("xdg_device_paths: app_name must be one path component");
  const std::string home = home_folder();

  std::string data_home = absolute_env("XDG_DATA_HOME");
  if (data_home.empty()) data_home = home + "/.local/share";
  std::string cache_home = absolute_env("XDG_CACHE_HOME");
  if (cache_home.empty()) cache_home = home + "/.cache";
  std::string config_home = absolute_env("XDG_CONFIG_HOME");
  if (config_home.empty()) config_home = home + "/.config";

  std::string pictures = absolute_env("XDG_PICTURES_DIR");
  if (pictures.empty()) pictures = pictures_from_user_dirs(config_home + "/user-dirs.dirs", home);
  if (pictures.empty()) pictures = home + "/Pictures";

  DevicePaths paths;
  paths.data = without_trailing_slash(data_home) + "/" + app_name;
  paths.cache = without_trailing_slash(cache_home) + "/" + app_name;
  paths.pictures = without_trailing_slash(pictures);
  paths.streaming_assets = without_trailing_slash(streaming_assets);
  return paths;
}

DevicePaths device_paths_under(const std::string& root) {
  std::string base = without_trailing_slash(root);
  // For the root "/", an empty base gives "/data" rather than "//data".
  if (base == "/") base.clear();
  return DevicePaths{base + "/data", base + "/cache", base + "/pictures", base + "/assets"};
}

}  // namespace snowy
