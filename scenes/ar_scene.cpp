#include "scenes/ar_scene.h"

#include <algorithm>

#include "app/device_orientation.h"
#include "ar/game_get_color_updata.h"
#include "ar/rc_get_texture.h"
#include "ar/region_capture.h"
#include "ar/render_texture_camera.h"
#include "ar/sarf_image_target_behaviour.h"
#include "ar/sarf_image_target_manager.h"
#include "platform/ar/ar_session.h"
#include "platform/ar/device_dataset.h"
#include "platform/ar/tracked_image_manager.h"
#include "platform/core/world.h"
#include "platform/media/light_beam.h"
#include "platform/render/camera.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/renderer.h"
#include "platform/services/services.h"

namespace {

using snowy::GameObject;
using snowy::Vec3;
using snowy::World;

constexpr float kCaptureCameraHeight = 0.1f;  // metres above the region, looking down on it

void log_error(World& world, const std::string& text) {
  if (snowy::Services* s = snowy::find_services(world); s && s->log) s->log->error(text);
}

// The sheet's picture lying in the sheet frame, for the editor's view of the target.
void add_sheet_picture(World& world, GameObject& sheet_target,
                       const snowy::ar::ReferenceImage& ref) {
  GameObject& image = world.create("Image", &sheet_target);
  const snowy::Vec2 size = ref.physical_size();
  image.add<snowy::MeshFilter>().set_shared_mesh(
      snowy::Mesh::make_grid(2, 2, size.x, size.y, snowy::Mesh::Plane::xz));
  image.add<snowy::MeshRenderer>().set_shared_material(
      snowy::make_material(snowy::Shader::unlit, ref.picture, "sheet picture"));
}

// The region mesh over the colouring area and the camera that renders it flat.
void add_region(World& world, ArRig& rig, const ArRigOptions& options) {
  const snowy::ar::SheetDescription& d = rig.sheet.description;
  const snowy::ar::PixelRect& area = d.colouring_area;
  const auto& picture = rig.sheet.reference.picture;
  const int pw = picture->width(), ph = picture->height();
  const Vec3 top_left = snowy::ar::sheet_point(pw, ph, d.width_m, float(area.x), float(area.y));
  const Vec3 bottom_right = snowy::ar::sheet_point(pw, ph, d.width_m, float(area.x + area.width),
                                                   float(area.y + area.height));
  const float width = bottom_right.x - top_left.x, height = top_left.z - bottom_right.z;

  GameObject& region = world.create("Region", rig.content);
  region.set_layer(ar_scene::kRegionLayer);
  region.local_position = (top_left + bottom_right) * 0.5f;
  region.add<snowy::MeshFilter>().set_shared_mesh(
      snowy::Mesh::make_grid(ar_scene::kRegionGridVertices, ar_scene::kRegionGridVertices, width,
                             height, snowy::Mesh::Plane::xz));
  // Replaced by a copy of the camera-background material once the camera image is there.
  region.add<snowy::MeshRenderer>().set_shared_material(
      snowy::make_material(snowy::Shader::camera_background, {}, "region"));
  RegionCapture& capture = region.add<RegionCapture>();
  capture.UseCustomBackgroundMaterial = !options.use_background_plane;
  capture.UseBackgroundPlane = options.use_background_plane;
  capture.HideFromARCamera = true;
  capture.Check_OutOfBounds = true;
  // The texture-coordinate flags follow the screen orientation from the first frame on.
  region.add<DeviceOrientation>();
  rig.region = &region;
  rig.region_capture = &capture;

  // Looking straight down on the region with the sheet's top edge up; the object's scale gives
  // the picture the colouring area's aspect.
  GameObject& holder = world.create("RenderTextureCamera", &region);
  holder.local_position = {0, kCaptureCameraHeight, 0};
  holder.set_local_euler_angles({90, 0, 0});
  const float longer = std::max(width, height);
  holder.local_scale = {width / longer, height / longer, 1};
  snowy::Camera& camera = holder.add<snowy::Camera>();
  camera.orthographic = true;
  camera.orthographic_size = height * 0.5f;
  camera.near_clip_plane = 0.01f;
  camera.far_clip_plane = 2 * kCaptureCameraHeight;
  camera.depth = 1;  // after the AR camera, whose notification brings the coordinates up to date
  camera.background_color = snowy::Color::white();
  rig.render_texture_camera = &holder.add<RenderTextureCamera>();
  rig.capture_camera = &camera;
}

void add_train(World& world, ArRig& rig) {
  rig.train = build_train(world, rig.content);
  auto& wear = rig.train.root->add<RC_Get_Texture>();
  wear.RenderCamera = rig.capture_camera;
  rig.lights = &rig.train.root->add<GameGetColorUpdata>();
  for (snowy::MeshRenderer* lamp : rig.train.lamps) rig.lights->Renderers.push_back(lamp);
  for (snowy::LightBeam* beam : rig.train.beams) rig.lights->volumetricLights.push_back(beam);
}

}  // namespace

ArRig build_ar_rig(World& world, const std::string& assets_dir, const ArRigOptions& options) {
  ArRig rig;
  rig.ar_camera = &snowy::ar::create_ar_camera(world);
  if (options.use_background_plane) snowy::ar::create_background_plane(world, *rig.ar_camera);

  rig.session = &world.create("AR Session Origin");
  auto& manager = rig.session->add<snowy::ar::TrackedImageManager>();

  rig.sheet = snowy::ar::load_sheet(assets_dir + "/sheets/" + options.sheet + ".json");
  if (!rig.sheet.ok()) {
    log_error(world, "AR sheet " + options.sheet + ": " + rig.sheet.error);
    rig.session->add<SARF::SARF_ImageTargetManager>();
    return rig;
  }
  manager.reference_library.add(rig.sheet.reference);
  // The camera SDK's device datasets, once extracted into the persistent-data folder, are what
  // the tracker knows: their targets replace the packaged sheet's reference of the same name.
  if (snowy::Services* s = snowy::find_services(world))
    for (const std::string& e : snowy::ar::add_device_datasets(
             s->paths.data + snowy::ar::kDatasetFolder, manager.reference_library))
      log_error(world, "AR datasets: " + e);
  rig.session->add<SARF::SARF_ImageTargetManager>();

  rig.sheet_target = &world.create("TrainSheet");
  add_sheet_picture(world, *rig.sheet_target, rig.sheet.reference);
  rig.content = &world.create("target", rig.sheet_target);
  add_region(world, rig, options);
  if (options.with_train) add_train(world, rig);
  rig.target_behaviour = &rig.sheet_target->add<SARF::SARF_ImageTargetBehaviour>();
  rig.target_behaviour->imageTarget = rig.sheet.reference.picture;
  return rig;
}

void build_ar_scene(World& world) {
  build_ar_rig(world, snowy::services(world).paths.streaming_assets);
}
