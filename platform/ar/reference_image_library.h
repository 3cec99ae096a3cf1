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

struct ReferenceImage {
  std::string name;
  float width = 0;                   // printed width in metres (A4 portrait: 0.210)
  std::shared_ptr<Texture> picture;  // the reference picture, as printed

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
