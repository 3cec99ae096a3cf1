#pragma once
// PhotoFrameSource: a camera that sees one photo (PNG or JPEG) for ever. A photo that cannot be
// read gives no frame, and its reason in the World's diagnostics once.

#include <string>

#include "platform/ar/captured_frame_source.h"

namespace snowy::ar {

class PhotoFrameSource : public CapturedFrameSource {
 public:
  explicit PhotoFrameSource(std::string path) : path_(std::move(path)) {}
  const CameraImage& acquire(World& world) override;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool read_ = false;
};

}  // namespace snowy::ar
