#pragma once

#include <string>

namespace snowy {

// The device's folders, as absolute (or root-relative) paths without a trailing slash:
// - data: the persistent-data folder (settings store, extracted datasets);
// - cache: the temporary-cache folder (captured pictures);
// - pictures: the user's pictures folder, under which the gallery keeps its albums;
// - streaming_assets: the read-only assets shipped with the app.
// None of them is created here; callers create what they write into.
struct DevicePaths {
  std::string data;
  std::string cache;
  std::string pictures;
  std::string streaming_assets;
};

// The folders of a desktop install, following the XDG base-directory rules:
// data = $XDG_DATA_HOME/app_name (default ~/.local/share/app_name),
// cache = $XDG_CACHE_HOME/app_name (default ~/.cache/app_name),
// pictures = $XDG_PICTURES_DIR, else the XDG_PICTURES_DIR line of
// $XDG_CONFIG_HOME/user-dirs.dirs (default ~/.config/user-dirs.dirs), else ~/Pictures.
// Relative values of these variables are ignored, as the XDG rules ask. The home folder is
// $HOME, else the user's entry in the password database, else /tmp.
// Requires: app_name is a single, non-empty path component.
DevicePaths xdg_device_paths(const std::string& app_name, const std::string& streaming_assets);

// root/data, root/cache, root/pictures and root/assets: a whole device under one folder, as the
// simulator and the tests use it.
DevicePaths device_paths_under(const std::string& root);

}  // namespace snowy
