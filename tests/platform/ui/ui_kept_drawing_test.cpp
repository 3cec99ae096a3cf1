// draw_ui keeps each panel's drawing while the panel looks the same; every frame's picture must
// be the bytes of drawing every panel anew over that frame's background.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/worker_pool.h"
#include "platform/core/world.h"
#include "platform/ui/ui_draw.h"
#include "platform/ui/ui_panel.h"

namespace snowy {
namespace {

// A background that changes every frame, as a camera image does.
Image background(int w, int h, int frame) {
  Image image(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image.set(x, y,
                {uint8_t(x * 3 + frame * 17), uint8_t(y * 5 + frame), uint8_t((x ^ y) + frame * 7),
                 uint8_t(200 + (x + y + frame) % 56)});
  return image;
}

// Every panel drawn straight onto the picture, in turn, as draw_ui draws them.
Image drawn_anew(World& world, Image image) {
  std::vector<const UiPackage*> packages;
  std::vector<UiPanel*> panels;
  for (UiPanel* p : world.find_all<UiPanel>())
    if (p->is_active_and_enabled() && p->root()) {
      panels.push_back(p);
      packages.push_back(p->root()->package());
    }
  for (UiPanel* p : panels)
    EXPECT_EQ(draw_ui_tree(
                  *p->root(), image,
                  p->placement(static_cast<float>(image.width), static_cast<float>(image.height)),
                  packages),
              "");
  return image;
}

UiPanel& add_panel(World& world, const char* package) {
  auto& panel = world.create(package).add<UiPanel>();
  panel.assets_dir = SNOWY_SOURCE_DIR "/assets";
  panel.package = package;
  panel.awake();
  EXPECT_NE(panel.root(), nullptr) << panel.load_error();
  panel.set_content_scale(750, 1334, MatchMode::width_or_height);
  return panel;
}

TEST(UiKeptDrawing, EveryFrameHasTheBytesOfAFullRedraw) {
  for (int threads : {1, 4}) {
    WorkerPool::resize_shared(threads);
    World world;
    world.screen() = Screen{375, 667};
    UiPanel& home = add_panel(world, "home");
    UiPanel& ar = add_panel(world, "arpanel");
    ASSERT_TRUE(home.root() && ar.root());
    UiNode* hint = ar.find("扫描提示");
    UiNode* title = ar.find("标题栏");
    ASSERT_TRUE(hint && title);
    // What changes from frame to frame: nothing, a text, a position, an opacity (as a
    // transition animates it), visibility, a panel switched off, the screen's size.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"first frame", [] {}},
        {"unchanged", [] {}},
        {"new text", [&] { hint->set_text("雪國列車 2"); }},
        {"moved", [&] { title->set_x(title->x() + 7.5f); }},
        {"fading", [&] { hint->set_alpha(0.4f); }},
        {"hidden", [&] { hint->set_visible(false); }},
        {"unchanged again", [] {}},
        {"panel off", [&] { home.set_enabled(false); }},
        {"panel back", [&] { home.set_enabled(true); }},
        {"bigger screen",
         [&] {
           world.screen() = Screen{540, 960};
         }},
    };
    int frame = 0;
    for (const auto& [name, change] : steps) {
      SCOPED_TRACE(std::string(name) + ", threads " + std::to_string(threads));
      change();
      const Image back = background(world.screen().width, world.screen().height, frame++);
      Image kept = back;
      ASSERT_EQ(draw_ui(world, kept), "");
      const Image anew = drawn_anew(world, back);
      EXPECT_TRUE(kept.pixels == anew.pixels);
      EXPECT_FALSE(kept.pixels == back.pixels) << "the panels drew something";
    }
  }
  WorkerPool::resize_shared(WorkerPool::default_thread_count());
}

}  // namespace
}  // namespace snowy
