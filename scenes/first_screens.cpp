#include "scenes/first_screens.h"

#include <string>

#include "app/first_screens/control.h"
#include "app/first_screens/enter_arui_controller.h"
#include "app/first_screens/enter_arui_controller1.h"
#include "app/first_screens/obb_extractor.h"
#include "app/first_screens/set_auto_orthographic_size.h"
#include "app/first_screens/smooth_camera_orbit.h"
#include "app/first_screens/switch_scene_into_ar.h"
#include "platform/ar/sheet_description.h"
#include "platform/core/world.h"
#include "platform/render/camera.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/renderer.h"
#include "platform/services/services.h"
#include "scenes/ar_scene.h"
#include "scenes/screen_panel.h"
#include "scenes/train_model.h"

namespace {

using snowy::GameObject;
using snowy::World;

// A snowy ground with two rails, and the train standing on them at the origin.
GameObject& build_stage(World& world) {
  GameObject& stage = world.create("Stage");
  GameObject& ground = world.create("Ground", &stage);
  ground.add<snowy::MeshFilter>().set_shared_mesh(
      snowy::Mesh::make_grid(2, 2, 2, 2, snowy::Mesh::Plane::xz));
  auto snow = snowy::make_material(snowy::Shader::standard, {}, "snow");
  snow->set_main_color({0.93f, 0.96f, 1, 1});
  ground.add<snowy::MeshRenderer>().set_shared_material(snow);
  auto steel = snowy::make_material(snowy::Shader::standard, {}, "rail");
  steel->set_main_color({0.45f, 0.5f, 0.58f, 1});
  for (float z : {-0.016f, 0.016f}) {
    GameObject& rail = world.create("Rail", &stage);
    rail.local_position = {0, 0.002f, z};
    rail.add<snowy::MeshFilter>().set_shared_mesh(snowy::Mesh::make_box({1.6f, 0.004f, 0.004f}));
    rail.add<snowy::MeshRenderer>().set_shared_material(steel);
  }
  // A festive red until a child's colours come: the sheet itself is only line art.
  TrainModel train = build_train(world, &stage);
  if (train.body) train.body->material()->set_main_color({0.86f, 0.22f, 0.2f, 1});
  return stage;
}

snowy::Camera& add_camera(GameObject& holder, snowy::Color background) {
  snowy::Camera& camera = holder.add<snowy::Camera>();
  camera.near_clip_plane = 0.01f;
  camera.far_clip_plane = 20;
  camera.field_of_view = 40;
  camera.background_color = background;
  return camera;
}

}  // namespace

void build_intro_loader(World& world) {
  build_stage(world);
  GameObject& target = world.create("Cam Target");
  target.local_position = {0, 0.035f, 0};
  // Looking down at the train from its front left; switched on by the intro at 0.5 seconds.
  GameObject& holder = world.create("Main Camera");
  holder.set_tag("MainCamera");
  holder.set_local_euler_angles({18, 35, 0});
  snowy::Camera& camera = add_camera(holder, {0.16f, 0.27f, 0.48f, 1});
  camera.set_enabled(false);
  auto& orbit = holder.add<SmoothCameraOrbit>();
  orbit.target = &target;
  orbit.distance = 0.42f;
  orbit.minDistance = 0.2f;
  orbit.maxDistance = 2;
  orbit.xSpeed = 600;  // the idle turn gathers speed: about a third of a circle over the show
  orbit.yMinLimit = 5;
  orbit.yMaxLimit = 60;
  holder.set_position(target.position() - holder.rotation().rotate({0, 0, 1}) * orbit.distance);

  build_screen_panel(world, "intro").add<SwitchSceneIntoAr>();
  world.create("ObbExtractor").add<ObbExtractor>();
}

void build_ar_entry(World& world) {
  const std::string& assets = snowy::services(world).paths.streaming_assets;
  // The camera behind the screen, its view sized by its object's scale.
  GameObject& holder = world.create("AR Entry Camera");
  holder.local_position = {0, 0, -10};
  snowy::Camera& camera = add_camera(holder, {0.09f, 0.2f, 0.36f, 1});
  camera.orthographic = true;
  camera.set_enabled(false);  // the screen switches it on once laid out
  holder.add<SetAutoOrthographicSize>();

  auto& screen = build_screen_panel(world, "ar_entry").add<EnterAruiController>();
  const snowy::ar::LoadedSheet sheet =
      snowy::ar::load_sheet(assets + "/sheets/" + ar_scene::kDefaultSheet + ".json");
  if (sheet.ok())
    screen.识别图 = sheet.reference.picture;
  else if (snowy::Services* s = snowy::find_services(world); s && s->log)
    s->log->error("AR entry screen: the sheet: " + sheet.error);
  screen.游戏管理器 = world.find("游戏管理器");
  world.create("ObbExtractor").add<ObbExtractor>();
}

void build_info_panel(World& world) {
  build_stage(world);
  GameObject& target = world.create(Control::kTargetName);
  target.local_position = {0, 0.035f, 0};
  GameObject& holder = world.create("Main Camera");
  holder.set_tag("MainCamera");
  holder.set_local_euler_angles({20, -30, 0});
  add_camera(holder, {0.09f, 0.2f, 0.36f, 1});
  holder.set_position(target.position() - holder.rotation().rotate({0, 0, 1}) * 0.7f);
  auto& control = holder.add<Control>();
  control.mouseSettings.pointerSensitivity = 0.4f;  // degrees per pixel of a finger's move
  control.mouseSettings.wheelSensitivity = 0.05f;   // pinch: metres per pixel and second
  control.distanceRange = {0.3f, 2};

  build_screen_panel(world, "info_panel").add<EnterAruiController1>();
}
