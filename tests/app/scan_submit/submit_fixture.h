#pragma once
// A simulated device on the scan-and-submit screen: the screen package, the scene and the upload
// are the app's own. The entry server is scripted in memory, or, for the tests of what really
// goes over the wire, the real loopback entry stub over verified TLS.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/ar_rig/sarf_image_target_behaviour.h"
#include "app/scan_submit/scanning_ar_painting_interface.h"
#include "app/state/game_manager.h"
#include "app/state/scene_map.h"
#include "app/state/settings_keys.h"
#include "platform/core/world.h"
#include "platform/render/image.h"
#include "platform/render/png.h"
#include "platform/render/texture.h"
#include "platform/services/files.h"
#include "platform/services/memory_http_client.h"
#include "platform/ui/ui_node.h"
#include "platform/ui/ui_panel.h"
#include "protocol/entry_upload.h"
#include "sim/device/device.h"
#include "sim/stub/entry_stub.h"
#include "tests/support/temp_dir.h"

namespace submit_test {

// A real PNG of a few coloured stripes.
inline std::vector<uint8_t> stripes_png(int width = 64, int height = 40) {
  snowy::Image image(width, height, {255, 255, 255, 255});
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.set(x, y, {static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 6), 90, 255});
  return snowy::encode_png(image);
}

inline const std::string kUploadTarget(snowy::protocol::kUploadPath);

enum class Network { in_memory, loopback_tls };

// An upload as the entry server received it.
struct Upload {
  std::string content_type;
  std::string body;
};

class SubmitScreen : public ::testing::Test {
 protected:
  explicit SubmitScreen(Network network = Network::in_memory) : network_(network) {}

  void SetUp() override { open_device(folder_.path()); }

  // The device, its folders under `root`, on the home screen.
  void open_device(const std::string& root) {
    snowy::sim::DeviceOptions options;
    options.root = root;
    options.assets_source = SNOWY_SOURCE_DIR "/assets";
    if (network_ == Network::loopback_tls) {
      stub_ = std::make_unique<snowy::sim::EntryStub>(folder_.path());
      ASSERT_NE(stub_->start(), 0) << stub_->error();
      stub_->set_request_folder(folder_.path());
      options.server_base_url = "https://127.0.0.1:" + std::to_string(stub_->port());
      options.ca_file = stub_->ca_file();
    } else {
      options.server_base_url = "https://entries.test";
      options.http = &http_;
    }
    server_base_url_ = options.server_base_url;
    device_ = std::make_unique<snowy::sim::Device>(options);
    device_->held_requests = [this] { return held_count(); };
    ASSERT_EQ(device_->open(), "");
    device_->launch(std::string(scene_names::kHome));
    device_->frame(2);  // the launch scene opens the home screen
  }
  void TearDown() override {
    device_.reset();
    if (stub_) stub_->stop();
  }

  // What the entry server does with the next upload (several are used in turn, the last one
  // again and again): answer, close the connection without an answer, or hold it unanswered
  // until release_held().
  void answer_upload(std::string body, int status = 200,
                     std::string content_type = "text/plain; charset=utf-8") {
    if (stub_)
      stub_->add_answer("POST", kUploadTarget, std::move(body), status, std::move(content_type));
    else
      http_.add_answer("POST", upload_url(), std::move(body), status, std::move(content_type));
  }
  void fail_upload() {
    if (stub_)
      stub_->add_fail("POST", kUploadTarget);
    else
      http_.add_failure("POST", upload_url());
  }
  void hold_upload() {
    if (stub_)
      stub_->add_wait("POST", kUploadTarget);
    else
      http_.add_hold("POST", upload_url());
  }
  // The held requests fail, as when the server goes away.
  void release_held() {
    if (stub_)
      stub_->stop();
    else
      http_.release_held();
  }
  std::size_t held_count() const { return stub_ ? stub_->held_count() : http_.held_count(); }
  std::string upload_url() const { return server_base_url_ + kUploadTarget; }

  // Opens the scan-and-submit screen, no sheet before the camera, and runs its first frame.
  void open_screen() {
    device_->ar_tracking().clear();
    ASSERT_TRUE(device_->load(3));
    frame();
    ASSERT_NE(screen(), nullptr);
  }

  void frame(int count = 1) { device_->frame(count); }
  snowy::World& world() { return device_->world(); }
  snowy::Log& log() { return device_->log(); }
  snowy::SettingsStore& settings() { return device_->settings(); }
  游戏管理器& record() { return *游戏管理器::游戏数据管理器(world()); }
  ScanningArPaintingInterface* screen() {
    return world().find_first<ScanningArPaintingInterface>();
  }

  snowy::UiNode& ui(const std::string& name) {
    snowy::UiNode* node = snowy::find_ui(world(), name);
    if (!node) throw std::runtime_error("no UI child " + name);
    return *node;
  }
  bool click(const std::string& name) { return ui(name).click(); }
  void type(const std::string& name, const std::string& text) { ui(name).set_text(text); }
  int page(const char* controller) {
    snowy::Controller* c =
        screen() && screen()->main ? screen()->main->controller(controller) : nullptr;
    if (!c) throw std::runtime_error(std::string("no controller ") + controller);
    return c->selected_index();
  }
  bool logged(const std::string& text) { return log().contains(snowy::LogLevel::error, text); }
  // Whether an error line holds `part` anywhere in it.
  bool logged_containing(const std::string& part) {
    for (const snowy::LogLine& line : log().lines())
      if (line.level == snowy::LogLevel::error && line.text.find(part) != std::string::npos)
        return true;
    return false;
  }

  // The name of the printed sheet's reference image, as the scene's target knows it.
  std::string sheet_name() {
    auto* target = world().find_first<SARF::SARF_ImageTargetBehaviour>();
    if (!target || !target->imageTarget) throw std::runtime_error("the scene has no sheet target");
    return target->imageTarget->name();
  }
  // The printed sheet before the camera: tracked (2) or tracked no longer (1).
  void sheet(bool seen) {
    std::string name = sheet_name();
    device_->ar_camera().place(name);
    device_->ar_tracking().set_state(
        name, seen ? snowy::ar::TrackingState::tracking : snowy::ar::TrackingState::limited);
    frame(2);
  }
  // Sheet recognised, photo taken: the capture is written at the end of the frame.
  void take_photo() {
    sheet(true);
    ASSERT_TRUE(click("拍照"));
    frame();
    ASSERT_TRUE(snowy::exists(record().ImagePath)) << record().ImagePath;
  }
  void fill_first_page(const std::string& name, const std::string& design) {
    type("作品名称", name);
    type("设计概念", design);
  }
  void fill_second_page(const std::string& user, const std::string& school,
                        const std::string& level) {
    type("参赛者姓名", user);
    type("就读学校", school);
    type("级别", level);
  }
  // From the preview through both form pages to a submit; the reply is handled by the next
  // frames.
  void submit_entry(const std::string& name = "雪花号", const std::string& design = "红与白",
                    const std::string& user = "王小明", const std::string& school = "雪山小学",
                    const std::string& level = "8岁") {
    ASSERT_TRUE(click("提交作品_3_下一页"));
    frame();
    fill_first_page(name, design);
    ASSERT_TRUE(click("提交作品_0_下一页"));
    frame();
    fill_second_page(user, school, level);
    ASSERT_TRUE(click("提交作品_0_提交"));
    frame(2);
  }

  // The uploads the entry server received, oldest first.
  std::vector<Upload> uploads() {
    std::vector<Upload> out;
    if (stub_) {
      for (auto& r : stub_->requests())
        if (r.method == "POST" && r.target == kUploadTarget)
          out.push_back({r.header("Content-Type"), r.body});
    } else {
      for (auto& r : http_.requests_to("POST", upload_url()))
        out.push_back({r.content_type, r.body});
    }
    return out;
  }

  const Network network_;
  snowy::testing::TempDir folder_;
  snowy::MemoryHttpClient http_;
  std::unique_ptr<snowy::sim::EntryStub> stub_;  // over loopback TLS only
  std::string server_base_url_;
  std::unique_ptr<snowy::sim::Device> device_;
};

// The same screen, its uploads going over verified TLS to the loopback entry stub.
class SubmitScreenOverTls : public SubmitScreen {
 protected:
  SubmitScreenOverTls() : SubmitScreen(Network::loopback_tls) {}
};

}  // namespace submit_test
