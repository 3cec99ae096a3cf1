#include "scenes/ar_scene.h"

#include <algorithm>

#include "app/ar_experience/arui_interface.h"
#include "app/ar_experience/character_animation_controller.h"
#include "app/ar_experience/detach_from_ar_zone.h"
#include "app/ar_experience/scale_and_rotate.h"
#include "app/ar_experience/wheel_rotation.h"
#include "app/ar_rig/camera_light_estimate.h"
#include "app/ar_rig/device_orientation.h"
#include "app/ar_rig/game_get_color_updata.h"
#include "app/ar_rig/pause_capture_while_lost.h"
#include "app/ar_rig/rc_get_texture.h"
#include "app/ar_rig/region_capture.h"
#include "app/ar_rig/render_texture_camera.h"
#include "app/ar_rig/sarf_image_target_behaviour.h"
#include "app/ar_rig/sarf_image_target_manager.h"
#include "app/ar_rig/sheet_light_correction.h"
#include "platform/ar/ar_session.h"
#include "platform/ar/camera_background.h"
#include "platform/ar/device_dataset.h"
#include "platform/ar/tracked_image_manager.h"
#include "platform/core/world.h"
#include "platform/media/animator.h"
#include "platform/media/audio_source.h"
#include "platform/media/light_beam.h"
#include "platform/media/video_player.h"
#include "platform/render/camera.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/renderer.h"
#include "platform/services/services.h"
#include "platform/ui/ui_click_binding.h"
#include "scenes/train_drawing.h"
#include "scenes/train_video.h"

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

// The light probe of the capture's light correction: a mesh over the colouring area and a band
// of the sheet around it, in the region's space, drawn from the camera image by a small camera of
// its own just before the capture camera, on a layer that no other camera sees.
void add_light_probe(World& world, ArRig& rig, GameObject& capture_holder) {
  const snowy::ar::SheetDescription& d = rig.sheet.description;
  const auto& picture = rig.sheet.reference.picture;
  const int pw = picture->width(), ph = picture->height();
  const snowy::ar::PixelRect probe_area = snowy::ar::light_probe_area(d.colouring_area, pw, ph);
  auto point = [&](int x, int y) {
    return snowy::ar::sheet_point(pw, ph, d.width_m, float(x), float(y));
  };
  const Vec3 top_left = point(probe_area.x, probe_area.y);
  const Vec3 bottom_right =
      point(probe_area.x + probe_area.width, probe_area.y + probe_area.height);
  const float width = bottom_right.x - top_left.x, height = top_left.z - bottom_right.z;
  // The probe's centre in the region's space (the region lies at the colouring area's centre).
  const Vec3 centre = (top_left + bottom_right) * 0.5f - rig.region->local_position;

  GameObject& probe = world.create("LightProbe", rig.region);
  probe.set_layer(ar_scene::kLightProbeLayer);
  auto mesh =
      snowy::Mesh::make_grid(ar_scene::kLightProbeGridVertices, ar_scene::kLightProbeGridVertices,
                             width, height, snowy::Mesh::Plane::xz);
  std::vector<Vec3> vertices(mesh->vertices().begin(), mesh->vertices().end());
  for (Vec3& v : vertices) v = v + centre;
  mesh->set_vertices(vertices);
  probe.add<snowy::MeshFilter>().set_shared_mesh(mesh);
  probe.add<snowy::MeshRenderer>().set_shared_material(
      snowy::make_material(snowy::Shader::camera_background, {}, "light probe"));

  GameObject& holder = world.create("LightProbeCamera", &probe);
  holder.local_position = centre + Vec3{0, kCaptureCameraHeight, 0};
  holder.set_local_euler_angles({90, 0, 0});
  snowy::Camera& camera = holder.add<snowy::Camera>();
  camera.orthographic = true;
  camera.orthographic_size = height * 0.5f;
  camera.near_clip_plane = 0.01f;
  camera.far_clip_plane = 2 * kCaptureCameraHeight;
  camera.depth = 0.5f;  // after the AR camera (the region's coordinates), before the capture
  camera.background_color = snowy::Color::white();
  camera.culling_mask = 1u << ar_scene::kLightProbeLayer;
  const int probe_height =
      std::max(1, static_cast<int>(std::lround(ar_scene::kLightProbeWidth * height / width)));
  camera.target_texture = snowy::make_render_texture(ar_scene::kLightProbeWidth, probe_height,
                                                     /*depth_buffer=*/false);
  camera.target_texture->set_name("light probe");
  if (auto* ar_camera = rig.ar_camera ? rig.ar_camera->get<snowy::Camera>() : nullptr)
    ar_camera->culling_mask &= ~(1u << ar_scene::kLightProbeLayer);

  auto& correction = capture_holder.add<SheetLightCorrection>();
  correction.Region = rig.region;
  correction.LightProbe = &probe;
  correction.ProbeCamera = &camera;
  correction.Print = std::make_shared<snowy::ar::PrintReference>(
      picture->read_pixels(), d.colouring_area, ar_scene::kLightProbeWidth, probe_height);
  rig.light_correction = &correction;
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
  // The scene hands over what the capture reads: the AR camera and its background.
  capture.ARCamera = rig.ar_camera->get<snowy::Camera>();
  if (!options.use_background_plane)
    capture.camera_background = rig.ar_camera->get<snowy::ar::CameraBackground>();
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
  add_light_probe(world, rig, holder);
}

}  // namespace

float train_length_for(const snowy::ar::LoadedSheet& sheet) {
  const snowy::ar::SheetDescription& d = sheet.description;
  const int pw = sheet.ok() ? sheet.reference.picture->width() : 0;
  if (pw <= 0 || d.colouring_area.width <= 0) return kTrainDefaultLength;
  return ar_scene::kTrainShareOfArea * d.width_m * static_cast<float>(d.colouring_area.width) / pw;
}

namespace {

void add_train(World& world, ArRig& rig, GameObject* parent) {
  rig.train = build_train(world, parent, train_length_for(rig.sheet),
                          packaged_train_drawing(snowy::services(world).paths.streaming_assets));
  if (rig.train.root) add_contact_shadow(world, *rig.train.root);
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
             s->paths.data + snowy::ar::kDatasetFolder, manager.reference_library, *s->files))
      log_error(world, "AR datasets: " + e);
  rig.session->add<SARF::SARF_ImageTargetManager>();

  rig.sheet_target = &world.create("TrainSheet");
  add_sheet_picture(world, *rig.sheet_target, rig.sheet.reference);
  rig.content = &world.create("target", rig.sheet_target);
  add_region(world, rig, options);
  if (options.with_train) add_train(world, rig, rig.content);
  rig.target_behaviour = &rig.sheet_target->add<SARF::SARF_ImageTargetBehaviour>();
  rig.target_behaviour->imageTarget = rig.sheet.reference.picture;
  return rig;
}

namespace {

// The character animation, enabled ten seconds into the video: the presents give way to snowmen,
// the lights change their look, the wheels stop at the station and start again, and a puff of
// steam climbs from the chimney all the while.
std::shared_ptr<snowy::AnimationClip> make_character_clip(const snowy::GameObject& steam) {
  auto clip = std::make_shared<snowy::AnimationClip>();
  clip->name = "角色动画";
  clip->length = 6;
  clip->loop = true;
  const Vec3 p = steam.local_position;
  const Vec3 s = steam.local_scale;
  clip->tracks.push_back({"Train/蒸汽",
                          snowy::AnimatedProperty::local_position,
                          {{0, p},
                           {1.5f, p + Vec3{0, 0.05f, 0}},
                           {1.5f, p},
                           {3, p + Vec3{0, 0.05f, 0}},
                           {3, p},
                           {4.5f, p + Vec3{0, 0.05f, 0}},
                           {4.5f, p},
                           {6, p + Vec3{0, 0.05f, 0}}}});
  clip->tracks.push_back({"Train/蒸汽",
                          snowy::AnimatedProperty::local_scale,
                          {{0, s},
                           {1.5f, s * 2.2f},
                           {1.5f, s},
                           {3, s * 2.2f},
                           {3, s},
                           {4.5f, s * 2.2f},
                           {4.5f, s},
                           {6, s * 2.2f}}});
  clip->events = {{0, "InitializeRoleDisplayStatusFalse", {}},
                  {0.5f, "灯光_显示渐变灯光", {}},
                  {1.5f, "SetRotation", {"false"}},
                  {3, "SetRotation", {"true"}},
                  {3, "InitializeRoleDisplayStatusTrue", {}},
                  {4, "灯光_显示纯色灯光", {}},
                  {5, "PlayMusic", {}}};
  return clip;
}

// The free model and its parts under the train group.
void add_train_group(World& world, ArRig& rig, const std::string& assets_dir) {
  GameObject& group = world.create(ar_scene::kGroup, rig.content);
  group.set_tag(ar_scene::kGroup);
  group.add<脱离AR识别区>();

  GameObject& model = world.create(ar_scene::kFreeModel, &group);
  // The model stands turned by -90 degrees about its up axis, as the re-positioning puts it back;
  // the train inside turns the other way, so that it runs along the sheet's drawn rails.
  model.set_local_euler_angles({0, -90, 0});
  add_train(world, rig, &model);
  rig.train.root->set_local_euler_angles({0, 90, 0});
  TrainExtras extras = add_train_extras(world, rig.train);
  for (GameObject* wheel : extras.wheels) wheel->add<WheelRotation>();

  const std::string media = assets_dir + "/media/";
  auto& video = model.add<snowy::VideoPlayer>();
  video.clip = make_train_video();
  video.sound_path = media + "train_song.wav";
  video.play_on_awake = true;
  auto screen = std::make_shared<snowy::Texture>(1, 1);
  screen->set_name("video2");
  video.target_texture = screen;
  if (auto material = extras.screen->material()) material->set_main_texture(screen);

  auto& horn = model.add<snowy::AudioSource>();
  horn.clip_path = media + "horn.wav";

  auto& animator = model.add<snowy::Animator>();
  animator.clip = make_character_clip(*extras.steam);
  animator.set_enabled(false);

  auto& controller = model.add<CharacterAnimationController>();
  controller.FourObjectsToHide = extras.presents;
  controller.FourObjectsToHideS = extras.snowmen;
  controller.video2 = &video;
  controller.CharAnimator = &animator;
  controller.Ding = extras.ding;
  controller.materials = extras.ding_materials;
  model.add<ScaleAndRotate>();

  GameObject& sound = world.create("音频播放", &group);
  sound.add<snowy::AudioSource>().clip_path = media + "horn.wav";
}

// A lamp hanging on its cord above the view, its cone of light shining down.
void add_scene_lamp(World& world, const char* name, const Vec3& position, snowy::Color colour) {
  GameObject& cord = world.create("灯绳");
  cord.local_position = position + Vec3{0, 0.06f, 0};
  cord.add<snowy::MeshFilter>().set_shared_mesh(snowy::Mesh::make_box({0.0015f, 0.12f, 0.0015f}));
  auto dark = snowy::make_material(snowy::Shader::unlit, {}, "cord");
  dark->set_main_color(snowy::Color::from_bytes(60, 50, 45));
  cord.add<snowy::MeshRenderer>().set_shared_material(dark);

  GameObject& lamp = world.create(name);
  lamp.local_position = position;
  lamp.add<snowy::MeshFilter>().set_shared_mesh(snowy::Mesh::make_box({0.014f, 0.014f, 0.014f}));
  auto material = snowy::make_material(snowy::Shader::unlit, {}, name);
  lamp.add<snowy::MeshRenderer>().set_shared_material(material);
  GameObject& beam = world.create("光束", &lamp);
  beam.local_rotation = snowy::Quat::axis_angle({1, 0, 0}, 90);  // the cone's axis points down
  add_soft_beam(world, beam, 0.045f, 0.018f, snowy::Color::white());
  auto& light = lamp.add<snowy::LightBeam>();
  light.color = colour;
  light.global_intensity = snowy::LightBeam::kReferenceIntensity;
}

void add_panel(World& world) {
  GameObject& camera_object = world.create(ar_scene::kUiCamera);
  camera_object.set_layer(ar_scene::kUiLayer);
  auto& camera = camera_object.add<snowy::Camera>();
  camera.culling_mask = 0;
  camera.clear_flags = snowy::ClearFlags::nothing;
  camera.depth = 10;
  camera.orthographic = true;

  GameObject& holder = build_screen_panel(world, ar_scene::kPanelPackage, ar_scene::kUiLayer);
  holder.add<AruiInterface>().FguiCamera = &camera;
  auto& submit = holder.add<snowy::UiClickBinding>();
  submit.button = "去提交";
  submit.target = &holder;
  submit.operation = "AR切换场景";
}

}  // namespace

void build_ar_scene(World& world) {
  const std::string assets_dir = snowy::services(world).paths.streaming_assets;
  ArRigOptions options;
  options.with_train = false;
  ArRig rig = build_ar_rig(world, assets_dir, options);
  // Recognition starts when the panel switches tracking on.
  if (auto* manager = rig.session->get<snowy::ar::TrackedImageManager>())
    manager->set_enabled(false);
  // The train on the sheet is lit as the room is.
  if (rig.ar_camera) rig.ar_camera->add<CameraLightEstimate>();
  if (rig.content) {
    add_train_group(world, rig, assets_dir);
    // The content is hidden in the scene until the sheet is first found, so that the train's
    // parts are created (their awake) only then: the video starts and the panel's buttons come
    // alive with the train.
    rig.content->set_active(false);
  }
  // The train keeps the colours it had when the sheet was last tracked well, rather than wearing
  // whatever lies where the sheet was. Only a camera that the loss switched off comes back on, so
  // a photo's picture stays.
  if (rig.target_behaviour && rig.capture_camera) {
    auto& pause = rig.sheet_target->add<PauseCaptureWhileLost>();
    pause.sheet = rig.target_behaviour;
    pause.capture = rig.capture_camera;
  }

  auto& music = world.create("背景音乐").add<snowy::AudioSource>();
  music.clip_path = assets_dir + "/media/snow_waltz.wav";
  music.loop = true;
  music.play_on_awake = true;
  add_scene_lamp(world, "灯泡", {0, 0.235f, 0.6f}, snowy::Color{1.0f, 0.9f, 0.55f, 1});
  add_scene_lamp(world, "前灯", {-0.13f, 0.225f, 0.6f}, snowy::Color{0.6f, 0.85f, 1.0f, 1});
  add_scene_lamp(world, "尾灯", {0.13f, 0.225f, 0.6f}, snowy::Color{1.0f, 0.5f, 0.45f, 1});
  add_panel(world);
}
