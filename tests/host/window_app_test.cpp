// The app in a window on a virtual display: it opens, a user's clicks (SDL events, as the
// window would receive them) lead through the home screen into the scan-and-submit screen, the
// window shows what the simulator shows for the same state, and it closes cleanly.

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/state/scene_map.h"
#include "host/window_app.h"
#include "host/window_camera.h"
#include "host/window_sound.h"
#include "platform/media/audio_clip.h"
#include "platform/render/render_system.h"
#include "platform/ui/ui_font.h"
#include "platform/ui/ui_node.h"
#include "platform/ui/ui_panel.h"
#include "sim/device/device.h"
#include "tests/host/xvfb.h"
#include "tests/support/image_compare.h"
#include "tests/support/temp_dir.h"

namespace snowy::host {
namespace {

using snowy::testing::TempDir;
using snowy::testing::Xvfb;

WindowOptions options_in(const TempDir& dir) {
  WindowOptions o;
  o.assets_dir = SNOWY_SOURCE_DIR "/assets";
  o.data_dir = dir / "window";
  o.local_stub = true;
  o.echo_log = false;
  o.config.server_base_url = "https://127.0.0.1";
  o.scene = std::to_string(scene_ids::kHome);
  return o;
}

// The centre of a UI child in window pixels, where a user would click it.
SDL_Point window_point_of(WindowApp& app, const std::string& path) {
  World& world = app.device().world();
  UiNode* node = find_ui(world, path);
  EXPECT_NE(node, nullptr) << path;
  float x = 0, y = 0;
  for (const UiNode* n = node; n; n = n->parent()) {
    x += n->x();
    y += n->y();
  }
  UiPanel* panel = world.find_first<UiPanel>();
  UiPlacement pl = panel->placement(static_cast<float>(world.screen().width),
                                    static_cast<float>(world.screen().height));
  float sx = pl.offset_x + (x + node->width() / 2) * pl.scale;
  float sy = pl.offset_y + (y + node->height() / 2) * pl.scale;
  ScreenView v = app.window().view();
  return {static_cast<int>(v.offset_x + sx * v.scale), static_cast<int>(v.offset_y + sy * v.scale)};
}

void push_click(WindowApp& app, SDL_Point p) {
  for (Uint32 type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.windowID = app.window().window_id();
      e.motion.x = p.x;
      e.motion.y = p.y;
    } else {
      e.button.windowID = app.window().window_id();
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.button.clicks = 1;
      e.button.x = p.x;
      e.button.y = p.y;
    }
    SDL_PushEvent(&e);
    app.frame(false);  // the press and the release in frames of their own, as a hand makes them
  }
}

// Frames, in real time, until the condition holds or the time is up.
template <class F>
bool frames_until(WindowApp& app, F condition, double seconds = 10) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (!app.frame()) return false;
    if (condition()) return true;
  }
  return false;
}

void frames_for(WindowApp& app, double seconds) {
  frames_until(
      app, [] { return false; }, seconds);
}

// What the window shows now, read back from it.
Image capture(WindowApp& app) {
  app.window().capture_next_present();
  app.frame(false);
  return app.window().last_capture();
}

// Pictures this close (peak signal-to-noise ratio, dB) show the same screen; a screen that
// differs in a button, a page or a text falls far below.
constexpr double kSamePictureDb = 35;

class WindowAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!xvfb_.ok()) GTEST_SKIP() << "no virtual display for the window: " << xvfb_.error();
    ASSERT_EQ(ensure_ui_font(), "");
  }
  Xvfb xvfb_{1280, 1600};
  TempDir dir_;
};

TEST_F(WindowAppTest, ClicksThroughHomeIntoTheScanScreenAndShowsWhatTheSimulatorShows) {
  std::string error;
  auto app = WindowApp::open(options_in(dir_), std::cerr, error);
  ASSERT_TRUE(app) << error;
  EXPECT_EQ(app->window().view().scale, 1);  // the desktop holds the whole phone screen
  World* world = &app->device().world();
  ASSERT_TRUE(frames_until(*app, [&] { return world->active_scene_index() == scene_ids::kHome; }));
  frames_for(*app, 1.5);

  // The simulated device: the same camera before the same sheet, at this machine's time.
  sim::DeviceOptions d;
  d.root = dir_ / "simulated";
  d.assets_source = SNOWY_SOURCE_DIR "/assets";
  d.clock = SystemClock().now_local();
  sim::Device device(d);
  ASSERT_EQ(device.open(), "");
  device.ar_camera().set_format(ar::CameraFormat::rgba, WindowCamera::kWidth,
                                WindowCamera::kHeight);
  device.ar_camera().set_pose("train", ar::table_view_sheet_pose());
  device.ar_tracking().set_pose("train", ar::table_view_sheet_pose());
  device.ar_tracking().set_state("train", ar::TrackingState::tracking);
  device.launch(std::to_string(scene_ids::kHome));
  device.frame(2);
  device.wait(1.5);
  EXPECT_GT(snowy::testing::psnr(capture(*app), device.screenshot()), kSamePictureDb)
      << "the home screen";

  push_click(*app, window_point_of(*app, "上傳填色作品"));
  ASSERT_TRUE(frames_until(
      *app, [&] { return world->active_scene_index() == scene_ids::kScanAndSubmit; }, 5));
  frames_for(*app, 1.5);
  Image window = capture(*app);
  ASSERT_EQ(window.width, 750);
  ASSERT_EQ(window.height, 1334);

  device.world().input().queue([&] { find_ui(device.world(), "上傳填色作品")->click(); });
  device.frame(2);
  ASSERT_EQ(device.world().active_scene_index(), scene_ids::kScanAndSubmit);
  device.wait(1.5);
  Image simulated = device.screenshot();
  EXPECT_GT(snowy::testing::psnr(window, simulated), kSamePictureDb);

  // Ctrl+R turns the device: the screen and the window take the landscape shape.
  for (auto [type, scancode] :
       {std::pair{SDL_KEYDOWN, SDL_SCANCODE_LCTRL}, std::pair{SDL_KEYDOWN, SDL_SCANCODE_R},
        std::pair{SDL_KEYUP, SDL_SCANCODE_R}, std::pair{SDL_KEYUP, SDL_SCANCODE_LCTRL}}) {
    SDL_Event key{};
    key.type = type;
    key.key.keysym.scancode = scancode;
    SDL_PushEvent(&key);
  }
  app->frame(false);
  app->frame(false);
  EXPECT_EQ(world->screen().orientation, ScreenOrientation::landscape_left);
  EXPECT_EQ(app->window().view().screen_width, 1334);
  EXPECT_EQ(app->window().view().screen_height, 750);

  // The user closes the window: the app ends, the window goes.
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_FALSE(app->frame(false));
  app.reset();
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

// A camera that gives no picture (no webcam at that index, a video or photo that is not there):
// the scan screen runs on the synthetic camera instead, and says so.
TEST_F(WindowAppTest, ACameraThatGivesNoPictureGivesWayToTheSyntheticCamera) {
  struct Case {
    std::string camera;
    std::string named;  // how the log names it
  };
  const Case cases[] = {{"webcam:63", "webcam 63"},
                        {"video:" + dir_ / "missing.avi", "the video " + dir_ / "missing.avi"},
                        {"photo:" + dir_ / "missing.jpg", "the photo " + dir_ / "missing.jpg"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.camera);
    WindowOptions o = options_in(dir_);
    std::string error;
    o.camera = *parse_camera_choice(c.camera, error);
    o.scene = std::to_string(scene_ids::kScanAndSubmit);
    auto app = WindowApp::open(o, std::cerr, error);
    ASSERT_TRUE(app) << error;
    Log& log = app->device().log();
    std::string fallback = c.named + " gives no picture: the synthetic camera takes its place";
    auto said = [&] {
      for (const LogLine& line : log.lines())
        if (line.level == LogLevel::error && line.text.rfind(fallback, 0) == 0) return true;
      return false;
    };
    ASSERT_TRUE(frames_until(*app, said, 10));
    // The synthetic sheet is found: the screen goes on to its recognised page.
    World& world = app->device().world();
    EXPECT_TRUE(frames_until(
        *app,
        [&] {
          UiNode* found = find_ui(world, "识别到");
          return world.active_scene_index() == scene_ids::kScanAndSubmit && found && found->shown();
        },
        5));
  }
}

// The terminal gets one line saying where the log goes; every line of the app goes into that file.
TEST_F(WindowAppTest, KeepsTheAppsLogInAFileUnderTheDataFolder) {
  std::ostringstream terminal;
  std::string error;
  auto app = WindowApp::open(options_in(dir_), terminal, error);
  ASSERT_TRUE(app) << error;
  app->device().log().error("a line of the app");
  const std::string path = app->device().services().paths.data + "/snowy-run.log";
  EXPECT_EQ(terminal.str(), "snowy run: the app's log goes to " + path + "\n");
  std::ifstream file(path);
  const std::string kept((std::istreambuf_iterator<char>(file)), {});
  EXPECT_NE(kept.find("[info] window: "), std::string::npos) << kept;
  EXPECT_NE(kept.find("[error] a line of the app\n"), std::string::npos) << kept;
  EXPECT_TRUE(is_no_display_error("no display to open a window on (x)"));
  EXPECT_FALSE(
      is_no_display_error("the device's storage: settings.sqlite: file is not a database"));
}

// The AR experience plays its train's video with a sound track: the speakers get it.
TEST_F(WindowAppTest, TheSoundsTheAppPlaysReachTheSpeakers) {
  WindowOptions o = options_in(dir_);
  o.scene = std::to_string(scene_ids::kArExperience);
  std::string error;
  auto app = WindowApp::open(o, std::cerr, error);
  ASSERT_TRUE(app) << error;
  ASSERT_NE(app->sound(), nullptr) << "SDL's dummy audio opens as a device";
  EXPECT_TRUE(frames_until(
      *app, [&] { return app->sound()->mixer().voice_count() > 0; }, 10));
}

// The horn's button sounds the horn clip, at the button's volume scale, once per click.
TEST_F(WindowAppTest, TheHornsClickIsHeardAtTheButtonsVolumeScale) {
  WindowOptions o = options_in(dir_);
  o.scene = std::to_string(scene_ids::kArExperience);
  std::string error;
  auto app = WindowApp::open(o, std::cerr, error);
  ASSERT_TRUE(app) << error;
  ASSERT_NE(app->sound(), nullptr) << "SDL's dummy audio opens as a device";
  World& world = app->device().world();
  // The panel shows its buttons once the camera has found the sheet.
  ASSERT_TRUE(frames_until(
      *app,
      [&] {
        UiNode* horn = find_ui(world, "鸣笛");
        return horn && horn->clickable();
      },
      20));
  auto horn_clicks = [&] {
    std::vector<float> volumes;
    for (const SoundMixer::Voice& v : app->sound()->mixer().voices())
      if (v.clip && v.clip->name == "horn.wav" && !v.loop && v.volume < 1)
        volumes.push_back(v.volume);
    return volumes;
  };
  EXPECT_TRUE(horn_clicks().empty());
  ASSERT_TRUE(find_ui(world, "鸣笛")->click());
  ASSERT_TRUE(frames_until(
      *app, [&] { return !horn_clicks().empty(); }, 2));
  EXPECT_EQ(horn_clicks(), std::vector<float>{0.3f});
  // Once the clip has played out its voice is gone.
  EXPECT_TRUE(frames_until(
      *app, [&] { return horn_clicks().empty(); }, 3));
}

// A plain launch meets the app's first screens, in the window as in the simulator.
TEST_F(WindowAppTest, TheFirstScreensLookAsInTheSimulator) {
  WindowOptions o = options_in(dir_);
  o.scene.clear();
  std::string error;
  auto app = WindowApp::open(o, std::cerr, error);
  ASSERT_TRUE(app) << error;
  frames_for(*app, 1.5);
  Image window = capture(*app);

  sim::DeviceOptions d;
  d.root = dir_ / "simulated";
  d.assets_source = SNOWY_SOURCE_DIR "/assets";
  sim::Device device(d);
  ASSERT_EQ(device.open(), "");
  device.launch();
  device.wait(1.5);
  EXPECT_EQ(app->device().world().active_scene_index(), device.world().active_scene_index());
  EXPECT_GT(snowy::testing::psnr(window, device.screenshot()), kSamePictureDb);
}

}  // namespace
}  // namespace snowy::host
