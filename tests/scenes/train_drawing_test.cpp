// The faces of the train that the side view does not show read the nearest place of their
// vehicle's drawing that a child colours: never the outline, never the paper around it.
#include "scenes/train_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "platform/render/mesh.h"
#include "platform/render/png.h"
#include "scenes/train_model.h"

namespace {

using snowy::Image;
using snowy::Rgba;
using snowy::Vec2;

Image read_png(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  return snowy::decode_png(bytes).image;
}

Rgba sample(const Image& image, Vec2 uv) {
  const int x = std::clamp(static_cast<int>(uv.x * image.width), 0, image.width - 1);
  const int y = std::clamp(static_cast<int>((1 - uv.y) * image.height), 0, image.height - 1);
  return image.at(x, y);
}

int difference(Rgba a, Rgba b) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

void fill(Image& image, int x0, int y0, int x1, int y1, Rgba c) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) image.set(x, y, c);
}

// A small print: a vehicle outlined in black on white paper, a roof band drawn across its top,
// and its colouring (sky blue around it, a yellow roof band, a red body).
struct SmallSheet {
  static constexpr Rgba kInk{0, 0, 0, 255}, kPaper{255, 255, 255, 255};
  static constexpr Rgba kSky{150, 200, 240, 255}, kRoof{250, 200, 40, 255}, kBody{220, 40, 40, 255};
  Image print{100, 100, kPaper}, colouring{100, 100, kSky};
  SmallSheet() {
    for (Image* image : {&print, &colouring}) {
      fill(*image, 20, 40, 80, 80, image == &print ? kPaper : kBody);
      fill(*image, 20, 40, 80, 50, image == &print ? kPaper : kRoof);
      fill(*image, 20, 40, 80, 42, kInk);  // roof line
      fill(*image, 20, 49, 80, 51, kInk);  // under the roof band
      fill(*image, 20, 78, 80, 80, kInk);  // floor
      fill(*image, 20, 40, 22, 80, kInk);  // rear end
      fill(*image, 78, 40, 80, 80, kInk);  // front end
    }
  }
};

TEST(TrainDrawing, FindsTheNearestColouredPlaceOfTheVehicle) {
  const SmallSheet sheet;
  const SideViewWindow window{0.1f, 0.9f, 0.1f, 0.7f};  // rows 30..90, columns 10..90
  const TrainDrawing drawing(sheet.print, {window});
  struct Case {
    const char* where;
    Vec2 uv;
    Rgba expected;
  } cases[] = {
      {"above the roof, on the paper", {0.5f, 0.68f}, SmallSheet::kRoof},
      {"on the roof line", {0.5f, 0.59f}, SmallSheet::kRoof},
      {"beyond the front end", {0.88f, 0.35f}, SmallSheet::kBody},
      {"on the rear end's line", {0.21f, 0.30f}, SmallSheet::kBody},
      {"under the floor", {0.5f, 0.12f}, SmallSheet::kBody},
      {"on the line under the roof band, nearer the body", {0.5f, 0.495f}, SmallSheet::kBody},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    const std::optional<Vec2> found = drawing.nearest_coloured(window, c.uv);
    ASSERT_TRUE(found);
    EXPECT_TRUE(drawing.is_coloured(window, *found));
    EXPECT_EQ(difference(sample(sheet.colouring, *found), c.expected), 0);
  }
  // A window the drawing was not made for, or one with nothing enclosed in it, has no answer.
  EXPECT_FALSE(drawing.nearest_coloured({0, 0.5f, 0, 0.5f}, {0.2f, 0.2f}));
  const TrainDrawing paper_only(sheet.print, {{0.0f, 0.15f, 0.0f, 1.0f}});
  EXPECT_FALSE(paper_only.nearest_coloured({0.0f, 0.15f, 0.0f, 1.0f}, {0.1f, 0.5f}));
  const TrainDrawing nothing(Image{}, {window});
  EXPECT_FALSE(nothing.nearest_coloured(window, {0.5f, 0.5f}));
}

// On the real sheet and its fixture colouring: every vertex of a roof, floor or end reads a place
// that the child coloured, neither the black outline nor the sky around the train.
TEST(TrainDrawing, TheRoofsAndEndsOfTheModelWearTheVehiclesColours) {
  const std::string assets = SNOWY_SOURCE_DIR "/assets";
  const TrainDrawing* drawing = packaged_train_drawing(assets);
  ASSERT_NE(drawing, nullptr);
  EXPECT_EQ(packaged_train_drawing(assets), drawing);  // searched once
  EXPECT_EQ(packaged_train_drawing("/no/such/assets"), nullptr);

  const Image sheet = read_png(SNOWY_SOURCE_DIR "/tests/fixtures/sheets/train_coloured.png");
  ASSERT_FALSE(sheet.empty());
  // The colouring area of train.json.
  Image colouring(800, 850);
  for (int y = 0; y < colouring.height; ++y)
    for (int x = 0; x < colouring.width; ++x) colouring.set(x, y, sheet.at(220 + x, 410 + y));
  const Rgba sky = sample(colouring, {0.02f, 0.98f});

  const auto mesh = make_train_body_mesh(drawing);
  const auto normals = mesh->normals();
  const auto uvs = mesh->uvs(0);
  int hidden = 0;
  for (size_t i = 0; i < uvs.size(); ++i) {
    const snowy::Vec3& n = normals[i];
    if (std::abs(n.y) <= 0.7f && std::abs(n.x) <= 0.7f) continue;
    ++hidden;
    const bool loco = uvs[i].x >= kLocomotiveWindow.u0;
    EXPECT_TRUE(drawing->is_coloured(loco ? kLocomotiveWindow : kCoachWindow, uvs[i]))
        << uvs[i].x << " " << uvs[i].y;
    const Rgba c = sample(colouring, uvs[i]);
    // The fixture's outline is near black (about 20, 20, 30); its darkest crayon is a grey.
    EXPECT_GT(std::max({c.r, c.g, c.b}), 40) << "outline at " << uvs[i].x << " " << uvs[i].y;
    EXPECT_GT(difference(c, sky), 60) << "sky at " << uvs[i].x << " " << uvs[i].y;
  }
  EXPECT_GT(hidden, 0);
}

}  // namespace
