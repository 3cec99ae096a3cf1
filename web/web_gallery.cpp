/*
 * Checks the names and the bytes before the page gets the picture. Album and file become one name,
 * so "trips" and "a.png" give "trips-a.png"; a set error means nothing was handed over.
 */
#include "web/web_gallery.h"

#include "web/browser_calls.h"

namespace snowy::web {

GallerySave WebGallery::save_png(const std::string& album, const std::string& file_name,
                                 std::span<const uint8_t> png) {
  GallerySave result;
  result.permitted = true;
  if (!is_plain_file_name(album) || !is_plain_file_name(file_name))
    result.error = "not a plain album or file name: " + album + "/" + file_name;
  else if (png.empty())
    result.error = "no picture to save";
  else
    snowy_web_save_png((album + "-" + file_name).c_str(), png.data(), png.size());
  return result;
}

}  // namespace snowy::web
