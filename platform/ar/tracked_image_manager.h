#pragma once
// TrackedImageManager: the tracking framework's manager of tracked images, one per AR scene.
//
// While enabled (and on an active object) it reads the World's image-tracking provider once per
// frame, in its update(), and keeps one TrackedImage object per reported sheet whose name is in
// its reference library (others are ignored): it creates the object for a newly reported sheet,
// moves it with the sheet, sets its state, and destroys it when the provider stops reporting it.
// Each frame with any change it raises tracked_images_changed with the three lists.
//
// World pose of a tracked image = the AR camera object's world pose x the reported pose in the
// camera frame. The AR camera is the object of the first CameraBackground in the World; without
// one, the camera frame is the world frame.
//
// While disabled nothing is read or raised, and the tracked images keep their last pose and
// state. The framework starts with the manager switched on unless the scene switches it off.
// The tracked image objects belong to the scene: they go with it.

#include <string_view>
#include <vector>

#include "platform/ar/reference_image_library.h"
#include "platform/ar/tracked_image.h"
#include "platform/core/component.h"
#include "platform/core/event.h"

namespace snowy::ar {

class ImageTrackingProvider;

// The lists of one change notification. The pointers are valid while listeners run; removed
// images are destroyed (deferred to the end of the frame) after the notification.
struct TrackedImagesChanged {
  std::vector<TrackedImage*> added;
  std::vector<TrackedImage*> updated;  // state or pose changed since the last frame
  std::vector<TrackedImage*> removed;
};

class TrackedImageManager : public Component {
 public:
  static constexpr std::string_view kClassName = "TrackedImageManager";

  // --- Scene values ----------------------------------------------------------------------------
  ReferenceImageLibrary reference_library;
  // The "maximum number of moving images" setting. Kept and reported; the scripted provider
  // tracks any number.
  int max_number_of_moving_images = 1;
  // Where the sheets come from; null means the World's ArSession provider.
  ImageTrackingProvider* provider_override = nullptr;

  // Raised from update() when images were added, updated or removed this frame.
  Event<const TrackedImagesChanged&> tracked_images_changed;

  // --- Queries ---------------------------------------------------------------------------------
  // The tracked images, in the order they were added.
  std::vector<TrackedImage*> trackables() const;
  // The tracked image of that reference name; nullptr when there is none.
  TrackedImage* find(std::string_view reference_image_name) const;

  // --- Hooks -----------------------------------------------------------------------------------
  // Every frame while enabled: reads the provider and raises the change notification.
  void update() override;

 private:
  ImageTrackingProvider* provider() const;
  Mat4 camera_to_world() const;
  TrackedImage& create_trackable(const ReferenceImage& reference);

  std::vector<Ref<TrackedImage>> trackables_;
  TrackedImagesChanged changes_;  // per-frame scratch
};

}  // namespace snowy::ar
