// The home screen on a simulated device whose settings store is a real SQLite file, the entry
// server scripted in memory.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/state/game_manager.h"
#include "app/state/scene_map.h"
#include "app/state/settings_keys.h"
#include "platform/services/memory_http_client.h"
#include "platform/ui/ui_draw.h"
#include "platform/ui/ui_node.h"
#include "protocol/entry_lookup.h"
#include "sim/device/device.h"
#include "tests/support/sqlite_damage.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_device.h"

namespace {

using snowy::testing::TempDir;

const std::string kServer = "https://entries.test";

// The stored number becomes unreadable while the app runs: the screen neither announces a train
// nor asks the server, whose answer would name the latest entry, another family's.
TEST(HomeScreen, AStoredNumberThatCannotBeReadIsNeitherShownNorReplacedByTheServers) {
  TempDir folder;
  snowy::MemoryHttpClient http;
  http.add_answer("GET", snowy::protocol::lookup_url(kServer, ""), "名,念,人,校,pic/9.png,99999");
  snowy::sim::DeviceOptions options = snowy::testing::device_options(folder.path(), &http);
  options.server_base_url = kServer;
  snowy::sim::Device device(options);
  ASSERT_EQ(device.open(), "");
  ASSERT_TRUE(device.settings().set(kUploadStateKey, "123"));
  device.launch(std::string(scene_names::kHome));
  device.frame(2);
  ASSERT_EQ(device.world().active_scene_index(), 1);

  const std::string store = device.services().paths.data + "/settings.sqlite";
  snowy::testing::damage_under_an_open_store(store, {2, 3});
  snowy::UiNode* station = snowy::find_ui(device.world(), "感恩站");
  ASSERT_NE(station, nullptr);
  ASSERT_TRUE(station->click());
  device.frame(2);

  EXPECT_TRUE(http.requests().empty());
  snowy::UiNode* arrival = snowy::find_ui(device.world(), "列车抵达文字提示");
  ASSERT_NE(arrival, nullptr);
  EXPECT_EQ(arrival->text().find("號列車即將到達"), std::string::npos) << arrival->text();
  EXPECT_EQ(游戏管理器::游戏数据管理器(device.world())->GameTimageID, "");
  bool named_the_store = false;
  for (const snowy::LogLine& line : device.log().lines())
    named_the_store |=
        line.level == snowy::LogLevel::error && line.text.rfind(store + ": ", 0) == 0;
  EXPECT_TRUE(named_the_store);
}

// While the station opens, a bar under the arrival notice fills in the five seconds; a second
// click does not start it again, since the first click's switch opens the station.
TEST(HomeScreen, ABarFillsWhileTheStationOpens) {
  TempDir folder;
  snowy::MemoryHttpClient http;
  snowy::sim::DeviceOptions options = snowy::testing::device_options(folder.path(), &http);
  options.server_base_url = kServer;
  snowy::sim::Device device(options);
  ASSERT_EQ(device.open(), "");
  device.launch(std::string(scene_names::kHome));
  device.frame(2);
  ASSERT_EQ(device.world().active_scene_index(), 1);
  auto bar = [&] { return snowy::find_ui(device.world(), "到站进度"); };
  ASSERT_NE(bar(), nullptr);
  EXPECT_FALSE(bar()->shown());

  ASSERT_TRUE(snowy::find_ui(device.world(), "感恩站")->click());
  device.wait(1.0);
  ASSERT_TRUE(bar()->shown());
  const float after_one = bar()->width();
  EXPECT_GT(after_one, 0);
  ASSERT_TRUE(snowy::find_ui(device.world(), "希望站")->click());
  device.wait(2.0);
  EXPECT_GT(bar()->width(), after_one);
  EXPECT_LE(bar()->width(), bar()->parent()->width());
  device.wait(2.2);
  EXPECT_NE(device.world().active_scene_index(), 1);
  EXPECT_EQ(bar(), nullptr);
}

}  // namespace
