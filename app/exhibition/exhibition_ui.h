#pragma once
// The ride screen of the station scenes: looks up the entry that the entry record names, shows
// it in the information drawer and puts its picture on the train, starts the ride after a delay,
// cycles the four ride cameras, shows the water overlays that the scene's triggers ask for, and
// leads to another entry, another station or home.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/core/task.h"
#include "platform/services/http_await.h"
#include "platform/ui/ui_screen.h"

namespace snowy {
class Animator;
class AudioSource;
class Camera;
class Fields;
class GameObject;
class Material;
class Transition;
class UiNode;
}  // namespace snowy
class 图片动态获取更新;

class ExhibitionUI : public snowy::Component {
 public:
  // --- Fields, in the order the screen declares them ------------------------------------------
  snowy::UiNode* Main = nullptr;                     // root of the panel's screen package
  std::vector<snowy::Ref<snowy::Camera>> Cameras;    // ride camera N is element N - 1
  std::shared_ptr<snowy::Material> material;         // the train's; the picture goes here
  snowy::Ref<snowy::Animator> 场景动画;              // the ride animator
  snowy::Transition* 错误提示 = nullptr;             // the screen's error signal
  snowy::Ref<snowy::AudioSource> 火车鸣笛;           // the horn
  std::string 当前用户的ID;                          // entry number of the next lookup
  snowy::Ref<图片动态获取更新> Get图片动态获取更新;  // the scene's lap counter
  int32_t 初始化 = 0;                                // what the first-picture step hands on

  // The drawer's closed and open offsets from the bottom of the screen, design pixels.
  static constexpr float kDrawerClosedRise = 110;
  static constexpr float kDrawerOpenRise = 460;
  static constexpr float kDrawerX = -2;
  static constexpr float kFirstDepartureSeconds = 7;

  ExhibitionUI();
  static constexpr std::string_view kClassName = "ExhibitionUI";
  void declare_fields(snowy::Fields& fields) override;

  // When the scene starts: runs the start step as a task of this object.
  void start() override;

  snowy::Task start_step();
  // The ride-screen lookup of the current `当前用户的ID`.
  snowy::Task ImageGet();
  // The departure: after `Time` seconds; the first one (7) without the horn.
  snowy::Task 场景动画延时(float Time);
  // Activates ride camera `num` (1-based) and deactivates the others.
  void 摄像头切换(int32_t num);

  // The water overlays; `staic` true hides.
  void GIF_出水面(bool staic);
  void GIF_进水面(bool staic);
  void 水下效果(bool staic);
  void GIF_都不可见();

  static std::string TextGainCenter(const std::string& left, const std::string& right,
                                    const std::string& text);

  // The camera that each arrow icon leads to, 0 for an icon of neither table.
  static int camera_of_left_icon(const std::string& icon);
  static int camera_of_right_icon(const std::string& icon);

 private:
  void toggle_drawer();
  void on_arrow(snowy::UiNode* arrow, bool left);
  void leave_main_camera();
  void on_home();
  void on_other_train();
  void on_station(std::string_view scene);
  void mark_current_station();
  void play_error();
  void set_overlay(const char* name, bool shown);
  void set_label(const char* name, const std::string& text);
  snowy::UiNode* child(const char* name) const;
  snowy::GameObject* main_camera() const;

  snowy::UiScreen screen_{*this};
  // One lookup and one picture in flight at most, whichever object runs the lookup's task.
  snowy::RequestSlot lookup_slot_;
  snowy::RequestSlot picture_slot_;
};
