/*
 * Reads and publishes the photo on the first acquire; later calls return the same image without
 * touching the file.
 */
#include "platform/ar/photo_frame_source.h"

namespace snowy::ar {

const CameraImage& PhotoFrameSource::acquire(World& world) {
  if (!read_) {
    read_ = true;
    std::string error;
    const cv::Mat bgr = read_picture_file(path_, error);
    if (bgr.empty())
      say(world, "camera photo " + error);
    else
      publish(bgr);
  }
  return image();
}

}  // namespace snowy::ar
