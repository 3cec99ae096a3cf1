/*
 * Drives a simulated device from a station's ride screen through two lookups, a typed entry number
 * and then an empty one, and tells each step to an output stream. Both lookups follow the same
 * path: go home, open the selection screen, queue two replies on the stub, queue a click, run
 * frames, then check the scene and the train's picture. The replies must be in place before the
 * frames run, because the two screens use them up in order. The second lookup starts from the ride
 * screen that the first one left open. A failed check ends the run with 1.
 */
#include "sim/demo/demo_selection.h"

#include <ostream>
#include <vector>

#include "app/exhibition/exhibition_ui.h"
#include "app/exhibition/virtual_display_selection_interface.h"
#include "app/state/game_manager.h"
#include "app/state/scene_map.h"
#include "platform/core/world.h"
#include "platform/render/material.h"
#include "platform/render/texture.h"
#include "platform/ui/ui_node.h"
#include "platform/ui/ui_panel.h"
#include "protocol/entry_lookup.h"
#include "sim/demo/demo_steps.h"
#include "sim/device/device.h"
#include "sim/stub/entry_stub.h"

namespace snowy::sim {
namespace {

// Keeps references, the options among them, so the constructor's arguments must outlive the
// object. Queued callbacks capture this, so a queued action needs its frames to run before the
// object goes away.
class SelectionRoad {
 public:
  SelectionRoad(Device& device, EntryStub& stub, const SelectionRoadOptions& options,
                std::ostream& out, std::ostream& err)
      : device_(device), stub_(stub), options_(options), out_(out), err_(err) {}

  int go() {
    out_ << "Back to the exhibition's own door: a tap on 回到主页 leaves the station for the home "
            "screen, which forgets the entry number; a tap on 綫上虛擬展覽 there.\n";
    if (int code = open_selection(); code != 0) return code;
    out_ << "  the app shows " << scene() << ", the entry selection screen: a box for an entry "
         << "number, 確認按鈕 and 隨機展示" << shot("selection-1-screen.png") << "\n";
    if (int code = typed_number(); code != 0) return code;
    return random_display();
  }

 private:
  // From a ride screen: home, then the selection screen.
  int open_selection() {
    // Needs a ride screen to be open: without one the click does nothing, and the scene check
    // below is what notices.
    click_ride("回到主页");
    device_.frame(2);
    if (world().active_scene_index() != scene_ids::kHome)
      return off_script("回到主页 did not lead home");
    click_selection_door();
    device_.frame(2);
    if (world().active_scene_index() != scene_ids::kEntrySelection)
      return off_script("綫上虛擬展覽 did not open the selection screen");
    return 0;
  }

  int typed_number() {
    const std::string number = options_.entry_number;
    const std::string target = std::string(protocol::kLookupPath) + number;
    // The selection screen and then the ride screen of the map ask the same address; the stub
    // serves its answers for one address in turn, so the map-layout answer goes first and the
    // entry-layout answer after it.
    queue_in_turn(target, {map_reply(number, "模擬地圖名稱2", entry_name()), entry_reply()});
    out_ << "The selection screen and the ride screen both ask " << target
         << " but read different layouts: the stub, which serves its answers for one address in "
            "turn, is scripted to answer the map layout first (picture, map name 模擬地圖名稱2, "
            "a text with the entry name between its first two underscores) and the ride "
            "screen's six-field entry layout next.\n";
    type_selection("作品編號輸入框", number);
    device_.frame();
    out_ << "  entry number " << number << " typed into 作品編號輸入框"
         << shot("selection-2-typed.png") << "\n";
    click_selection("確認按鈕");
    // Taken before the frames that run the queued click, so whatever the click logs has an index
    // of seen or higher. With 40 lines logged so far, logged_since starts at index 40.
    size_t seen = device_.log().lines().size();
    device_.frame(3);
    out_ << "  a tap on 確認按鈕: the app asked the entry server "
         << "GET " << target << "; it logged " << logged_since(seen) << "\n";
    // The queued map name 模擬地圖名稱2 has to open kExhibitionMap2, just as 模擬地圖名稱1 has to open
    // kExhibitionMap1 in random_display. Change a name and its constant together.
    return show_map(scene_ids::kExhibitionMap2, "selection-3-exhibition.png");
  }

  int random_display() {
    out_ << "Back home (回到主页) and to the selection screen (綫上虛擬展覽) again.\n";
    if (int code = open_selection(); code != 0) return code;
    const std::string target(protocol::kLookupPath);
    // With no number the target is the bare lookup path, a different address from the typed one,
    // so its requests are counted apart.
    queue_in_turn(target,
                  {map_reply("", "模擬地圖名稱1", "随机_冬日雪花号_7"), options_.random_reply});
    out_ << "For the random display the stub is scripted the same way for " << target
         << ": the map layout (模擬地圖名稱1) first, the entry layout next.\n";
    click_selection("隨機展示");
    size_t seen = device_.log().lines().size();
    device_.frame(3);
    out_ << "  a tap on 隨機展示 looks up an empty number; it logged " << logged_since(seen)
         << "\n";
    return show_map(scene_ids::kExhibitionMap1, "selection-4-random.png");
  }

  // The map scene that opened, its ride screen's lookup and the picture the train wears.
  int show_map(int scene_index, const std::string& picture) {
    if (world().active_scene_index() != scene_index)
      return off_script("the map name did not open scene " + std::to_string(scene_index) +
                        " (now " + scene() + ")");
    device_.frame(4);  // the ride screen's start, its lookup and the picture's download
    ExhibitionUI* screen = world().find_first<ExhibitionUI>();
    if (!screen) return off_script("the exhibition map has no ride screen");
    device_.wait(1);
    out_ << "  the app shows " << scene() << "; its ride screen read the entry layout: train "
         << "number " << text("火车编号") << ", \"" << text("作品名称") << "\" by "
         << text("作者名称") << "; the train wears " << worn(*screen) << shot(picture) << "\n";
    // Checked after the story line and the screenshot, so a failed run still shows what the screen
    // looked like. The words must match those that worn returns.
    if (worn(*screen) == "no picture") return off_script("the train wears no picture");
    return 0;
  }

  // Queues `replies` as the next answers for GET `target`. The stub serves rule number
  // min(requests so far, rules - 1); the demo sets one rule for each address before, so the places
  // already spent are filled with the entry layout, which is never served.
  void queue_in_turn(const std::string& target, const std::vector<std::string>& replies) {
    size_t asked = lookups_of(target);
    // With asked at 3 and one earlier rule at place 0, two fillers take places 1 and 2, so the map
    // layout lands at place 3, where the next request looks, and the entry layout at 4. This needs
    // at least one earlier request: with asked at 0 the earlier rule would be served first.
    // Filling reads replies[1], so two replies must be passed.
    for (size_t filled = 1; filled < asked; ++filled) stub_.add_answer("GET", target, replies[1]);
    for (const std::string& reply : replies) stub_.add_answer("GET", target, reply);
  }

  std::string map_reply(const std::string& number, const std::string& map,
                        const std::string& named) {
    const std::string server = "127.0.0.1:" + std::to_string(stub_.port());
    // An empty number borrows picture 7, so the random display still gets a picture address. For
    // number 12 the picture part ends in /pictures/12.png; two commas part the three fields.
    return server + "/pictures/" + (number.empty() ? "7" : number) + ".png," + map + "," + named;
  }
  std::string entry_name() {
    游戏管理器* record = 游戏管理器::游戏数据管理器(world());
    std::string name = record ? demo_reply_field(record->作品名称) : "";
    // A stored name 雪,花 with number 12 gives 作品_雪，花_12. The comma is widened so that the map
    // layout keeps its three fields; an underscore inside the name would end it early, since the
    // name is read between the first two.
    return "作品_" + name + "_" + options_.entry_number;
  }
  // The six-field reply the station got for the number: the stored record and its picture.
  std::string entry_reply() {
    游戏管理器* record = 游戏管理器::游戏数据管理器(world());
    // Without a record the four stored fields are empty but their commas stay, so the reply still
    // has six places. Commas inside a field are widened for the same reason.
    auto field = [record](std::string 游戏管理器::*member) {
      return record ? demo_reply_field(record->*member) : std::string();
    };
    const std::string server = "127.0.0.1:" + std::to_string(stub_.port());
    const std::string& number = options_.entry_number;
    return field(&游戏管理器::作品名称) + "," + field(&游戏管理器::设计概念) + "," +
           field(&游戏管理器::参赛者姓名) + "," + field(&游戏管理器::就读学校) + "," + server +
           "/pictures/" + number + ".png," + number;
  }

  size_t lookups_of(const std::string& target) {
    size_t n = 0;
    // Adds 1 for an exact match of the whole target, so a lookup with a number does not count
    // towards the bare path.
    for (const StubRequest& r : stub_.requests()) n += r.method == "GET" && r.target == target;
    return n;
  }
  std::string logged_since(size_t seen) {
    std::string said;
    const auto& lines = device_.log().lines();
    for (size_t i = seen; i < lines.size(); ++i) {
      const std::string& line = lines[i].text;
      // rfind from position 0 can match only at the start of the line, so the same words further
      // along do not count.
      if (line.rfind("图片地址：", 0) == 0 || line.rfind("地图名称：", 0) == 0 ||
          line.rfind("作品名称：", 0) == 0)
        said += (said.empty() ? "\"" : ", \"") + line + "\"";
    }
    return said.empty() ? "nothing of the reply" : said;
  }

  World& world() { return device_.world(); }
  // Searches afresh on each call, so no node pointer is kept across a change of scene. Gives null
  // when there is no ride screen, no panel or no such node.
  UiNode* ride_node(const std::string& name) {
    ExhibitionUI* screen = world().find_first<ExhibitionUI>();
    return screen && screen->Main ? screen->Main->find_descendant(name) : nullptr;
  }
  UiNode* selection_node(const std::string& name) {
    VirtualDisplaySelectionInterface* screen =
        world().find_first<VirtualDisplaySelectionInterface>();
    return screen && screen->Main ? screen->Main->find_descendant(name) : nullptr;
  }
  void click_ride(const std::string& name) {
    // The node is looked up when the callback runs, not when it is queued; a missing node turns
    // the click into nothing.
    world().input().queue([this, name] {
      if (UiNode* n = ride_node(name)) n->click();
    });
  }
  void click_selection(const std::string& name) {
    world().input().queue([this, name] {
      if (UiNode* n = selection_node(name)) n->click();
    });
  }
  void type_selection(const std::string& name, const std::string& typed) {
    world().input().queue([this, name, typed] {
      if (UiNode* n = selection_node(name)) n->type_text(typed);
    });
  }
  void click_selection_door() {
    World& w = world();
    w.input().queue([&w] {
      if (UiNode* button = find_ui(w, "綫上虛擬展覽")) button->click();
    });
  }
  std::string text(const char* name) {
    UiNode* n = ride_node(name);
    // A missing node gives a readable note in the story and does not fail the run by itself.
    return n ? n->text() : "(no " + std::string(name) + ")";
  }
  std::string worn(ExhibitionUI& screen) {
    // A missing material and a missing texture both end in the exact words that show_map compares
    // against.
    std::shared_ptr<Texture> t = screen.material ? screen.material->main_texture() : nullptr;
    return t ? "a " + std::to_string(t->width()) + " x " + std::to_string(t->height()) + " picture"
             : "no picture";
  }
  std::string scene() { return demo_scene_text(world()); }
  std::string shot(const std::string& name) {
    // Empty when the picture could not be saved: the story then leaves the file name out and the
    // run goes on.
    return demo_shot(device_, options_.out_dir, name, err_);
  }
  int off_script(const std::string& what) { return demo_off_script(out_, what); }

  Device& device_;
  EntryStub& stub_;
  const SelectionRoadOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
};

}  // namespace

int run_selection_road(Device& device, EntryStub& stub, const SelectionRoadOptions& options,
                       std::ostream& out, std::ostream& err) {
  return SelectionRoad(device, stub, options, out, err).go();
}

}  // namespace snowy::sim
