/*
 * Runs the ride screen from opening to the load of another scene. start_step() opens the screen,
 * waits a frame, connects the buttons and starts two independent tasks: ImageGet() looks up an
 * entry, fills the labels and puts the picture on the material, and 场景动画延时() starts the ride. The
 * number to look up is handed over in 当前用户的ID, so it must be set before ImageGet() starts. The
 * operations exposed in the constructor start the same steps by name, with their arguments as
 * text.
 */
#include "app/exhibition/exhibition_ui.h"

#include <array>
#include <cmath>
#include <cstdlib>

#include "app/exhibition/camera_initialization_information.h"
#include "app/exhibition/image_dynamic_update.h"
#include "app/exhibition/picture_address.h"
#include "app/exhibition/text_gain_center.h"
#include "app/state/entry_lookup.h"
#include "app/state/entry_number_format.h"
#include "app/state/game_manager.h"
#include "app/state/request_limits.h"
#include "app/state/scene_map.h"
#include "platform/core/fields.h"
#include "platform/core/world.h"
#include "platform/media/animator.h"
#include "platform/media/audio_source.h"
#include "platform/media/camera_move_gesture_3d.h"
#include "platform/media/camera_rotate_gesture.h"
#include "platform/render/camera.h"
#include "platform/render/material.h"
#include "platform/render/picture.h"
#include "platform/render/texture.h"
#include "platform/services/http_await.h"
#include "platform/services/services.h"

namespace {

// The arrow icons by the camera they lead to (index N - 1), and what each arrow shows after a
// switch to camera N: the left arrow leads to N - 1, the right one to N + 1, wrapping.
constexpr std::array<const char*, 4> kLeftIcons = {"ui://45n4zr2qm73d9", "ui://45n4zr2qm73db",
                                                   "ui://45n4zr2qm73dv", "ui://45n4zr2qm73dd"};
constexpr std::array<const char*, 4> kRightIcons = {"ui://45n4zr2qm73da", "ui://45n4zr2qm73du",
                                                    "ui://45n4zr2qm73dc", "ui://45n4zr2qm73de"};

// The scene name serves twice: it is compared with the active scene and passed to load_scene().
struct Station {
  const char* button;
  std::string_view scene;
  const char* icon;  // shown by the button in its own scene
};
constexpr std::array<Station, 3> kStations = {{
    {"喜欢站", scene_names::kStationJoy, "ui://45n4zr2qm73dt"},
    {"感恩站", scene_names::kStationThanks, "ui://45n4zr2qm73dr"},
    {"希望站", scene_names::kStationHope, "ui://45n4zr2qm73ds"},
}};

constexpr const char* kMainCameraTag = "MainCamera";
constexpr const char* kFreeCameraObject = "鏡頭二";

// Returns the camera number counted from 1, which leaves 0 free for an icon that is not in the
// table.
int index_of(const std::array<const char*, 4>& icons, const std::string& icon) {
  for (size_t i = 0; i < icons.size(); ++i)
    if (icon == icons[i]) return static_cast<int>(i) + 1;
  return 0;
}

// Adding 3 instead of subtracting 1 keeps the operand of % from going negative at n = 0: (0 + 3) %
// 4 + 1 = 4.
int wrap_camera(int n) { return (n + 3) % 4 + 1; }  // 0 -> 4, 5 -> 1

}  // namespace

ExhibitionUI::ExhibitionUI() {
  // A missing or non-numeric argument becomes 0, which matches no camera, so every camera in the
  // list is switched off.
  expose("摄像头切换", [this](const snowy::OperationArgs& a) {
    摄像头切换(a.empty() ? 0 : std::atoi(a[0].c_str()));
  });
  expose("ImageGet", [this] { start_task(ImageGet()); });
  expose("场景动画延时", [this](const snowy::OperationArgs& a) {
    const float time = a.empty() ? 0 : std::strtof(a[0].c_str(), nullptr);
    // strtof also accepts "inf" and "nan"; those become 0, so the task gets a finite delay.
    start_task(场景动画延时(std::isfinite(time) ? time : 0));
  });
  expose("GIF_都不可见", [this] { GIF_都不可见(); });
  // Wraps a bool method as an operation with a text argument. A missing or unknown text counts as
  // false, and false shows the overlay, because the flag means hide. The inner lambda copies this
  // and op, so it outlives flag_op.
  auto flag_op = [this](void (ExhibitionUI::*op)(bool)) {
    return [this, op](const snowy::OperationArgs& a) {
      (this->*op)(!a.empty() && (a[0] == "true" || a[0] == "True" || a[0] == "1"));
    };
  };
  expose("GIF_出水面", flag_op(&ExhibitionUI::GIF_出水面));
  expose("GIF_进水面", flag_op(&ExhibitionUI::GIF_进水面));
  expose("水下效果", flag_op(&ExhibitionUI::水下效果));
}

void ExhibitionUI::declare_fields(snowy::Fields& fields) {
  fields.add("Main", Main);
  fields.add("Cameras", Cameras);
  fields.add("material", material);
  fields.add("场景动画", 场景动画);
  fields.add("错误提示", 错误提示);
  fields.add("火车鸣笛", 火车鸣笛);
  fields.add("当前用户的ID", 当前用户的ID);
  fields.add("Get图片动态获取更新", Get图片动态获取更新);
  fields.add("初始化", 初始化);
}

void ExhibitionUI::start() { start_task(start_step()); }

snowy::Task ExhibitionUI::start_step() {
  // If the screen does not open, neither the lookup nor the departure is started.
  if (!screen_.open()) co_return;
  Main = screen_.root();
  错误提示 = screen_.transition("错误提示");
  screen_.lay_out(snowy::kPortraitDesign);

  // Everything below runs a frame after the layout, including the read of Main's height that
  // places the drawer.
  co_await snowy::next_frame();

  if (游戏管理器* record = 游戏管理器::游戏数据管理器(world())) 当前用户的ID = record->GameTimageID;
  if (snowy::UiNode* drawer = child("信息显示界面"))
    drawer->set_position(kDrawerX, Main->height() - kDrawerClosedRise);
  screen_.on_click("信息显示界面交互", [this] { toggle_drawer(); });
  mark_current_station();

  snowy::UiNode* left = child("摄像头左");
  snowy::UiNode* right = child("摄像头右");
  // The handler gets the arrow node itself, because the icon it shows at the time of the press
  // tells which camera comes next.
  if (left) screen_.on_click(*left, [this, left] { on_arrow(left, true); });
  if (right) screen_.on_click(*right, [this, right] { on_arrow(right, false); });
  screen_.on_click("回到主页", [this] { on_home(); });
  screen_.on_click("欣赏其他列车", [this] { on_other_train(); });
  // The captured view stays valid, as it points to the constant names in kStations.
  for (const Station& s : kStations)
    screen_.on_click(s.button, [this, scene = s.scene] { on_station(scene); });

  start_task(ImageGet());
  // The ride does not wait for the lookup: it departs even if no picture has arrived.
  start_task(场景动画延时(kFirstDepartureSeconds));
}

snowy::UiNode* ExhibitionUI::child(const char* name) const { return screen_.find(name); }

void ExhibitionUI::mark_current_station() {
  const std::string& scene = world().active_scene_name();
  for (const Station& s : kStations) {
    if (scene != s.scene) continue;
    if (snowy::UiNode* button = child(s.button)) {
      button->set_icon(s.icon);
      // A press can then not reload the scene that is already showing.
      button->set_touchable(false);
    }
  }
}

void ExhibitionUI::toggle_drawer() {
  snowy::UiNode* drawer = child("信息显示界面");
  if (!drawer || !Main) return;
  const float h = Main->height();
  snowy::UiNode* arrow = child("抽屉箭头");
  // The position is the drawer's only open/closed state. The exact comparison relies on the same
  // expression having placed it: at a height of 1920, closed is 1810 and open is 1460. A drawer at
  // any position but the closed one is closed.
  if (drawer->y() == h - kDrawerClosedRise) {
    if (arrow) arrow->set_rotation(0);
    drawer->set_position(kDrawerX, h - kDrawerOpenRise);
  } else {
    if (arrow) arrow->set_rotation(180);
    drawer->set_position(kDrawerX, h - kDrawerClosedRise);
  }
}

// Objects that are inactive or whose camera is disabled are passed over, so a main camera that has
// been switched off is not found again.
snowy::GameObject* ExhibitionUI::main_camera() const {
  for (snowy::GameObject* o : world().objects())
    if (o->tag() == kMainCameraTag && o->active_in_hierarchy())
      if (auto* camera = o->get<snowy::Camera>(); camera && camera->enabled()) return o;
  return nullptr;
}

// Can be called repeatedly: without an active main camera it does nothing. Both the first
// departure and the arrows use it, whichever comes first.
void ExhibitionUI::leave_main_camera() {
  snowy::GameObject* main = main_camera();
  if (!main) return;
  main->set_active(false);
  if (world().active_scene_name() != scene_names::kStationJoy) return;
  snowy::services(world()).log->error("执行进来了");
  // The search includes inactive objects. Only the components are enabled below; the object's own
  // active state stays as it is.
  snowy::GameObject* free_camera = world().find_including_inactive(kFreeCameraObject);
  if (!free_camera) return;
  // Enabling CameraInitializationInformation also puts the camera at its starting pose, through
  // its on_enable().
  for (const auto& c : free_camera->components()) {
    snowy::Component* component = c.get();
    if (dynamic_cast<snowy::CameraRotateGesture*>(component) ||
        dynamic_cast<snowy::CameraMoveGesture3D*>(component) ||
        dynamic_cast<CameraInitializationInformation*>(component))
      component->set_enabled(true);
  }
}

void ExhibitionUI::on_arrow(snowy::UiNode* arrow, bool left) {
  leave_main_camera();
  snowy::services(world()).log->error(arrow->icon());
  GIF_都不可见();
  set_overlay("水底效果", false);
  // Must be read before the icons are replaced below. If the right arrow shows the icon of camera
  // 4, n is 4; afterwards the left arrow leads to 3 and the right one to 1.
  const int n = left ? camera_of_left_icon(arrow->icon()) : camera_of_right_icon(arrow->icon());
  if (n == 0) return;
  snowy::services(world()).log->error("切换了" + std::to_string(n));
  摄像头切换(n);
  if (snowy::UiNode* l = child("摄像头左")) l->set_icon(kLeftIcons[size_t(wrap_camera(n - 1) - 1)]);
  if (snowy::UiNode* r = child("摄像头右"))
    r->set_icon(kRightIcons[size_t(wrap_camera(n + 1) - 1)]);
}

int ExhibitionUI::camera_of_left_icon(const std::string& icon) {
  return index_of(kLeftIcons, icon);
}
int ExhibitionUI::camera_of_right_icon(const std::string& icon) {
  return index_of(kRightIcons, icon);
}

void ExhibitionUI::摄像头切换(int32_t num) {
  // An empty reference is skipped but keeps its place, so the numbers of the other cameras do not
  // shift.
  for (size_t i = 0; i < Cameras.size(); ++i)
    if (snowy::Camera* camera = Cameras[i].get())
      camera->object().set_active(static_cast<int64_t>(i) + 1 == num);
}

void ExhibitionUI::set_overlay(const char* name, bool shown) {
  if (snowy::UiNode* overlay = child(name)) overlay->set_visible(shown);
}

// Showing one tunnel overlay hides the other, so the two are not seen together; with true both end
// up hidden.
void ExhibitionUI::GIF_出水面(bool staic) {
  set_overlay("GIF_出水面", !staic);
  set_overlay("GIF_进水面", false);
}
void ExhibitionUI::GIF_进水面(bool staic) {
  set_overlay("GIF_进水面", !staic);
  set_overlay("GIF_出水面", false);
}
void ExhibitionUI::GIF_都不可见() {
  set_overlay("GIF_出水面", false);
  set_overlay("GIF_进水面", false);
}
void ExhibitionUI::水下效果(bool staic) { set_overlay("水底效果", !staic); }

std::string ExhibitionUI::TextGainCenter(const std::string& left, const std::string& right,
                                         const std::string& text) {
  // The leading :: is needed: without it the name would mean this method, which would call itself.
  return ::TextGainCenter(left, right, text);
}

void ExhibitionUI::play_error() {
  // A signal that is still playing is left to finish and is not restarted.
  if (错误提示 && !错误提示->playing()) 错误提示->play();
}

void ExhibitionUI::set_label(const char* name, const std::string& text) {
  if (snowy::UiNode* label = child(name)) label->set_text(text);
}

void ExhibitionUI::on_home() {
  // start_step() takes its number from this record, so a ride opened later does not look up the
  // old entry.
  if (游戏管理器* record = 游戏管理器::游戏数据管理器(world())) record->GameTimageID = "";
  if (material) material->set_main_texture(nullptr);
  world().load_scene(scene_ids::kHome);
}

void ExhibitionUI::on_other_train() {
  snowy::UiNode* input = child("输入编号");
  // Tested before the number is taken over, because the running ImageGet() still reads and clears
  // 当前用户的ID.
  if (input && !input->text().empty() && lookup_slot_.busy()) {
    // The number stays typed: a press once the lookup under way has ended asks for it.
    snowy::services(world()).log->error(
        "ExhibitionUI: a lookup is still under way; press again once it has ended");
    play_error();
  } else if (input && !input->text().empty()) {
    当前用户的ID = input->text();
    start_task(ImageGet());
  } else {
    play_error();
  }
}

// Unlike on_home(), this keeps the number in the record, so a ride screen starting in the next
// scene looks up the same entry.
void ExhibitionUI::on_station(std::string_view scene) {
  if (material) material->set_main_texture(nullptr);
  world().load_scene(std::string(scene));
}

snowy::Task ExhibitionUI::ImageGet() {
  snowy::Services& s = snowy::services(world());
  if (lookup_slot_.busy()) {
    // A server that hangs would otherwise gather one more waiting request at every lap.
    s.log->error("ExhibitionUI: a lookup is still under way; no second one is sent");
    co_return;
  }
  snowy::HttpRequest lookup;  // a GET
  lookup.url = snowy::protocol::lookup_url(s.config.server_base_url, 当前用户的ID);
  lookup.limits = lookup_limits();
  // The slot is busy while this request is under way, which is what the test above and
  // on_other_train() rely on.
  snowy::HttpResponse reply =
      co_await snowy::http_request(s.http, std::move(lookup), &lookup_slot_);
  std::vector<std::string> fields = snowy::protocol::split_reply(reply.text());

  if (fields.size() == 1) {  // no entry has this number (or no reply came)
    s.log->error(错误提示 && 错误提示->playing() ? "True" : "False");
    if (!reply.error.empty()) s.log->error("ExhibitionUI: the lookup failed: " + reply.error);
    play_error();
    当前用户的ID = "";
    co_return;
  }
  std::optional<snowy::protocol::EntryLayout> entry = snowy::protocol::read_entry_layout(fields);
  if (!entry) {
    // Fewer than six fields: nothing past the last one exists, so nothing of it is applied.
    s.log->error("ExhibitionUI: incomplete lookup reply of " + std::to_string(fields.size()) +
                 " fields");
    当前用户的ID = "";
    co_return;
  }

  if (snowy::Controller* state = screen_.controller("状态")) state->set_selected_index(0);
  // Only a lookup with a number touches the lap counter. With 初始化 at its default 0, the first
  // entry sets the laps to 0 and later ones set them to 1.
  if (!当前用户的ID.empty()) {
    s.log->error("第一次換貼圖");
    if (图片动态获取更新* laps = Get图片动态获取更新.get()) laps->圈数 = 初始化;
    初始化 = 1;
  }
  log_entry_layout(*s.log, *entry);
  游戏管理器* record = 游戏管理器::游戏数据管理器(world());
  if (record) {
    record->作品名称 = entry->作品名称;
    record->设计概念 = entry->设计概念;
    record->参赛者姓名 = entry->参赛者姓名;
    record->就读学校 = entry->就读学校;
  }
  std::optional<std::string> number = format_entry_number(entry->编号);
  if (!number) {
    // The labels, the picture and the number stay as they were.
    s.log->error("ExhibitionUI: the entry number \"" + entry->编号 +
                 "\" is not a 32-bit decimal integer");
    co_return;
  }
  set_label("火车编号", *number);
  set_label("作品名称", entry->作品名称);
  set_label("设计概念", entry->设计概念);
  set_label("作者名称", entry->参赛者姓名);
  set_label("就读学校", entry->就读学校);

  // By now the labels show the new entry, and they keep it whatever becomes of the picture.
  PictureUrl address =
      picture_url(entry->图片地址, s.config.server_base_url, s.config.picture_hosts);
  if (!address.ok()) {
    // The train keeps the picture it wears.
    s.log->error("ExhibitionUI: the picture address " + snowy::quote_for_log(entry->图片地址, 200) +
                 " is refused: " + address.problem);
    当前用户的ID = "";
    co_return;
  }
  // The lookup slot is free again while a picture loads, so a second ImageGet() can get this far;
  // this test keeps it from starting a second download.
  if (picture_slot_.busy()) {
    s.log->error("ExhibitionUI: a picture is still on its way; this entry's is not fetched");
    当前用户的ID = "";
    co_return;
  }
  snowy::HttpRequest picture_request;  // a GET
  picture_request.url = std::move(address.url);
  picture_request.limits = picture_limits();
  snowy::HttpResponse picture =
      co_await snowy::http_request(s.http, std::move(picture_request), &picture_slot_);
  // The request's error is not tested separately: decoding decides, and the message below prefers
  // the request's error to the decoder's.
  snowy::DecodedPicture decoded = snowy::decode_picture(picture.body);
  if (decoded.ok()) {
    // The error log also carries ordinary progress messages like this one, so an entry there does
    // not by itself mean a failure.
    s.log->error("贴图更新成功");
    if (material)
      material->set_main_texture(snowy::make_texture(std::move(decoded.image), "entry picture"));
  } else {
    // The train keeps the picture it wears.
    s.log->error("ExhibitionUI: the picture from https://" +
                 std::string(snowy::cut_at_character(entry->图片地址, 200)) +
                 " cannot be shown: " + (picture.error.empty() ? decoded.error : picture.error));
  }
  当前用户的ID = "";
}

snowy::Task ExhibitionUI::场景动画延时(float Time) {
  co_await snowy::seconds(Time);
  snowy::Log& log = *snowy::services(world()).log;
  log.error("火车开始行驶");
  // The value itself selects the branch, so an exposed call with "7" also counts as the first
  // departure. Other delays sound the horn and start the ride a second later: with 3, the horn
  // comes after 3 seconds and the ride after 4.
  if (Time == kFirstDepartureSeconds) {
    if (snowy::Animator* ride = 场景动画.get()) ride->set_enabled(true);
    leave_main_camera();
    log.error("开车前需要鸣笛");
    co_return;
  }
  if (snowy::AudioSource* horn = 火车鸣笛.get()) horn->play();
  co_await snowy::seconds(1);
  // The reference is read only after the wait, so an animator that is gone by then is skipped.
  if (snowy::Animator* ride = 场景动画.get()) ride->set_enabled(true);
  log.error("开车前需要鸣笛");
}
