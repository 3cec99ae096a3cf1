#pragma once
// WebGallery: a picture saved "into the gallery" goes to the phone's share sheet (whose "save
// image" puts it into the photos), or is downloaded where the browser has no share sheet. The
// page cannot learn what the user chose there, so a handed-over picture counts as saved.

#include "platform/services/gallery.h"

namespace snowy::web {

class WebGallery final : public Gallery {
 public:
  GallerySave save_png(const std::string& album, const std::string& file_name,
                       std::span<const uint8_t> png) override;
};

}  // namespace snowy::web
