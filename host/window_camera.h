#pragma once
// WindowCamera: the device's AR camera and tracking in a window, as `--camera` chose them.
//
//   synthetic     the device's synthetic camera renders the printed sheet (or, with --sheet, the
//                 picture of a coloured one) lying before it; the user moves it with the arrow
//                 keys, brings it nearer or farther with PageUp / PageDown, tilts and turns it by
//                 dragging with the right button, and puts it back with Home. Tracking is
//                 scripted: it follows the sheet where it is drawn, while its centre is in view.
//   webcam[:N]    a V4L2 webcam, photo:FILE a still picture, video:FILE a video file: the
//                 camera image of the device, tracked by the sheet detector.
//
// A camera that delivers no picture (no webcam, a file that cannot be read, a webcam that goes
// away, a video that ended) is said once on the log, and the synthetic camera with its scripted
// tracking takes its place for the rest of the run. Every frame's acquire is timed, for the frame
// statistics. The camera image is 1280 x 720 (webcams are asked for that size).
//
// Requires: the main thread; the device outlives this.

#include <memory>
#include <string>

#include <SDL_events.h>

#include "host/window_options.h"
#include "platform/ar/tracking.h"

namespace snowy::sim {
class Device;
}

namespace snowy::host {

class WindowCamera {
 public:
  static constexpr int kWidth = 1280, kHeight = 720;

  // Sets the device's camera and tracking up; `sheet_name` is the reference name of the sheet.
  WindowCamera(const WindowOptions& options, const std::string& sheet_name, sim::Device& device);
  ~WindowCamera();

  // The user's keys and right-button drags that move the synthetic sheet.
  void handle(const SDL_Event& event);
  // Between frames: a camera that stopped delivering gives way to the synthetic one.
  void check();
  // Seconds the frames acquired since the last call took; resets the count.
  double take_capture_seconds();
  // What the camera is, for the log ("the synthetic camera", "webcam 0", ...).
  const std::string& description() const { return description_; }
  bool synthetic() const { return synthetic_; }

 private:
  class Source;
  void use_synthetic();
  void update_sheet();

  sim::Device& device_;
  std::string sheet_name_;
  std::string description_;
  std::shared_ptr<Source> source_;
  bool synthetic_ = true;
  Vec3 position_{0, 0, ar::kDefaultSheetDistance};
  Vec3 angles_ = ar::kTableViewAngles;  // degrees
  bool dragging_ = false;
};

}  // namespace snowy::host
