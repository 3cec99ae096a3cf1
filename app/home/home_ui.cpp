/*
 * Wires the home buttons at start and refreshes the countdown and the opening bar every frame. A
 * station click starts the entry-number task, remembers the chosen scene in serial and schedules
 * the switch. The entry number comes from the settings if the key is there, otherwise from the
 * server, and goes to both the arrival notice and the shared entry record.
 */
#include "app/home/home_ui.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "app/state/entry_lookup.h"
#include "app/state/game_manager.h"
#include "app/state/request_limits.h"
#include "app/state/scene_map.h"
#include "app/state/settings_keys.h"
#include "platform/core/fields.h"
#include "platform/core/world.h"
#include "platform/services/http_await.h"
#include "platform/services/services.h"

namespace {
constexpr const char* kArrivalSuffix = "號列車即將到達";
constexpr double kSwitchDelaySeconds = 5;
}  // namespace

HomeUI::HomeUI() {
  // on_station schedules the switch by this exact string, so the two must stay equal.
  expose("切换场景", [this] { 切换场景(); });
  expose("日期计算", [this] { 日期计算(); });
}

void HomeUI::start() {
  run_key_housekeeping(snowy::services(world()));
  // Done before the panel is opened, so the flag is reset even if open() fails and the rest of
  // start() is skipped.
  if (游戏管理器* record = 游戏管理器::游戏数据管理器(world())) record->是否重复上传 = false;

  if (!screen_.open()) return;
  main = screen_.root();
  screen_.lay_out(snowy::kPortraitDesign);

  auto bind = [this](const char* name, std::function<void()> handler) {
    screen_.on_click(name, std::move(handler));
  };
  bind("童趣魔箱", [this] { world().load_scene(scene_ids::kArExperience); });
  bind("上傳填色作品", [this] { world().load_scene(scene_ids::kScanAndSubmit); });
  bind("喜欢站", [this] { on_station(std::string(scene_names::kStationJoy)); });
  bind("感恩站", [this] { on_station(std::string(scene_names::kStationThanks)); });
  bind("希望站", [this] { on_station(std::string(scene_names::kStationHope)); });
}

void HomeUI::update() {
  日期计算();
  fill_opening_bar();
}

void HomeUI::on_station(std::string scene_name) {
  start_task(火车编号());
  serial = std::move(scene_name);
  // The delay runs from the click and does not wait for the lookup, so the scene may change before
  // a reply arrives.
  invoke("切换场景", kSwitchDelaySeconds);
  // The first click's switch opens the station; later clicks only change which one.
  if (opening_seconds_ < 0) opening_seconds_ = 0;
  if (snowy::UiNode* track = screen_.find("到站进度槽")) track->set_visible(true);
}

// While the station opens, a bar in its track under the arrival notice fills in the time left.
void HomeUI::fill_opening_bar() {
  if (opening_seconds_ < 0) return;
  snowy::UiNode* bar = screen_.find("到站进度");
  if (!bar) return;
  opening_seconds_ += world().delta_time();
  // Halfway, at 2.5 seconds, the share is 0.5 and the bar 200 units wide; the cap holds it at 400
  // if the switch comes late.
  const double share = std::min(opening_seconds_ / kSwitchDelaySeconds, 1.0);
  bar->set_width(static_cast<float>(kOpeningBarWidth * share));
}

void HomeUI::切换场景() { world().load_scene(serial); }

void HomeUI::show_text(const char* child_name, const std::string& text) {
  if (!main) return;
  if (snowy::UiNode* field = screen_.find(child_name)) field->set_text(text);
}

void HomeUI::日期计算() {
  if (!main) return;
  // Parsed on the first call only, since this method runs every frame.
  static const int64_t target = snowy::LocalDateTime::parse(kCountdownTarget)->to_seconds();
  // The span is truncated toward zero to whole seconds; its parts keep the span's sign.
  auto span = static_cast<int64_t>(std::trunc(static_cast<double>(target) -
                                              snowy::services(world()).clock->now_local_seconds()));
  // A span of 93784 seconds gives 1 day, 2 hours and 3 minutes; the last 4 seconds are dropped.
  int64_t days = span / 86400;
  int64_t hours = (span % 86400) / 3600;
  int64_t minutes = (span % 3600) / 60;
  // Once the target time has passed the parts turn zero or negative, and all of them show as "0".
  auto shown = [](int64_t part) { return part < 0 ? std::string("0") : std::to_string(part); };
  show_text("天数", shown(days));
  show_text("小时", shown(hours));
  show_text("分钟", shown(minutes));

  // The test reads the text back from the screen, so a missing field counts as not zero and the
  // exhibition button is not enabled.
  auto reads_zero = [this](const char* name) {
    snowy::UiNode* field = screen_.find(name);
    return field && field->text() == "0";
  };
  if (reads_zero("天数") && reads_zero("小时") && reads_zero("分钟")) {
    if (snowy::UiNode* exhibition = screen_.find("綫上虛擬展覽")) exhibition->set_touchable(true);
  } else {
    snowy::services(world()).log->error("正式版发布用的功能");
  }
}

snowy::Task HomeUI::火车编号() {
  snowy::Services& s = snowy::services(world());
  if (s.settings->has(kUploadStateKey)) {
    // A number that cannot be read (the store logged why) is neither shown nor replaced by the
    // server's answer, which would name whatever entry it finds, maybe another family's.
    std::optional<std::string> stored = s.settings->get(kUploadStateKey);
    if (!stored) co_return;
    const std::string& number = *stored;
    s.log->error(number);
    show_text("列车抵达文字提示", number + kArrivalSuffix);
    if (游戏管理器* record = 游戏管理器::游戏数据管理器(world())) record->GameTimageID = number;
    co_return;
  }

  // Every station click starts this task, so another click can arrive while the first request is
  // still waiting.
  if (lookup_slot_.busy()) {
    s.log->error("HomeUI: a lookup is still under way; no second one is sent");
    co_return;
  }
  snowy::HttpRequest lookup;  // a GET
  lookup.url = snowy::protocol::lookup_url(s.config.server_base_url, "");
  lookup.limits = lookup_limits();
  snowy::HttpResponse reply =
      co_await snowy::http_request(s.http, std::move(lookup), &lookup_slot_);
  std::vector<std::string> fields = snowy::protocol::split_reply(reply.text());
  // One field is the no-entry reply; two to five are incomplete: neither changes anything.
  std::optional<snowy::protocol::EntryLayout> entry = snowy::protocol::read_entry_layout(fields);
  if (!entry) co_return;
  log_entry_layout(*s.log, *entry);
  // The record is optional here: without one the notice below still shows the number.
  if (游戏管理器* record = 游戏管理器::游戏数据管理器(world())) {
    record->作品名称 = entry->作品名称;
    record->设计概念 = entry->设计概念;
    record->参赛者姓名 = entry->参赛者姓名;
    record->就读学校 = entry->就读学校;
  }
  show_text("列车抵达文字提示", entry->编号 + kArrivalSuffix);
  if (游戏管理器* record = 游戏管理器::游戏数据管理器(world())) record->GameTimageID = entry->编号;
}

void HomeUI::declare_fields(snowy::Fields& fields) {
  fields.add("main", main);
  fields.add("serial", serial);
}
