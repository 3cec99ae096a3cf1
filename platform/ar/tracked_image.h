#pragma once
// TrackedImage: one recognised sheet. The tracked-image manager creates an object per sheet it
// tracks and puts this component on it; the object's world pose follows the sheet (see the sheet
// frame in tracking.h), updated by the manager every frame from its provider.
//
// The object is named "TrackedImage " followed by the reference image name, sits at the root of
// the scene, and lives until the manager removes it or the scene ends.

#include <string>
#include <string_view>

#include "platform/ar/tracking.h"
#include "platform/core/component.h"

namespace snowy::ar {

class TrackedImage : public Component {
 public:
  static constexpr std::string_view kClassName = "TrackedImage";

  // The name of the reference image the sheet was matched to.
  const std::string& reference_image_name() const { return reference_image_name_; }
  TrackingState tracking_state() const { return state_; }
  int state_code() const { return code(state_); }
  // Printed size of the sheet in metres (width along sheet x, height along sheet z).
  Vec2 size() const { return size_; }
  // The sheet's pose in the AR camera's frame, as last reported.
  const Pose& camera_pose() const { return camera_pose_; }
  // Where the pose was fitted from in the camera image (unknown from a scripted provider); also
  // the registered property "sheetInImage", for code built without this header.
  const SheetInImage& in_image() const { return in_image_; }

 private:
  friend class TrackedImageManager;
  std::string reference_image_name_;
  TrackingState state_ = TrackingState::none;
  Vec2 size_;
  Pose camera_pose_;
  SheetInImage in_image_;
};

}  // namespace snowy::ar
