#pragma once
// ScriptedImageProvider: image tracking driven by a script (`ar track`, `ar pose`) or a test.
// Nothing is detected: the script says which sheet is tracked, in which state and where.

#include <string>
#include <vector>

#include "platform/ar/image_tracking_provider.h"

namespace snowy::ar {

class ScriptedImageProvider : public ImageTrackingProvider {
 public:
  // Reports the image with that reference name: added on first mention, then in this state.
  void set_state(const std::string& name, TrackingState state);
  // Where the sheet lies (camera frame). Kept for an image not reported yet, and used once it
  // is; until then an image lies at default_sheet_pose().
  void set_pose(const std::string& name, const Pose& pose);
  // The image is no longer reported (managers remove it); false when it was not reported.
  bool remove(const std::string& name);
  // Forgets every image and pose.
  void clear();

  // The pose given for the name, or the default pose.
  Pose pose_of(const std::string& name) const;

  std::span<const ImageObservation> observations() const override { return reported_; }
  // Nothing is detected: the frame is only counted (what the script says stands).
  void process_frame(const CameraImage& frame) override;
  // Frames handed over so far, and the version of the last one (0 before any).
  uint64_t frames_processed() const { return frames_processed_; }
  uint64_t last_frame_version() const { return last_frame_version_; }

 private:
  struct PendingPose {
    std::string name;
    Pose pose;
  };
  ImageObservation* reported(const std::string& name);

  std::vector<ImageObservation> reported_;
  std::vector<PendingPose> poses_;  // poses of images not reported yet
  uint64_t frames_processed_ = 0, last_frame_version_ = 0;
};

}  // namespace snowy::ar
