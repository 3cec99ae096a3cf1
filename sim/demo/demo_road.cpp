/*
 * Plays the submission of an entry from the home screen and back: the sheet is shown,
 * photographed, described in a two-page form and uploaded. Road::go() calls show_sheet(),
 * take_photo(), fill_form() and submit() in that order, and each relies on the page the one before
 * left open; the first nonzero code ends the run. The same road serves a stub and a real entry
 * server, told apart by whether stub_ is null. coloured_sheet() supplies the picture that the
 * simulated camera sees, by filling the white shapes of the printed sheet.
 */
#include "sim/demo/demo_road.h"

#include <algorithm>
#include <ostream>
#include <vector>

#include "app/ar_rig/sarf_image_target_behaviour.h"
#include "app/state/game_manager.h"
#include "app/state/scene_map.h"
#include "app/state/settings_keys.h"
#include "platform/ar/sheet_description.h"
#include "platform/ar/tracking.h"
#include "platform/core/world.h"
#include "platform/render/png.h"
#include "platform/render/texture.h"
#include "platform/services/files.h"
#include "platform/ui/ui_node.h"
#include "platform/ui/ui_panel.h"
#include "protocol/entry_upload.h"
#include "protocol/multipart_parse.h"
#include "sim/demo/demo_steps.h"
#include "sim/device/device.h"
#include "sim/stub/entry_stub.h"

namespace snowy::sim {
namespace {

const std::string kUploadTarget(protocol::kUploadPath);
// Both the stub's answer and the text that 作品编号 is checked against, so the two cannot drift apart.
constexpr const char* kEntryNumber = "4711";
constexpr const char* kSheet = "train";
// Where the sheet lies before the camera: 0.35 m ahead, as a phone held over a sheet on a table
// sees it.
constexpr Vec3 kSheetPosition{0, 0, 0.35f};
constexpr Vec3 kSheetAngles = ar::kTableViewAngles;

// One form entry: the name of the input node and the text typed into it.
struct FormValue {
  const char* input;
  const char* text;
};
constexpr FormValue kFirstPage[] = {{"作品名称", "雪花号"},
                                    {"设计概念", "红色的车身,白色的雪花,和星星一起出发"}};
constexpr FormValue kSecondPage[] = {
    {"参赛者姓名", "王小雪"}, {"就读学校", "雪山小学"}, {"级别", "8岁"}};

class Road {
 public:
  // `stub`: the loopback stub, scripted here to answer the upload; null for a real entry server,
  // whose answer is whatever number it gives.
  Road(Device& device, EntryStub* stub, const RoadOptions& options, std::ostream& out,
       std::ostream& err)
      : device_(device), stub_(stub), options_(options), out_(out), err_(err) {}

  int go() {
    // Scripted before the first tap, well ahead of the upload that needs it. With a real server
    // there is nothing to script.
    if (stub_) stub_->add_answer("POST", kUploadTarget, kEntryNumber);
    out_ << "Click on 上傳填色作品.\n";
    click("上傳填色作品");
    device_.frame(2);
    if (world().active_scene_index() != scene_ids::kScanAndSubmit)
      return off_script("the scan-and-submit screen did not open");
    out_ << "  the app shows " << scene() << ", page " << page("状态") << " of 状态: \""
         << text("提示瞄准框.瞄准说明") << "\"" << shot("road-1-scanning.png") << "\n";

    if (int code = show_sheet(); code != 0) return code;
    if (int code = take_photo(); code != 0) return code;
    if (int code = fill_form(); code != 0) return code;
    if (int code = submit(); code != 0) return code;

    out_ << "Click on 回到主页_2 (回主頁).\n";
    click("回到主页_2");
    device_.frame(2);
    if (world().active_scene_index() != scene_ids::kHome)
      return off_script("the home screen did not open");
    out_ << "  the app shows " << scene() << " again.\n";
    return 0;
  }

 private:
  int show_sheet() {
    ar::LoadedSheet sheet = ar::load_sheet(options_.assets_dir + "/sheets/" + kSheet + ".json");
    if (!sheet.ok()) return off_script("the printed sheet cannot be read: " + sheet.error);
    const ar::PixelRect& area = sheet.description.colouring_area;
    // Only the colouring area is filled; the rest of the reference picture stays as printed.
    Image picture = coloured_sheet(sheet.reference.picture->read_pixels(), area.x, area.y,
                                   area.width, area.height);
    write_png(picture, "coloured-sheet.png");
    // The camera and the tracking are separate parts of the device. Both get the same pose, so
    // that the picture seen and the position reported agree; change one and the other has to
    // follow.
    device_.ar_camera().set_look(sheet.description.name, picture);
    device_.ar_camera().set_pose(sheet.description.name,
                                 ar::sheet_pose(kSheetPosition, kSheetAngles));
    device_.ar_tracking().set_pose(sheet.description.name,
                                   ar::sheet_pose(kSheetPosition, kSheetAngles));
    // The state comes last, so the sheet is reported as tracked only once its look and pose are
    // set.
    device_.ar_tracking().set_state(sheet.description.name, ar::TrackingState::tracking);
    device_.frame(3);
    out_ << "The camera sees the coloured sheet (coloured-sheet.png) 0.35 m ahead; tracking "
            "reports \""
         << sheet.description.name << "\".\n";
    out_ << "  page " << page("状态") << " of 状态: \"" << text("识别到") << "\""
         << shot("road-2-recognised.png") << "\n";
    // Checked after the screenshot, so a failed run still leaves a picture of what the screen
    // showed.
    if (page("状态") != 3) return off_script("the screen did not see the sheet recognised");
    return 0;
  }

  int take_photo() {
    out_ << "Click on 拍照.\n";
    click("拍照");
    device_.frame(2);
    游戏管理器* record = 游戏管理器::游戏数据管理器(device_.world());
    std::string path = record ? record->ImagePath : "";
    ReadResult photo = read_all(path);
    if (!photo.ok()) return off_script("no photo was written (" + photo.error + ")");
    DecodedPng decoded = decode_png(photo.bytes);
    std::string copy = options_.out_dir + "/captured.png";
    // The copy is for the reader of the demo. If it cannot be written, that is said on err_ and
    // the road goes on, since the app uses its own file.
    if (std::string e = write_all(copy, photo.bytes); !e.empty())
      err_ << "snowy demo: " << e << "\n";
    // Shows the file name only: "a/b.png" gives "b.png", and a path without a slash is shown
    // whole, as npos + 1 wraps to 0.
    out_ << "  the photo is " << path.substr(path.rfind('/') + 1) << " in the cache folder ("
         << decoded.image.width << " x " << decoded.image.height << "), copied to " << copy << "\n";
    out_ << "  the preview shows the train wearing it" << shot("road-3-preview.png") << "\n";

    out_ << "Slide 物体滑动条 to 6 and click on 视角切换; wait 2 seconds.\n";
    if (UiNode* slider = find_ui(world(), "物体滑动条")) slider->slide(6);
    click("视角切换");
    // The turn is read after two simulated seconds; the cast cuts the angle to whole degrees.
    device_.wait(2);
    if (GameObject* train = world().find("相机上的火车"))
      out_ << "  the preview train is " << train->local_scale.x
           << " times its size and has turned to "
           << static_cast<int>(train->local_euler_angles().y) << " degrees"
           << shot("road-4-preview-spinning.png") << "\n";
    click("视角切换");
    out_ << "Click on 提交作品_3_下一页 (下一步：填寫作品資料).\n";
    click("提交作品_3_下一页");
    device_.frame(2);
    // Page 4 of 状态 is the form, which fill_form() needs to be open.
    if (page("状态") != 4) return off_script("the form did not open");
    return 0;
  }

  int fill_form() {
    type(kFirstPage);
    out_ << "  first form page filled" << shot("road-5-form-first-page.png") << "\n";
    out_ << "Click on 提交作品_0_下一页 (下一頁).\n";
    click("提交作品_0_下一页");
    device_.frame();
    // Pages count from 0, so 1 is the second page. Its inputs are filled only once it shows.
    if (page("提交作品") != 1) return off_script("the second form page did not open");
    type(kSecondPage);
    out_ << "  second form page filled" << shot("road-6-form-second-page.png") << "\n";
    return 0;
  }

  int submit() {
    out_ << "Click on 提交作品_0_提交 (提交作品).\n";
    if (!stub_) return submit_to_server();
    // Remembered so that an earlier request in the stub is not mistaken for this upload.
    std::size_t before = stub_->request_count();
    click("提交作品_0_提交");
    device_.frame(3);
    if (stub_->request_count() == before) return off_script("nothing was sent");
    // The newest request; the count check above guarantees that there is one.
    StubRequest request = stub_->requests().back();
    protocol::MultipartParse parse =
        protocol::parse_multipart(request.header("Content-Type"), request.body);
    std::string parts;
    for (const protocol::MultipartPart& part : parse.parts) {
      parts += parts.empty() ? "" : ", ";
      // The picture's part is told by size and type, as its bytes would flood the story; the other
      // parts are quoted in full.
      parts += part.name == "file" ? "file (" + std::to_string(part.data.size()) + " bytes of " +
                                         part.content_type + ")"
                                   : part.name + "=\"" + part.data + "\"";
    }
    out_ << "  the app sent " << request.method << " " << request.target << ", "
         << request.body.size() << " bytes of multipart form: " << parts << "\n";
    out_ << "  the entry server answered \"" << kEntryNumber << "\"; 作品编号 shows \""
         << text("作品编号") << "\", 上传状态 holds \""
         << device_.settings().get(kUploadStateKey).value_or("(nothing)") << "\""
         << shot("road-7-entry-number.png") << "\n";
    // Only the number on screen decides the result; the stored upload state is told but not
    // checked.
    if (text("作品编号") != kEntryNumber) return off_script("the entry number is not shown");
    return 0;
  }

  // The upload to a real entry server: what it answered is what the app stored and shows.
  int submit_to_server() {
    // There is no stub to ask what was sent, so success is judged by what the app keeps and shows:
    // a stored number that is not empty and the same text in 作品编号.
    click("提交作品_0_提交");
    device_.frame(3);
    const std::string stored = device_.settings().get(kUploadStateKey).value_or("");
    out_ << "  the app sent POST " << kUploadTarget << " to " << device_.options().server_base_url
         << "; the entry server answered \"" << stored << "\"; 作品编号 shows \""
         << text("作品编号") << "\"" << shot("road-7-entry-number.png") << "\n";
    if (stored.empty()) return off_script("the entry server gave no entry number");
    if (text("作品编号") != stored) return off_script("the entry number is not shown");
    return 0;
  }

  // The array's length is deduced, so a page can gain or lose values without a count to keep in
  // step.
  template <std::size_t N>
  void type(const FormValue (&values)[N]) {
    out_ << "Type";
    for (const FormValue& v : values) {
      if (UiNode* input = find_ui(world(), v.input)) input->type_text(v.text);
      out_ << " " << v.input << " \"" << v.text << "\"";
    }
    out_ << ".\n";
  }

  void click(const char* name) { demo_click(device_, name); }

  World& world() { return device_.world(); }
  std::string text(const char* child) { return demo_ui_text(world(), child); }
  // Takes the first panel whose root has a controller of that name. Without one it gives -1, which
  // matches none of the pages checked for, so the step fails.
  int page(const char* controller) {
    for (UiPanel* panel : world().find_all<UiPanel>())
      if (UiNode* root = panel->root())
        if (Controller* c = root->controller(controller)) return c->selected_index();
    return -1;
  }
  std::string scene() { return demo_scene_text(world()); }
  // " (NAME)" when the screenshot was written, "" (and a line on err) when not.
  std::string shot(const std::string& name) {
    // A failed write leaves out the bracketed name, so the story does not point to a picture that
    // is not there.
    return write_png(device_.screenshot(), name) ? " (" + name + ")" : "";
  }
  bool write_png(const Image& image, const std::string& name) {
    return save_demo_png(image, options_.out_dir, name, err_);
  }
  int off_script(const std::string& what) { return demo_off_script(out_, what); }

  Device& device_;
  EntryStub* stub_;
  const RoadOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
};

}  // namespace

// Works on a copy and leaves `sheet` untouched. It scans the area row by row, and each white pixel
// not yet visited starts a flood fill that gathers one shape, which is then painted in a single
// colour.
Image coloured_sheet(const Image& sheet, int area_x, int area_y, int area_width, int area_height) {
  static constexpr Rgba kCrayons[] = {{222, 52, 48, 255}, {250, 190, 40, 255}, {46, 110, 210, 255},
                                      {60, 170, 80, 255}, {240, 120, 40, 255}, {150, 80, 200, 255}};
  static constexpr Rgba kSky{150, 205, 245, 255};
  Image out = sheet;
  // Clips the area to the picture: an area at x = -10 with width 100 covers columns 0 to 89. If
  // nothing is left, the copy is returned uncoloured.
  const int x0 = std::max(area_x, 0), y0 = std::max(area_y, 0);
  const int x1 = std::min(area_x + area_width, out.width);
  const int y1 = std::min(area_y + area_height, out.height);
  if (x0 >= x1 || y0 >= y1) return out;
  // Paper needs all three channels above 200: (201, 201, 201) counts, (200, 255, 255) does not. It
  // reads the picture being painted, where no fill colour passes this test, so a finished shape is
  // not taken for paper again.
  auto paper = [&out](int x, int y) {
    Rgba p = out.at(x, y);
    return p.r > 200 && p.g > 200 && p.b > 200;
  };
  // Every white shape between the lines gets one colour, as a child fills shape after shape:
  // the big open areas a sky blue, the small ones crayon colours in turn.
  std::vector<uint8_t> seen(static_cast<size_t>(x1 - x0) * (y1 - y0), 0);
  // Row by row within the clipped area: with x0 = 10, y0 = 20 and a width of 100, the pixel (12,
  // 21) is number 102.
  auto index = [&](int x, int y) { return static_cast<size_t>(y - y0) * (x1 - x0) + (x - x0); };
  // An eighth of the area: for 800 x 400 pixels a shape of 40001 is painted as sky, one of 40000
  // still gets a crayon.
  const size_t big = seen.size() / 8;
  int shapes = 0;
  std::vector<std::pair<int, int>> stack, shape;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      if (seen[index(x, y)] || !paper(x, y)) continue;
      shape.clear();
      // An explicit stack in place of recursion, as a large open shape would need a very deep
      // chain of calls.
      stack.assign(1, {x, y});
      seen[index(x, y)] = 1;
      while (!stack.empty()) {
        auto [cx, cy] = stack.back();
        stack.pop_back();
        shape.push_back({cx, cy});
        // Four neighbours and no diagonals, so colour does not leak through a line whose pixels
        // touch only at their corners.
        const std::pair<int, int> next[] = {{cx + 1, cy}, {cx - 1, cy}, {cx, cy + 1}, {cx, cy - 1}};
        for (auto [nx, ny] : next) {
          // The bounds come first: index() and paper() are reached only for pixels inside the
          // area.
          if (nx < x0 || ny < y0 || nx >= x1 || ny >= y1 || seen[index(nx, ny)] || !paper(nx, ny))
            continue;
          // Marked when pushed, not when popped, so a pixel reached from several sides enters the
          // stack once.
          seen[index(nx, ny)] = 1;
          stack.push_back({nx, ny});
        }
      }
      // The counter moves on only for small shapes, so a sky area uses up no crayon; the seventh
      // small shape gets the first colour again.
      const Rgba colour = shape.size() > big ? kSky : kCrayons[shapes++ % 6];
      for (auto [sx, sy] : shape) out.set(sx, sy, colour);
    }
  }
  return out;
}

int run_entry_road(Device& device, EntryStub& stub, const RoadOptions& options, std::ostream& out,
                   std::ostream& err) {
  return Road(device, &stub, options, out, err).go();
}

// The null stub is what makes submit() turn to submit_to_server().
int run_entry_road_to_server(Device& device, const RoadOptions& options, std::ostream& out,
                             std::ostream& err) {
  return Road(device, nullptr, options, out, err).go();
}

}  // namespace snowy::sim
