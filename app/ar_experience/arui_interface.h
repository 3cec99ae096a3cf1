#pragma once
// AruiInterface: the button overlay of the AR experience. It lays the panel out, decides when AR
// tracking starts (about 2.5 seconds in), greys buttons while a page is open or while there is no
// train to act on, and binds the buttons: sound, lights, horn, rescan, help, about with the two
// partner pages, and the way home.
//
// It sits on the object of the panel's UiPanel and finds the rest of the scene when it needs it:
// the train group (the active object tagged "组"), CharacterAnimationController,
// GameGetColorUpdata, 脱离AR识别区 and the tracked-image manager. Anything missing skips its step.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/ref.h"
#include "platform/core/task.h"
#include "platform/render/image.h"
#include "platform/ui/ui_screen.h"

namespace snowy {
class AudioSource;
class Camera;
class UiNode;
class UiPanel;
}  // namespace snowy

class AruiInterface : public snowy::Component {
 public:
  static constexpr double kLayoutDelaySeconds = 0.5;
  static constexpr double kShowDelaySeconds = 2;
  static constexpr double kRescanLockSeconds = 3;
  static constexpr uint32_t kUiCullingMask = 32;  // layer 5 only
  static constexpr const char* kGroupTag = "组";

  AruiInterface();

  // --- Scene values and state --------------------------------------------------------------------
  snowy::UiNode* Main = nullptr;                     // root of the panel's screen package
  std::vector<snowy::Ref<snowy::GameObject>> GmmeS;  // the train group's "雪夜快线", "音频播放"
  snowy::Ref<snowy::Camera> FguiCamera;              // the camera that draws the UI
  snowy::Ref<snowy::AudioSource> 火车鸣笛和视频音乐;  // the train's audio source
  snowy::Ref<snowy::AudioSource> 背景音乐;            // the background music's audio source
  snowy::Ref<snowy::GameObject> 组;                   // the train group

  static constexpr std::string_view kClassName = "AruiInterface";
  void declare_fields(snowy::Fields& fields) override;

  // When the scene starts: the start-up task (layout, buttons, handlers, then SetUIActio).
  void start() override;
  // Every frame: looks up the train group and then its parts.
  void update() override;

  void SetUIActio();
  // The train is there: the AR buttons and "主页_上" become usable.
  void AfterRecognition();
  // The horn sounds at full volume from now on.
  void 开启鸣笛功能();
  // "重新扫描" takes touches again and is enabled.
  void PressTheKeyToResumeUse();
  // Leaves for the scan-and-submit screen, taking the free train along with its group.
  void AR切换场景();

 private:
  struct Ring {
    std::optional<snowy::Rgba> stroke;
    float width = 0;
  };
  std::map<std::string, Ring, std::less<>> own_rings_;  // the buttons' looks as packaged
  static constexpr float kWaitingBarWidth = 200;        // design units, under "启动提示"
  static constexpr float kWaitingCycleSeconds = 1.2f;   // one run of the bar
  float waiting_seconds_ = 0;

  snowy::Task start_up();
  void bind_handlers();
  void on_click(const char* child, void (AruiInterface::*handler)());
  snowy::UiNode* child(const char* name) const;
  void set_enabled(std::initializer_list<const char*> names, bool enabled);
  bool group_present() const;
  void open_partner_page(const std::string& url);

  // Click handlers.
  void sound_off();
  void sound_on();
  void set_sound(bool on);
  // The pair's button of the state that is on wears a gold ring, the other its own look.
  void show_state(const char* on_button, const char* off_button, bool on);
  bool lights_shown_on() const;
  void rescan();
  void open_help();
  void close_help();
  void open_about();
  void close_about();
  void open_home_page();
  void close_home_page();
  void lights_off();
  void lights_on();
  void horn();
  void go_home();

  snowy::UiScreen screen_{*this};
};
