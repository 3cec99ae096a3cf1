#include "scenes/train_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/media/light_beam.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/renderer.h"
#include "scenes/train_drawing.h"

namespace {

using snowy::Mat4;
using snowy::Mesh;
using snowy::Quat;
using snowy::Vec2;
using snowy::Vec3;

constexpr float kWheelRadius = 0.016f;
constexpr float kDeckHeight = 0.030f;              // top of the frame the boiler and cab stand on
constexpr float kRear = -0.085f, kFront = 0.085f;  // the locomotive
constexpr float kLocoTop = 0.105f;                 // top of its chimney
constexpr float kCoachGap = 0.012f;                // coupling between the vehicles
constexpr float kCoachRear = kRear - kCoachGap - 0.105f, kCoachFront = kRear - kCoachGap;
constexpr float kCoachTop = 0.090f;  // top of its roof
constexpr float kTrainRear = kCoachRear - 0.006f, kTrainFront = kFront + 0.010f;
// The model is laid out along x as above and shifted by this, so that it is centred.
constexpr float kCentreX = 0.5f * (kTrainRear + kTrainFront);
// Faces turned this far (cosine) to the top, bottom or an end are not seen in the side view.
constexpr float kFacing = 0.7f;
// Without the drawing's table they take their colour from this far (of the vehicle's drawn height
// or length) inside the drawing.
constexpr float kInsideBand = 0.045f;
// With it, a face is cut where the place read halfway along an edge would lie further than this
// (texture units, about 6 texels of a 512 capture) from the drawing's answer there, down to edges
// this short (model units, along the train and up).
constexpr float kStrayAllowed = 0.012f;
constexpr float kShortestCut = 0.003f;
constexpr int kMostCuts = 12;

bool hidden_in_side_view(const Vec3& n) {
  return std::abs(n.y) > kFacing || std::abs(n.x) > kFacing;
}

// Collects shapes into one mesh, each moved by its own transform.
class MeshBuilder {
 public:
  void add(const Mesh& shape, const Vec3& position, const Quat& rotation = {}) {
    const Mat4 m =
        Mat4::translate_rotate_scale(position - Vec3{kCentreX, 0, 0}, rotation, {1, 1, 1});
    const auto base = static_cast<uint32_t>(vertices_.size());
    const auto v = shape.vertices();
    const auto n = shape.normals();
    const auto uv = shape.uvs(0);
    for (size_t i = 0; i < v.size(); ++i) {
      vertices_.push_back(m.transform_point(v[i]));
      normals_.push_back(i < n.size() ? rotation.rotate(n[i]) : Vec3{0, 1, 0});
      uvs_.push_back(i < uv.size() ? uv[i] : Vec2{});
    }
    for (uint32_t index : shape.triangles()) triangles_.push_back(base + index);
  }
  // Starts a vehicle: the shapes added from now on are projected by project_side_view.
  void begin_vehicle() {
    vehicle_start_ = vertices_.size();
    vehicle_triangles_ = triangles_.size();
  }
  // Gives the current vehicle's vertices the side-view projection of its extent x0..x1 (rear to
  // front, before centring) and 0..top (rails to top) onto the window.
  //
  // The faces that the side view does not show (roofs, floors, the ends) would read a single row
  // or column of it, which is the vehicle's outline or the paper beside it, stretched across the
  // face. With the drawing's table, every vertex of them reads the nearest place of the vehicle's
  // drawing that a child colours, and they are cut where the places read between two vertices
  // would stray from it; without it, a band inside the drawn vehicle next to that edge. Decided
  // once per vertex as the model is made, like the sides.
  void project_side_view(float x0, float x1, float top, const SideViewWindow& w,
                         const TrainDrawing* drawing) {
    projection_ = {x0, x1, top, w, drawing};
    for (size_t i = vehicle_start_; i < vertices_.size(); ++i)
      uvs_[i] = uv_of(vertices_[i], normals_[i]);
    if (drawing) cut_hidden_faces();
  }
  std::shared_ptr<Mesh> build(const char* name) const {
    auto mesh = std::make_shared<Mesh>(name);
    mesh->set_vertices(vertices_);
    mesh->set_normals(normals_);
    mesh->set_uvs(0, uvs_);
    mesh->set_triangles(triangles_);
    return mesh;
  }

 private:
  std::vector<Vec3> vertices_;
  std::vector<Vec3> normals_;
  std::vector<Vec2> uvs_;
  std::vector<uint32_t> triangles_;
  size_t vehicle_start_ = 0, vehicle_triangles_ = 0;

  struct Projection {
    float x0 = 0, x1 = 1, top = 1;
    SideViewWindow window{};
    const TrainDrawing* drawing = nullptr;
  };
  Projection projection_;

  Vec2 uv_of(const Vec3& position, const Vec3& n) const {
    const Projection& p = projection_;
    const SideViewWindow& w = p.window;
    float s = std::clamp((position.x + kCentreX - p.x0) / (p.x1 - p.x0), 0.0f, 1.0f);
    float t = std::clamp(position.y / p.top, 0.0f, 1.0f);
    const Vec2 side{w.u0 + s * (w.u1 - w.u0), w.v0 + t * (w.v1 - w.v0)};
    if (!hidden_in_side_view(n)) return side;
    if (p.drawing)
      if (std::optional<Vec2> found = p.drawing->nearest_coloured(w, side)) return *found;
    if (std::abs(n.y) > kFacing) t = std::clamp(t - n.y * kInsideBand, 0.0f, 1.0f);
    if (std::abs(n.x) > kFacing) s = std::clamp(s - n.x * kInsideBand, 0.0f, 1.0f);
    return {w.u0 + s * (w.u1 - w.u0), w.v0 + t * (w.v1 - w.v0)};
  }

  // The vertex halfway along p-q, projected.
  uint32_t midpoint(uint32_t p, uint32_t q) {
    const Vec3 position = (vertices_[p] + vertices_[q]) * 0.5f;
    const Vec3 normal = snowy::normalized(normals_[p] + normals_[q]);
    vertices_.push_back(position);
    normals_.push_back(normal);
    uvs_.push_back(uv_of(position, normal));
    return static_cast<uint32_t>(vertices_.size() - 1);
  }
  // How far the place read halfway along p-q lies from the place the triangle would read there
  // (the mean of the ends'), in texture units; 0 for an edge too short to cut further.
  float stray(uint32_t p, uint32_t q) const {
    const Vec3 &a = vertices_[p], &b = vertices_[q];
    // The side view does not change across the train (z): only lengths along it and up count.
    if (std::hypot(a.x - b.x, a.y - b.y) <= kShortestCut) return 0;
    const Vec2 mid = uv_of((a + b) * 0.5f, snowy::normalized(normals_[p] + normals_[q]));
    const Vec2 mean{(uvs_[p].x + uvs_[q].x) / 2, (uvs_[p].y + uvs_[q].y) / 2};
    return std::hypot(mid.x - mean.x, mid.y - mean.y);
  }
  // Where any edge strays more than kStrayAllowed, halves the triangle's longest edge (along
  // the train and up), and so on in the halves, at most kMostCuts deep.
  void cut(uint32_t a, uint32_t b, uint32_t c, std::vector<uint32_t>& out, int depth = 0) {
    const float worst = std::max({stray(a, b), stray(b, c), stray(c, a)});
    if (depth >= kMostCuts || !(worst > kStrayAllowed)) {  // also when a normal cancels out
      out.insert(out.end(), {a, b, c});
      return;
    }
    auto span = [this](uint32_t p, uint32_t q) {
      return std::hypot(vertices_[p].x - vertices_[q].x, vertices_[p].y - vertices_[q].y);
    };
    const float ab = span(a, b), bc = span(b, c), ca = span(c, a);
    // Rotate so that a-b is the edge to cut; the winding stays.
    if (bc > ab && bc >= ca) return cut(b, c, a, out, depth);
    if (ca > ab && ca > bc) return cut(c, a, b, out, depth);
    const uint32_t m = midpoint(a, b);
    cut(a, m, c, out, depth + 1);
    cut(m, b, c, out, depth + 1);
  }
  // Cuts the current vehicle's faces that the side view does not show.
  void cut_hidden_faces() {
    std::vector<uint32_t> kept(triangles_.begin(), triangles_.begin() + vehicle_triangles_);
    const std::vector<uint32_t> vehicle(triangles_.begin() + vehicle_triangles_, triangles_.end());
    for (size_t i = 0; i + 2 < vehicle.size(); i += 3) {
      const uint32_t a = vehicle[i], b = vehicle[i + 1], c = vehicle[i + 2];
      if (hidden_in_side_view(normals_[a]) && hidden_in_side_view(normals_[b]) &&
          hidden_in_side_view(normals_[c]))
        cut(a, b, c, kept);
      else
        kept.insert(kept.end(), {a, b, c});
    }
    triangles_ = std::move(kept);
  }
};

// Cylinders are made along y; these turn them along the train (x) or across it (z).
const Quat kAlongX = Quat::axis_angle({0, 0, 1}, -90);
const Quat kAcross = Quat::axis_angle({1, 0, 0}, 90);

}  // namespace

// Even at full intensity a beam lets the scene behind it show a little.
constexpr float kBeamOpacity = 0.75f;
// A beam is its cone with narrower ones inside it, so that it glows brightest along its axis and
// fades out towards its sides; each cone also fades along its length to nothing at its far end.
struct BeamLayer {
  float radius, opacity;
};
constexpr BeamLayer kBeamLayers[] = {{1.0f, 0.3f}, {0.68f, 0.35f}, {0.4f, 0.45f}};

namespace {

// White, opaque at the bottom (v = 0, the lamp), transparent at the top (the beam's far end).
// Made for each material: a texture lives as long as the scene that made it.
std::shared_ptr<snowy::Texture> beam_fade() {
  return [] {
    constexpr int kRows = 32;
    snowy::Image image(1, kRows);
    for (int y = 0; y < kRows; ++y) {
      const float along = 1 - (y + 0.5f) / kRows;  // v: 0 at the lamp .. 1 at the far end
      image.pixels[y * 4 + 0] = image.pixels[y * 4 + 1] = image.pixels[y * 4 + 2] = 255;
      image.pixels[y * 4 + 3] = snowy::Color::to_byte(std::pow(1 - along, 0.7f));
    }
    return snowy::make_texture(std::move(image), "beam fade");
  }();
}

}  // namespace

std::shared_ptr<snowy::Material> make_beam_material(snowy::Color colour, std::string name,
                                                    float opacity) {
  auto material = snowy::make_material(snowy::Shader::unlit, beam_fade(), std::move(name));
  material->set_main_color(colour);
  material->set_blend(snowy::BlendMode::light);
  material->set_float("_Opacity", opacity);
  material->set_render_queue(snowy::kQueueTransparent);
  return material;
}

std::shared_ptr<snowy::Material> make_beam_material(snowy::Color colour, std::string name) {
  return make_beam_material(colour, std::move(name), kBeamOpacity);
}

std::shared_ptr<Mesh> make_beam_cone(float length, float radius, int segments) {
  std::vector<Vec3> vertices{{0, 0, 0}};
  std::vector<Vec2> uvs{{0.5f, 0}};
  std::vector<uint32_t> triangles;
  for (int i = 0; i < segments; ++i) {
    const float a = 2 * std::numbers::pi_v<float> * static_cast<float>(i) / segments;
    vertices.push_back({radius * std::cos(a), radius * std::sin(a), length});
    uvs.push_back({static_cast<float>(i) / segments, 1});
  }
  for (int i = 0; i < segments; ++i) {
    const auto next = static_cast<uint32_t>(1 + (i + 1) % segments);
    triangles.insert(triangles.end(), {0u, static_cast<uint32_t>(1 + i), next});
  }
  auto mesh = std::make_shared<Mesh>("beam");
  mesh->set_vertices(vertices);
  mesh->set_uvs(0, uvs);
  mesh->set_triangles(triangles);
  return mesh;
}

void add_soft_beam(snowy::World& world, snowy::GameObject& beam, float length, float radius,
                   snowy::Color colour) {
  for (const BeamLayer& layer : kBeamLayers) {
    snowy::GameObject& cone = &layer == kBeamLayers ? beam : world.create("Beam Core", &beam);
    auto* filter = cone.get<snowy::MeshFilter>();
    auto* renderer = cone.get<snowy::MeshRenderer>();
    (filter ? *filter : cone.add<snowy::MeshFilter>())
        .set_shared_mesh(make_beam_cone(length, radius * layer.radius));
    (renderer ? *renderer : cone.add<snowy::MeshRenderer>())
        .set_shared_material(make_beam_material(colour, "beam", layer.opacity));
  }
}

namespace {

snowy::MeshRenderer& add_part(snowy::World& world, snowy::GameObject& parent, const char* name,
                              std::shared_ptr<Mesh> mesh, std::shared_ptr<snowy::Material> material,
                              const Vec3& position, const Quat& rotation = {}) {
  snowy::GameObject& o = world.create(name, &parent);
  o.local_position = position - Vec3{kCentreX, 0, 0};
  o.local_rotation = rotation;
  o.add<snowy::MeshFilter>().set_shared_mesh(std::move(mesh));
  auto& r = o.add<snowy::MeshRenderer>();
  r.set_shared_material(std::move(material));
  return r;
}

std::shared_ptr<snowy::Material> plain(snowy::Color colour,
                                       snowy::Shader shader = snowy::Shader::standard) {
  auto m = snowy::make_material(shader);
  m->set_main_color(colour);
  return m;
}

}  // namespace

std::shared_ptr<Mesh> make_train_body_mesh(const TrainDrawing* drawing) {
  MeshBuilder b;
  b.begin_vehicle();
  // Locomotive. Frame and footplate along the whole length.
  b.add(*Mesh::make_box({kFront - kRear, 0.012f, 0.062f}), {0, kDeckHeight - 0.006f, 0});
  // Boiler: a cylinder along the train, with a smoke-box ring at its front.
  b.add(*Mesh::make_cylinder(0.024f, 0.095f, 20), {0.030f, kDeckHeight + 0.025f, 0}, kAlongX);
  b.add(*Mesh::make_cylinder(0.026f, 0.012f, 20), {0.072f, kDeckHeight + 0.025f, 0}, kAlongX);
  // Chimney and steam dome on the boiler.
  b.add(*Mesh::make_cylinder(0.009f, 0.030f, 14), {0.062f, 0.090f, 0});
  b.add(*Mesh::make_cylinder(0.012f, 0.006f, 14), {0.062f, 0.102f, 0});
  b.add(*Mesh::make_cylinder(0.011f, 0.014f, 14), {0.025f, kDeckHeight + 0.050f, 0});
  // Cab with its roof, behind the boiler.
  b.add(*Mesh::make_box({0.052f, 0.058f, 0.062f}), {-0.045f, kDeckHeight + 0.029f, 0});
  b.add(*Mesh::make_box({0.064f, 0.008f, 0.072f}), {-0.045f, kDeckHeight + 0.062f, 0});
  // Coal bunker at the rear.
  b.add(*Mesh::make_box({0.020f, 0.030f, 0.058f}), {-0.078f, kDeckHeight + 0.015f, 0});
  b.project_side_view(kRear, kFront, kLocoTop, kLocomotiveWindow, drawing);

  // Coach: frame, body and a roof overhanging both ends.
  b.begin_vehicle();
  const float coach_centre = 0.5f * (kCoachRear + kCoachFront),
              coach_length = kCoachFront - kCoachRear;
  b.add(*Mesh::make_box({coach_length, 0.010f, 0.058f}), {coach_centre, kDeckHeight - 0.005f, 0});
  b.add(*Mesh::make_box({coach_length - 0.006f, 0.050f, 0.060f}),
        {coach_centre, kDeckHeight + 0.025f, 0});
  b.add(*Mesh::make_box({coach_length + 0.006f, 0.008f, 0.068f}),
        {coach_centre, kCoachTop - 0.004f, 0});
  b.project_side_view(kCoachRear, kCoachFront, kCoachTop, kCoachWindow, drawing);
  return b.build("train body");
}

TrainModel build_train(snowy::World& world, snowy::GameObject* parent, float length,
                       const TrainDrawing* drawing) {
  TrainModel train;
  snowy::GameObject& root = world.create("Train", parent);
  const float scale = length / (kTrainFront - kTrainRear);
  root.local_scale = {scale, scale, scale};
  root.add<snowy::MeshFilter>().set_shared_mesh(make_train_body_mesh(drawing));
  train.body = &root.add<snowy::MeshRenderer>();
  train.body->set_shared_material(plain(snowy::Color::white()));
  train.root = &root;

  // Wheels: three pairs under the locomotive, two under the coach; dark iron, red hubs.
  auto wheel = Mesh::make_cylinder(kWheelRadius, 0.006f, 20);
  auto hub = Mesh::make_cylinder(0.006f, 0.008f, 10);
  auto iron = plain(snowy::Color::from_bytes(40, 40, 46));
  auto red = plain(snowy::Color::from_bytes(190, 30, 30));
  const float coach_centre = 0.5f * (kCoachRear + kCoachFront);
  for (float x : {-0.050f, 0.005f, 0.050f, coach_centre - 0.034f, coach_centre + 0.034f})
    for (float z : {-0.034f, 0.034f}) {
      add_part(world, root, "Wheel", wheel, iron, {x, kWheelRadius, z}, kAcross);
      add_part(world, root, "Hub", hub, red, {x, kWheelRadius, z * 1.06f}, kAcross);
    }
  // Buffers at both ends, the coupling between the vehicles, the cow-catcher at the front.
  auto buffer = Mesh::make_cylinder(0.005f, 0.010f, 10);
  for (float z : {-0.022f, 0.022f}) {
    add_part(world, root, "Buffer", buffer, iron, {kFront + 0.004f, kDeckHeight - 0.006f, z},
             kAlongX);
    add_part(world, root, "Buffer", buffer, iron, {kCoachRear - 0.004f, kDeckHeight - 0.005f, z},
             kAlongX);
  }
  add_part(world, root, "Coupling", Mesh::make_box({kCoachGap + 0.004f, 0.005f, 0.010f}), iron,
           {kRear - 0.5f * kCoachGap, kDeckHeight - 0.006f, 0});
  add_part(world, root, "Pilot", Mesh::make_box({0.012f, 0.014f, 0.056f}), red,
           {kFront - 0.002f, 0.010f, 0});

  // Windows on both sides: one in the cab, three along the coach.
  auto glass = plain(snowy::Color::from_bytes(150, 200, 230));
  for (float z : {-0.0315f, 0.0315f}) {
    add_part(world, root, "Window", Mesh::make_box({0.022f, 0.020f, 0.002f}), glass,
             {-0.045f, kDeckHeight + 0.040f, z});
    for (float dx : {-0.032f, 0.0f, 0.032f})
      add_part(world, root, "Window", Mesh::make_box({0.022f, 0.018f, 0.002f}), glass,
               {coach_centre + dx, kDeckHeight + 0.033f, z * 0.97f});
  }

  // The lights: the headlamp on the smoke box with its beam ahead, and the coach's tail lamp.
  auto lamp_material = plain(snowy::Color::from_bytes(250, 220, 120));
  lamp_material->set_color("_EmissionColor", snowy::Color::from_bytes(255, 230, 140));
  train.lamps.push_back(&add_part(world, root, "Headlamp", Mesh::make_cylinder(0.008f, 0.008f, 14),
                                  lamp_material, {kFront - 0.004f, kDeckHeight + 0.052f, 0},
                                  kAlongX));
  auto tail_material = plain(snowy::Color::from_bytes(150, 20, 20));
  tail_material->set_color("_EmissionColor", snowy::Color::from_bytes(255, 40, 30));
  train.lamps.push_back(&add_part(world, root, "Tail lamp",
                                  Mesh::make_box({0.004f, 0.010f, 0.010f}), tail_material,
                                  {kCoachRear - 0.003f, kDeckHeight + 0.035f, 0}));
  snowy::MeshRenderer& beam_renderer =
      add_part(world, root, "Headlamp Beam", make_beam_cone(0.09f, 0.03f),
               make_beam_material(snowy::Color::from_bytes(255, 240, 170)),
               {kFront + 0.001f, kDeckHeight + 0.052f, 0}, Quat::axis_angle({0, 1, 0}, 90));
  add_soft_beam(world, beam_renderer.object(), 0.09f, 0.03f,
                snowy::Color::from_bytes(255, 240, 170));
  auto& beam = beam_renderer.object().add<snowy::LightBeam>();
  beam.global_intensity = snowy::LightBeam::kReferenceIntensity;
  beam.set_enabled(false);
  train.beams.push_back(&beam);
  return train;
}

namespace {

// A box standing on a point of the model, with a plain material.
snowy::GameObject& add_box(snowy::World& world, snowy::GameObject& parent, const char* name,
                           const Vec3& size, snowy::Color colour, const Vec3& position) {
  return add_part(world, parent, name, Mesh::make_box(size), plain(colour), position).object();
}

// Four small things in a row along the coach roof, under one holder.
snowy::GameObject& add_roof_row(snowy::World& world, snowy::GameObject& root, const char* name,
                                bool snowmen) {
  snowy::GameObject& row = world.create(name, &root);
  const float coach_centre = 0.5f * (kCoachRear + kCoachFront);
  for (int i = 0; i < 4; ++i) {
    const float x = coach_centre + (i - 1.5f) * 0.024f;
    if (snowmen) {
      add_box(world, row, "雪人", {0.014f, 0.014f, 0.014f}, snowy::Color::white(),
              {x, kCoachTop + 0.007f, 0});
      add_box(world, row, "雪人头", {0.009f, 0.009f, 0.009f}, snowy::Color::white(),
              {x, kCoachTop + 0.019f, 0});
      add_box(world, row, "帽子", {0.010f, 0.004f, 0.010f}, snowy::Color::from_bytes(30, 30, 40),
              {x, kCoachTop + 0.025f, 0});
    } else {
      const snowy::Color colour =
          i % 2 ? snowy::Color::from_bytes(40, 150, 70) : snowy::Color::from_bytes(220, 40, 50);
      add_box(world, row, "礼物", {0.016f, 0.014f, 0.016f}, colour, {x, kCoachTop + 0.007f, 0});
      add_box(world, row, "丝带", {0.017f, 0.003f, 0.017f}, snowy::Color::from_bytes(255, 215, 90),
              {x, kCoachTop + 0.011f, 0});
    }
  }
  return row;
}

// Puts every part of that name under a holder at its place with no rotation of its own, so that
// turning the holder about its z axis turns the part about the axle. A spoke shows the turning.
void hold_wheels(snowy::World& world, TrainModel& train, TrainExtras& extras) {
  std::vector<snowy::GameObject*> hubs;
  for (snowy::GameObject* child : train.root->children())
    if (child->name() == "Hub") hubs.push_back(child);
  auto spoke = Mesh::make_box({2 * kWheelRadius * 0.85f, 0.004f, 0.003f});
  auto spoke_colour = plain(snowy::Color::from_bytes(235, 200, 80));
  for (snowy::GameObject* hub : hubs) {
    snowy::GameObject& holder = world.create("车轮", train.root);
    holder.local_position = hub->local_position;
    hub->set_parent(&holder, true);
    for (snowy::GameObject* wheel : train.root->children())
      if (wheel->name() == "Wheel" &&
          std::abs(wheel->local_position.x - holder.local_position.x) < 1e-4f &&
          (wheel->local_position.z > 0) == (holder.local_position.z > 0)) {
        wheel->set_parent(&holder, true);
        break;
      }
    const float outward = holder.local_position.z > 0 ? 0.0045f : -0.0045f;
    snowy::GameObject& bar = world.create("辐条", &holder);
    bar.local_position = {0, 0, outward};
    bar.add<snowy::MeshFilter>().set_shared_mesh(spoke);
    bar.add<snowy::MeshRenderer>().set_shared_material(spoke_colour);
    extras.wheels.push_back(&holder);
  }
}

}  // namespace

TrainExtras add_train_extras(snowy::World& world, TrainModel& train) {
  TrainExtras extras;
  snowy::GameObject& root = *train.root;
  hold_wheels(world, train, extras);

  // The bell on the cab's roof ("Ding"), gold; its second material is red.
  snowy::MeshRenderer& ding =
      add_part(world, root, "Ding", Mesh::make_cylinder(0.008f, 0.012f, 14),
               plain(snowy::Color::from_bytes(240, 190, 60)), {-0.045f, kDeckHeight + 0.072f, 0});
  extras.ding = &ding.object();
  extras.ding_materials = {ding.shared_material(), plain(snowy::Color::from_bytes(220, 50, 45))};

  extras.presents = &add_roof_row(world, root, "礼物组", false);
  extras.snowmen = &add_roof_row(world, root, "雪人组", true);
  extras.snowmen->set_active(false);

  extras.steam = &add_box(world, root, "蒸汽", {0.014f, 0.012f, 0.014f},
                          snowy::Color::from_bytes(245, 248, 255), {0.062f, 0.115f, 0});

  // A screen along the coach's near side (the -z side faces the camera), drawn unlit.
  const float coach_centre = 0.5f * (kCoachRear + kCoachFront);
  snowy::MeshRenderer& screen =
      add_part(world, root, "视频屏", Mesh::make_quad(0.064f, 0.036f),
               snowy::make_material(snowy::Shader::unlit, {}, "video screen"),
               {coach_centre, kDeckHeight + 0.030f, -0.0325f});
  extras.screen = &screen;
  return extras;
}

namespace {

// Black, its alpha falling from the middle to nothing at the ellipse's rim, smoothly.
std::shared_ptr<snowy::Texture> contact_shadow_picture() {
  return [] {
    constexpr int kW = 64, kH = 32;
    snowy::Image image(kW, kH, snowy::Rgba{0, 0, 0, 0});
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const float u = 2 * (x + 0.5f) / kW - 1, v = 2 * (y + 0.5f) / kH - 1;
        const float r = std::min(1.0f, std::sqrt(u * u + v * v));
        const float a = std::pow(1 - r * r, 1.5f);  // dark under the train, soft to the rim
        image.pixels[(static_cast<size_t>(y) * kW + x) * 4 + 3] = snowy::Color::to_byte(a);
      }
    return snowy::make_texture(std::move(image), "contact shadow");
  }();
}

}  // namespace

void add_contact_shadow(snowy::World& world, snowy::GameObject& train_root) {
  constexpr float kLength = 1.3f * (kTrainFront - kTrainRear), kWidth = 0.16f;
  constexpr float kOpacity = 0.7f;
  auto material = snowy::make_material(snowy::Shader::unlit, contact_shadow_picture(), "shadow");
  material->set_blend(snowy::BlendMode::shadow);
  material->set_cull(snowy::CullMode::off);
  material->set_float("_Opacity", kOpacity);
  material->set_render_queue(snowy::kQueueTransparent - 1);  // over the camera image, under lights
  snowy::GameObject& shadow = world.create("Contact Shadow", &train_root);
  // Just above the paper, under the middle of the train (its model space is centred along x).
  shadow.local_position = {0, 0.0005f, 0};
  shadow.add<snowy::MeshFilter>().set_shared_mesh(
      Mesh::make_grid(2, 2, kLength, kWidth, Mesh::Plane::xz));
  shadow.add<snowy::MeshRenderer>().set_shared_material(material);
}
