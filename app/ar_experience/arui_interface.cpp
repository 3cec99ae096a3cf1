/*
 * Runs the AR screen's buttons from opening to exit. start() launches start_up as a task, which
 * opens the screen package, waits for its layout, binds the clicks and schedules SetUIActio, the
 * step that shows the buttons and enables image tracking. Meanwhile update() polls for the tagged
 * train group and caches the audio sources that set_sound later mutes. AfterRecognition, called
 * from the train controller's awake(), unlocks the buttons that need a train. The page handlers
 * lock and unlock those same buttons and ask group_present() whether they may come back.
 */
#include "app/ar_experience/arui_interface.h"

#include <cmath>

#include "app/ar_experience/character_animation_controller.h"
#include "app/ar_experience/detach_from_ar_zone.h"
#include "app/ar_rig/game_get_color_updata.h"
#include "app/state/scene_map.h"
#include "platform/ar/tracked_image_manager.h"
#include "platform/core/fields.h"
#include "platform/core/world.h"
#include "platform/media/audio_source.h"
#include "platform/media/video_player.h"
#include "platform/render/camera.h"
#include "platform/render/material.h"
#include "platform/render/renderer.h"
#include "platform/services/services.h"
#include "platform/ui/ui_panel.h"

namespace {

// The screen fills the width; its root is stretched to the screen's height first.
constexpr snowy::DesignSize kDesign{750, 1334, snowy::MatchMode::width};

// Children that SetUIActio makes visible, in this order.
constexpr const char* kShownBySetUI[] = {"车灯_关",    "车灯_开", "鸣笛",    "声音_关", "声音_开",
                                         "重新扫描",   "主页_下", "主页_上", "关于_下", "帮助_下",
                                         "半透明背景", "关于_上", "帮助_上", "n17",     "帮助说明"};

}  // namespace

// invoke() takes an operation by its name, so the strings passed in start_up and rescan have to
// match names exposed here.
AruiInterface::AruiInterface() {
  expose("SetUIActio", [this] { SetUIActio(); });
  expose("AfterRecognition", [this] { AfterRecognition(); });
  expose("开启鸣笛功能", [this] { 开启鸣笛功能(); });
  expose("PressTheKeyToResumeUse", [this] { PressTheKeyToResumeUse(); });
  expose("AR切换场景", [this] { AR切换场景(); });
}

void AruiInterface::declare_fields(snowy::Fields& fields) {
  fields.add("Main", [this] { return Main ? Main->name() : std::string("none"); });
  // Computed when read: the names joined by ", ", with "none" for a reference that is empty, and
  // no text until update() has found the parts.
  fields.add("GmmeS", [this] {
    std::string names;
    for (const auto& o : GmmeS)
      names += (names.empty() ? "" : ", ") + (o ? o->name() : std::string("none"));
    return names;
  });
  fields.add("FguiCamera", FguiCamera);
  fields.add("火车鸣笛和视频音乐", 火车鸣笛和视频音乐);
  fields.add("背景音乐", 背景音乐);
  fields.add("组", 组);
}

void AruiInterface::start() { start_task(start_up()); }

snowy::UiNode* AruiInterface::child(const char* name) const { return screen_.find(name); }

// Names without a node are skipped, so the lists in the handlers may include a button that the
// package lacks.
void AruiInterface::set_enabled(std::initializer_list<const char*> names, bool enabled) {
  for (const char* name : names)
    if (snowy::UiNode* node = child(name)) node->set_enabled(enabled);
}

// Asks the world afresh instead of testing the cached 组, so a handler acts on what is present at
// the moment of the click.
bool AruiInterface::group_present() const { return world().find_with_tag(kGroupTag) != nullptr; }

snowy::Task AruiInterface::start_up() {
  world().screen().sleep_timeout = snowy::Screen::kNeverSleep;
  if (!screen_.open()) co_return;
  Main = screen_.root();
  co_await snowy::seconds(kLayoutDelaySeconds);
  if (!Main) co_return;
  const snowy::Screen& screen = world().screen();
  // Gives the root the screen's aspect ratio before lay_out fits the width. On a 1080 x 2340
  // screen a 750-wide root becomes 2340 / 1080 * 750 = 1625 high. The cast keeps the division
  // fractional, and the test avoids dividing by zero.
  if (screen.width > 0)
    Main->set_height(
        static_cast<float>(static_cast<double>(screen.height) / screen.width * Main->width()));
  screen_.lay_out(kDesign);
  // These act on the train, so they stay disabled until AfterRecognition reports one.
  set_enabled({"重新扫描", "声音_关", "声音_开", "车灯_关", "车灯_开", "鸣笛"}, false);
  bind_handlers();
  show_state("声音_开", "声音_关", true);  // nothing is muted when the experience starts
  invoke("SetUIActio", kShowDelaySeconds);
}

void AruiInterface::on_click(const char* name, void (AruiInterface::*handler)()) {
  screen_.on_click(name, [this, handler] { (this->*handler)(); });
}

void AruiInterface::bind_handlers() {
  // The address is read from the configuration at the click, not at binding, so the value current
  // at that time is the one opened.
  screen_.on_click("暖心之家",
                   [this] { open_partner_page(snowy::services(world()).config.partner_page_1); });
  screen_.on_click("晨光关怀社",
                   [this] { open_partner_page(snowy::services(world()).config.partner_page_2); });
  on_click("声音_关", &AruiInterface::sound_off);
  on_click("声音_开", &AruiInterface::sound_on);
  on_click("重新扫描", &AruiInterface::rescan);
  on_click("帮助_下", &AruiInterface::open_help);
  on_click("帮助_上", &AruiInterface::close_help);
  on_click("关于_下", &AruiInterface::open_about);
  on_click("关于_上", &AruiInterface::close_about);
  on_click("主页_下", &AruiInterface::open_home_page);
  on_click("主页_上", &AruiInterface::close_home_page);
  // "取消" shares its handler with "主页_上", so both ways out of the home page restore the same
  // buttons.
  on_click("取消", &AruiInterface::close_home_page);
  on_click("车灯_关", &AruiInterface::lights_off);
  on_click("车灯_开", &AruiInterface::lights_on);
  on_click("鸣笛", &AruiInterface::horn);
  on_click("回主页", &AruiInterface::go_home);
}

void AruiInterface::SetUIActio() {
  if (FguiCamera) FguiCamera->culling_mask = kUiCullingMask;
  for (const char* name : kShownBySetUI)
    if (snowy::UiNode* node = child(name)) node->set_visible(true);
  // Tracking is switched on after the buttons are made visible, so a sheet recognised as a result
  // finds them already shown.
  if (auto* manager = world().find_first<snowy::ar::TrackedImageManager>())
    manager->set_enabled(true);
}

void AruiInterface::update() {
  // While the camera starts, a bar runs under the notice, so that the screen is seen to be busy.
  if (snowy::UiNode* bar = child("启动进度"); bar && bar->shown()) {
    // Time adds up only while the bar is shown, and fmod folds it into one run. At 3.0 seconds the
    // remainder is 0.6 of 1.2, half a run, so the bar is 100 units wide.
    waiting_seconds_ += static_cast<float>(world().delta_time());
    const float cycle = std::fmod(waiting_seconds_, kWaitingCycleSeconds) / kWaitingCycleSeconds;
    bar->set_width(kWaitingBarWidth * cycle);
  }
  // Repeated every frame until the group turns up; its parts are left to the next frame.
  if (!组) {
    组 = world().find_with_tag(kGroupTag);
    return;
  }
  // GmmeS doubles as the "done" mark: once it holds a part, the lookups below stop. While neither
  // part is found it stays empty and they run again on the next frame.
  if (!GmmeS.empty()) return;
  for (const char* part : {"雪夜快线", "音频播放"})
    if (snowy::GameObject* o = 组->child(part)) GmmeS.emplace_back(o);
  // Searching the whole world by name also finds the train after 脱离AR识别区 has taken it off its
  // parent.
  snowy::GameObject* train = world().find("雪夜快线");
  火车鸣笛和视频音乐 = train ? train->get<snowy::AudioSource>() : nullptr;
  snowy::GameObject* music = world().find("背景音乐");
  背景音乐 = music ? music->get<snowy::AudioSource>() : nullptr;
}

void AruiInterface::AfterRecognition() {
  set_enabled({"重新扫描", "主页_上", "声音_关", "声音_开", "车灯_关", "车灯_开", "鸣笛"}, true);
  // The ring is taken from the material's present state, so it is right whether the train arrives
  // with its lights on or off.
  show_state("车灯_开", "车灯_关", lights_shown_on());
}

// Judges by the first renderer alone. A missing component, renderer or material counts as lights
// off.
bool AruiInterface::lights_shown_on() const {
  const auto* lights = world().find_first<GameGetColorUpdata>();
  if (!lights || lights->Renderers.empty() || !lights->Renderers.front()) return false;
  const auto& material = lights->Renderers.front()->shared_material();
  return material && material->is_keyword_enabled("_EMISSION");
}

void AruiInterface::show_state(const char* on_button, const char* off_button, bool on) {
  constexpr snowy::Rgba kGold{255, 206, 64, 255};
  for (const char* name : {on_button, off_button}) {
    snowy::UiNode* node = child(name);
    if (!node) continue;
    // The packaged look is saved once, before this function first alters the button. Saving it on
    // each call would record the gold ring as the button's own look, and the doubled width would
    // grow from call to call.
    auto own = own_rings_.find(name);
    if (own == own_rings_.end())
      own = own_rings_.emplace(name, Ring{node->style().stroke, node->style().stroke_width}).first;
    // With on = false, the on button gives true == false, so no ring, and the off button gives
    // false == false, so it gets one. The names are compared as pointers, which works because both
    // are copied from the same two arguments.
    const bool active = (name == on_button) == on;
    node->style().stroke = active ? std::optional<snowy::Rgba>(kGold) : own->second.stroke;
    node->style().stroke_width = active ? 2 * own->second.width : own->second.width;
  }
}

// Called by CharacterAnimationController on each frame of its video window; it sets a fixed
// volume, so repeats change nothing.
void AruiInterface::开启鸣笛功能() {
  if (snowy::UiNode* horn = child("鸣笛")) horn->set_sound_volume(1);
}

// Undoes the lock that rescan put on the button.
void AruiInterface::PressTheKeyToResumeUse() {
  if (snowy::UiNode* rescan = child("重新扫描")) {
    rescan->set_touchable(true);
    rescan->set_enabled(true);
  }
}

void AruiInterface::AR切换场景() {
  if (auto* free_model = world().find_first<脱离AR识别区>(); free_model && free_model->Parent) {
    // The train is destroyed separately because, once detached, it is no longer a child of Parent
    // and would not go with it.
    world().destroy(*free_model->Parent);
    if (free_model->雪夜快线) world().destroy(*free_model->雪夜快线);
  }
  world().load_scene(scene_ids::kScanAndSubmit);
}

void AruiInterface::open_partner_page(const std::string& url) {
  snowy::Services& s = snowy::services(world());
  // Checked before the browser service is touched, so an address with another scheme is logged and
  // goes no further.
  if (!snowy::is_web_url(url)) {
    s.log->error("AruiInterface: refused to open \"" + url + "\": not an http or https address");
    return;
  }
  if (s.browser) s.browser->open(url);
}

// --- Click handlers ------------------------------------------------------------------------------

void AruiInterface::sound_off() { set_sound(false); }
void AruiInterface::sound_on() { set_sound(true); }

void AruiInterface::set_sound(bool on) {
  show_state("声音_开", "声音_关", on);
  if (火车鸣笛和视频音乐) {
    火车鸣笛和视频音乐->mute = !on;
    if (背景音乐) 背景音乐->mute = !on;
  }
  // The video has its own sound besides the two sources, so it is silenced through its volume. The
  // controller is looked up at each click because it exists only once the train has appeared.
  if (auto* controller = world().find_first<CharacterAnimationController>();
      controller && controller->video2)
    controller->video2->set_volume(on ? 1.0f : 0.0f);
}

// The lock lasts as long as the wait inside 重新定位, 3 seconds each, so the button returns at about
// the time the train is detached again. Change one constant and the other should follow, or a
// second re-positioning could start while the first is still waiting.
void AruiInterface::rescan() {
  auto* free_model = world().find_first<脱离AR识别区>();
  if (!free_model) return;
  start_task(free_model->重新定位());
  set_enabled({"重新扫描"}, false);
  invoke("PressTheKeyToResumeUse", kRescanLockSeconds);
}

// "帮助_下" and "帮助_上" are left out of the list, so the page that is open can still be closed.
// open_about leaves out its own pair in the same way.
void AruiInterface::open_help() {
  set_enabled({"车灯_关", "车灯_开", "声音_关", "声音_开", "重新扫描", "主页_上", "主页_下", "鸣笛",
               "关于_上", "关于_下"},
              false);
}

void AruiInterface::close_help() {
  // With no group present the train's buttons stay disabled, as start_up left them; the page
  // buttons below come back either way.
  if (group_present())
    set_enabled({"车灯_关", "车灯_开", "声音_关", "声音_开", "重新扫描", "鸣笛"}, true);
  set_enabled({"主页_上", "主页_下", "关于_上", "关于_下"}, true);
}

void AruiInterface::open_about() {
  set_enabled({"车灯_关", "车灯_开", "声音_关", "声音_开", "重新扫描", "主页_上", "主页_下", "鸣笛",
               "帮助_上", "帮助_下"},
              false);
}

void AruiInterface::close_about() {
  if (group_present())
    set_enabled({"车灯_关", "车灯_开", "鸣笛", "声音_关", "声音_开", "重新扫描"}, true);
  set_enabled({"主页_上", "主页_下", "帮助_上", "帮助_下"}, true);
}

// "主页_下", "主页_上" and "取消" keep their state here, since the last two lead to close_home_page.
void AruiInterface::open_home_page() {
  set_enabled({"帮助_下", "帮助_上", "车灯_关", "车灯_开", "声音_关", "声音_开", "重新扫描", "鸣笛",
               "关于_上", "关于_下"},
              false);
}

void AruiInterface::close_home_page() {
  if (group_present())
    set_enabled({"车灯_关", "车灯_开", "鸣笛", "声音_关", "声音_开", "重新扫描"}, true);
  set_enabled({"帮助_上", "帮助_下", "关于_上", "关于_下"}, true);
}

void AruiInterface::lights_off() {
  if (auto* lights = world().find_first<GameGetColorUpdata>()) lights->关闭车灯();
  show_state("车灯_开", "车灯_关", false);
}

void AruiInterface::lights_on() {
  if (auto* lights = world().find_first<GameGetColorUpdata>()) lights->打开车灯();
  show_state("车灯_开", "车灯_关", true);
}

// Only logs the press; the volume that 开启鸣笛功能 raises belongs to the button's node.
void AruiInterface::horn() { snowy::services(world()).log->error("鸣笛"); }

void AruiInterface::go_home() { world().load_scene(scene_ids::kHome); }
