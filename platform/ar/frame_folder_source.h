#pragma once
// FrameFolderSource: a camera that shows the PNG and JPEG pictures of a folder in name order,
// `fps` of them a second of the World's time, from the first frame it is asked for. After the
// last one, or when the folder holds none, it delivers no frame; a picture that cannot be read
// gives no frame for its time. Each of those is said once in the World's diagnostics.

#include <string>
#include <vector>

#include "platform/ar/captured_frame_source.h"

namespace snowy::ar {

class FrameFolderSource : public CapturedFrameSource {
 public:
  FrameFolderSource(std::string folder, double fps = 30);
  const CameraImage& acquire(World& world) override;
  size_t frame_count() const { return files_.size(); }

 private:
  std::string folder_;
  double fps_;
  std::vector<std::string> files_;
  std::string listing_error_;
  bool started_ = false;
  double start_time_ = 0;
  long shown_ = -1;
};

}  // namespace snowy::ar
