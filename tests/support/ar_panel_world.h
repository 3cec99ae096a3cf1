#pragma once
// A SceneWorld holding the AR panel (its real screen package, AruiInterface) and, on demand, the
// animated train: "雪夜快线" with its video, character animator and CharacterAnimationController,
// inside the train group "组" (tag "组") with its second part "音频播放".

#include <memory>
#include <string>

#include "app/ar_experience/arui_interface.h"
#include "app/ar_experience/character_animation_controller.h"
#include "platform/media/animator.h"
#include "platform/media/audio_source.h"
#include "platform/media/light_beam.h"
#include "platform/media/video_player.h"
#include "platform/render/camera.h"
#include "platform/render/material.h"
#include "platform/render/renderer.h"
#include "platform/ui/ui_panel.h"
#include "tests/support/scene_world.h"

namespace snowy::testing {

class ArPanelWorld : public SceneWorld {
 protected:
  // The panel, with a camera for its UI.
  AruiInterface& add_panel() {
    GameObject& camera = world().create("FGUI Camera");
    ui_camera = &camera.add<Camera>();
    ui_camera->culling_mask = 0;
    GameObject& holder = world().create("UIPanel");
    holder.set_active(false);  // scene values first, then it wakes
    auto& p = holder.add<UiPanel>();
    p.assets_dir = SNOWY_SOURCE_DIR "/assets";
    p.package = "arpanel";
    panel = &holder.add<AruiInterface>();
    panel->FguiCamera = ui_camera;
    holder.set_active(true);
    return *panel;
  }

  // The train group, inactive until show_train(); the train's video is 16 s long.
  void add_train() {
    group = &world().create("组");
    group->set_tag("组");
    group->set_active(false);
    train = &world().create("雪夜快线", group);
    world().create("音频播放", group).add<AudioSource>();
    train_sound = &train->add<AudioSource>();
    video = &train->add<VideoPlayer>();
    auto clip = std::make_shared<VideoClip>();
    clip->duration_ms = 16000;
    video->clip = clip;
    video->play_on_awake = true;
    animator = &train->add<Animator>();
    animator->set_enabled(false);
    GameObject& ding = world().create("Ding", train);
    ding_renderer = &ding.add<MeshRenderer>();
    ding_renderer->set_shared_material(make_material(Shader::standard, {}, "gold"));
    first = &world().create("礼物组", train);
    second = &world().create("雪人组", train);
    second->set_active(false);
    controller = &train->add<CharacterAnimationController>();
    controller->video2 = video;
    controller->CharAnimator = animator;
    controller->Ding = &ding;
    controller->materials = {make_material(Shader::standard, {}, "red roof")};
    controller->FourObjectsToHide = first;
    controller->FourObjectsToHideS = second;
  }
  void show_train() { group->set_active(true); }

  UiNode* ui(const std::string& name) { return find_ui(world(), name); }
  bool enabled(const std::string& name) {
    UiNode* n = ui(name);
    return n && n->enabled();
  }

  Camera* ui_camera = nullptr;
  AruiInterface* panel = nullptr;
  GameObject *group = nullptr, *train = nullptr, *first = nullptr, *second = nullptr;
  AudioSource* train_sound = nullptr;
  VideoPlayer* video = nullptr;
  Animator* animator = nullptr;
  MeshRenderer* ding_renderer = nullptr;
  CharacterAnimationController* controller = nullptr;
};

}  // namespace snowy::testing
