#pragma once
// ArSession: the AR hardware of a World: its image-tracking provider and its camera (frame
// source). The device installs one on its World (the simulator: a ScriptedImageProvider and a
// SyntheticCamera); TrackedImageManager, CameraBackground and BackgroundPlane find it there.
// A World without one tracks nothing and shows no camera image.
//
// Once per frame, in the input phase (before any TrackedImageManager reads the observations in
// its update), the session hands the frame source's camera image to the provider
// (ImageTrackingProvider::process_frame), so a detector working on images sees every frame.
// It does so only while a TrackedImageManager is running: nothing reads tracking otherwise.
//
// Ownership: a World system (World::add_system); the provider and the frame source are shared
// with whoever installed them. Requires: the main thread.

#include <memory>

#include "platform/core/event.h"

#include "platform/ar/camera_frame.h"
#include "platform/ar/image_tracking_provider.h"

namespace snowy {
class GameObject;
class World;
}  // namespace snowy

namespace snowy::ar {

class ArSession {
 public:
  explicit ArSession(World& world);
  ArSession(const ArSession&) = delete;
  ArSession& operator=(const ArSession&) = delete;

  std::shared_ptr<ImageTrackingProvider> provider;
  std::shared_ptr<FrameSource> frame_source;

  // The World's session, made (empty) on first use.
  static ArSession& of(World& world);
  // The World's session, or nullptr when it has none.
  static ArSession* find(const World& world);

  // The input phase's work (see the file comment); called by the World each frame.
  void hand_frame_to_provider();

 private:
  World& world_;
  Connection input_hook_;
};

// Installs (or replaces) the World's provider and frame source; returns the session.
ArSession& install_ar_session(World& world, std::shared_ptr<ImageTrackingProvider> provider,
                              std::shared_ptr<FrameSource> frame_source);

// The frame of the World's frame source, or nullptr without one.
const CameraImage* acquire_camera_image(World& world);
// The intrinsics the World's tracking fits poses to that frame with (the frame's own, or the
// focal length the provider measured where they were only assumed): the AR camera projects
// with the same, so that content on a sheet lands where the sheet is seen.
CameraIntrinsics camera_intrinsics(const World& world, const CameraImage& frame);

// --- Scene objects of the AR framework and the camera SDK ------------------------------------
// The AR camera: an object named "ARCamera", tagged "MainCamera", with a Camera (near plane
// 0.01 m, far plane 100 m, depth 0) and a CameraBackground.
GameObject& create_ar_camera(World& world, GameObject* parent = nullptr);
// The camera SDK's background plane: an object named "BackgroundPlane" under the AR camera, with
// a MeshFilter (a unit quad, laid out every frame), a MeshRenderer and a BackgroundPlane.
GameObject& create_background_plane(World& world, GameObject& ar_camera);

}  // namespace snowy::ar
