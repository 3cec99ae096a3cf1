/*
 * Saves a picture only after the permission, the names and the bytes have been checked in that
 * order, so a refused save touches no folder.
 */
#include "platform/services/gallery.h"

namespace snowy {

bool is_plain_file_name(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\0') return false;
  return true;
}

GallerySave FolderGallery::save_png(const std::string& album, const std::string& file_name,
                                    std::span<const uint8_t> png) {
  GallerySave result;
  // Set before any check, so a caller can tell a refusal from a later failure.
  result.permitted = granted_;
  if (!granted_) {
    result.error = "the gallery permission was refused";
    return result;
  }
  // Otherwise "../x" could lead out of the pictures folder.
  if (!is_plain_file_name(album) || !is_plain_file_name(file_name)) {
    result.error = "the album and the file name must be plain names";
    return result;
  }
  if (png.empty()) {
    result.error = "there is no picture to save";
    return result;
  }
  const std::string folder = album_folder(album);
  if (!files_.create_directories(folder)) {
    result.error = folder + ": cannot create the folder";
    return result;
  }
  result.error = files_.write_all(folder + "/" + file_name, png);
  // Saving the same name twice records it twice.
  if (result.error.empty()) saved_.push_back({album, file_name});
  return result;
}

}  // namespace snowy
