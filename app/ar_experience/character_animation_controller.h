#pragma once
// CharacterAnimationController: the animated train of the AR scene. It watches the train's video
// and, while the video plays between 10 and 13 seconds in, unlocks the horn of the AR panel and
// starts the character animation. Its other operations are called by animation events and scene
// events: they switch two alternative object groups, let the wheels turn or not, replay the
// video, and give the scene's light beams a flat-colour or a gradient look.

#include <memory>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/game_object.h"
#include "platform/core/ref.h"

namespace snowy {
class Animator;
class LightBeam;
class Material;
class VideoPlayer;
}  // namespace snowy

class CharacterAnimationController : public snowy::Component {
 public:
  static constexpr float kWindowStartMs = 10000;  // exclusive
  static constexpr float kWindowEndMs = 13000;    // inclusive

  CharacterAnimationController();

  // --- Scene values ----------------------------------------------------------------------------
  snowy::Ref<snowy::GameObject> FourObjectsToHide;   // first alternative object group
  snowy::Ref<snowy::GameObject> FourObjectsToHideS;  // second one, shown when the first is hidden
  snowy::Ref<snowy::VideoPlayer> video2;             // the train's video with its sound
  snowy::Ref<snowy::Animator> CharAnimator;          // enabled ten seconds into the video
  // The World's controller created last; read by the wheels. nullptr before the first and once
  // that one is gone.
  static CharacterAnimationController* animationController(const snowy::World& world);
  bool IsRotation = true;                                   // whether the wheels turn
  snowy::Ref<snowy::GameObject> Ding;                       // gets materials[0]
  std::vector<std::shared_ptr<snowy::Material>> materials;  // at least one element

  // --- State -----------------------------------------------------------------------------------
  // Every light beam on an active object when the controller was created, in creation order.
  std::vector<snowy::Ref<snowy::LightBeam>> volumetricLight;

  static constexpr std::string_view kClassName = "CharacterAnimationController";
  void declare_fields(snowy::Fields& fields) override;

  // The creation step, when the train first becomes active.
  void awake() override;
  // Every frame: the video-time watch.
  void update() override;

  void InitializeRoleDisplayStatusFalse();
  void InitializeRoleDisplayStatusTrue();
  // "true" sets IsRotation, "false" clears it; any other text changes nothing.
  void SetRotation(const std::string& isrotation);
  void Replay();
  void PlayMusic();
  void 灯光_显示纯色灯光();
  void 灯光_显示渐变灯光();

 private:
  void reset_ding_material();
  snowy::Connection video_events_;
};
