/*
 * Sizes printed sheets from their picture's proportions and finds them by name.
 */
#include "platform/ar/reference_image_library.h"

namespace snowy::ar {

Vec2 ReferenceImage::physical_size() const {
  if (!picture || picture->width() <= 0) return {width, 0};
  return {width,
          width * static_cast<float>(picture->height()) / static_cast<float>(picture->width())};
}

const ReferenceImage* ReferenceImageLibrary::find(const std::string& name) const {
  // Of several images with one name the first wins. The pointer leads into `images`, so an add can
  // invalidate it.
  for (const ReferenceImage& image : images)
    if (image.name == name) return &image;
  return nullptr;
}

}  // namespace snowy::ar
