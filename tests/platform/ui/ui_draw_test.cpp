#include "platform/ui/ui_draw.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/world.h"
#include "platform/render/png.h"
#include "platform/ui/ui_font.h"
#include "platform/ui/ui_package.h"
#include "tests/support/temp_dir.h"

namespace snowy {
namespace {

constexpr Rgba kWhite{255, 255, 255, 255};

std::unique_ptr<UiNode> load(const std::string& json) {
  LoadedPackage loaded = parse_screen_package(json, "draw.json");
  EXPECT_TRUE(loaded.ok()) << loaded.error;
  return std::move(loaded.root);
}

Image draw(const UiNode& root, int w, int h, float scale = 1) {
  Image image(w, h, kWhite);
  EXPECT_EQ(draw_ui_tree(root, image, {scale, 0, 0}), "");
  return image;
}

int dark_pixels(const Image& image, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      Rgba c = image.at(x, y);
      if (c.r < 100 && c.g < 100 && c.b < 100) ++n;
    }
  return n;
}

TEST(UiDraw, BoxesAreFilledWhereTheyAreAndScaled) {
  auto root = load(R"({"width": 100, "height": 100, "controllers": [{"name": "c", "pages": 2}],
    "children": [
    {"kind": "graph", "name": "paged", "x": 0, "y": 60, "width": 20, "height": 20, "fill": "#00ff00",
     "pages": {"controller": "c", "show": [1]}},
    {"kind": "component", "name": "box", "x": 10, "y": 20, "width": 30, "height": 20, "fill": "#ff0000",
     "children": [{"kind": "graph", "name": "dot", "x": 5, "y": 5, "width": 4, "height": 4, "fill": "#0000ff"}]},
    {"kind": "graph", "name": "hidden", "x": 60, "y": 60, "width": 20, "height": 20, "fill": "#00ff00",
     "visible": false},
    {"kind": "graph", "name": "half", "x": 60, "y": 10, "width": 20, "height": 20, "fill": "#000000",
     "alpha": 0.5}]})");
  ASSERT_TRUE(root);
  Image image = draw(*root, 100, 100);
  EXPECT_EQ(image.at(25, 30), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(image.at(16, 26), (Rgba{0, 0, 255, 255}));  // a child, relative to its parent
  EXPECT_EQ(image.at(5, 5), kWhite);
  EXPECT_EQ(image.at(45, 30), kWhite);
  EXPECT_EQ(image.at(70, 70), kWhite);  // hidden
  EXPECT_EQ(image.at(10, 70), kWhite);  // off its page
  root->controller("c")->set_selected_index(1);
  EXPECT_EQ(draw(*root, 100, 100).at(10, 70), (Rgba{0, 255, 0, 255}));
  Rgba half = image.at(70, 20);
  EXPECT_NEAR(half.r, 128, 2);

  Image doubled = draw(*root, 200, 200, 2);
  EXPECT_EQ(doubled.at(50, 60), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(doubled.at(85, 60), kWhite);
}

// A picture file next to the package, through a real PNG, and a built-in shape.
TEST(UiDraw, PicturesComeFromFilesNextToThePackageAndFromShapes) {
  snowy::testing::TempDir dir;
  std::filesystem::create_directories(dir / "images");
  std::vector<uint8_t> png = encode_png(Image(2, 2, {0, 160, 0, 255}));
  std::ofstream(dir / "images/green.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  std::ofstream(dir / "pics.json") << R"({"width": 100, "height": 50,
    "pictures": {"ui://t/green": {"file": "images/green.png"},
                 "ui://t/dot": {"shape": "circle", "color": "#0000ff"}},
    "children": [
      {"kind": "loader", "name": "l", "width": 50, "height": 50, "url": "ui://t/green", "icon_fit": "stretch"},
      {"kind": "image", "name": "i", "x": 50, "width": 50, "height": 50, "icon": "ui://t/dot"},
      {"kind": "loader", "name": "remote", "x": 0, "width": 50, "height": 50, "url": "https://x.invalid/a.png"}]})";
  LoadedPackage loaded = load_screen_package(dir / "pics.json");
  ASSERT_TRUE(loaded.ok()) << loaded.error;
  Image image = draw(*loaded.root, 100, 50);
  EXPECT_EQ(image.at(25, 25), (Rgba{0, 160, 0, 255}));
  EXPECT_EQ(image.at(75, 25), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(image.at(51, 1), kWhite);  // outside the circle
}

// On a screen taller than the design, what spans the design at its edges is drawn out to the
// screen's edges: square boxes across it (also inside full-size groups) and pictures stretched
// across it, by their edge rows; a box or a picture that does not span the design stays in its
// place.
TEST(UiDraw, WhatSpansTheDesignAtItsEdgesReachesTheScreensEdges) {
  snowy::testing::TempDir dir;
  // A picture 4 x 2: a red top row, a blue bottom row.
  Image strip(4, 2, {255, 0, 0, 255});
  for (int x = 0; x < 4; ++x) strip.set(x, 1, {0, 0, 255, 255});
  std::vector<uint8_t> png = encode_png(strip);
  std::ofstream(dir / "strip.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  std::ofstream(dir / "edges.json") << R"({"width": 100, "height": 100,
    "pictures": {"ui://t/strip": {"file": "strip.png"}},
    "children": [
      {"kind": "group", "name": "page", "width": 100, "height": 100, "children": [
        {"kind": "graph", "name": "bar", "width": 100, "height": 10, "fill": "#00ff00"}]},
      {"kind": "image", "name": "ground", "x": 0, "y": 95, "width": 100, "height": 5,
       "icon": "ui://t/strip", "icon_fit": "stretch"}]})";
  LoadedPackage loaded = load_screen_package(dir / "edges.json");
  ASSERT_TRUE(loaded.ok()) << loaded.error;
  // The design 100 x 100 in the middle of a screen 100 x 200: 50 rows above it, 50 below.
  Image image(100, 200, kWhite);
  ASSERT_EQ(draw_ui_tree(*loaded.root, image, {1, 0, 50}), "");
  struct Case {
    const char* what;
    int x, y;
    Rgba expected;
  } cases[] = {
      {"the bar inside a full-size group, above the design", 20, 10, {0, 255, 0, 255}},
      {"the bar in the design", 20, 55, {0, 255, 0, 255}},
      {"the ground's bottom row, below the design", 20, 190, {0, 0, 255, 255}},
      {"the ground in the design", 20, 149, {0, 0, 255, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(image.at(c.x, c.y), c.expected);
  }

  // Neither a bar inside an offset group nor a picture not across the design reach out.
  auto apart = load(R"({"width": 100, "height": 100,
    "pictures": {"ui://t/dot": {"shape": "circle", "color": "#0000ff"}},
    "children": [
      {"kind": "group", "name": "offset", "x": 50, "width": 50, "height": 100, "children": [
        {"kind": "graph", "name": "half bar", "width": 50, "height": 10, "fill": "#ff00ff"}]},
      {"kind": "image", "name": "dot", "x": 0, "y": 90, "width": 50, "height": 10,
       "icon": "ui://t/dot", "icon_fit": "stretch"}]})");
  ASSERT_TRUE(apart);
  Image other(100, 200, kWhite);
  ASSERT_EQ(draw_ui_tree(*apart, other, {1, 0, 50}), "");
  EXPECT_EQ(other.at(75, 55), (Rgba{255, 0, 255, 255}));
  EXPECT_EQ(other.at(75, 20), kWhite);
  EXPECT_EQ(other.at(25, 145), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(other.at(25, 180), kWhite);
}

TEST(UiDraw, AGreyedButtonLooksDifferentFromAnEnabledOne) {
  auto root = load(R"({"width": 200, "height": 60, "children": [
    {"kind": "button", "name": "on", "x": 0, "y": 0, "width": 100, "height": 60, "fill": "#ff8a3d"},
    {"kind": "button", "name": "off", "x": 100, "y": 0, "width": 100, "height": 60, "fill": "#ff8a3d",
     "enabled": false}]})");
  ASSERT_TRUE(root);
  Image image = draw(*root, 200, 60);
  Rgba on = image.at(50, 30), off = image.at(150, 30);
  EXPECT_EQ(on, (Rgba{0xff, 0x8a, 0x3d, 255}));
  EXPECT_NE(on, off);
  EXPECT_EQ(off.r, off.g);  // grey
  EXPECT_EQ(off.g, off.b);

  root->child("off")->set_enabled(true);
  Image enabled = draw(*root, 200, 60);
  EXPECT_EQ(enabled.at(150, 30), on);
}

TEST(UiDraw, TextDrawsInkWithTheCjkFont) {
  ASSERT_EQ(ensure_ui_font(), "");
  auto root = load(R"({"width": 300, "height": 100, "children": [
    {"kind": "text_field", "name": "t", "x": 0, "y": 0, "width": 300, "height": 50, "text": "雪國列車",
     "font_size": 40, "align": "center", "color": "#000000"},
    {"kind": "text_input", "name": "empty", "x": 0, "y": 50, "width": 300, "height": 50}]})");
  ASSERT_TRUE(root);
  Image image = draw(*root, 300, 100);
  int ink = dark_pixels(image, 0, 0, 300, 50);
  EXPECT_GT(ink, 300);  // four glyphs of 40 px have hundreds of dark pixels
  EXPECT_EQ(dark_pixels(image, 0, 0, 60, 50), 0);     // centred: the left margin stays clear
  EXPECT_EQ(dark_pixels(image, 0, 50, 300, 100), 0);  // an empty input shows no text
  // Wrapped CJK text breaks between characters and fills a second line.
  auto wrapped = load(R"({"width": 100, "height": 100, "children": [
    {"kind": "text_field", "name": "t", "width": 100, "height": 100, "text": "雪國列車",
     "font_size": 40, "wrap": true, "color": "#000000"}]})");
  Image lines = draw(*wrapped, 100, 100);
  EXPECT_GT(dark_pixels(lines, 0, 0, 100, 50), 100);
  EXPECT_GT(dark_pixels(lines, 0, 50, 100, 100), 100);
  // A numbered CJK line keeps its text beside the number instead of breaking at the one space,
  // and closing punctuation never starts a line.
  auto numbered = load(R"({"width": 200, "height": 100, "children": [
    {"kind": "text_field", "name": "t", "width": 200, "height": 100, "text": "2. 雪雪雪雪",
     "font_size": 40, "wrap": true, "color": "#000000"},
    {"kind": "text_field", "name": "p", "y": 100, "width": 120, "height": 100, "text": "雪雪雪。",
     "font_size": 40, "wrap": true, "color": "#000000"}]})");
  Image numbered_lines = draw(*numbered, 200, 200);
  EXPECT_GT(dark_pixels(numbered_lines, 100, 0, 200, 50), 100);
  EXPECT_GT(dark_pixels(numbered_lines, 0, 150, 40, 200), 100);  // "雪。" on the second line
  // The glyphs are real ones, not the blank advance of characters the font lacks.
  UiFont* font = ui_font();
  ASSERT_NE(font, nullptr);
  for (char32_t cp : decode_utf8("雪國列車歡欣站"))
    EXPECT_TRUE(font->has_glyph(cp)) << static_cast<uint32_t>(cp);
}

// The AR entry screen's small buttons sit where each background picture turns to snow: their
// pills stay dark enough for white labels on every picture.
TEST(UiDraw, TheArEntryScreensSmallButtonsShowOnEveryBackground) {
  for (const char* background :
       {"ui://asccy9fntaxjx", "ui://asccy9fntaxju", "ui://asccy9fntaxjy"}) {
    World world;
    auto& panel = world.create("entry").add<UiPanel>();
    panel.assets_dir = SNOWY_SOURCE_DIR "/assets";
    panel.package = "ar_entry";
    panel.awake();
    ASSERT_NE(panel.root(), nullptr) << panel.load_error();
    UiNode* loader = panel.root()->find("n0.n0");
    ASSERT_NE(loader, nullptr);
    loader->set_url(background);
    panel.set_content_scale(750, 1334, MatchMode::width_or_height);
    Image screen(750, 1334, {0, 0, 0, 255});
    ASSERT_EQ(draw_ui(world, screen), "");
    for (const char* name : {"n2.隐私政策", "n2.店铺与产品"}) {
      UiNode* button = panel.root()->find(name);
      ASSERT_NE(button, nullptr);
      // Inside the pill, left of its centred label, in its lower half (over the snow).
      Rgba pill = screen.at(static_cast<int>(button->x()) + 30,
                            static_cast<int>(button->y() + button->height() * 0.75f));
      EXPECT_LT(pill.r + pill.g + pill.b, 3 * 160) << background << " " << name;
    }
  }
}

TEST(UiDraw, AMissingFontIsAClearErrorNotBoxes) {
  std::string error = use_ui_font("/nonexistent/font.ttc");
  EXPECT_NE(error.find("/nonexistent/font.ttc"), std::string::npos) << error;
  EXPECT_EQ(ensure_ui_font(), error);
  auto root = load(R"({"width": 100, "height": 50, "children": [
    {"kind": "text_field", "name": "t", "width": 100, "height": 50, "text": "雪", "color": "#000"}]})");
  Image image(100, 50, kWhite);
  EXPECT_EQ(draw_ui_tree(*root, image, {}), error);
  EXPECT_EQ(dark_pixels(image, 0, 0, 100, 50), 0);  // no boxes in place of glyphs

  std::string not_a_font = ::testing::TempDir() + "/not-a-font.ttf";
  std::ofstream(not_a_font) << "plain text";
  EXPECT_NE(use_ui_font(not_a_font).find("not a usable font file"), std::string::npos);
  ASSERT_EQ(use_ui_font(kDefaultUiFontPath), "");
}

TEST(UiDraw, DrawsTheHomeScreen) {
  World world;
  auto& panel = world.create("home").add<UiPanel>();
  panel.assets_dir = SNOWY_SOURCE_DIR "/assets";
  panel.package = "home";
  panel.awake();
  ASSERT_NE(panel.root(), nullptr) << panel.load_error();
  panel.set_content_scale(750, 1334, MatchMode::width_or_height);
  Image screen(750, 1334, {0, 0, 0, 255});
  ASSERT_EQ(draw_ui(world, screen), "");
  // The first big button's orange gradient, near its top, left of its label.
  Rgba button = screen.at(300, 495);
  EXPECT_GT(button.r, 230);
  EXPECT_LT(button.b, 120);
  EXPECT_GT(dark_pixels(screen, 0, 0, 750, 1334), 0);  // outlined title and station texts

  // On a screen of another size the UI is scaled to fit and the picture is the same.
  world.screen() = Screen{375, 667};
  Image small(375, 667, {0, 0, 0, 255});
  ASSERT_EQ(draw_ui(world, small), "");
  Rgba small_button = small.at(150, 248);
  EXPECT_NEAR(small_button.r, button.r, 12);
  EXPECT_NEAR(small_button.b, button.b, 20);

  if (const char* out = std::getenv("SNOWY_UI_SHOT")) {
    std::vector<uint8_t> png = encode_png(screen);
    std::ofstream(out, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
}

}  // namespace
}  // namespace snowy
