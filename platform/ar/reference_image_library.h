#pragma once
// Reference images: the printed sheets that image tracking knows, one per sheet.
//
// The binding key between tracking and the scene is the reference image's name; scenes name the
// sheet's texture the same (Texture::set_name), so that "the texture's object name" equals it.

#include <memory>
#include <string>
#include <vector>

#include "platform/core/math.h"
#include "platform/render/texture.h"

namespace snowy::ar {

// The part of a reference picture a child colours in (pixels, x from the left, y from the top);
// empty when nothing on the sheet changes. Detection compares only the rest with the camera.
struct ColouringRect {
  int x = 0, y = 0, width = 0, height = 0;
};

struct ReferenceImage {
  std::string name;
  float width = 0;                   // printed width in metres (A4 portrait: 0.210)
  std::shared_ptr<Texture> picture;  // the reference picture, as printed
  ColouringRect colouring_area = {};
  // Where the detector's features of the picture are stored with the dataset ("" = nowhere:
  // computed when needed).
  std::string features_path = {};

  // Printed size in metres: width, and height = width x picture height / picture width
  // (height 0 without a picture).
  Vec2 physical_size() const;
};

struct ReferenceImageLibrary {
  std::vector<ReferenceImage> images;

  // The image with exactly that name (case-sensitive); nullptr when there is none.
  const ReferenceImage* find(const std::string& name) const;
  void add(ReferenceImage image) { images.push_back(std::move(image)); }
};

}  // namespace snowy::ar
