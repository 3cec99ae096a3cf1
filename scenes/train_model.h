#pragma once
// The train of the AR scene, built in code from boxes and cylinders: a locomotive pulling a
// coach, standing on the sheet (+y up, running towards +x, metres), whose bodies wear the
// captured colouring texture.
//
// The body is one mesh whose texture coordinates project each vehicle's side view onto the place
// where the sheet's colouring area draws it (SideViewWindow): the locomotive on the right half of
// the picture, the coach on the left, both standing on the drawn rails. So the colours a child
// gave the drawn locomotive come back on the model's locomotive. Wheels, buffers, windows, the
// headlamp and its beam are children with plain materials of their own.

#include <memory>
#include <string>
#include <vector>

#include "platform/core/math.h"
#include "platform/render/color.h"

namespace snowy {
class GameObject;
class LightBeam;
class Material;
class Mesh;
class MeshRenderer;
class World;
}  // namespace snowy
class TrainDrawing;

struct TrainModel {
  snowy::GameObject* root = nullptr;        // "Train": the body's mesh and renderer
  snowy::MeshRenderer* body = nullptr;      // wears the colouring texture
  std::vector<snowy::MeshRenderer*> lamps;  // glow with the lights ("_EMISSION")
  std::vector<snowy::LightBeam*> beams;     // the beams of the lamps (off at start)
};

// Where a vehicle's side view lies in the colouring texture (u from the left, v from the bottom):
// its rear end maps to u0, its front to u1, the rails (y = 0) to v0 and its top to v1.
struct SideViewWindow {
  float u0, u1, v0, v1;
};
// The drawing of the train sheet's colouring area.
inline constexpr SideViewWindow kLocomotiveWindow{0.43f, 0.98f, 0.175f, 0.60f};
inline constexpr SideViewWindow kCoachWindow{0.08f, 0.41f, 0.175f, 0.515f};

// Overall size in metres of the train that build_train makes by default: length (x), height (y)
// and width (z), its centre above the origin.
inline constexpr float kTrainDefaultLength = 0.19f;
inline constexpr snowy::Vec3 kTrainSize{kTrainDefaultLength, 0.066f, 0.045f};

// A cone along +z from its apex at the origin, open at the far end: the light of a lamp.
std::shared_ptr<snowy::Mesh> make_beam_cone(float length, float radius, int segments = 12);
// The material of a lamp's light: unlit, laid over what is behind it as light (so it glows,
// brighter as its colour is), drawn after the solid geometry.
std::shared_ptr<snowy::Material> make_beam_material(snowy::Color colour, std::string name = {});
std::shared_ptr<snowy::Material> make_beam_material(snowy::Color colour, std::string name,
                                                    float opacity);
// A soft shadow on the paper under the train, where it touches the sheet: a dark ellipse under
// `train_root` (the train of build_train) that darkens the camera image.
void add_contact_shadow(snowy::World& world, snowy::GameObject& train_root);
// Makes `beam` (an object of the light) a soft beam `length` long and `radius` wide at its end:
// its own cone with fainter-to-brighter narrower ones inside it, all fading along their length.
void add_soft_beam(snowy::World& world, snowy::GameObject& beam, float length, float radius,
                   snowy::Color colour);

// The body mesh alone, in model units (before build_train's scale), centred along x. With
// `drawing` (the print of the colouring area), the faces the side view does not show read the
// nearest coloured place of their vehicle; without it, a band inside the vehicle's edge.
std::shared_ptr<snowy::Mesh> make_train_body_mesh(const TrainDrawing* drawing = nullptr);

// The animated parts that the AR experience adds to a train (add_train_extras), in the train's
// model frame.
struct TrainExtras {
  snowy::GameObject* ding = nullptr;                             // the bell on the cab's roof
  std::vector<std::shared_ptr<snowy::Material>> ding_materials;  // [0]: its own colour
  snowy::GameObject* presents = nullptr;   // four gift boxes on the coach roof
  snowy::GameObject* snowmen = nullptr;    // four snowmen in their place, hidden at first
  snowy::GameObject* steam = nullptr;      // a puff above the chimney (animated)
  std::vector<snowy::GameObject*> wheels;  // wheel holders whose own z is the axle
  snowy::MeshRenderer* screen = nullptr;   // the coach's side screen, which shows the video
};
TrainExtras add_train_extras(snowy::World& world, TrainModel& train);

// Builds the train under `parent`, centred on the parent's origin, its wheels resting on the
// parent's y = 0 plane, about `length` metres long.
TrainModel build_train(snowy::World& world, snowy::GameObject* parent,
                       float length = kTrainDefaultLength, const TrainDrawing* drawing = nullptr);
