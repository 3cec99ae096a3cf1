#pragma once
// WindowCamera: the device's AR camera and tracking in a window, as `--camera` chose them.
//
//   synthetic  the synthetic camera renders the printed sheet (or, with --sheet, the picture of
//              a coloured one) lying before the device; the user moves it with the arrow keys,
//              brings it nearer or farther with PageUp / PageDown, tilts and turns it by
//              dragging with the right button, and puts it back with Home. Tracking follows the
//              sheet where it is drawn, while its centre is in view.
//   photo      a still picture as every camera frame; the sheet is reported tracked where a
//              sheet lies by default.
//
// A camera that cannot be used says why on the log and the synthetic camera takes its place.
// Every frame's acquire is timed, for the frame statistics.
//
// Requires: the main thread.

#include <memory>
#include <string>

#include <SDL_events.h>

#include "host/window_options.h"
#include "platform/ar/camera_frame.h"
#include "platform/ar/scripted_image_provider.h"
#include "platform/ar/synthetic_camera.h"
#include "platform/ar/tracking.h"

namespace snowy {
class Log;
class World;
}  // namespace snowy

namespace snowy::host {

class WindowCamera {
 public:
  // Opens the chosen camera; `sheet_name` is the reference name of the printed sheet.
  WindowCamera(const WindowOptions& options, const std::string& sheet_name, Log& log);
  ~WindowCamera();

  // Installs the camera and tracking on a new World (each launch).
  void install(World& world);
  // The user's keys and right-button drags that move the synthetic sheet; true when taken.
  void handle(const SDL_Event& event);
  // Seconds the frames acquired since the last call took; and resets the count.
  double take_capture_seconds();
  // What the camera is, for the log ("synthetic camera", "photo FILE", ...).
  const std::string& description() const { return description_; }

 private:
  class Timed;
  void update_sheet();

  std::string sheet_name_;
  std::string description_;
  std::shared_ptr<ar::SyntheticCamera> synthetic_;
  std::shared_ptr<ar::FrameSource> source_;  // what the device sees (synthetic_ or another)
  std::shared_ptr<Timed> timed_;
  std::shared_ptr<ar::ScriptedImageProvider> tracking_;
  bool follow_synthetic_ = true;  // tracking follows the synthetic sheet's pose
  Vec3 position_{0, 0, ar::kDefaultSheetDistance};
  Vec3 angles_;  // degrees
  bool dragging_ = false;
};

}  // namespace snowy::host
