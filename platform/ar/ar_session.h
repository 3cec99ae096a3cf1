#pragma once
// ArSession: the AR hardware of a World: its image-tracking provider and its camera (frame
// source). The device installs one on its World (the simulator: a ScriptedImageProvider and a
// SyntheticCamera); TrackedImageManager, CameraBackground and BackgroundPlane find it there.
// A World without one tracks nothing and shows no camera image.
//
// Ownership: the World owns its session (through one of its events, like the render system);
// the provider and the frame source are shared with whoever installed them. Requires: the main
// thread.

#include <memory>

#include "platform/ar/camera_frame.h"
#include "platform/ar/image_tracking_provider.h"

namespace snowy {
class GameObject;
class World;
}  // namespace snowy

namespace snowy::ar {

class ArSession {
 public:
  std::shared_ptr<ImageTrackingProvider> provider;
  std::shared_ptr<FrameSource> frame_source;

  // The World's session, installed (empty) on first use.
  static ArSession& of(World& world);
  // The World's session, or nullptr when none is installed.
  static ArSession* find(const World& world);
};

// Installs (or replaces) the World's provider and frame source; returns the session.
ArSession& install_ar_session(World& world, std::shared_ptr<ImageTrackingProvider> provider,
                              std::shared_ptr<FrameSource> frame_source);

// The frame of the World's frame source, or nullptr without one.
const CameraImage* acquire_camera_image(World& world);

// --- Scene objects of the AR framework and the camera SDK ------------------------------------
// The AR camera: an object named "ARCamera", tagged "MainCamera", with a Camera (near plane
// 0.01 m, far plane 100 m, depth 0) and a CameraBackground.
GameObject& create_ar_camera(World& world, GameObject* parent = nullptr);
// The camera SDK's background plane: an object named "BackgroundPlane" under the AR camera, with
// a MeshFilter (a unit quad, laid out every frame), a MeshRenderer and a BackgroundPlane.
GameObject& create_background_plane(World& world, GameObject& ar_camera);

}  // namespace snowy::ar
