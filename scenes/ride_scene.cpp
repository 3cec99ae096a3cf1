#include "scenes/ride_scene.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "app/exhibition/camera_controller.h"
#include "app/exhibition/camera_initialization_information.h"
#include "app/exhibition/exhibition_ui.h"
#include "app/exhibition/image_dynamic_update.h"
#include "app/exhibition/underwater_view_controller.h"
#include "app/exhibition/video_completion_event_detection.h"
#include "platform/core/world.h"
#include "platform/media/animator.h"
#include "platform/media/audio_source.h"
#include "platform/media/camera_move_gesture_3d.h"
#include "platform/media/camera_rotate_gesture.h"
#include "platform/media/media_system.h"
#include "platform/media/video_player.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_system.h"
#include "platform/render/camera.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/render_system.h"
#include "platform/render/renderer.h"
#include "platform/services/services.h"
#include "scenes/screen_panel.h"
#include "scenes/train_drawing.h"
#include "scenes/train_model.h"

namespace {

using snowy::Color;
using snowy::GameObject;
using snowy::Mesh;
using snowy::Quat;
using snowy::Vec3;
using snowy::World;

constexpr float kPi = std::numbers::pi_v<float>;

// --- The track ------------------------------------------------------------------------------
// An ellipse around the station, run anticlockwise seen from above, dipping under the lake on
// one stretch. The ride's pivot ("场景") follows it; the train stands on it.
constexpr float kTrackA = 34, kTrackB = 20;          // semi-axes along x and z, metres
constexpr float kDipStart = 0.56f, kDipEnd = 0.74f;  // lap fractions of the dip
constexpr float kDipDepth = 11;                      // metres below the lake's surface
constexpr float kTrainLength = 7;
constexpr float kLakeLevel = 0;

Vec3 track_point(float t) {
  const float a = 2 * kPi * t;
  float y = 0;
  if (t > kDipStart && t < kDipEnd) {
    const float s = (t - kDipStart) / (kDipEnd - kDipStart);
    y = -kDipDepth * std::sin(kPi * s);
  }
  return {kTrackA * std::cos(a), y, kTrackB * std::sin(a)};
}

// The yaw (degrees about +y) that turns the pivot's +x along the horizontal direction d.
float yaw_towards(Vec3 d) {
  const float yaw = std::atan2(d.z, d.x) * 180 / kPi;
  // The engine's turn about +y may run either way round; pick the sign that points +x along d.
  const Vec3 probe = Quat::euler(0, 90, 0).rotate({1, 0, 0});
  return probe.z < 0 ? -yaw : yaw;
}

// Pitch about the pivot's +z that tilts +x up or down the slope.
float pitch_towards(Vec3 d) {
  const float horizontal = std::sqrt(d.x * d.x + d.z * d.z);
  const float pitch = std::atan2(d.y, horizontal) * 180 / kPi;
  const Vec3 probe = Quat::euler(0, 0, 90).rotate({1, 0, 0});
  return probe.y > 0 ? pitch : -pitch;
}

std::shared_ptr<snowy::AnimationClip> make_lap_clip() {
  auto clip = std::make_shared<snowy::AnimationClip>();
  clip->name = "lap";
  clip->length = ride_scene::kLapSeconds;
  clip->loop = false;
  snowy::AnimationTrack position{"", snowy::AnimatedProperty::local_position, {}};
  snowy::AnimationTrack turn{"", snowy::AnimatedProperty::local_euler_angles, {}};
  constexpr int kKeys = 240;
  float last_yaw = 0;
  for (int i = 0; i <= kKeys; ++i) {
    const float t = float(i) / kKeys;
    const Vec3 d = track_point(t + 0.001f) - track_point(t - 0.001f);
    float yaw = yaw_towards(d);
    // Keep the angle continuous, so the interpolation between keys never turns the long way.
    while (i > 0 && yaw - last_yaw > 180) yaw -= 360;
    while (i > 0 && yaw - last_yaw < -180) yaw += 360;
    last_yaw = yaw;
    position.keys.push_back({t * clip->length, track_point(t)});
    turn.keys.push_back({t * clip->length, {0, yaw, pitch_towards(d)}});
  }
  clip->tracks = {std::move(position), std::move(turn)};
  clip->events.push_back({clip->length, "UpdateImage", {}});
  return clip;
}

// --- Themes ---------------------------------------------------------------------------------
struct Theme {
  Color sky, ground, trunk, foliage, accent, accent2, water, rail;
  int tree_count;
  bool snow_caps;
  bool towers;  // tall buildings instead of some trees
};

Theme theme_of(RideTheme t) {
  switch (t) {
    case RideTheme::joy:  // snowy festive night
      return {{0.10f, 0.16f, 0.34f, 1},
              {0.90f, 0.93f, 0.98f, 1},
              {0.40f, 0.26f, 0.16f, 1},
              {0.10f, 0.42f, 0.22f, 1},
              {0.86f, 0.16f, 0.18f, 1},
              {0.98f, 0.80f, 0.24f, 1},
              {0.16f, 0.40f, 0.70f, 1},
              {0.35f, 0.35f, 0.40f, 1},
              46,
              true,
              false};
    case RideTheme::thanks:  // golden autumn evening
      return {{0.96f, 0.66f, 0.38f, 1},
              {0.78f, 0.56f, 0.30f, 1},
              {0.36f, 0.22f, 0.12f, 1},
              {0.86f, 0.40f, 0.10f, 1},
              {0.94f, 0.58f, 0.10f, 1},
              {0.60f, 0.18f, 0.12f, 1},
              {0.20f, 0.38f, 0.52f, 1},
              {0.30f, 0.24f, 0.20f, 1},
              40,
              false,
              false};
    case RideTheme::hope:  // spring morning
      return {{0.52f, 0.78f, 0.98f, 1},
              {0.46f, 0.74f, 0.34f, 1},
              {0.44f, 0.30f, 0.20f, 1},
              {0.96f, 0.66f, 0.80f, 1},
              {0.98f, 0.92f, 0.30f, 1},
              {0.70f, 0.40f, 0.90f, 1},
              {0.20f, 0.56f, 0.80f, 1},
              {0.40f, 0.36f, 0.34f, 1},
              44,
              false,
              false};
    case RideTheme::ice_city:  // a city of ice
      return {{0.66f, 0.82f, 0.94f, 1},
              {0.82f, 0.90f, 0.96f, 1},
              {0.50f, 0.60f, 0.70f, 1},
              {0.60f, 0.80f, 0.92f, 1},
              {0.30f, 0.50f, 0.86f, 1},
              {0.94f, 0.96f, 1.00f, 1},
              {0.10f, 0.30f, 0.60f, 1},
              {0.30f, 0.34f, 0.44f, 1},
              30,
              true,
              true};
    case RideTheme::starlight:  // a lavender night
      return {{0.16f, 0.10f, 0.28f, 1},
              {0.44f, 0.38f, 0.60f, 1},
              {0.30f, 0.22f, 0.34f, 1},
              {0.36f, 0.22f, 0.56f, 1},
              {0.98f, 0.86f, 0.40f, 1},
              {0.56f, 0.90f, 0.96f, 1},
              {0.14f, 0.20f, 0.46f, 1},
              {0.26f, 0.24f, 0.32f, 1},
              36,
              false,
              true};
  }
  return theme_of(RideTheme::joy);
}

// --- Static geometry, merged into one mesh per material ---------------------------------------
class Batch {
 public:
  void add(const Mesh& shape, const Vec3& position, const Quat& rotation = {}) {
    const auto base = static_cast<uint32_t>(vertices_.size());
    const auto v = shape.vertices();
    const auto n = shape.normals();
    const auto uv = shape.uvs(0);
    for (size_t i = 0; i < v.size(); ++i) {
      vertices_.push_back(position + rotation.rotate(v[i]));
      normals_.push_back(i < n.size() ? rotation.rotate(n[i]) : Vec3{0, 1, 0});
      uvs_.push_back(i < uv.size() ? uv[i] : snowy::Vec2{});
    }
    for (uint32_t index : shape.triangles()) triangles_.push_back(base + index);
  }
  void add_box(const Vec3& size, const Vec3& position, const Quat& rotation = {}) {
    add(*Mesh::make_box(size), position, rotation);
  }
  bool empty() const { return vertices_.empty(); }
  void build(World& world, GameObject& parent, const char* name, Color color) const {
    if (empty()) return;
    auto mesh = std::make_shared<Mesh>(name);
    mesh->set_vertices(vertices_);
    mesh->set_normals(normals_);
    mesh->set_uvs(0, uvs_);
    mesh->set_triangles(triangles_);
    GameObject& o = world.create(name, &parent);
    o.add<snowy::MeshFilter>().set_shared_mesh(mesh);
    auto material = snowy::make_material(snowy::Shader::standard, {}, name);
    material->set_main_color(color);
    o.add<snowy::MeshRenderer>().set_shared_material(material);
  }

 private:
  std::vector<Vec3> vertices_, normals_;
  std::vector<snowy::Vec2> uvs_;
  std::vector<uint32_t> triangles_;
};

// A deterministic spread of values 0..1 (the landscape is the same on every load).
float scatter(int i, int salt) {
  uint32_t h = uint32_t(i) * 2654435761u ^ uint32_t(salt) * 40503u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return float(h & 0xffff) / 65535.0f;
}

bool near_track(float x, float z, float margin) {
  // Distance from the ellipse, roughly: compare the point's elliptic radius with 1.
  const float r = std::sqrt((x * x) / (kTrackA * kTrackA) + (z * z) / (kTrackB * kTrackB));
  return std::abs(r - 1) * std::min(kTrackA, kTrackB) < margin;
}

bool in_lake(float x, float z) {
  const Vec3 c = track_point(0.5f * (kDipStart + kDipEnd));
  const float dx = (x - c.x) / 16, dz = (z - c.z) / 11;
  return dx * dx + dz * dz < 1;
}

void build_landscape(World& world, const Theme& theme) {
  GameObject& root = world.create("Landscape");
  Batch ground, lake, rails, sleepers, trunks, foliage, accents, accents2, snow;

  // Ground in four pieces around the lake's hollow, and a lake bed below.
  const Vec3 lake_centre = track_point(0.5f * (kDipStart + kDipEnd));
  ground.add(*Mesh::make_grid(2, 2, 160, 160, Mesh::Plane::xz), {0, -0.05f, 0});
  Batch bed;
  bed.add(*Mesh::make_grid(2, 2, 40, 30, Mesh::Plane::xz),
          {lake_centre.x, -kDipDepth - 2, lake_centre.z});
  lake.add(*Mesh::make_grid(2, 2, 34, 24, Mesh::Plane::xz),
           {lake_centre.x, kLakeLevel + 0.02f, lake_centre.z});

  // Rails and sleepers along the lap.
  constexpr int kSegments = 90;
  for (int i = 0; i < kSegments; ++i) {
    const float t0 = float(i) / kSegments, t1 = float(i + 1) / kSegments;
    const Vec3 a = track_point(t0), b = track_point(t1);
    const Vec3 d = b - a;
    const float len = snowy::length(d);
    const Quat turn = Quat::euler(0, yaw_towards(d), pitch_towards(d));
    const Vec3 mid = (a + b) * 0.5f;
    for (float side : {-0.75f, 0.75f})
      rails.add_box({len + 0.05f, 0.15f, 0.12f}, mid + turn.rotate({0, 0.12f, side}), turn);
    sleepers.add_box({0.35f, 0.1f, 2.1f}, mid, turn);
  }

  // Trees (or towers) scattered away from the track and the lake.
  for (int i = 0, placed = 0; placed < theme.tree_count && i < theme.tree_count * 8; ++i) {
    const float x = (scatter(i, 1) - 0.5f) * 140, z = (scatter(i, 2) - 0.5f) * 110;
    if (near_track(x, z, 6) || in_lake(x, z)) continue;
    ++placed;
    const float h = 4 + scatter(i, 3) * 5;
    if (theme.towers && i % 3 == 0) {
      const float w = 3 + scatter(i, 4) * 3;
      accents2.add_box({w, h * 2.2f, w}, {x, h * 1.1f, z});
      accents.add_box({w * 0.6f, 0.6f, w * 0.6f}, {x, h * 2.2f + 0.3f, z});
      continue;
    }
    trunks.add(*Mesh::make_cylinder(0.35f, h * 0.4f, 8), {x, h * 0.2f, z});
    // Three tiers, narrowing upwards.
    for (int tier = 0; tier < 3; ++tier) {
      const float w = (2.8f - tier * 0.8f) * (h / 6);
      const float y = h * 0.4f + tier * h * 0.2f + h * 0.1f;
      const Quat spin = Quat::euler(0, float(i * 37 + tier * 20), 0);
      foliage.add_box({w, h * 0.22f, w}, {x, y, z}, spin);
      if (theme.snow_caps && tier == 2)
        snow.add_box({w * 0.7f, 0.25f, w * 0.7f}, {x, y + h * 0.12f, z}, spin);
    }
  }
  // Decorations inside the loop: presents, lanterns or crystals in the station's colours.
  for (int i = 0; i < 14; ++i) {
    const float a = 2 * kPi * float(i) / 14;
    const float x = std::cos(a) * kTrackA * 0.55f, z = std::sin(a) * kTrackB * 0.5f;
    if (in_lake(x, z)) continue;
    const float s = 1.2f + scatter(i, 5) * 1.2f;
    (i % 2 ? accents : accents2)
        .add_box({s, s, s}, {x, s * 0.5f, z}, Quat::euler(0, float(i * 23), 0));
  }
  // The platform of the station, by the track at the start of the lap.
  const Vec3 start = track_point(0);
  accents2.add_box({3, 0.8f, 12}, {start.x + 4.5f, 0.4f, start.z});
  accents.add_box({3.4f, 0.3f, 12.4f}, {start.x + 4.8f, 5.6f, start.z});
  for (float z : {-5.5f, 5.5f})
    trunks.add_box({0.3f, 5, 0.3f}, {start.x + 5.8f, 3.1f, start.z + z});

  ground.build(world, root, "Ground", theme.ground);
  bed.build(world, root, "LakeBed", theme.ground * Color{0.6f, 0.6f, 0.6f, 1});
  lake.build(world, root, "Lake", theme.water);
  rails.build(world, root, "Rails", theme.rail);
  sleepers.build(world, root, "Sleepers", theme.trunk);
  trunks.build(world, root, "Trunks", theme.trunk);
  foliage.build(world, root, "Foliage", theme.foliage);
  accents.build(world, root, "Accents", theme.accent);
  accents2.build(world, root, "Accents2", theme.accent2);
  snow.build(world, root, "Snow", {0.97f, 0.98f, 1, 1});
}

// --- Cameras ----------------------------------------------------------------------------------
snowy::Camera& add_camera(World& world, const char* name, GameObject* parent, Vec3 position,
                          Vec3 euler, const Theme& theme, float depth) {
  GameObject& o = world.create(name, parent);
  o.local_position = position;
  o.set_local_euler_angles(euler);
  snowy::Camera& camera = o.add<snowy::Camera>();
  camera.field_of_view = 60;
  camera.near_clip_plane = 0.3f;
  camera.far_clip_plane = 400;
  camera.depth = depth;
  camera.background_color = theme.sky;
  return camera;
}

// The pose that looks from `from` at `to` (in the parent's space), as Euler angles.
Vec3 look_at(Vec3 from, Vec3 to) {
  const Vec3 d = to - from;
  const float yaw = std::atan2(d.x, d.z) * 180 / kPi;
  const float pitch = -std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)) * 180 / kPi;
  return {pitch, yaw, 0};
}

// --- The station screen ---------------------------------------------------------------------
std::shared_ptr<snowy::VideoClip> make_station_film(const Theme& theme) {
  auto clip = std::make_shared<snowy::VideoClip>();
  clip->name = "station film";
  clip->duration_ms = 12000;
  clip->width = 96;
  clip->height = 54;
  clip->frame_rate = 10;
  const Color a = theme.accent, b = theme.accent2;
  clip->draw_frame = [a, b](double seconds, snowy::Image& frame) {
    // A snowflake-ish star crossing a two-colour band: enough to see the film move.
    const float phase = float(std::fmod(seconds, 12.0) / 12.0);
    for (int y = 0; y < frame.height; ++y)
      for (int x = 0; x < frame.width; ++x) {
        const float u = float(x) / frame.width, v = float(y) / frame.height;
        const bool band = std::fmod(u + v * 0.5f + phase, 0.5f) < 0.25f;
        const Color c = band ? a : b;
        const float dx = u - phase, dy = v - 0.5f;
        const bool star = dx * dx * 3 + dy * dy < 0.02f;
        auto to8 = [](float f) { return uint8_t(std::clamp(f, 0.0f, 1.0f) * 255); };
        frame.set(x, y,
                  star ? snowy::Rgba{255, 255, 255, 255}
                       : snowy::Rgba{to8(c.r), to8(c.g), to8(c.b), 255});
      }
  };
  return clip;
}

void add_station_screen(World& world, const Theme& theme) {
  const Vec3 start = track_point(0);
  GameObject& screen = world.create("车站屏幕");
  screen.local_position = {start.x + 9, 4.5f, start.z - 3};
  screen.set_local_euler_angles({0, -90, 0});
  auto texture = std::make_shared<snowy::Texture>(96, 54);
  screen.add<snowy::MeshFilter>().set_shared_mesh(Mesh::make_quad(8, 4.5f));
  screen.add<snowy::MeshRenderer>().set_shared_material(
      snowy::make_material(snowy::Shader::unlit, texture, "station screen"));
  auto& player = screen.add<snowy::VideoPlayer>();
  player.clip = make_station_film(theme);
  player.target_texture = texture;
  player.is_looping = true;
  player.play_on_awake = true;
  screen.add<VideoCompletionEventDetection>();
}

// --- Trigger volumes -----------------------------------------------------------------------------
GameObject& add_volume(World& world, const char* name, float lap_fraction, Vec3 size, float y) {
  const Vec3 at = track_point(lap_fraction);
  const Vec3 d = track_point(lap_fraction + 0.002f) - track_point(lap_fraction - 0.002f);
  GameObject& o = world.create(name);
  o.local_position = {at.x, y, at.z};
  o.set_local_euler_angles({0, yaw_towards(d), 0});
  auto& box = o.add<snowy::BoxCollider>();
  box.is_trigger = true;
  box.size = size;
  return o;
}

void add_water_volumes(World& world) {
  constexpr float kTall = 30, kWide = 16;
  // Entering: where the track goes under the surface.
  auto& enter =
      add_volume(world, "入水", kDipStart + 0.012f, {3, kTall, kWide}, 0).add<摄像头控制器>();
  enter.状态 = "进入水里";
  enter.水下效果 = false;
  enter.隧道中的状态 = "隧道进入水中";
  enter.摄像头开关 = false;
  // Under water: the stretch below the surface; the overlay shows while a camera is inside.
  const float mid = 0.5f * (kDipStart + kDipEnd);
  const Vec3 a = track_point(kDipStart), b = track_point(kDipEnd);
  const float chord = snowy::length(Vec3{b.x - a.x, 0, b.z - a.z});
  GameObject& under =
      add_volume(world, "水下", mid, {chord + 4, 24, kWide + 4}, kLakeLevel - 12.4f);
  under.local_position.x = 0.5f * (a.x + b.x);
  under.local_position.z = 0.5f * (a.z + b.z);
  under.set_local_euler_angles({0, yaw_towards(b - a), 0});
  under.add<水下画面控制器>().水下效果 = false;
  // Leaving: where it comes up again.
  auto& leave =
      add_volume(world, "出水", kDipEnd - 0.012f, {3, kTall, kWide}, 0).add<摄像头控制器>();
  leave.状态 = "离开水";
  leave.水下效果 = true;
  leave.隧道中的状态 = "从水中离开";
  leave.摄像头开关 = false;
  // Back on the bank: the splash overlays go.
  auto& bank = add_volume(world, "岸上", kDipEnd + 0.05f, {3, kTall, kWide}, 0).add<摄像头控制器>();
  bank.状态 = "";
  bank.隧道中的状态 = "";
}

}  // namespace

void build_ride_scene(World& world, RideTheme theme_id) {
  snowy::install_render_system(world);
  snowy::install_physics_system(world);
  world.add_system<snowy::MediaSystem>();
  const Theme theme = theme_of(theme_id);
  snowy::RenderSystem::of(world).lighting.ambient = {0.45f, 0.45f, 0.45f, 1};

  build_landscape(world, theme);

  // The overview: high above the station, looking over the loop.
  GameObject& main = world.create("Main Camera");
  main.set_tag("MainCamera");
  const Vec3 start = track_point(0);
  const Vec3 eye{start.x + 22, 16, start.z - 26};
  main.local_position = eye;
  main.set_local_euler_angles(look_at(eye, {start.x - 6, 0, start.z + 4}));
  snowy::Camera& overview = main.add<snowy::Camera>();
  overview.far_clip_plane = 400;
  overview.depth = 2;  // over the ride camera until the first departure switches it off
  overview.background_color = theme.sky;

  // The ride: the pivot follows the track, carrying the train and the ride cameras.
  GameObject& ride = world.create("场景");
  ride.set_tag(图片动态获取更新::kTag);
  auto clip = make_lap_clip();
  ride.local_position = clip->tracks[0].keys[0].value;
  ride.set_local_euler_angles(clip->tracks[1].keys[0].value);
  auto& animator = ride.add<snowy::Animator>();
  animator.clip = clip;
  animator.set_enabled(false);  // the first departure starts it
  auto& laps = ride.add<图片动态获取更新>();

  TrainModel train =
      build_train(world, &ride, kTrainLength,
                  packaged_train_drawing(snowy::services(world).paths.streaming_assets));
  train.root->set_name("雪夜快线");
  train.root->local_position = {0, 0.2f, 0};

  struct RideCamera {
    const char* name;
    Vec3 position, target;
  };
  const RideCamera cameras[] = {
      {"摄像头1", {-10, 4.5f, 6}, {3, 1, 0}},    // behind, above and to the side
      {"摄像头2", {1, 2.6f, 12}, {0, 1.2f, 0}},  // beside the train
      {"摄像头3", {11, 2.8f, -2}, {-2, 1, 0}},   // ahead, looking back
      {"摄像头4", {-4, 11, -5}, {1, 0, 0}},      // high above
  };
  std::vector<snowy::Ref<snowy::Camera>> ride_cameras;
  for (const RideCamera& c : cameras) {
    GameObject* parent = &ride;
    if (theme_id == RideTheme::joy && std::string(c.name) == "摄像头2") {
      // The free camera's mount: its gestures turn and move camera 2 around the train.
      GameObject& mount = world.create("鏡頭二", &ride);
      mount.add<snowy::CameraRotateGesture>().set_enabled(false);
      mount.add<snowy::CameraMoveGesture3D>().set_enabled(false);
      // Each time it is enabled it puts the mount back where it starts the lap.
      auto& reset = mount.add<CameraInitializationInformation>();
      reset.Point = mount.position();
      reset.Rotaion = mount.rotation().to_euler();
      reset.set_enabled(false);
      parent = &mount;
    }
    snowy::Camera& camera =
        add_camera(world, c.name, parent, c.position, look_at(c.position, c.target), theme, 1);
    camera.object().add<snowy::SphereCollider>().radius = 0.5f;
    ride_cameras.push_back(camera);
  }
  for (size_t i = 1; i < ride_cameras.size(); ++i) ride_cameras[i]->object().set_active(false);

  add_water_volumes(world);

  GameObject& horn = world.create("火车鸣笛");
  horn.add<snowy::AudioSource>().clip_path =
      snowy::services(world).paths.streaming_assets + "/media/horn.wav";
  add_station_screen(world, theme);

  auto& screen = build_screen_panel(world, ride_scene::kPackage).add<ExhibitionUI>();
  screen.Cameras = std::move(ride_cameras);
  screen.material = train.body->material();
  screen.场景动画 = animator;
  screen.火车鸣笛 = horn.get<snowy::AudioSource>();
  screen.Get图片动态获取更新 = laps;
}
