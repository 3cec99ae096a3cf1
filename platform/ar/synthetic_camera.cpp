#include "platform/ar/synthetic_camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "platform/ar/display_transform.h"
#include "platform/ar/sheet_segment.h"
#include "platform/ar/tracked_image_manager.h"
#include "platform/core/game_object.h"
#include "platform/core/worker_pool.h"
#include "platform/core/world.h"

namespace snowy::ar {

// A sheet's picture with its mip levels (each half the size of the one before, box filtered).
struct SyntheticCamera::Picture {
  std::vector<Image> levels;

  explicit Picture(Image image) {
    levels.push_back(std::move(image));
    while (levels.back().width >= 4 && levels.back().height >= 4)
      levels.push_back(half(levels.back()));
  }
  static Image half(const Image& src) {
    Image out(src.width / 2, src.height / 2);
    for (int y = 0; y < out.height; ++y) {
      const uint8_t* a = src.row(2 * y);
      const uint8_t* b = src.row(2 * y + 1);
      uint8_t* o = out.row(y);
      for (int x = 0; x < out.width; ++x)
        for (int c = 0; c < 4; ++c) {
          const int i = 8 * x + c;
          o[4 * x + c] = static_cast<uint8_t>((a[i] + a[i + 4] + b[i] + b[i + 4] + 2) / 4);
        }
    }
    return out;
  }
};

namespace {

constexpr float kDefaultSheetWidth = 0.210f;  // A4, for a look without a reference image

// Narrows [first, last] (pixel offsets along a row) to the pixels whose sheet point
// (a / s, b / s), with a, b, s stepping by da, db, ds per pixel, may lie on the sheet of w x h
// (|a| <= s w / 2, |b| <= s h / 2, s > 0: linear in the offset), plus one pixel on each side.
void sheet_span(double a, double b, double s, double da, double db, double ds, double w, double h,
                int& first, int& last) {
  double lo = first, hi = last;
  // c + dc k >= 0 for the offsets k kept.
  auto keep = [&](double c, double dc) {
    if (dc > 0)
      lo = std::max(lo, -c / dc);
    else if (dc < 0)
      hi = std::min(hi, -c / dc);
    else if (c < 0)
      lo = hi + 2;
  };
  keep(s, ds);
  keep(a + s * w / 2, da + ds * w / 2);
  keep(s * w / 2 - a, ds * w / 2 - da);
  keep(b + s * h / 2, db + ds * h / 2);
  keep(s * h / 2 - b, ds * h / 2 - db);
  if (!(lo <= hi)) {
    first = last + 1;
    return;
  }
  first = std::max(first, static_cast<int>(std::floor(lo)) - 1);
  last = std::min(last, static_cast<int>(std::ceil(hi)) + 1);
}

// A table of light wood with a faint grain, the same for every frame of a size.
void paint_table(Image& img) {
  for (int y = 0; y < img.height; ++y) {
    uint8_t* p = img.row(y);
    for (int x = 0; x < img.width; ++x, p += 4) {
      const float grain = std::sin(0.013f * y + 2.5f * std::sin(0.0021f * x + 0.004f * y));
      const float shade = 8.0f * grain + 3.0f * std::sin(0.11f * y + 0.7f * std::sin(0.01f * x));
      p[0] = static_cast<uint8_t>(std::clamp(196.0f + shade, 0.0f, 255.0f));
      p[1] = static_cast<uint8_t>(std::clamp(164.0f + 0.85f * shade, 0.0f, 255.0f));
      p[2] = static_cast<uint8_t>(std::clamp(122.0f + 0.7f * shade, 0.0f, 255.0f));
      p[3] = 255;
    }
  }
}

// 3 x 3 matrices, row major.
struct M3 {
  double m[3][3];
};
M3 mul(const M3& a, const M3& b) {
  M3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
  return r;
}
bool invert(const M3& a, M3& out) {
  const auto& m = a.m;
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  if (!(std::fabs(det) > 1e-12)) return false;
  const double k = 1.0 / det;
  out.m[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) * k;
  out.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * k;
  out.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * k;
  out.m[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) * k;
  out.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * k;
  out.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * k;
  out.m[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) * k;
  out.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * k;
  out.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * k;
  return true;
}

// The signed permutation that turns shown-image pixel offsets (x right, y up) into sensor pixel
// offsets (x right, y down), for the quarter turns of the display (see display_transform.h).
void shown_to_sensor(int turns, int j[2][2]) {
  switch (turns) {
    case 0:
      j[0][0] = 1, j[0][1] = 0, j[1][0] = 0, j[1][1] = -1;
      break;
    case 1:
      j[0][0] = 0, j[0][1] = -1, j[1][0] = -1, j[1][1] = 0;
      break;
    case 2:
      j[0][0] = -1, j[0][1] = 0, j[1][0] = 0, j[1][1] = 1;
      break;
    default:
      j[0][0] = 0, j[0][1] = 1, j[1][0] = 1, j[1][1] = 0;
      break;
  }
}

// Sensor pixel (x, y, 1) to a ray in the camera frame: offsets from the principal point,
// turned to the shown image (the inverse of the display's permutation is its transpose), over the
// focal length.
M3 sensor_to_ray(const CameraIntrinsics& k, int turns) {
  int j[2][2];
  shown_to_sensor(turns, j);
  const double f = k.focal_length, cx = k.principal_point.x, cy = k.principal_point.y;
  M3 to_ray{};
  to_ray.m[0][0] = j[0][0] / f, to_ray.m[0][1] = j[1][0] / f;
  to_ray.m[0][2] = -(j[0][0] * cx + j[1][0] * cy) / f;
  to_ray.m[1][0] = j[0][1] / f, to_ray.m[1][1] = j[1][1] / f;
  to_ray.m[1][2] = -(j[0][1] * cx + j[1][1] * cy) / f;
  to_ray.m[2][2] = 1;
  return to_ray;
}

// One sheet of a frame, ready to draw: the sensor pixel to sheet mapping, the pixels that may show
// it, and the mip level it is sampled from.
struct SheetPass {
  M3 g;         // sensor pixel (x, y, 1) to (a, b, s): the sheet point is (a / s, b / s)
  double w, h;  // the sheet's size in metres
  int x_min, x_max, y_min, y_max;
  detail::SheetSampling sampling;
  detail::SegmentDrawer draw_segment;
};

// The pass of a sheet of `width` metres showing the picture of mip `levels` at `pose`, in an image
// of image_w x image_h; none when it cannot show (an empty picture, seen edge on).
std::optional<SheetPass> sheet_pass(const std::vector<Image>& levels, float width, const Pose& pose,
                                    const M3& to_ray, int image_w, int image_h) {
  const Image& full = levels.front();
  if (full.empty() || width <= 0) return std::nullopt;
  const double w = width, h = width * full.height / static_cast<double>(full.width);
  const Vec3 ax = pose.rotation.rotate({1, 0, 0});
  const Vec3 az = pose.rotation.rotate({0, 0, 1});
  const Vec3 normal = pose.rotation.rotate({0, 1, 0});
  const Vec3 c = pose.position;
  // Sheet (x, z, 1) to a camera-frame point; its inverse takes a ray to the sheet.
  const M3 sheet_to_camera{{{ax.x, az.x, c.x}, {ax.y, az.y, c.y}, {ax.z, az.z, c.z}}};
  M3 camera_to_sheet;
  if (!invert(sheet_to_camera, camera_to_sheet)) return std::nullopt;  // seen edge on
  const M3 g = mul(camera_to_sheet, to_ray);
  const bool front = dot(normal, c) < 0;

  // Bounding box and scale from the corners, when all lie in front of the camera.
  int x_min = 0, x_max = image_w - 1, y_min = 0, y_max = image_h - 1;
  int level = 0;
  M3 from_ray;
  invert(to_ray, from_ray);
  double px[4], py[4];
  bool all_in_front = true;
  for (int i = 0; i < 4; ++i) {
    const double sx = (i & 1) ? w / 2 : -w / 2, sz = (i & 2) ? h / 2 : -h / 2;
    const double X = c.x + ax.x * sx + az.x * sz, Y = c.y + ax.y * sx + az.y * sz,
                 Z = c.z + ax.z * sx + az.z * sz;
    if (Z <= 1e-4) {
      all_in_front = false;
      break;
    }
    const double rx = X / Z, ry = Y / Z;
    px[i] = from_ray.m[0][0] * rx + from_ray.m[0][1] * ry + from_ray.m[0][2];
    py[i] = from_ray.m[1][0] * rx + from_ray.m[1][1] * ry + from_ray.m[1][2];
  }
  if (all_in_front) {
    x_min = std::max(0, static_cast<int>(std::floor(std::min({px[0], px[1], px[2], px[3]}))) - 1);
    x_max = std::min(image_w - 1,
                     static_cast<int>(std::ceil(std::max({px[0], px[1], px[2], px[3]}))) + 1);
    y_min = std::max(0, static_cast<int>(std::floor(std::min({py[0], py[1], py[2], py[3]}))) - 1);
    y_max = std::min(image_h - 1,
                     static_cast<int>(std::ceil(std::max({py[0], py[1], py[2], py[3]}))) + 1);
    // Corners 0, 1, 3, 2 run round the quad.
    const double area =
        0.5 * std::fabs((px[0] * py[1] - px[1] * py[0]) + (px[1] * py[3] - px[3] * py[1]) +
                        (px[3] * py[2] - px[2] * py[3]) + (px[2] * py[0] - px[0] * py[2]));
    const double texels_per_pixel =
        area > 0 ? std::sqrt(double(full.width) * full.height / area) : 1.0;
    while (level + 1 < static_cast<int>(levels.size()) && texels_per_pixel >= double(2 << level))
      ++level;
  }
  if (y_max < y_min || x_max < x_min) return std::nullopt;
  const Image& img = levels[level];
  const detail::SheetSampling sampling{
      detail::rgba_sampler(img),     static_cast<float>(1.0 / w),    static_cast<float>(1.0 / h),
      static_cast<float>(img.width), static_cast<float>(img.height), front};
  return SheetPass{
      g, w, h, x_min, x_max, y_min, y_max, sampling, detail::segment_drawer(sampling.picture)};
}

// Draws the rows [y0, y1) of the sheet over an image of `row_bytes` a row. In tiles of 32 x 32
// pixels from the pass's corner, so that the texels a tile reads stay in the cache however the
// sheet is turned. A segment's start is worked out in double precision where it begins (its row
// and its tile's column), so the bytes do not depend on which rows are drawn together.
void draw_rows(const SheetPass& pass, uint8_t* pixels, size_t row_bytes, int y0, int y1) {
  constexpr int kTile = 32;
  const M3& g = pass.g;
  const int x_min = pass.x_min;
  for (int ty = std::max(y0, pass.y_min); ty < std::min(y1, pass.y_max + 1); ty += kTile) {
    int first_of[kTile], last_of[kTile];
    const int rows = std::min({kTile, pass.y_max + 1 - ty, y1 - ty});
    for (int r = 0; r < rows; ++r) {
      // The pixels of the row that lie on the sheet, found by solving its edges along the
      // row, widened by a pixel on each side; the exact test of the segment decides at the ends.
      const double yc = ty + r + 0.5;
      first_of[r] = 0, last_of[r] = pass.x_max - x_min;
      sheet_span(g.m[0][0] * (x_min + 0.5) + g.m[0][1] * yc + g.m[0][2],
                 g.m[1][0] * (x_min + 0.5) + g.m[1][1] * yc + g.m[1][2],
                 g.m[2][0] * (x_min + 0.5) + g.m[2][1] * yc + g.m[2][2], g.m[0][0], g.m[1][0],
                 g.m[2][0], pass.w, pass.h, first_of[r], last_of[r]);
    }
    for (int tx = 0; tx <= pass.x_max - x_min; tx += kTile) {
      for (int r = 0; r < rows; ++r) {
        const int first = std::max(first_of[r], tx);
        const int last = std::min(last_of[r], tx + kTile - 1);
        if (first > last) continue;
        const int y = ty + r;
        const double xc = x_min + first + 0.5, yc = y + 0.5;
        const double a = g.m[0][0] * xc + g.m[0][1] * yc + g.m[0][2];
        const double b = g.m[1][0] * xc + g.m[1][1] * yc + g.m[1][2];
        const double s = g.m[2][0] * xc + g.m[2][1] * yc + g.m[2][2];
        uint8_t* p = pixels + row_bytes * y + static_cast<size_t>(x_min + first) * 4;
        const detail::SegmentStart start{float(a),         float(b),         float(s),
                                         float(g.m[0][0]), float(g.m[1][0]), float(g.m[2][0])};
        pass.draw_segment(p, last - first + 1, start, pass.sampling);
      }
    }
  }
}

}  // namespace

SyntheticCamera::SyntheticCamera() = default;

void SyntheticCamera::set_format(CameraFormat format, int width, int height) {
  width = std::max(width, 2);
  height = std::max(height, 2);
  if (format == format_ && width == width_ && height == height_) return;
  format_ = format;
  width_ = width;
  height_ = height;
  format_changed_ = true;
}

void SyntheticCamera::place(const std::string& name) { sheets_[name].placed = true; }

void SyntheticCamera::set_pose(const std::string& name, const Pose& pose) {
  Sheet& s = sheets_[name];
  s.placed = true;
  s.pose = pose;
}

void SyntheticCamera::set_look(const std::string& name, Image picture) {
  Sheet& s = sheets_[name];
  s.placed = true;
  s.look = picture.empty() ? nullptr : std::make_shared<Picture>(std::move(picture));
}

void SyntheticCamera::add_sheet(const std::string& name, float width_m, Image picture) {
  Sheet& s = sheets_[name];
  s.own = picture.empty() ? nullptr : std::make_shared<Picture>(std::move(picture));
  s.own_width = width_m;
}

void SyntheticCamera::clear() {
  sheets_.clear();
  format_changed_ = true;
}

std::vector<SyntheticCamera::Drawn> SyntheticCamera::visible_sheets(World& world) {
  // The reference libraries of the scene, active or not: a sheet lies there all the same.
  std::map<std::string, const ReferenceImage*> library;
  for (GameObject* o : world.objects())
    for (TrackedImageManager* m : o->get_all<TrackedImageManager>())
      for (const ReferenceImage& r : m->reference_library.images)
        if (r.picture && r.picture->has_pixels()) library.emplace(r.name, &r);

  std::vector<Drawn> out;
  for (auto& [name, sheet] : sheets_) {
    if (!sheet.placed) continue;
    const ReferenceImage* reference = library.count(name) ? library[name] : nullptr;
    std::shared_ptr<Picture> picture = sheet.look ? sheet.look : sheet.own;
    if (!picture && reference) {
      const Texture* texture = reference->picture.get();
      auto& cached = library_pictures_[texture];
      if (!cached.picture || !cached.texture)
        cached = {Ref<Texture>(reference->picture.get()),
                  std::make_shared<Picture>(reference->picture->read_pixels())};
      picture = cached.picture;
    }
    if (!picture) continue;  // nothing known to show
    const float width = sheet.own   ? sheet.own_width
                        : reference ? reference->width
                                    : kDefaultSheetWidth;
    out.push_back({name, sheet.pose, picture, width});
  }
  std::erase_if(library_pictures_, [](const auto& e) { return !e.second.texture; });
  return out;
}

const CameraImage& SyntheticCamera::acquire(World& world) {
  std::vector<Drawn> sheets = visible_sheets(world);
  const int turns = quarter_turns(world.screen().orientation);
  if (!format_changed_ && turns == drawn_turns_ && sheets == drawn_ && image_.version != 0)
    return image_;
  render(world, sheets);
  drawn_ = std::move(sheets);
  drawn_turns_ = turns;
  format_changed_ = false;
  return image_;
}

void SyntheticCamera::render(World& world, const std::vector<Drawn>& sheets) {
  const CameraIntrinsics k = pinhole_intrinsics(width_, height_);
  if (table_.width != width_ || table_.height != height_) {
    table_ = Image(width_, height_);
    paint_table(table_);
  }
  const M3 to_ray = sensor_to_ray(k, quarter_turns(world.screen().orientation));

  // Farther sheets first, so nearer ones cover them.
  std::vector<const Drawn*> order;
  for (const Drawn& d : sheets) order.push_back(&d);
  std::stable_sort(order.begin(), order.end(), [](const Drawn* a, const Drawn* b) {
    return a->pose.position.z > b->pose.position.z;
  });
  std::vector<SheetPass> passes;
  for (const Drawn* d : order)
    if (auto pass = sheet_pass(d->picture->levels, d->width, d->pose, to_ray, width_, height_))
      passes.push_back(*pass);

  // The frame is drawn where it is handed out: into the RGBA store itself, or, for planes, into
  // the picture before conversion. Band by band, each band converted while it is in the cache;
  // the bands write only their own rows, so they share out over the pool.
  const size_t row_bytes = static_cast<size_t>(width_) * 4;
  uint8_t* pixels = nullptr;
  uint8_t *luma = nullptr, *chroma = nullptr;
  if (format_ == CameraFormat::rgba) {
    std::vector<uint8_t>& store = image_.rgba.rewrite();
    store.resize(row_bytes * height_);
    pixels = store.data();
    image_.luma.clear();
    image_.chroma.clear();
  } else {
    if (before_yuv_.width != width_ || before_yuv_.height != height_)
      before_yuv_ = Image(width_, height_);
    pixels = before_yuv_.pixels.data();
    image_.rgba.clear();
    std::vector<uint8_t>& y = image_.luma.rewrite();
    std::vector<uint8_t>& c = image_.chroma.rewrite();
    y.resize(static_cast<size_t>(width_) * height_);
    c.resize(static_cast<size_t>((width_ + 1) / 2) * ((height_ + 1) / 2) * 2);
    luma = y.data(), chroma = c.data();
  }
  constexpr int kBand = 32;  // even: a band holds whole 2 x 2 blocks of the planes
  WorkerPool::shared().run((height_ + kBand - 1) / kBand, [&](int band) {
    const int y0 = band * kBand, y1 = std::min(height_, y0 + kBand);
    std::memcpy(pixels + row_bytes * y0, table_.row(y0), row_bytes * (y1 - y0));
    for (const SheetPass& pass : passes) draw_rows(pass, pixels, row_bytes, y0, y1);
    if (luma) rgba_rows_to_yuv(before_yuv_, y0 / 2, (y1 + 1) / 2, luma, chroma);
  });

  image_.format = format_;
  image_.width = width_;
  image_.height = height_;
  image_.intrinsics = k;
  image_.version = new_frame_version();
}

}  // namespace snowy::ar
