#pragma once
// ImageTrackingProvider: what feeds the tracked-image managers. A scripted provider (tests and
// scenarios) first; a detector working on camera frames later.
//
// The provider is the World's (see ArSession). Each frame the session first hands it the
// camera image (process_frame); then every running TrackedImageManager reads its observations
// and reports the differences as added, updated and removed tracked images.

#include <optional>
#include <span>
#include <string>

#include "platform/ar/camera_frame.h"
#include "platform/ar/tracking.h"

namespace snowy::ar {

// One sheet as the provider sees it now.
struct ImageObservation {
  std::string name;  // reference image name
  TrackingState state = TrackingState::none;
  Pose pose;              // in the AR camera's frame (see tracking.h)
  SheetInImage in_image;  // where the pose was fitted from (unknown from a scripted provider)
  friend bool operator==(const ImageObservation&, const ImageObservation&) = default;
};

// The focal length a provider measured from the sheets it saw (see FocalLengthEstimator).
struct FocalLengthEstimate {
  float focal_length = 0;  // pixels of the camera image
  float confidence = 0;    // 0..1
  int sightings = 0;       // sightings that counted
  bool in_use = false;     // poses are fitted with it (and the AR camera's field of view follows)
};

class ImageTrackingProvider {
 public:
  virtual ~ImageTrackingProvider() = default;
  // The sheets seen so far, in the order they were first seen. An image that drops out of the
  // list is removed from the managers. Valid until the provider changes.
  virtual std::span<const ImageObservation> observations() const = 0;
  // This frame's camera image, once per frame in the input phase, before the managers read
  // observations(). A detector updates its observations from it; the image is valid only during
  // the call (copy what must be kept), and empty when the camera delivered none. Requires: the
  // main thread.
  virtual void process_frame(const CameraImage& frame) = 0;
  // The intrinsics the poses of this frame are fitted with: the frame's own, unless they are only
  // assumed and the provider measured better ones. The AR camera's projection uses the same.
  virtual CameraIntrinsics camera_intrinsics(const CameraImage& frame) const {
    return frame.intrinsics;
  }
  // The focal length measured so far, if the provider measures one.
  virtual std::optional<FocalLengthEstimate> focal_length_estimate() const { return std::nullopt; }
};

}  // namespace snowy::ar
