/*
 * Runs the map-layout lookup behind the two buttons. Confirming writes the typed text into the
 * game record, and ImageGet sends the id that the record holds at that moment, so the record must
 * be written before the task starts. The reply's first field tells whether there is an entry, and
 * its second one picks the scene to load.
 */
#include "app/exhibition/virtual_display_selection_interface.h"

#include <array>
#include <utility>

#include "app/exhibition/text_gain_center.h"
#include "app/state/entry_lookup.h"
#include "app/state/game_manager.h"
#include "app/state/request_limits.h"
#include "app/state/scene_map.h"
#include "platform/core/fields.h"
#include "platform/core/world.h"
#include "platform/services/http_await.h"
#include "platform/services/services.h"

namespace {

// Compared in this order; the first match wins.
constexpr std::array<std::pair<std::string_view, int>, 3> kMaps = {{
    {"模擬地圖名稱1", scene_ids::kExhibitionMap1},
    {"模擬地圖名稱2", scene_ids::kExhibitionMap2},
    {"模擬地圖名稱3", scene_ids::kExhibitionMap1},
}};

// The length of the UTF-8 sequence that starts with `lead`, 0 for a byte that starts none.
size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms; above 0xF4 a sequence
  // would pass U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

size_t utf16_length(std::string_view text) {
  size_t units = 0;
  for (size_t i = 0; i < text.size();) {
    size_t n = sequence_length(static_cast<unsigned char>(text[i]));
    // The length test comes first so that the loop over the continuation bytes cannot read past
    // the end of a cut-off sequence.
    bool valid = n > 0 && i + n <= text.size();
    for (size_t k = 1; valid && k < n; ++k)
      valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (!valid) {
      // Only one byte is skipped, so a valid character right after a broken lead byte is still
      // counted properly.
      ++units, ++i;
      continue;
    }
    units += n == 4 ? 2 : 1;
    i += n;
  }
  return units;
}

int VirtualDisplaySelectionInterface::scene_of_map(std::string_view map_name) {
  for (const auto& [name, scene] : kMaps)
    if (map_name == name) return scene;
  return -1;
}

std::string VirtualDisplaySelectionInterface::TextGainCenter(const std::string& left,
                                                             const std::string& right,
                                                             const std::string& text) {
  // The leading :: selects the free function; without it this method would call itself without
  // end.
  return ::TextGainCenter(left, right, text);
}

void VirtualDisplaySelectionInterface::declare_fields(snowy::Fields& fields) {
  fields.add("Main", Main);
}

void VirtualDisplaySelectionInterface::start() {
  if (!screen_.open()) return;
  Main = screen_.root();
  screen_.lay_out(snowy::kPortraitDesign);
  screen_.on_click("隨機展示", [this] { start_task(ImageGet()); });
  screen_.on_click("確認按鈕", [this] { on_confirm(); });
}

void VirtualDisplaySelectionInterface::on_confirm() {
  snowy::UiNode* input = screen_.find("作品編號輸入框");
  // A missing input box counts as empty text, which then replaces the id in the record.
  std::string typed = input ? input->text() : "";
  snowy::services(world()).log->error(typed);
  if (游戏管理器* record = 游戏管理器::游戏数据管理器(world())) record->GameTimageID = typed;
  start_task(ImageGet());
}

snowy::Task VirtualDisplaySelectionInterface::ImageGet() {
  snowy::Services& s = snowy::services(world());
  // The slot is tested before anything is built, so a second click during a lookup ends here and
  // leaves the first request alone.
  if (lookup_slot_.busy()) {
    s.log->error(
        "VirtualDisplaySelectionInterface: a lookup is still under way; no second one "
        "is sent");
    co_return;
  }
  s.log->error("跳转场景需要更改");
  游戏管理器* record = 游戏管理器::游戏数据管理器(world());
  snowy::HttpRequest lookup;  // a GET
  lookup.url =
      snowy::protocol::lookup_url(s.config.server_base_url, record ? record->GameTimageID : "");
  lookup.limits = lookup_limits();
  lookup.accept = std::string(snowy::protocol::kMapLayoutAccept);
  snowy::HttpResponse reply =
      co_await snowy::http_request(s.http, std::move(lookup), &lookup_slot_);
  std::vector<std::string> fields = snowy::protocol::split_reply(reply.text());

  // The mark is measured in UTF-16 units, so ten Chinese characters match although they take 30
  // bytes.
  if (utf16_length(fields[0]) == kNoEntryMarkLength) {
    // The record is looked up again because the scene may have changed during the wait. Clearing
    // the id makes the next lookup go out without the one that found no entry.
    if ((record = 游戏管理器::游戏数据管理器(world()))) record->GameTimageID = "";
    start_task(ImageGet());
    co_return;
  }
  if (fields.size() < 3) {
    // No map name and no entry name came: nothing past the last field is read.
    s.log->error("VirtualDisplaySelectionInterface: incomplete lookup reply of " +
                 std::to_string(fields.size()) + " field" + (fields.size() == 1 ? "" : "s"));
    co_return;
  }
  s.log->error("图片地址：" + fields[0]);
  // An unknown map name gives -1 and leaves the current scene in place, while the log lines below
  // still run.
  if (int scene = scene_of_map(fields[1]); scene >= 0) world().load_scene(scene);
  s.log->error("地图名称：" + fields[1]);
  s.log->error("作品名称：" + TextGainCenter("_", "_", fields[2]));
}
