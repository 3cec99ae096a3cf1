/*
 * Links the train's video, animation, light beams and wheels with the AR panel. awake() registers
 * the controller as the world's current one, which WheelRotation consults every frame, then
 * unlocks the panel's train buttons and collects the light beams. From then on update() compares
 * the video's position with a time window and, inside it, raises the horn's volume and enables the
 * animator. The other operations are exposed by name and work on the scene values and on the beams
 * gathered in awake().
 */
#include "app/ar_experience/character_animation_controller.h"

#include "app/ar_experience/arui_interface.h"
#include "platform/core/fields.h"
#include "platform/core/world.h"
#include "platform/media/animator.h"
#include "platform/media/light_beam.h"
#include "platform/media/video_player.h"
#include "platform/render/material.h"
#include "platform/render/renderer.h"
#include "platform/services/services.h"

namespace {
constexpr float kLightIntensity = 8;
// Used in gradient mode for beams on objects not named kBulbName; flat mode gives every beam
// kLightIntensity.
constexpr float kGradientOtherIntensity = 3;
constexpr const char* kBulbName = "灯泡";
}  // namespace

namespace {

// The World's reference to its controller created last (a system of the World).
struct LastAnimationController {
  snowy::Ref<CharacterAnimationController> controller;
};

}  // namespace

CharacterAnimationController* CharacterAnimationController::animationController(
    const snowy::World& world) {
  // awake() adds this system, so before the first controller wakes there is none to find.
  const LastAnimationController* last = world.system<LastAnimationController>();
  return last ? last->controller.get() : nullptr;
}

CharacterAnimationController::CharacterAnimationController() {
  expose("InitializeRoleDisplayStatusFalse", [this] { InitializeRoleDisplayStatusFalse(); });
  expose("InitializeRoleDisplayStatusTrue", [this] { InitializeRoleDisplayStatusTrue(); });
  // Arguments arrive as text; a call without one changes nothing, since SetRotation reacts to just
  // two words.
  expose("SetRotation", [this](const snowy::OperationArgs& args) {
    SetRotation(args.empty() ? std::string() : args[0]);
  });
  expose("Replay", [this] { Replay(); });
  expose("PlayMusic", [this] { PlayMusic(); });
  expose("灯光_显示纯色灯光", [this] { 灯光_显示纯色灯光(); });
  expose("灯光_显示渐变灯光", [this] { 灯光_显示渐变灯光(); });
}

void CharacterAnimationController::declare_fields(snowy::Fields& fields) {
  fields.add("FourObjectsToHide", FourObjectsToHide);
  fields.add("FourObjectsToHideS", FourObjectsToHideS);
  fields.add("video2", video2);
  fields.add("CharAnimator", CharAnimator);
  fields.add("animationController", [this] {
    CharacterAnimationController* c = animationController(world());
    return snowy::format_field_value(c ? &c->object() : nullptr);
  });
  fields.add("IsRotation", IsRotation);
  fields.add("Ding", Ding);
  fields.add("materials", [this] {
    std::string names;
    for (const auto& m : materials) names += (names.empty() ? "" : ", ") + (m ? m->name() : "none");
    return names;
  });
  fields.add("volumetricLight", [this] {
    std::string names;
    for (const auto& beam : volumetricLight)
      names += (names.empty() ? "" : ", ") + (beam ? beam->object().name() : std::string("none"));
    return names;
  });
}

void CharacterAnimationController::awake() {
  world().add_system<LastAnimationController>().controller = this;
  reset_ding_material();
  // The video's events are listened to and none is acted on.
  if (video2) video_events_ = video2->media_event.connect([](snowy::VideoEvent) {});
  // This runs when the train first becomes active, which makes it the panel's signal that the
  // sheet was recognised.
  if (AruiInterface* panel = world().find_first<AruiInterface>()) panel->AfterRecognition();
  // Collected once: beams that appear later are not reached by the two light operations, and those
  // destroyed since leave empty references, which the loops skip.
  volumetricLight.clear();
  for (snowy::LightBeam* beam : world().find_all<snowy::LightBeam>())
    volumetricLight.emplace_back(beam);
}

void CharacterAnimationController::update() {
  if (!video2 || !video2->is_playing()) return;
  const auto position = static_cast<float>(video2->position_ms());
  // A range is used because a frame seldom falls on an exact millisecond: 10000 is outside, 10016
  // and 13000 are inside. The steps below run on every frame within it, so whatever is added here
  // must bear repetition.
  if (!(position > kWindowStartMs && position <= kWindowEndMs)) return;
  snowy::services(world()).log->error("播放时长超过10秒");
  if (AruiInterface* panel = world().find_first<AruiInterface>()) panel->开启鸣笛功能();
  if (CharAnimator) CharAnimator->set_enabled(true);
  snowy::services(world()).log->info("播放完毕");
}

// Both switches hide one group before showing the other, so the two are not active together in
// between.
void CharacterAnimationController::InitializeRoleDisplayStatusFalse() {
  if (FourObjectsToHide) FourObjectsToHide->set_active(false);
  if (FourObjectsToHideS) FourObjectsToHideS->set_active(true);
}

void CharacterAnimationController::InitializeRoleDisplayStatusTrue() {
  if (FourObjectsToHideS) FourObjectsToHideS->set_active(false);
  if (FourObjectsToHide) FourObjectsToHide->set_active(true);
}

void CharacterAnimationController::SetRotation(const std::string& isrotation) {
  if (isrotation == "true")
    IsRotation = true;
  else if (isrotation == "false")
    IsRotation = false;
}

// Going back to 0 also puts the position before the window, so update() acts again when the video
// next reaches it.
void CharacterAnimationController::Replay() {
  snowy::services(world()).log->error("重新播放");
  reset_ding_material();
  if (video2) {
    video2->play();
    video2->seek(0);
  }
}

void CharacterAnimationController::PlayMusic() {
  snowy::services(world()).log->error("关闭了停车鸣笛功能");
}

void CharacterAnimationController::灯光_显示纯色灯光() {
  for (const auto& beam : volumetricLight) {
    if (!beam) continue;
    beam->set_color_mode(snowy::LightBeam::ColorMode::flat);
    beam->set_global_intensity(kLightIntensity);
  }
}

void CharacterAnimationController::灯光_显示渐变灯光() {
  for (const auto& beam : volumetricLight) {
    if (!beam) continue;
    beam->set_color_mode(snowy::LightBeam::ColorMode::gradient);
    // The choice rests on the object's name: "灯泡" keeps 8 while the others drop to 3, so renaming
    // that object changes its look.
    beam->set_global_intensity(beam->object().name() == kBulbName ? kLightIntensity
                                                                  : kGradientOtherIntensity);
  }
}

// Called by awake() and Replay() so that each run starts with the same material. If the object,
// the first material or the renderer is missing, the present look stays.
void CharacterAnimationController::reset_ding_material() {
  if (!Ding || materials.empty() || !materials[0]) return;
  if (auto* renderer = Ding->get<snowy::Renderer>()) renderer->set_shared_material(materials[0]);
}
