#pragma once
// The device's picture gallery: PNG pictures saved into named albums. On a desktop an album is a
// folder under the user's pictures folder (pictures/ALBUM/FILE). Saving asks for the gallery
// permission first; a refused permission saves nothing and says so.
//
// Requires: the main thread.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/services/file_system.h"

namespace snowy {

struct GallerySave {
  bool permitted = false;  // the device granted the app's request to save into its gallery
  std::string error;       // "" when the picture was saved; else why not
  bool ok() const { return permitted && error.empty(); }
};

class Gallery {
 public:
  Gallery() = default;
  Gallery(const Gallery&) = delete;
  Gallery& operator=(const Gallery&) = delete;
  virtual ~Gallery() = default;

  // Saves the PNG bytes into the album under file_name (replacing a picture of that name).
  // Album and file name must each be one plain path component; no bytes fail. Nothing is
  // written when the permission is refused.
  virtual GallerySave save_png(const std::string& album, const std::string& file_name,
                               std::span<const uint8_t> png) = 0;
};

// Albums as folders under `pictures` of the file system (the disk unless a test hands in
// another), written atomically; the permission is a switch that the device (or the simulator's
// `gallery allow|deny`) sets, granted unless refused.
class FolderGallery final : public Gallery {
 public:
  explicit FolderGallery(std::string pictures, FileSystem& files = disk_file_system())
      : pictures_(std::move(pictures)), files_(files) {}

  void set_permission(bool granted) { granted_ = granted; }
  bool permission() const { return granted_; }

  GallerySave save_png(const std::string& album, const std::string& file_name,
                       std::span<const uint8_t> png) override;

  struct Saved {
    std::string album, file_name;
  };
  // Every picture saved so far, in order.
  const std::vector<Saved>& saved() const { return saved_; }
  // The folder of an album.
  std::string album_folder(const std::string& album) const { return pictures_ + "/" + album; }

 private:
  std::string pictures_;
  FileSystem& files_;
  bool granted_ = true;
  std::vector<Saved> saved_;
};

// True for a name that is one path component: not empty, not "." or "..", no '/', no NUL.
bool is_plain_file_name(const std::string& name);

}  // namespace snowy
