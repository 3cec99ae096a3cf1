#include "scenes/train_drawing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>

#include "platform/ar/sheet_description.h"
#include "platform/render/texture.h"

namespace {

// Print darker than this (luminance, 0..255) is outline.
constexpr int kOutlineBelow = 128;
// A coloured place keeps this far (print texels, city-block) from the outline: a crayon stops
// short of the line and the camera blurs it, so the texels next to it read as outline.
constexpr int kClearOfOutline = 3;
// The search reaches this far (a share of the print's size) beyond a vehicle's window.
constexpr float kSearchMargin = 0.06f;

bool is_outline(const snowy::Image& print, int x, int y) {
  const uint8_t* p = print.row(y) + static_cast<size_t>(x) * 4;
  return (p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000 < kOutlineBelow;
}

// The four neighbours of texel i of a w x h grid; -1 beyond its edge.
std::array<int, 4> neighbours(int i, int w, int h) {
  const int x = i % w, y = i / w;
  return {x > 0 ? i - 1 : -1, x + 1 < w ? i + 1 : -1, y > 0 ? i - w : -1, y + 1 < h ? i + w : -1};
}

// For every texel of a w x h grid, the seed nearest to it (city-block) and how far it lies.
struct NearestSeeds {
  std::vector<int> seed, distance;  // -1 where no seed reaches
};
NearestSeeds nearest_seeds(const std::vector<int>& seeds, int w, int h) {
  NearestSeeds out{std::vector<int>(static_cast<size_t>(w) * h, -1),
                   std::vector<int>(static_cast<size_t>(w) * h, -1)};
  std::vector<int> queue(seeds);
  for (int s : seeds) out.seed[s] = s, out.distance[s] = 0;
  for (size_t head = 0; head < queue.size(); ++head) {
    const int i = queue[head];
    for (int n : neighbours(i, w, h))
      if (n >= 0 && out.seed[n] < 0) {
        out.seed[n] = out.seed[i];
        out.distance[n] = out.distance[i] + 1;
        queue.push_back(n);
      }
  }
  return out;
}

// The texels that the edge of a w x h grid reaches without crossing an outline texel.
std::vector<uint8_t> reached_from_edge(const std::vector<uint8_t>& outline, int w, int h) {
  std::vector<uint8_t> reached(outline.size(), 0);
  std::vector<int> stack;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int i = y * w + x;
      if ((x == 0 || y == 0 || x == w - 1 || y == h - 1) && !outline[i]) {
        reached[i] = 1;
        stack.push_back(i);
      }
    }
  while (!stack.empty()) {
    const int i = stack.back();
    stack.pop_back();
    for (int n : neighbours(i, w, h))
      if (n >= 0 && !outline[n] && !reached[n]) {
        reached[n] = 1;
        stack.push_back(n);
      }
  }
  return reached;
}

}  // namespace

TrainDrawing::TrainDrawing(const snowy::Image& print, const std::vector<SideViewWindow>& windows)
    : image_width_(print.width), image_height_(print.height) {
  if (print.empty()) return;
  for (const SideViewWindow& window : windows) tables_.push_back(make_table(print, window));
}

TrainDrawing::Table TrainDrawing::make_table(const snowy::Image& print,
                                             const SideViewWindow& window) {
  Table t;
  t.window = window;
  // The window in print pixels, and the rectangle the search runs in: the window with a margin
  // around it, since a window's edge may cut through the vehicle's outermost parts, which would
  // then seem to reach the paper.
  auto column = [&](float u) { return static_cast<int>(std::lround(u * print.width)); };
  auto row = [&](float v) { return static_cast<int>(std::lround((1 - v) * print.height)); };
  const int margin_x = static_cast<int>(kSearchMargin * print.width),
            margin_y = static_cast<int>(kSearchMargin * print.height);
  const int wx0 = column(window.u0), wx1 = column(window.u1), wy0 = row(window.v1),
            wy1 = row(window.v0);
  t.x0 = std::clamp(wx0 - margin_x, 0, print.width - 1);
  t.y0 = std::clamp(wy0 - margin_y, 0, print.height - 1);
  t.width = std::clamp(wx1 + margin_x, t.x0 + 1, print.width) - t.x0;
  t.height = std::clamp(wy1 + margin_y, t.y0 + 1, print.height) - t.y0;
  const int w = t.width, h = t.height;
  const size_t n = static_cast<size_t>(w) * h;

  std::vector<uint8_t> outline(n);
  std::vector<int> outlines;
  for (size_t i = 0; i < n; ++i) {
    outline[i] = is_outline(print, t.x0 + static_cast<int>(i % w), t.y0 + static_cast<int>(i / w));
    if (outline[i]) outlines.push_back(static_cast<int>(i));
  }
  // The paper around the vehicle, and how far each texel lies from an outline.
  const std::vector<uint8_t> paper = reached_from_edge(outline, w, h);
  const std::vector<int> from_outline = nearest_seeds(outlines, w, h).distance;

  // Coloured places: enclosed, clear of the outline, in the vehicle's own window. Then every
  // texel's nearest one.
  auto in_window = [&](size_t i) {
    const int x = t.x0 + static_cast<int>(i % w), y = t.y0 + static_cast<int>(i / w);
    return x >= wx0 && x < wx1 && y >= wy0 && y < wy1;
  };
  t.coloured.assign(n, 0);
  std::vector<int> seeds;
  for (size_t i = 0; i < n; ++i)
    if (!outline[i] && !paper[i] && in_window(i) &&
        (from_outline[i] < 0 || from_outline[i] >= kClearOfOutline)) {
      t.coloured[i] = 1;
      seeds.push_back(static_cast<int>(i));
    }
  if (!seeds.empty()) t.nearest = nearest_seeds(seeds, w, h).seed;
  return t;
}

const TrainDrawing::Table* TrainDrawing::table_for(const SideViewWindow& window) const {
  for (const Table& t : tables_)
    if (t.window.u0 == window.u0 && t.window.u1 == window.u1 && t.window.v0 == window.v0 &&
        t.window.v1 == window.v1)
      return &t;
  return nullptr;
}

std::optional<snowy::Vec2> TrainDrawing::nearest_coloured(const SideViewWindow& window,
                                                          snowy::Vec2 uv) const {
  const Table* t = table_for(window);
  if (!t || t->nearest.empty()) return std::nullopt;
  const int x = std::clamp(static_cast<int>(uv.x * image_width_) - t->x0, 0, t->width - 1);
  const int y = std::clamp(static_cast<int>((1 - uv.y) * image_height_) - t->y0, 0, t->height - 1);
  const int found = t->nearest[static_cast<size_t>(y) * t->width + x];
  // The texel's centre.
  const float px = static_cast<float>(t->x0 + found % t->width) + 0.5f;
  const float py = static_cast<float>(t->y0 + found / t->width) + 0.5f;
  return snowy::Vec2{px / image_width_, 1 - py / image_height_};
}

bool TrainDrawing::is_coloured(const SideViewWindow& window, snowy::Vec2 uv) const {
  const Table* t = table_for(window);
  if (!t || t->coloured.empty()) return false;
  const int x = static_cast<int>(std::floor(uv.x * image_width_)) - t->x0;
  const int y = static_cast<int>(std::floor((1 - uv.y) * image_height_)) - t->y0;
  if (x < 0 || y < 0 || x >= t->width || y >= t->height) return false;
  return t->coloured[static_cast<size_t>(y) * t->width + x] != 0;
}

const TrainDrawing* packaged_train_drawing(const std::string& assets_dir) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<TrainDrawing>> made;  // null: unreadable
  std::lock_guard lock(mutex);
  auto it = made.find(assets_dir);
  if (it != made.end()) return it->second.get();
  std::unique_ptr<TrainDrawing>& drawing = made[assets_dir];
  snowy::ar::LoadedSheet sheet = snowy::ar::load_sheet(assets_dir + "/sheets/train.json");
  if (!sheet.ok() || !sheet.reference.picture) return nullptr;
  const snowy::Image picture = sheet.reference.picture->read_pixels();
  const snowy::ar::PixelRect& area = sheet.description.colouring_area;
  if (area.width <= 0 || area.height <= 0) return nullptr;
  snowy::Image print(area.width, area.height);
  for (int y = 0; y < area.height; ++y)
    std::copy_n(picture.row(area.y + y) + static_cast<size_t>(area.x) * 4,
                static_cast<size_t>(area.width) * 4, print.row(y));
  drawing = std::make_unique<TrainDrawing>(print, std::vector{kLocomotiveWindow, kCoachWindow});
  return drawing.get();
}
