/*
 * Takes one entry through the station scene as a scripted and checked ride. run_exhibition_road()
 * builds an ExhibitionRoad for a single call; its go() first scripts the stub's answers, then
 * advances the device, queues taps and writes the story with its screenshots. ride_laps() tells
 * the last part, watching the device's log and the screen's texts until another entry has arrived.
 * Texts and picture sizes are read from the live screen after the waits, so they report the app's
 * state at that moment. A failed check ends the run through off_script(), whose code is handed
 * back to the caller.
 */
#include "sim/demo/demo_exhibition.h"

#include <ostream>
#include <vector>

#include "app/exhibition/exhibition_ui.h"
#include "app/exhibition/image_dynamic_update.h"
#include "app/state/game_manager.h"
#include "platform/core/world.h"
#include "platform/media/animator.h"
#include "platform/render/material.h"
#include "platform/render/png.h"
#include "platform/render/texture.h"
#include "platform/services/files.h"
#include "platform/ui/ui_node.h"
#include "protocol/entry_lookup.h"
#include "sim/demo/demo_steps.h"
#include "sim/device/device.h"
#include "sim/stub/entry_stub.h"

namespace snowy::sim {
namespace {

constexpr double kRideFrameTime = 0.1;  // the laps at a coarser frame time: the same story, faster
// Counted in simulated seconds: at 0.1 a frame the laps get about 1200 frames before the run gives
// up.
constexpr double kLapsLimitSeconds = 120;

// Another entry's picture, as the entry server picks one for an empty number: a child's bold
// colours, stripes and dots.
std::vector<uint8_t> other_entry_picture() {
  Image image(256, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      Rgba c{40, 120, 220, 255};
      // Slanted stripes by integer division: on row 0, x from 0 to 31 gives 0 (green), 32 to 63
      // gives 1 (the blue underneath), and so on; lower rows shift the pattern to the left.
      if (((x * 8 + y * 3) / 256) % 2 == 0) c = {120, 220, 120, 255};
      // One dot in each 26-pixel cell, measured from its centre at 13: six pixels away still
      // counts (36 < 40), seven does not (49).
      const float dx = float(x % 26) - 13, dy = float(y % 26) - 13;
      if (dx * dx + dy * dy < 40) c = {255, 230, 80, 255};
      // Comes last so that the pale bands, rows 0 to 45 and 221 to 255, cover the stripes and
      // dots.
      if (y < 46 || y > 220) c = {250, 250, 245, 255};
      image.set(x, y, c);
    }
  return encode_png(image);
}

class ExhibitionRoad {
 public:
  ExhibitionRoad(Device& device, EntryStub& stub, const ExhibitionRoadOptions& options,
                 std::ostream& out, std::ostream& err)
      : device_(device), stub_(stub), options_(options), out_(out), err_(err) {}

  int go() {
    // The answers have to be in the stub before the station asks for its entry, so this precedes
    // the first wait.
    if (int code = serve_entries(); code != 0) return code;
    device_.wait(5);
    if (world().active_scene_name() != "欢欣站") return off_script("the station did not open");
    device_.frame(4);  // the start step, its lookup and the picture's download
    ExhibitionUI* screen = world().find_first<ExhibitionUI>();
    if (!screen) return off_script("the station has no ride screen");
    out_ << "5 seconds later the app shows " << scene()
         << "; the ride screen asked the entry server " << last_lookup() << "\n";
    out_ << "  train number " << text("火车编号") << ", \"" << text("作品名称") << "\" by "
         << text("作者名称") << " of " << text("就读学校") << "\n";
    out_ << "  the train wears the entry's picture: " << worn(*screen)
         << shot("exhibition-1-station.png") << "\n";

    device_.wait(7);
    out_ << "7 seconds after the start the train departs (no horn the first time); the view "
            "switches from the overview to ride camera 1.\n";
    device_.wait(1.5);
    out_ << "  riding, seen from camera 1" << shot("exhibition-2-camera1.png") << "\n";
    // The tap is only queued here; the frames of the following wait deliver it and let the view
    // change before the screenshot.
    click("摄像头右");
    device_.wait(1);
    out_ << "  a tap on 摄像头右: camera 2 beside the train" << shot("exhibition-3-camera2.png")
         << "\n";
    click("信息显示界面交互");
    device_.frame();
    out_ << "  a tap on the drawer opens it" << shot("exhibition-4-drawer.png") << "\n";
    click("信息显示界面交互");
    device_.frame();

    return ride_laps(*screen);
  }

 private:
  // The stored number's entry with its own picture, and the entry the server picks for an empty
  // number (the lap refresh asks for one).
  int serve_entries() {
    // Read before any answer is added, so an unreadable picture leaves the stub as it was.
    ReadResult picture = read_all(options_.picture_path);
    if (!picture.ok())
      return off_script("the entry's picture cannot be read (" + picture.error + ")");
    const std::string server = "127.0.0.1:" + std::to_string(stub_.port());
    游戏管理器* record = 游戏管理器::游戏数据管理器(device_.world());
    // Picks a field of the record by member pointer, so one helper serves all four; without a
    // record each of them comes out empty.
    auto field = [record](std::string 游戏管理器::*member) {
      return record ? demo_reply_field(record->*member) : std::string();
    };
    const std::string number = options_.entry_number;
    // The lookup's answer is one line of six comma-separated fields: title, concept, author,
    // school, picture address and number. For number 4711 the fifth field ends in
    // /pictures/4711.png, the very target the next call answers, so the two must change together.
    stub_.add_answer("GET", std::string(protocol::kLookupPath) + number,
                     field(&游戏管理器::作品名称) + "," + field(&游戏管理器::设计概念) + "," +
                         field(&游戏管理器::参赛者姓名) + "," + field(&游戏管理器::就读学校) + "," +
                         server + "/pictures/" + number + ".png," + number);
    stub_.add_answer("GET", "/pictures/" + number + ".png",
                     std::string(picture.bytes.begin(), picture.bytes.end()), 200, "image/png");
    std::vector<uint8_t> other = other_entry_picture();
    stub_.add_answer("GET", "/pictures/7.png", std::string(other.begin(), other.end()), 200,
                     "image/png");
    return 0;
  }

  // Rides until the lap refresh has brought the next entry, telling each lap end.
  int ride_laps(ExhibitionUI& screen) {
    // The rate set again after the laps. It is a fixed 60 frames a second, not a value read back
    // from the device.
    const double frame_time = 1.0 / 60;
    device_.set_frame_time(kRideFrameTime);
    // Starts at the end of the log so that lines written before the laps are not taken for lap
    // ends.
    size_t seen = device_.log().lines().size();
    const std::string first_number = text("火车编号");
    const std::string first_picture = worn(screen);
    double waited = 0;
    bool refreshed = false;
    // Both signs are needed to finish: the log line that announces the refresh and a changed
    // number on screen, since the lookup's answer may arrive some frames after the line.
    while (waited < kLapsLimitSeconds && !(refreshed && text("火车编号") != first_number)) {
      device_.frame();
      waited += kRideFrameTime;
      const auto& lines = device_.log().lines();
      // `seen` lives outside the frame loop, so each line is looked at once, even when one frame
      // logs several.
      for (; seen < lines.size(); ++seen) {
        const std::string& line = lines[seen].text;
        if (line.rfind("当前已经跑了：", 0) == 0 || line == "跑满了2圈，更换贴图")
          out_ << "  lap end: \"" << line
               << "\"; the train halts, the horn sounds 3 seconds later "
                  "and it departs 1 second after that\n";
        // Once set, the flag stays set; later log lines cannot clear it.
        refreshed |= line == "跑满了2圈，更换贴图";
      }
    }
    // Restored ahead of both failure returns, so the caller gets the device back at the finer rate
    // in either case.
    device_.set_frame_time(frame_time);
    if (!refreshed) return off_script("no lap end refreshed the entry");
    if (text("火车编号") == first_number) return off_script("the next entry did not come");
    // The number can change before the picture has been downloaded, hence up to ten more frames.
    // worn() tells pictures apart by size alone, so one of equal size simply uses up the ten
    // frames.
    for (int i = 0; i < 10 && worn(screen) == first_picture; ++i) device_.frame();  // its picture
    out_ << "  the next entry: train number " << text("火车编号") << ", \"" << text("作品名称")
         << "\" by " << text("作者名称") << ", wearing " << worn(screen) << "\n";
    device_.wait(4.5);
    out_ << "  it departs with the new picture" << shot("exhibition-5-next-entry.png") << "\n";
    return 0;
  }

  World& world() { return device_.world(); }
  // Looks the screen up afresh on each call, and gives null when there is no screen, no Main or no
  // such child.
  UiNode* node(const char* name) {
    ExhibitionUI* screen = world().find_first<ExhibitionUI>();
    return screen && screen->Main ? screen->Main->find_descendant(name) : nullptr;
  }
  // A missing node shows up in the story as "(no NAME)" instead of stopping the run.
  std::string text(const char* name) {
    UiNode* n = node(name);
    return n ? n->text() : "(no " + std::string(name) + ")";
  }
  // The name is copied into a string because the queued action runs later, and the node is looked
  // up only then. If it is not there, the tap does nothing.
  void click(const char* name) {
    World& w = world();
    std::string child = name;
    w.input().queue([this, child] {
      if (UiNode* n = node(child.c_str())) n->click();
    });
  }
  std::string worn(ExhibitionUI& screen) {
    std::shared_ptr<Texture> t = screen.material ? screen.material->main_texture() : nullptr;
    return t ? "a " + std::to_string(t->width()) + " x " + std::to_string(t->height()) + " picture"
             : "no picture";
  }
  // Walks through all requests so that the latest lookup wins; last_ keeps an earlier result when
  // none matches.
  std::string last_lookup() {
    for (const StubRequest& r : stub_.requests())
      if (r.target.rfind(protocol::kLookupPath, 0) == 0) last_ = r.method + " " + r.target;
    return last_;
  }
  std::string scene() { return demo_scene_text(world()); }
  std::string shot(const std::string& name) {
    return demo_shot(device_, options_.out_dir, name, err_);
  }
  int off_script(const std::string& what) { return demo_off_script(out_, what); }

  Device& device_;
  EntryStub& stub_;
  const ExhibitionRoadOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
  std::string last_;
};

}  // namespace

int run_exhibition_road(Device& device, EntryStub& stub, const ExhibitionRoadOptions& options,
                        std::ostream& out, std::ostream& err) {
  return ExhibitionRoad(device, stub, options, out, err).go();
}

}  // namespace snowy::sim
