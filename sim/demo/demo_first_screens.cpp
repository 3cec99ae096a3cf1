/*
 * Plays a first launch and a second one on the same device, checking at each change of screen that
 * the expected scene is active. FirstScreens::go() holds the whole script: it queues input,
 * advances frames, then lets on() compare the scene index and shot() save the screen. The steps
 * build on each other, so the first scene that does not come ends the run with 1. A screenshot
 * that cannot be written is only reported on err_ and the run goes on.
 */
#include "sim/demo/demo_first_screens.h"

#include <ostream>

#include "app/state/my_debug.h"
#include "app/state/scene_map.h"
#include "platform/core/world.h"
#include "platform/render/png.h"
#include "platform/services/files.h"
#include "platform/ui/gui_pass.h"
#include "platform/ui/ui_node.h"
#include "platform/ui/ui_panel.h"
#include "sim/device/device.h"

namespace snowy::sim {
namespace {

class FirstScreens {
 public:
  FirstScreens(Device& device, const std::string& out_dir, std::ostream& out, std::ostream& err)
      : device_(device), out_dir_(out_dir), out_(out), err_(err) {}

  int go() {
    out_ << "The family installs the app and opens it.\n";
    device_.launch();
    device_.frame(2);
    if (!on(scene_ids::kArEntry, "the AR entry screen")) return 1;
    device_.wait(0.6);  // the screen lays itself out after half a second
    shot("first-ar-entry.png", "the AR entry screen: usage notes and the printable sheet");

    out_ << "Click on 保存识别图.\n";
    click("n2.保存识别图");
    device_.frame(2);
    out_ << "  the pop-up reads \"" << text("n2.提示文字内容") << "\"; the gallery holds";
    for (const auto& saved : device_.gallery().saved())
      out_ << " " << saved.album << "/" << saved.file_name;
    out_ << "\n";
    shot("first-sheet-saved.png", "the sheet saved into the gallery album SnowyExpress");
    device_.wait(2);

    out_ << "Click on 店铺与产品 (店鋪與產品).\n";
    click("n2.店铺与产品");
    device_.frame(2);
    if (!on(scene_ids::kInfoPanel, "the information panel")) return 1;
    device_.wait(0.6);
    World& world = device_.world();
    // The touch goes down and gets a frame of its own before it moves, so that the app sees a
    // press followed by a drag.
    world.input().touch_down(1, {200, 600});
    device_.frame();
    // Twenty small moves with a frame after each, from (200, 600) to (440, 560), give the app a
    // gradual drag instead of one jump.
    for (int i = 1; i <= 20; ++i) {
      world.input().touch_move(1, {200.0f + 12 * i, 600.0f - 2 * i});
      device_.frame();
    }
    // Taken while the finger is still down; the touch is released only afterwards.
    shot("first-orbit.png", "a finger turned the train; the orbit camera's readout on the left");
    world.input().touch_up(1);
    device_.frame();
    out_ << "Click on 返回, back on the AR entry screen, then on 使用须知按钮 "
            "(我已閱讀須知，開始).\n";
    click("返回");
    device_.frame(2);
    device_.wait(0.6);
    click("n2.使用须知按钮");
    device_.frame(2);
    if (!on(scene_ids::kHome, "the home screen")) return 1;

    out_ << "The next day the app opens again.\n";
    device_.restart();
    device_.frame(2);
    if (!on(scene_ids::kIntroLoader, "the intro loader")) return 1;
    // The waits add up: 3 seconds, then 6 more for the picture at 9, then 5.6 more, so the home
    // screen is expected about 14.6 seconds into the intro. Changing one wait shifts all the later
    // ones.
    device_.wait(3);
    shot("first-intro-3s.png", "the intro at 3 seconds, in landscape");
    device_.wait(6);
    shot("first-intro-9s.png", "the intro at 9 seconds: the orbit camera has turned");
    device_.wait(5.6);
    if (!on(scene_ids::kHome, "the home screen, back in portrait")) return 1;

    // The debug tools: a watch list on the home screen, fed every frame.
    GameObject& debug = device_.world().create("Debug");
    auto& list = debug.add<MyDebug>();
    list.rect = {0, 0, 360, 22};
    list.IntervalSize = 24;  // the boxes one under the other
    // The values are added again before each of the ten frames, so the list shows current ones,
    // such as the running frame count.
    for (int i = 0; i < 10; ++i) {
      MyDebug::Add(device_.world(), "scene", device_.world().active_scene_name());
      MyDebug::Add(device_.world(), "frame", static_cast<long long>(device_.world().frame_count()));
      // Looked up on each pass; a missing button is listed as not touchable.
      UiNode* exhibition = find_ui(device_.world(), "綫上虛擬展覽");
      MyDebug::Add(device_.world(), "綫上虛擬展覽 touchable",
                   exhibition && exhibition->touchable());
      device_.frame();
    }
    out_ << "  the watch list shows " << GuiPass::of(device_.world()).last_pass().size()
         << " boxes\n";
    shot("first-debug-list.png", "the debug watch list over the home screen");
    // Removes the list's object so that the home screen is left without it; `debug` and `list`
    // must not be used from here on.
    device_.world().destroy(debug);
    device_.wait(1.1);
    return 0;
  }

 private:
  // Tells the outcome in the story either way, so callers only need to return 1 on false.
  bool on(int scene, const char* what) {
    const World& world = device_.world();
    if (world.active_scene_index() == scene) {
      out_ << "  it shows " << what << " (scene " << scene << " \"" << world.active_scene_name()
           << "\")\n";
      return true;
    }
    out_ << "Not as planned: " << what << " did not come; scene " << world.active_scene_index()
         << " \"" << world.active_scene_name() << "\" shows.\n";
    return false;
  }
  void click(const std::string& path) {
    // The path is copied into the queued action and the node is looked up when the action runs. A
    // node that is absent then is skipped without a word, which a later on() check may reveal.
    World& world = device_.world();
    world.input().queue([&world, path] {
      if (UiNode* node = find_ui(world, path)) node->click();
    });
  }
  std::string text(const std::string& path) {
    UiNode* node = find_ui(device_.world(), path);
    return node ? node->text() : "";
  }
  void shot(const std::string& name, const char* what) {
    const std::string path = out_dir_ + "/" + name;
    std::vector<uint8_t> png = encode_png(device_.screenshot());
    // One string carries both kinds of failure: an empty encoding gives its own message, otherwise
    // the result of write_all, which is empty on success.
    std::string e = png.empty() ? name + ": cannot encode the screen" : write_all(path, png);
    if (!e.empty()) {
      err_ << "snowy demo: " << e << "\n";
      return;
    }
    out_ << "  " << name << ": " << what << "\n";
  }

  Device& device_;
  // A reference to the caller's string, which therefore has to outlive this object.
  const std::string& out_dir_;
  std::ostream& out_;
  std::ostream& err_;
};

}  // namespace

int run_first_screens(Device& device, const std::string& out_dir, std::ostream& out,
                      std::ostream& err) {
  return FirstScreens(device, out_dir, out, err).go();
}

}  // namespace snowy::sim
