/*
 * Joins an image-tracking provider and a frame source on a World and passes the camera's image
 * from one to the other in the input phase. The lookup functions below let the camera background
 * and the background plane work with a missing session, provider or source. The two create
 * functions build the scene objects that show the image.
 */
#include "platform/ar/ar_session.h"

#include <utility>

#include "platform/ar/background_plane.h"
#include "platform/ar/camera_background.h"
#include "platform/ar/tracked_image_manager.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/render/camera.h"
#include "platform/render/renderer.h"

namespace snowy::ar {

ArSession::ArSession(World& world)
    : world_(world), input_hook_(world.on(Phase::input, [this] { hand_frame_to_provider(); })) {}

ArSession* ArSession::find(const World& world) { return world.system<ArSession>(); }

ArSession& ArSession::of(World& world) { return world.add_system<ArSession>(); }

// Both halves must be installed. One active and enabled manager is enough; without one, this hook
// does not acquire a frame at all.
void ArSession::hand_frame_to_provider() {
  if (!provider || !frame_source) return;
  bool tracking = false;
  for (TrackedImageManager* manager : world_.find_all<TrackedImageManager>())
    if (manager->is_active_and_enabled()) tracking = true;
  if (!tracking) return;
  // An empty image too: a camera that delivers nothing (a file gone, a video ended) is news for a
  // detector.
  provider->process_frame(frame_source->acquire(world_));
}

ArSession& install_ar_session(World& world, std::shared_ptr<ImageTrackingProvider> provider,
                              std::shared_ptr<FrameSource> frame_source) {
  // Both parts are replaced together, so passing null for either one stops the hand-over.
  ArSession& session = ArSession::of(world);
  session.provider = std::move(provider);
  session.frame_source = std::move(frame_source);
  return session;
}

// Callers have two cases to check: nullptr means there is no source, while a source with nothing
// to deliver gives an image that is empty().
const CameraImage* acquire_camera_image(World& world) {
  ArSession* session = ArSession::find(world);
  if (!session || !session->frame_source) return nullptr;
  return &session->frame_source->acquire(world);
}

// Without a provider the frame's own intrinsics are used unchanged.
CameraIntrinsics camera_intrinsics(const World& world, const CameraImage& frame) {
  const ArSession* session = ArSession::find(world);
  if (!session || !session->provider) return frame.intrinsics;
  return session->provider->camera_intrinsics(frame);
}

GameObject& create_ar_camera(World& world, GameObject* parent) {
  GameObject& object = world.create("ARCamera", parent);
  object.set_tag("MainCamera");
  Camera& camera = object.add<Camera>();
  // BackgroundPlane's default distance of 50 has to stay between these two planes, or the plane is
  // clipped away.
  camera.near_clip_plane = 0.01f;
  camera.far_clip_plane = 100;
  object.add<CameraBackground>();
  return object;
}

GameObject& create_background_plane(World& world, GameObject& ar_camera) {
  GameObject& object = world.create("BackgroundPlane", &ar_camera);
  // Only a starting shape: BackgroundPlane::refresh() rewrites the four corners and their texture
  // coordinates.
  object.add<MeshFilter>().set_shared_mesh(Mesh::make_quad(1, 1));
  object.add<MeshRenderer>().set_shared_material(
      std::make_shared<Material>(Shader::camera_background, "BackgroundPlane"));
  // Finds the filter and the renderer on this same object and does nothing without them; its
  // Camera is looked up on the parent.
  object.add<BackgroundPlane>();
  return object;
}

}  // namespace snowy::ar
