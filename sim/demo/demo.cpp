#include "sim/demo/demo.h"

#include "sim/demo/demo_index.h"

#include <iostream>

#include "app/state/game_manager.h"
#include "app/state/scene_map.h"
#include "platform/core/world.h"
#include "platform/render/png.h"
#include "platform/services/files.h"
#include "platform/ui/ui_node.h"
#include "platform/ui/ui_panel.h"
#include "protocol/entry_lookup.h"
#include "sim/demo/demo_ar_experience.h"
#include "sim/demo/demo_exhibition.h"
#include "sim/demo/demo_first_screens.h"
#include "sim/demo/demo_index.h"
#include "sim/demo/demo_photo.h"
#include "sim/demo/demo_road.h"
#include "sim/demo/demo_selection.h"
#include "sim/demo/demo_steps.h"
#include "sim/device/device.h"
#include "sim/device/output_folder.h"
#include "sim/stub/entry_stub.h"

namespace snowy::sim {
namespace {

const std::string kLookupTarget(protocol::kLookupPath);  // the lookup with an empty number
// A minute and a half before the exhibition opens, so the countdown runs out within the demo.
constexpr LocalDateTime kStart{2021, 6, 1, 8, 58, 30};
constexpr double kCountdownLimitSeconds = 180;

class Demo {
 public:
  Demo(const DemoOptions& options, std::ostream& out, std::ostream& err)
      : options_(options), out_(out), err_(err) {}

  int go() {
    if (std::string e = folder_.prepare(options_.out_dir); !e.empty()) return setup_error(e);
    EntryStub stub(folder_.path());
    int port = stub.start();
    if (port == 0) return setup_error("the entry stub cannot start: " + stub.error());
    stub.set_request_folder(folder_.path());
    std::string server = "127.0.0.1:" + std::to_string(port);
    const std::string random_entry =
        "冬日雪花号,用雪花和星星装饰的列车,王小雪,雪山小学," + server + "/pictures/7.png,7";
    stub.add_answer("GET", kLookupTarget, random_entry);

    DeviceOptions device_options;
    device_options.root = folder_.path();
    device_options.assets_source = options_.assets_dir;
    device_options.server_base_url = "https://" + server;
    device_options.ca_file = stub.ca_file();
    device_options.clock = kStart;
    device_options.partner_page_1 = options_.partner_page_1;
    device_options.partner_page_2 = options_.partner_page_2;
    Device device(device_options);
    device.held_requests = [&stub] { return stub.held_count(); };
    if (std::string e = device.open(); !e.empty()) return setup_error(e);
    device_ = &device;

    out_ << "A simulated phone, " << device_options.screen_width << " x "
         << device_options.screen_height << " portrait, local time " << kStart.format()
         << "; the entry server is a loopback stub at https://" << server << ".\n";
    // The first screens: the AR entry screen of a fresh install, the information panel, the
    // intro of the next launch, the debug list; they end on the home screen.
    if (int code = run_first_screens(device, folder_.path(), out_, err_); code != 0) return code;
    out_ << "The app shows the home screen (" << scene() << ").\n";

    int code = countdown();
    if (code != 0) return code;
    // One entry from the scan-and-submit screen to its number, and back home.
    code = run_entry_road(device, stub, {folder_.path(), options_.assets_dir}, out_, err_);
    if (code != 0) return code;
    code = run_ar_experience(device, {folder_.path(), options_.assets_dir}, out_, err_);
    if (code != 0) return code;

    out_ << "A tap on the station button 喜欢站.\n";
    World& world = device.world();
    world.input().queue([&world] {
      if (UiNode* button = find_ui(world, "喜欢站")) button->click();
    });
    std::size_t before = stub.request_count();
    device.frame(2);  // the click, then the frame in which the lookup's reply is read
    if (stub.request_count() > before) {
      StubRequest request = stub.requests().back();
      out_ << "  the app asked the entry server: " << request.method << " " << request.target
           << "\n";
    } else {
      out_ << "  the app asked the entry server nothing\n";
    }
    out_ << "  arrival notice: \"" << text("列车抵达文字提示") << "\"\n";
    out_ << "  the entry record: number " << field("GameTimageID") << ", work " << field("作品名称")
         << ", by " << field("参赛者姓名") << " of " << field("就读学校") << "\n";
    if (!screenshot("home.png").empty())
      out_ << "  the home screen announces the train (home.png)\n";

    // The station: the ride screen, the train wearing the entry's picture, its laps.
    const std::string entry_number = field_value("GameTimageID");
    code = run_exhibition_road(
        device, stub, {folder_.path(), folder_.path() + "/captured.png", entry_number}, out_, err_);
    if (code != 0) return code;
    // The exhibition's own door: the selection screen, a typed number, the random display.
    code =
        run_selection_road(device, stub, {folder_.path(), entry_number, random_entry}, out_, err_);
    device_ = nullptr;
    if (code != 0) return code;
    // The sheet found by the AR layer itself, in a photo.
    code = run_photo_detection({folder_.path(), options_.assets_dir}, out_, err_);
    out_ << "The pictures are in " << folder_.path()
         << ": the first screens (first-*.png), the coloured sheet the camera saw "
            "(coloured-sheet.png), the captured photo (captured.png), a screenshot of each step "
            "of the entry's road (road-*.png), the AR experience (ar-*.png), the home screen "
            "announcing the train (home.png), the exhibition (exhibition-*.png), the selection "
            "screen and the exhibition maps it opens (selection-*.png) and the sheet found in a "
            "photo (photo-*.png).\n";
    return code;
  }

 private:
  // Runs frames until the exhibition button becomes touchable, telling each change of the
  // countdown.
  int countdown() {
    std::string last;
    double waited = 0;
    for (;;) {
      std::string shown =
          text("天数") + " days " + text("小时") + " hours " + text("分钟") + " minutes";
      UiNode* exhibition = find_ui(device_->world(), "綫上虛擬展覽");
      bool open = exhibition && exhibition->touchable();
      std::string now = device_->clock().now_local().format().substr(11);
      if (shown != last || open) {
        out_ << "  " << now << "  countdown: " << shown << "; 綫上虛擬展覽 "
             << (open ? "is touchable now" : "is not touchable yet") << "\n";
        last = shown;
      }
      if (open) return 0;
      if (waited >= kCountdownLimitSeconds)
        return off_script("the countdown did not open the exhibition button");
      device_->wait(1);
      waited += 1;
    }
  }

  std::string text(const char* child) { return demo_ui_text(device_->world(), child); }

  std::string field_value(const std::string& name) {
    return entry_record_field(device_->world(), name).value_or("");
  }

  std::string field(const std::string& name) {
    std::string quoted = "\"";
    quoted += field_value(name);
    return quoted += "\"";
  }

  std::string scene() { return demo_scene_text(device_->world()); }

 public:
  // The folder of the pictures, once prepared.
  const std::string& folder() const { return folder_.path(); }

 private:
  // " PATH" when written, "" (and a line on err) when not.
  std::string screenshot(const std::string& name) {
    if (!save_demo_png(device_->screenshot(), folder_.path(), name, err_)) return "";
    return " " + folder_.path() + "/" + name;
  }

  int setup_error(const std::string& why) {
    err_ << "snowy demo: " << why << "\n";
    return 2;
  }
  int off_script(const std::string& what) { return demo_off_script(out_, what); }

  const DemoOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
  OutputFolder folder_;
  Device* device_ = nullptr;
};

}  // namespace

int run_demo(const DemoOptions& options) {
  std::ostream& out = options.out ? *options.out : std::cout;
  std::ostream& err = options.err ? *options.err : std::cerr;
  try {
    // The story also goes into index.html beside the pictures, so that a person can look at it.
    DemoIndex index(out);
    Demo demo(options, index.story(), err);
    const int code = demo.go();
    if (!demo.folder().empty()) {
      if (std::string e = index.write(demo.folder()); !e.empty())
        err << "snowy demo: " << e << "\n";
      else
        out << "The story with its pictures: " << demo.folder() << "/index.html\n";
    }
    return code;
  } catch (const std::exception& e) {
    err << "snowy demo: the simulator failed: " << e.what() << "\n";
    return 2;
  }
}

}  // namespace snowy::sim
