/*
 * Keeps the reported images in one list and poses given ahead of their image in another. A name is
 * in at most one of them: set_pose fills the second only while the name is unreported, and
 * set_state moves that pose across.
 */
#include "platform/ar/scripted_image_provider.h"

#include <algorithm>

namespace snowy::ar {

// The pointer is good only until an image is added or removed.
ImageObservation* ScriptedImageProvider::reported(const std::string& name) {
  for (ImageObservation& o : reported_)
    if (o.name == name) return &o;
  return nullptr;
}

void ScriptedImageProvider::set_state(const std::string& name, TrackingState state) {
  if (ImageObservation* o = reported(name)) {
    o->state = state;
    return;
  }
  // Looks the pose up before the next line erases it; swapped, the image would land at the default
  // pose.
  reported_.push_back({name, state, pose_of(name), {}});
  std::erase_if(poses_, [&](const PendingPose& p) { return p.name == name; });
}

void ScriptedImageProvider::set_pose(const std::string& name, const Pose& pose) {
  if (ImageObservation* o = reported(name)) {
    o->pose = pose;
    return;
  }
  for (PendingPose& p : poses_)
    if (p.name == name) {
      p.pose = pose;
      return;
    }
  poses_.push_back({name, pose});
}

// The pose goes too: reported again, the image starts at the default unless set_pose came in
// between.
bool ScriptedImageProvider::remove(const std::string& name) {
  return std::erase_if(reported_, [&](const ImageObservation& o) { return o.name == name; }) > 0;
}

// The frame count and last version stay.
void ScriptedImageProvider::clear() {
  reported_.clear();
  poses_.clear();
}

Pose ScriptedImageProvider::pose_of(const std::string& name) const {
  for (const ImageObservation& o : reported_)
    if (o.name == name) return o.pose;
  for (const PendingPose& p : poses_)
    if (p.name == name) return p.pose;
  return default_sheet_pose();
}

void ScriptedImageProvider::process_frame(const CameraImage& frame) {
  ++frames_processed_;
  last_frame_version_ = frame.version;
}

}  // namespace snowy::ar
