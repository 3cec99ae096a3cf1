#pragma once
// A simulated device on a ride scene, whose entry server is an in-memory HTTP client: the scene,
// the screen package and the components are the app's own.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/exhibition/exhibition_ui.h"
#include "app/exhibition/image_dynamic_update.h"
#include "app/state/game_manager.h"
#include "app/state/scene_map.h"
#include "platform/core/world.h"
#include "platform/media/animator.h"
#include "platform/media/audio_source.h"
#include "platform/render/image.h"
#include "platform/render/material.h"
#include "platform/render/png.h"
#include "platform/render/texture.h"
#include "platform/services/memory_http_client.h"
#include "platform/ui/ui_node.h"
#include "sim/device/device.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_device.h"

namespace exhibition_test {

inline const std::string kServer = "https://entries.test";
inline std::string lookup(const std::string& number) {
  return kServer + "/Train/api/select.php?id=" + number;
}

// A real PNG of a flat colour.
inline std::string picture_png(int width, int height, snowy::Rgba colour = {200, 40, 50, 255}) {
  std::vector<uint8_t> png = snowy::encode_png(snowy::Image(width, height, colour));
  return std::string(png.begin(), png.end());
}

class Ride : public ::testing::Test {
 protected:
  void SetUp() override {
    snowy::sim::DeviceOptions options = snowy::testing::device_options(folder_.path(), &http_);
    options.server_base_url = kServer;
    // A small screen keeps the frames quick; the screens lay out in design pixels regardless.
    options.screen_width = 90;
    options.screen_height = 160;
    device_ = std::make_unique<snowy::sim::Device>(options);
    device_->held_requests = [this] { return http_.held_count(); };
    ASSERT_EQ(device_->open(), "");
    device_->launch(std::string(scene_names::kHome));
    device_->frame(2);  // the launch scene opens the home screen
  }

  // An entry-layout reply for a number, and its picture at "entries.test/p/NUMBER.png".
  void serve_entry(const std::string& asked, const std::string& number, int picture_side = 8) {
    http_.add_answer(
        "GET", lookup(asked),
        "作品" + number + ",概念,小明,雪山小学,entries.test/p/" + number + ".png," + number);
    http_.add_answer("GET", kServer + "/p/" + number + ".png",
                     picture_png(picture_side, picture_side), 200, "image/png");
  }

  // Loads the scene with the entry record naming `number`, and runs the start step.
  void open(const std::string& scene, const std::string& number = "") {
    record().GameTimageID = number;
    ASSERT_TRUE(device_->load(scene));
    frame(3);  // start, the start step's frame wait, the lookup's reply
    ASSERT_NE(screen(), nullptr);
  }

  void frame(int count = 1) { device_->frame(count); }
  void wait(double seconds) { device_->wait(seconds); }
  snowy::World& world() { return device_->world(); }
  snowy::Log& log() { return device_->log(); }
  游戏管理器& record() { return *游戏管理器::游戏数据管理器(world()); }
  ExhibitionUI* screen() { return world().find_first<ExhibitionUI>(); }
  图片动态获取更新& laps() { return *world().find_first<图片动态获取更新>(); }
  snowy::Animator& ride_animator() {
    return *world().find_first<图片动态获取更新>()->object().get<snowy::Animator>();
  }

  snowy::UiNode& ui(const std::string& name) {
    snowy::UiNode* node =
        screen() && screen()->Main ? screen()->Main->find_descendant(name) : nullptr;
    if (!node) throw std::runtime_error("no UI child " + name);
    return *node;
  }
  bool click(const std::string& name) { return ui(name).click(); }
  bool shown(const std::string& name) { return ui(name).shown(); }
  bool logged(const std::string& text) { return log().contains(snowy::LogLevel::error, text); }
  size_t count_logged(const std::string& text) { return log().count(snowy::LogLevel::error, text); }
  // The texture the train wears: its size, or "none".
  std::string train_texture() {
    std::shared_ptr<snowy::Texture> t =
        screen()->material ? screen()->material->main_texture() : nullptr;
    return t ? std::to_string(t->width()) + "x" + std::to_string(t->height()) : "none";
  }
  size_t requests_to(const std::string& url) { return http_.requests_to("GET", url).size(); }

  snowy::testing::TempDir folder_;
  snowy::MemoryHttpClient http_;
  std::unique_ptr<snowy::sim::Device> device_;
};

}  // namespace exhibition_test
