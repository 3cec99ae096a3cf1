#pragma once
// WebCamera: the phone's rear camera (getUserMedia, facingMode "environment") as the AR layer's
// frame source, tracked by the sheet detector.
//
// The browser is asked for the camera the first time an AR screen wants a picture, so the
// permission prompt comes with the first AR screen and not at start. A refusal (or no camera at
// all) is said plainly on the page and on the log, and `on_refused` is called (the app goes back
// home); a later AR screen asks nothing again and shows the plain backdrop.
//
// The sensor is landscape (camera_frame.h): a portrait picture, as a phone held upright gives, is
// turned a quarter turn counter-clockwise into the sensor's image.
//
// Requires: the main thread.

#include <functional>
#include <string>
#include <vector>

#include "platform/ar/camera_frame.h"

namespace snowy::web {

class WebCamera final : public ar::FrameSource {
 public:
  static constexpr int kWidth = 1280, kHeight = 720;

  const ar::CameraImage& acquire(World& world) override;
  // Between frames: notices a refusal.
  void check();
  std::function<void(const std::string& why)> on_refused;
  bool refused() const { return refused_; }

 private:
  ar::CameraImage image_;
  std::vector<uint8_t> frame_;  // the browser's picture before turning
  bool asked_ = false, refused_ = false;
};

}  // namespace snowy::web
