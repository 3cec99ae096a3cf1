#include "platform/ar/ar_session.h"

#include <mutex>
#include <utility>
#include <vector>

#include "platform/ar/background_plane.h"
#include "platform/ar/camera_background.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/render/camera.h"
#include "platform/render/renderer.h"

namespace snowy::ar {
namespace {

// Which World has which session; the World owns it (a listener of one of its events holds it),
// the registry only watches. Never destroyed, like the render system's.
struct Registry {
  std::mutex mutex;
  std::vector<std::pair<const World*, std::weak_ptr<ArSession>>> entries;
};
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

}  // namespace

ArSession* ArSession::find(const World& world) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  for (auto& [w, session] : r.entries)
    if (w == &world)
      if (auto alive = session.lock()) return alive.get();
  return nullptr;
}

ArSession& ArSession::of(World& world) {
  if (ArSession* existing = find(world)) return *existing;
  auto session = std::make_shared<ArSession>();
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    std::erase_if(r.entries,
                  [&](const auto& e) { return e.first == &world || e.second.expired(); });
    r.entries.emplace_back(&world, session);
  }
  // The World keeps the session alive for its own lifetime.
  world.fixed_step.add_listener([session] {});
  return *session;
}

ArSession& install_ar_session(World& world, std::shared_ptr<ImageTrackingProvider> provider,
                              std::shared_ptr<FrameSource> frame_source) {
  register_ar_types();
  ArSession& session = ArSession::of(world);
  session.provider = std::move(provider);
  session.frame_source = std::move(frame_source);
  return session;
}

const CameraImage* acquire_camera_image(World& world) {
  ArSession* session = ArSession::find(world);
  if (!session || !session->frame_source) return nullptr;
  return &session->frame_source->acquire(world);
}

GameObject& create_ar_camera(World& world, GameObject* parent) {
  GameObject& object = world.create("ARCamera", parent);
  object.set_tag("MainCamera");
  Camera& camera = object.add<Camera>();
  camera.near_clip_plane = 0.01f;
  camera.far_clip_plane = 100;
  object.add<CameraBackground>();
  return object;
}

GameObject& create_background_plane(World& world, GameObject& ar_camera) {
  GameObject& object = world.create("BackgroundPlane", &ar_camera);
  object.add<MeshFilter>().set_shared_mesh(Mesh::make_quad(1, 1));
  object.add<MeshRenderer>().set_shared_material(
      std::make_shared<Material>(Shader::camera_background, "BackgroundPlane"));
  object.add<BackgroundPlane>();
  return object;
}

}  // namespace snowy::ar
