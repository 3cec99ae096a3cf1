/*
 * Sets up a simulated device against a given entry server and takes one entry through the upload,
 * a station's ride screen and the selection screen. The order matters: once the entry road has
 * succeeded, the number is read from the device's settings into number_, which the later parts
 * tell and type. Taps and typing are queued on the world's input and take effect when frames run.
 * Setup errors and exceptions end with 2, a step that goes off plan with 1.
 */
#include "sim/demo/demo_server.h"

#include <iostream>

#include "app/exhibition/exhibition_ui.h"
#include "app/exhibition/virtual_display_selection_interface.h"
#include "app/state/scene_map.h"
#include "app/state/settings_keys.h"
#include "platform/core/world.h"
#include "platform/render/material.h"
#include "platform/render/texture.h"
#include "platform/ui/ui_node.h"
#include "platform/ui/ui_panel.h"
#include "sim/demo/demo_road.h"
#include "sim/demo/demo_steps.h"
#include "sim/device/device.h"
#include "sim/device/output_folder.h"

namespace snowy::sim {
namespace {

// An hour after the exhibition opened, so that its buttons take touches.
constexpr LocalDateTime kStart{2021, 6, 1, 10, 0, 0};

// One object serves one run. The device is a local of go, and the other methods reach it through
// device_, so they may be called only while go is running.
class ServerDemo {
 public:
  ServerDemo(const ServerDemoOptions& options, std::ostream& out, std::ostream& err)
      : options_(options), out_(out), err_(err) {}

  int go() {
    // An empty text from prepare or open means success. The prepared folder serves as the device's
    // root and also receives the screenshots.
    if (std::string e = folder_.prepare(options_.out_dir); !e.empty()) return setup_error(e);
    DeviceOptions device_options;
    device_options.root = folder_.path();
    device_options.assets_source = options_.assets_dir;
    device_options.server_base_url = options_.server_url;
    device_options.ca_file = options_.ca_file;
    device_options.clock = kStart;
    device_options.partner_page_1 = options_.partner_page_1;
    device_options.partner_page_2 = options_.partner_page_2;
    Device device(device_options);
    if (std::string e = device.open(); !e.empty()) return setup_error(e);
    device_ = &device;
    device.launch(std::string(scene_names::kHome));
    device.frame(2);
    out_ << "A simulated phone, local time " << kStart.format() << "; the entry server is "
         << options_.server_url << ".\n";
    if (world().active_scene_index() != scene_ids::kHome)
      return off_script("the home screen did not open");

    if (int code =
            run_entry_road_to_server(device, {folder_.path(), options_.assets_dir}, out_, err_);
        code != 0)
      return code;
    // Read only after the road has succeeded. A missing key becomes an empty number, and the run
    // carries on with it.
    number_ = device.settings().get(kUploadStateKey).value_or("");
    if (int code = station(); code != 0) return code;
    if (int code = selection(); code != 0) return code;
    out_ << "The screenshots are in " << folder_.path() << ".\n";
    return 0;
  }

 private:
  // A station button announces the stored number; the station's ride screen looks it up.
  int station() {
    out_ << "A tap on the station button 喜欢站.\n";
    // demo_click runs one frame itself, so the notice is read straight after the tap, before the
    // wait below moves the app on to the station.
    demo_click(*device_, "喜欢站");
    out_ << "  arrival notice: \"" << demo_ui_text(world(), "列车抵达文字提示") << "\"\n";
    device_->wait(5);
    device_->frame(4);  // the ride screen's start, its lookup and the picture's download
    ExhibitionUI* screen = world().find_first<ExhibitionUI>();
    if (!screen) return off_script("the station has no ride screen (" + scene() + ")");
    device_->wait(1);
    out_ << "  the app shows " << scene() << "; the ride screen looked up " << number_
         << ": train number " << ride_text("火车编号") << ", \"" << ride_text("作品名称")
         << "\" by " << ride_text("作者名称") << " of " << ride_text("就读学校")
         << "; the train wears " << worn(*screen) << shot("server-1-station.png") << "\n";
    // Compares against the exact words that worn returns when there is no texture; change both
    // together.
    if (worn(*screen) == "no picture") return off_script("the train wears no picture");
    return 0;
  }

  // The selection screen asks for the map layout of the number and opens the map named.
  int selection() {
    out_ << "Back home (回到主页), then 綫上虛擬展覽.\n";
    // Relies on the ride screen that station left open; the button is searched for in that
    // screen's panel.
    click_ride("回到主页");
    device_->frame(2);
    demo_click(*device_, "綫上虛擬展覽");
    device_->frame(2);
    if (world().active_scene_index() != scene_ids::kEntrySelection)
      return off_script("綫上虛擬展覽 did not open the selection screen (" + scene() + ")");
    out_ << "  the app shows " << scene() << "; entry number " << number_
         << " typed into 作品編號輸入框, then a tap on 確認按鈕.\n";
    // The typing is queued and the single frame after it carries it out, so the number is in the
    // box before the click on 確認按鈕 is queued.
    on_selection([this](VirtualDisplaySelectionInterface& s) {
      if (UiNode* n = s.Main ? s.Main->find_descendant("作品編號輸入框") : nullptr)
        n->type_text(number_);
    });
    device_->frame();
    on_selection([](VirtualDisplaySelectionInterface& s) {
      if (UiNode* n = s.Main ? s.Main->find_descendant("確認按鈕") : nullptr) n->click();
    });
    // Counted before the frames that run the click, so the lines logged for the answer start at
    // this index.
    const std::size_t seen = device_->log().lines().size();
    device_->frame(3);
    std::string map_line;
    const auto& lines = device_->log().lines();
    // Keeps the last matching line. With no match the quotes in the story stay empty, and the
    // scene check below decides the result.
    for (std::size_t i = seen; i < lines.size(); ++i)
      if (lines[i].text.rfind("地图名称：", 0) == 0) map_line = lines[i].text;
    out_ << "  the server answered in the map layout: \"" << map_line << "\"\n";
    const int scene_index = world().active_scene_index();
    // The server chooses the map name, so either map scene is accepted here.
    if (scene_index != scene_ids::kExhibitionMap1 && scene_index != scene_ids::kExhibitionMap2)
      return off_script("no exhibition map opened (" + scene() + ")");
    device_->frame(4);
    device_->wait(1);
    ExhibitionUI* screen = world().find_first<ExhibitionUI>();
    out_ << "  the app shows " << scene() << "; its train wears "
         << (screen ? worn(*screen) : "nothing") << shot("server-2-map.png") << "\n";
    return 0;
  }

  // Copies fn into the queued callback, so fn itself outlives this call, but anything it captures
  // by pointer or reference must still be valid when the frame runs. The screen is looked up at
  // that moment, and without one fn is not called. The callback is not mutable, so fn must be
  // callable as const.
  template <typename Fn>
  void on_selection(Fn fn) {
    World& w = world();
    w.input().queue([&w, fn] {
      if (auto* s = w.find_first<VirtualDisplaySelectionInterface>()) fn(*s);
    });
  }
  void click_ride(const std::string& name) {
    World& w = world();
    w.input().queue([&w, name] {
      ExhibitionUI* screen = w.find_first<ExhibitionUI>();
      if (UiNode* n = screen && screen->Main ? screen->Main->find_descendant(name) : nullptr)
        n->click();
    });
  }
  std::string ride_text(const char* name) {
    ExhibitionUI* screen = world().find_first<ExhibitionUI>();
    UiNode* n = screen && screen->Main ? screen->Main->find_descendant(name) : nullptr;
    // A missing node gives a note in the story instead of stopping the run.
    return n ? n->text() : "(no " + std::string(name) + ")";
  }
  static std::string worn(ExhibitionUI& screen) {
    std::shared_ptr<Texture> t = screen.material ? screen.material->main_texture() : nullptr;
    return t ? "a " + std::to_string(t->width()) + " x " + std::to_string(t->height()) + " picture"
             : "no picture";
  }
  World& world() { return device_->world(); }
  std::string scene() { return demo_scene_text(world()); }
  std::string shot(const std::string& name) {
    return demo_shot(*device_, folder_.path(), name, err_);
  }
  // Setup trouble goes to the error stream with code 2, while off_script writes into the story and
  // gives 1.
  int setup_error(const std::string& why) {
    err_ << "snowy demo: " << why << "\n";
    return 2;
  }
  int off_script(const std::string& what) { return demo_off_script(out_, what); }

  const ServerDemoOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
  OutputFolder folder_;
  // Null until go has opened the device.
  Device* device_ = nullptr;
  std::string number_;
};

}  // namespace

int run_server_demo(const ServerDemoOptions& options) {
  std::ostream& out = options.out ? *options.out : std::cout;
  std::ostream& err = options.err ? *options.err : std::cerr;
  // Covers the whole run, not just the setup, so code 2 can also follow a story that is already
  // partly told.
  try {
    return ServerDemo(options, out, err).go();
  } catch (const std::exception& e) {
    err << "snowy demo: the simulator failed: " << e.what() << "\n";
    return 2;
  }
}

}  // namespace snowy::sim
