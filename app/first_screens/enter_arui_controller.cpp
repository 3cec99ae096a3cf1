/*
 * Prepares the entry screen and saves the sheet picture to the gallery. StartUp picks a background
 * by screen ratio, waits, sizes the panel and only then binds the buttons, so clicks have no
 * effect before that. Saving runs as its own task: save_sheet does the work and logs any failure,
 * and its result selects the text of a timed pop-up. Continuing loads the home scene and takes the
 * game manager along.
 */
#include "app/first_screens/enter_arui_controller.h"

#include <cmath>

#include "app/state/game_manager.h"
#include "app/state/scene_map.h"
#include "platform/core/fields.h"
#include "platform/core/world.h"
#include "platform/render/camera.h"
#include "platform/render/png.h"
#include "platform/render/texture.h"
#include "platform/services/services.h"

namespace {
constexpr const char* kSavedText = "保存成功";
constexpr const char* kFailedText = "保存失敗";
constexpr double kLayoutDelaySeconds = 0.5;
}  // namespace

EnterAruiController::EnterAruiController() {
  expose("TakeScreenshotAndSave", [this] { start_task(TakeScreenshotAndSave()); });
}

void EnterAruiController::awake() { world().screen().sleep_timeout = -1; }

void EnterAruiController::start() { start_task(StartUp()); }

double EnterAruiController::rounded_ratio(int width, int height) {
  // A zero height gives 0, a ratio for which background_for has no picture.
  if (height == 0) return 0;
  const double r = static_cast<double>(width) / static_cast<double>(height);
  // A screen of 750 by 1334 gives 0.562, which becomes 0.6; one of 9 to 20 gives 4.5 tenths and
  // becomes 0.4.
  return std::nearbyint(r * 10) / 10;  // the default rounding mode sends halves to even
}

std::string EnterAruiController::background_for(double rounded) {
  // Tenths are compared as whole numbers because values such as 0.6 have no exact binary form. A
  // ratio that was not rounded first, such as 0.55, fails the tolerance test and gets no picture.
  const long tenths = std::lround(rounded * 10);
  if (std::fabs(rounded * 10 - static_cast<double>(tenths)) > 1e-9) return "";
  switch (tenths) {
    case 4:
    case 5:
      return "ui://asccy9fntaxjx";
    case 6:
      return "ui://asccy9fntaxju";
    case 7:
    case 8:
      return "ui://asccy9fntaxjy";
    default:
      return "";
  }
}

snowy::UiNode* EnterAruiController::in_n2(const char* name) const {
  return screen_.find(std::string("n2.") + name);
}

snowy::Task EnterAruiController::StartUp() {
  snowy::Services& s = snowy::services(world());
  if (!screen_.open()) co_return;
  Main = screen_.root();
  const snowy::Screen& screen = world().screen();
  const double r = rounded_ratio(screen.width, screen.height);
  s.log->info(snowy::format_field_value(r));
  // A ratio outside 0.4 to 0.8 leaves the loader with the picture it already has.
  if (const std::string address = background_for(r); !address.empty()) {
    s.log->info(snowy::format_field_value(r));
    if (snowy::UiNode* loader = screen_.find("n0.n0")) loader->set_url(address);
  }
  co_await snowy::seconds(kLayoutDelaySeconds);

  // The size is read after the wait, so a change in the meantime counts. The panel keeps its width
  // and takes the screen's proportions: 750 wide on a 750 by 1334 screen becomes 1334 high.
  const snowy::Screen& now = world().screen();
  if (now.width > 0)
    Main->set_height(Main->width() *
                     (static_cast<float>(now.height) / static_cast<float>(now.width)));
  screen_.lay_out({750, 1334, snowy::MatchMode::width});
  if (auto* camera = world().find_first<snowy::Camera>()) camera->set_enabled(true);

  screen_.on_click("n2.隐私政策", [] {});
  screen_.on_click("n2.保存识别图", [this] { start_task(TakeScreenshotAndSave()); });
  screen_.on_click("n2.使用须知按钮", [this] { continue_home(); });
}

void EnterAruiController::continue_home() {
  // The manager has to be marked before the load, which would otherwise take it down with the old
  // scene.
  if (游戏管理器) 游戏管理器->keep_across_loads();
  world().load_scene(scene_ids::kHome);
}

bool EnterAruiController::save_sheet(const std::string& file_name) {
  snowy::Services& s = snowy::services(world());
  // A reference that is set can still point to a destroyed texture, so that is tested before the
  // pixels are asked for.
  if (!识别图 || 识别图->destroyed() || !识别图->has_pixels()) {
    s.log->error("保存识别图: the sheet picture is not set");
    return false;
  }
  if (!s.gallery) {
    s.log->error("保存识别图: the device has no gallery");
    return false;
  }
  const std::vector<uint8_t> png = snowy::encode_png(识别图->read_pixels());
  const snowy::GallerySave saved = s.gallery->save_png(kAlbum, file_name, png);
  if (!saved.ok()) s.log->error("保存识别图: " + saved.error);
  return saved.ok();
}

snowy::Task EnterAruiController::TakeScreenshotAndSave() {
  co_await snowy::end_of_frame();
  // The number only varies the file name and can come up again, so names are not unique.
  const int n = snowy::services(world()).random->range(0, 999);
  const bool saved = save_sheet(std::string(kAlbum) + std::to_string(n) + ".png");
  snowy::UiNode* text = in_n2("提示文字内容");
  if (text) text->set_text(saved ? kSavedText : kFailedText);
  snowy::UiNode* pop_up = in_n2("保存成功");
  // The same pop-up appears after a failed save; only its text differs.
  if (pop_up) pop_up->set_visible(true);
  co_await snowy::seconds(kPopUpSeconds);
  // The node is looked up again because the one found before the wait may be gone by now.
  if ((pop_up = in_n2("保存成功"))) pop_up->set_visible(false);
}

void EnterAruiController::declare_fields(snowy::Fields& fields) {
  // The sheet reads as its texture's name; `none` takes it away (a scene that sets none).
  fields.add(
      "识别图",
      [this] {
        if (!识别图 || 识别图->destroyed()) return std::string("none");
        return 识别图->name().empty() ? std::string("texture") : 识别图->name();
      },
      [this](const std::string& text) -> std::string {
        if (text != "none") return "only none can be set: the sheet comes with the scene";
        识别图.reset();
        return "";
      });
  fields.add("游戏管理器", 游戏管理器);
  // Only a getter is given here, since Main comes from the opened screen.
  fields.add("Main", [this] { return Main ? Main->name() : std::string("none"); });
}
