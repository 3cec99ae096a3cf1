#include "scenes/scan_scene.h"

#include <algorithm>

#include "app/ar_rig/rc_get_texture.h"
#include "app/scan_submit/recognition_probe.h"
#include "app/scan_submit/scanning_ar_painting_interface.h"
#include "platform/core/world.h"
#include "platform/render/camera.h"
#include "platform/render/mesh.h"
#include "platform/render/render_system.h"
#include "platform/render/renderer.h"
#include "platform/services/services.h"
#include "scenes/ar_scene.h"
#include "scenes/train_drawing.h"
#include "scenes/train_model.h"

namespace {

using snowy::GameObject;
using snowy::World;

// Where the preview stands: far from the sheet, so that neither camera sees the other's objects.
constexpr snowy::Vec3 kPreviewCameraPosition{100, 0, 0};
// In front of the preview camera, above the middle of the screen (the lower part is covered by
// the preview's controls), turned to show its coloured side.
constexpr snowy::Vec3 kPreviewTrainPosition{100, 0.075f, 0.4f};
constexpr snowy::Vec3 kPreviewTrainAngles{10, -25, 0};

void set_layer_below(GameObject& object, int layer) {
  object.set_layer(layer);
  for (GameObject* child : object.children()) set_layer_below(*child, layer);
}

// Widens low..high by the world-space corners of the meshes that the object and its children
// draw (switched-off parts, such as the lamps' beams, do not count).
void grow_bounds(const GameObject& object, snowy::Vec3& low, snowy::Vec3& high) {
  if (!object.active_self()) return;
  auto* renderer = object.get<snowy::MeshRenderer>();
  auto* filter = object.get<snowy::MeshFilter>();
  if (renderer && renderer->enabled() && filter && filter->shared_mesh()) {
    const snowy::Vec3 a = filter->shared_mesh()->bounds_min(),
                      b = filter->shared_mesh()->bounds_max();
    for (int corner = 0; corner < 8; ++corner) {
      snowy::Vec3 p = object.transform_point(
          {corner & 1 ? b.x : a.x, corner & 2 ? b.y : a.y, corner & 4 ? b.z : a.z});
      low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
      high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
  }
  for (const GameObject* child : object.children()) grow_bounds(*child, low, high);
}

// The recognition probe: a renderer beside the sheet's content, enabled while the sheet's target
// is tracked (the probe follows the target's recognition).
snowy::MeshRenderer& build_probe(World& world, ArRig& rig) {
  GameObject& probe = world.create(scan_scene::kProbe, rig.sheet_target);
  auto& renderer = probe.add<snowy::MeshRenderer>();  // no mesh: it marks, it draws nothing
  renderer.set_enabled(false);
  probe.add<RecognitionProbe>().target = rig.target_behaviour;
  return renderer;
}

struct Preview {
  GameObject* camera = nullptr;
  GameObject* train = nullptr;
};

// The train the user resizes and spins after the photo, wearing the captured picture, before a
// camera of its own that draws over the AR camera's image on a plain stage. Both start switched
// off; the photo switches them on.
Preview build_preview(World& world, snowy::Camera* capture_camera) {
  Preview preview;
  GameObject& camera_object = world.create(scan_scene::kPreviewCamera);
  camera_object.local_position = kPreviewCameraPosition;
  auto& camera = camera_object.add<snowy::Camera>();
  camera.culling_mask = 1u << scan_scene::kPreviewLayer;
  camera.near_clip_plane = 0.05f;
  camera.depth = 1;
  // A stage of its own over the AR camera's picture, so that the train stands out.
  camera.clear_flags = snowy::ClearFlags::solid_color;
  camera.background_color = snowy::Color{0.80f, 0.89f, 0.98f, 1};
  camera_object.set_active(false);
  preview.camera = &camera_object;

  // Built at the origin first, so that its bounds can centre it on the holder: it spins about its
  // own middle.
  GameObject& holder = world.create(scan_scene::kPreviewTrain);
  TrainModel train =
      build_train(world, &holder, kTrainDefaultLength,
                  packaged_train_drawing(snowy::services(world).paths.streaming_assets));
  if (train.root) {
    train.root->set_name("预览火车");  // "Train" is the one on the sheet
    snowy::Vec3 low{1e9f, 1e9f, 1e9f}, high{-1e9f, -1e9f, -1e9f};
    grow_bounds(*train.root, low, high);
    if (low.x <= high.x) train.root->local_position = (low + high) * -0.5f;
    // It takes the capture camera's texture once it shows: the photo's picture, which stays as
    // the photo took it because the capture camera switches itself off after the photo. (No
    // FreezeEnable: the train starts in the very frame of the photo, and switching the capture
    // camera off then would leave the photo empty.)
    train.root->add<RC_Get_Texture>().RenderCamera = capture_camera;
  }
  holder.local_position = kPreviewTrainPosition;
  holder.set_local_euler_angles(kPreviewTrainAngles);
  set_layer_below(holder, scan_scene::kPreviewLayer);
  holder.set_active(false);
  preview.train = &holder;
  return preview;
}

}  // namespace

void build_scan_scene(World& world) {
  const std::string& assets_dir = snowy::services(world).paths.streaming_assets;
  ArRig rig = build_ar_rig(world, assets_dir);
  GameObject* main_camera = rig.ar_camera;
  if (main_camera) {
    main_camera->set_tag("MainCamera");
    if (auto* camera = main_camera->get<snowy::Camera>())
      camera->culling_mask &= ~(1u << scan_scene::kPreviewLayer);
  }
  snowy::MeshRenderer* probe = rig.sheet_target ? &build_probe(world, rig) : nullptr;
  Preview preview = build_preview(world, rig.capture_camera);

  auto& screen = build_screen_panel(world, "scan").add<ScanningArPaintingInterface>();
  screen.相机上的火车 = preview.train;
  screen.场景相机 = preview.camera;
  // The train on the sheet; the region and its camera beside it keep running after the photo.
  screen.AR物体 = rig.train.root;
  screen.AR识别检测对象 = probe;
  screen.capture_camera = rig.render_texture_camera;
}
